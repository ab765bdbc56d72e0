// Random face names, long, non-ASCII or full of control characters, through the font
// description, font matching and the capture of a few characters at a small size; or random
// font files, degenerate and damaged ones among them, opened as a font file. Whatever the
// name or file, a font is made or cleanly refused, and every capture is a consistent record
// that repeats exactly and equals a capture made here step by step through the drawing
// context (the bitmap twice the advance wide, the character drawn into it, its width
// trimmed), or is refused as a glyph that could not be drawn, with a reason.
//
// Input: a flag byte (bit 0 Bold, bit 1 Italic, bit 2 Antialiased, bits 3-5 the size, from
// 0 to 7, bit 6 the size negative, an em height, bit 7 the rest is a font file), two bytes
// choosing two characters besides the space, then the face name or the font file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "character.h"
#include "fontdesc.h"
#include "reference_capture.h"

namespace {

[[noreturn]] void Fail(const std::string& face, const char* what) {
  std::fprintf(stderr, "fuzz_face: %s for a face of %zu bytes\n", what, face.size());
  std::abort();
}

// A record is either empty, or a Monochrome one whose pixels all lie in its buffer, or an
// Antialiased one of block counts alone; reads every pixel or every count.
void CheckRecord(const CCharacter& c, int antialias, const std::string& face) {
  const int32_t w = c.GetW(), h = c.GetH();
  if (w < 0 || h < 0) Fail(face, "negative size");
  if (w == 0 || h == 0) return;
  if (antialias) {
    if (c.GetBits()) Fail(face, "an Antialiased capture kept its bits");
    if (w % 8 || h % 8) Fail(face, "an Antialiased size that is no multiple of 8");
    return;
  }
  if (!c.GetBits() || w > 8 * c.GetBW()) Fail(face, "pixels outside the buffer");
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int p = c.GetPixel(x, y);
      if (p != 0 && p != 1) Fail(face, "a pixel that is neither 0 nor 1");
    }
}

// The capture's pixels (Monochrome) or block counts (Antialiased) equal the reference's.
bool SameAsReference(const CCharacter& c, const reference::Capture& ref, int antialias) {
  if (!antialias) {
    for (int32_t y = 0; y < ref.h; ++y)
      for (int32_t x = 0; x < ref.w; ++x)
        if (c.GetPixel(x, y) != ref.Pixel(x, y)) return false;
    return true;
  }
  return reference::FirstBlockDifference(c, ref).empty();
}

// Two captures of one character hold the same bytes, padding included, or the same counts.
bool SameRecords(const CCharacter& a, const CCharacter& b) {
  if (a.GetW() != b.GetW() || a.GetH() != b.GetH() || a.GetBW() != b.GetBW() ||
      (a.GetBits() == nullptr) != (b.GetBits() == nullptr))
    return false;
  if (a.GetBits())
    return std::memcmp(a.GetBits(), b.GetBits(), static_cast<size_t>(a.GetBW()) * a.GetH()) == 0;
  std::vector<uint8_t> sa(static_cast<size_t>(a.GetW() / 8)), sb = sa;
  for (int32_t by = 0; by < a.GetH() / 8; ++by)
    if (std::memcmp(a.GetBlockCounts(by, a.GetW() / 8, sa.data()),
                    b.GetBlockCounts(by, b.GetW() / 8, sb.data()), sa.size()) != 0)
      return false;
  return true;
}

}  // namespace

// Where a font file input is written for the rasteriser to open, one name for the process,
// removed as soon as the font is made.
static char font_file[64];

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The tests' fonts only, unless the caller chose others.
  setenv("FONTCONFIG_FILE", GLYPHGRID_FUZZ_FONTS_CONF, 0);
  std::snprintf(font_file, sizeof font_file, "/tmp/fuzz_face-%ld.font",
                static_cast<long>(getpid()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int flags = data[0];
  const int antialias = (flags >> 2) & 1;
  const std::string style = std::string(flags & 1 ? "Bold" : "") + (flags & 2 ? " Italic" : "");
  const std::string sizetext = (flags & 0x40 ? "-" : "") + std::to_string((flags >> 3) & 7);
  const char codes[3] = {' ', static_cast<char>(32 + data[1] % 95),
                         static_cast<char>(32 + data[2] % 95)};
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  gdi::FontSource source;
  std::string face = text;
  if (flags & 0x80) {
    std::ofstream(font_file, std::ios::binary | std::ios::trunc) << text;
    source.file = font_file;
    face = "";
  }

  LOGFONT lf;
  if (!MakeFontDescription(face, style, sizetext, antialias, &lf).ok())
    Fail(face, "a small size was refused");
  if (lf.lfFaceName[LF_FACESIZE - 1] != 0) Fail(face, "the face field is not terminated");

  CFont font;
  std::string why;
  const BOOL made = font.CreateFontIndirect(&lf, source, &why);
  if (made != (font.IsValid() ? TRUE : FALSE)) Fail(face, "the result and the font disagree");
  if (!source.file.empty()) {
    // FreeType has the file open now (mapped), so the name can go at once.
    unlink(font_file);
    if (!made && why.empty()) Fail(text, "a font file refused without a reason");
  }

  for (const char c : codes) {
    CCharacter first, again;
    first.Get(&font, c, antialias);
    again.Get(&font, c, antialias);
    CheckRecord(first, antialias, face);
    // A damaged glyph is refused with FreeType's reason and leaves the record empty.
    if (first.GetFailure() == CCharacter::Failure::NotDrawn) {
      if (!first.GetFailureReason() || first.GetW() != 0 || first.GetH() != 0)
        Fail(face, "a glyph that could not be drawn left a record or no reason");
      continue;
    }
    // A font file's advances are its own: one too wide for a bitmap is refused even at a
    // small size. (The steps' 16-bit arithmetic would wrap there instead.)
    if (!source.file.empty() && first.GetFailure() == CCharacter::Failure::TooWide) {
      if (first.GetW() != 0 || first.GetH() != 0) Fail(text, "a capture too wide left a record");
      continue;
    }
    const reference::Capture ref = reference::CaptureByTheSteps(&font, c, antialias);
    if (first.GetFailure() != CCharacter::Failure::None)
      Fail(face, "a small capture failed");
    if (ref.too_wide) Fail(face, "a small capture is too wide");
    if (first.GetW() != ref.w || first.GetH() != ref.h)
      Fail(face, "the capture's size differs from the drawing context's");
    if (!SameAsReference(first, ref, antialias))
      Fail(face, "the capture's pixels differ from the drawing context's");
    if (!font.IsValid() && (first.GetW() != 0 || first.GetH() != 0))
      Fail(face, "a font without a face captured something");
    // The same character twice gives the same record: nothing undefined.
    if (!SameRecords(first, again)) Fail(face, "two captures of one character differ");
  }
  return 0;
}
