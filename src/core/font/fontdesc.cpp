/*
 * Turns the texts for face, style and size into a LOGFONT and then a font. The height comes from
 * px when that is nonzero, otherwise from the size text, and is scaled up for antialiased output
 * before the 16-bit range check. A face text that is a path becomes the font file unless the
 * source already names one. CheckSizeTexts runs the same range check without making a font.
 */
#include "fontdesc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
constexpr long kSizeCap = 1000000;  // far beyond any 16-bit height, small enough not to overflow
}

long ReadSizeText(const std::string& size) {
  size_t i = 0;
  while (i < size.size() && (size[i] == ' ' || size[i] == '\t')) ++i;
  bool negative = false;
  if (i < size.size() && (size[i] == '+' || size[i] == '-')) negative = size[i++] == '-';
  long value = 0;
  // Stops at the first non-digit: "12.5" reads as 12, and text without digits as 0. Capping at
  // each step keeps a long run of digits from overflowing.
  for (; i < size.size() && size[i] >= '0' && size[i] <= '9'; ++i)
    value = std::min(kSizeCap, value * 10 + (size[i] - '0'));
  return negative ? -value : value;
}

Status MakeFontDescription(const std::string& face, const std::string& style,
                           const std::string& size, int big, LOGFONT* lf, long px) {
  const bool bold = style.find("Bold") != std::string::npos;
  const bool italic = style.find("Italic") != std::string::npos;
  // Size "12" gives 120, or 960 when big is set, so the largest size is 32767 / 80 = 409 with big
  // and 3276 without.
  const long factor = px ? (big ? 8 : 1) : (big ? 80 : 10);
  const long height = (px ? std::clamp(px, -kSizeCap, kSizeCap) : ReadSizeText(size)) * factor;

  *lf = LOGFONT{};
  if (height > INT16_MAX || height < INT16_MIN) {
    const long limit = INT16_MAX / factor;
    return Status::Error(std::string(px ? "The height is too large" : "The size is too large") +
                         (big ? " for Antialiased output" : "") +
                         (px ? ": use a height from " : ": use a size from ") +
                         std::to_string(-limit) + " to " + std::to_string(limit) +
                         (px ? " pixels." : "."));
  }
  lf->lfHeight = static_cast<int16_t>(height);
  lf->lfWeight = bold ? 700 : 400;
  lf->lfItalic = italic ? 1 : 0;
  // At most 31 bytes and the NUL; a cut never splits a UTF-8 sequence.
  size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  while (n > 0 && n < face.size() && (static_cast<unsigned char>(face[n]) & 0xC0) == 0x80) --n;
  std::memcpy(lf->lfFaceName, face.data(), n);
  return Status();
}

Status CheckSizeTexts(const std::string& size, long px, int big) {
  LOGFONT lf;
  return MakeFontDescription({}, {}, size, big, &lf, px);
}

std::optional<int32_t> CellHeight(CFont* font) {
  CDC dc;
  dc.SelectObject(font);
  TEXTMETRIC tm;
  if (!dc.GetTextMetrics(&tm)) return std::nullopt;
  return tm.tmHeight;
}

std::string FaceTextFile(const std::string& face) {
  if (face.rfind('/', 0) == 0) return face;
  if (face.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    // substr(1) keeps the slash; without HOME the "~" stays as it is.
    return (home && *home ? std::string(home) : std::string("~")) + face.substr(1);
  }
  return {};
}

Status CreateFontFromTexts(const std::string& face, const std::string& style,
                           const std::string& size, int big, gdi::FontSource source,
                           CFont* font, long px) {
  LOGFONT lf;
  if (Status s = MakeFontDescription(face, style, size, big, &lf, px); !s.ok()) return s;
  if (source.file.empty()) source.file = FaceTextFile(face);
  std::string why;
  // A failure without a reason still returns ok, so callers must test the font's IsValid, as
  // CaptureCharacters does.
  if (!font->CreateFontIndirect(&lf, source, &why) && !why.empty()) return Status::Error(why);
  return Status();
}
