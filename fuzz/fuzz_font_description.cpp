// The face, style and size texts as a user may type them, into the font description, checked
// against a plain reading of the rules written here independently of the core.
//
// Input: one flag byte (bit 0: the eight-times height), then the face, style and size texts
// separated by NUL bytes; missing texts are empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fontdesc.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_font_description: %s\n", what);
  std::abort();
}

// The size text as atoi reads it, in a width no text can overflow: at most 40 significant
// digits are kept, which is far beyond any height.
__int128 ReadNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  __int128 value = 0;
  const __int128 cap = static_cast<__int128>(1) << 100;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < cap) value = value * 10 + (text[i] - '0');
  return sign * value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int big = data[0] & 1;
  std::string texts[3];
  size_t field = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && field < 2) {
      ++field;
      continue;
    }
    texts[field].push_back(static_cast<char>(data[i]));
  }
  const std::string& face = texts[0];
  const std::string& style = texts[1];
  const std::string& sizetext = texts[2];

  LOGFONT lf;
  std::memset(&lf, 0xA5, sizeof lf);  // nothing may be left over from before
  const Status s = MakeFontDescription(face, style, sizetext, big, &lf);

  const int factor = big ? 80 : 10;
  const __int128 height = ReadNumber(sizetext) * factor;
  if (height < INT16_MIN || height > INT16_MAX) {
    const int limit = 32767 / factor;
    const std::string expected = std::string("The size is too large") +
                                 (big ? " for Antialiased output" : "") + ": use a size from " +
                                 std::to_string(-limit) + " to " + std::to_string(limit) + ".";
    if (s.ok() || s.message() != expected) Fail("an out-of-range height was not refused as such");
    return 0;
  }
  if (!s.ok()) Fail("a height that fits was refused");
  if (lf.lfHeight != static_cast<int16_t>(height)) Fail("wrong height");
  const bool bold = style.find("Bold") != std::string::npos;
  const bool italic = style.find("Italic") != std::string::npos;
  if (lf.lfWeight != (bold ? 700 : 400)) Fail("wrong weight");
  if (lf.lfItalic != (italic ? 1 : 0)) Fail("wrong italic flag");
  if (lf.lfWidth || lf.lfEscapement || lf.lfOrientation || lf.lfUnderline || lf.lfStrikeOut ||
      lf.lfCharSet || lf.lfOutPrecision || lf.lfClipPrecision || lf.lfQuality ||
      lf.lfPitchAndFamily)
    Fail("a field that must be 0 is not");

  // The face: a prefix of the text, the whole text when it fits in 31 bytes, otherwise the
  // longest prefix of at most 31 bytes that does not end inside a UTF-8 sequence; then zeros.
  size_t keep = face.size();
  if (keep > LF_FACESIZE - 1) {
    keep = LF_FACESIZE - 1;
    while (keep > 0 && (static_cast<unsigned char>(face[keep]) & 0xC0) == 0x80) --keep;
  }
  if (std::memcmp(lf.lfFaceName, face.data(), keep) != 0) Fail("the face is not the text's prefix");
  for (size_t i = keep; i < LF_FACESIZE; ++i)
    if (lf.lfFaceName[i] != 0) Fail("the face field is not NUL-padded");

  // The reading itself, where the header promises it: exact up to the saturation.
  const long read = ReadSizeText(sizetext);
  const __int128 number = ReadNumber(sizetext);
  if (number > -1000000 && number < 1000000 && read != static_cast<long>(number))
    Fail("ReadSizeText disagrees with atoi");
  return 0;
}
