/*
 * Builds an Adafruit GFX font in memory and prints it as a C header. Trimmed glyphs come from
 * TrimGlyphs in code order; they are packed into one run of bitmap bytes and a glyph table with an
 * entry for each code from first to last. The limits of the format's fields are checked on the
 * way, and printing starts only after the last check, so a refusal leaves the file untouched.
 */
#include "gfxfont.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "charset.h"
#include "glyphink.h"

namespace {

constexpr int kBytesPerLine = 12;

struct GfxGlyph {
  uint32_t offset = 0;
  int32_t width = 0, height = 0, advance = 0, x = 0, y = 0;
  char32_t code = 0;
};

// The reason completes the sentence begun here and brings its own full stop.
Status Refuse(const std::string& why) {
  return Status::Error("The Adafruit GFX font cannot hold " + why);
}

// Why a field of glyph g does not fit the format, or empty.
std::string Unfit(const GfxGlyph& g) {
  // The first field that does not fit is the one reported. Width and height are tested only from
  // above, since trimming never makes them negative. For the bitmap only its start counts: one
  // that begins at byte 65535 is accepted, wherever it ends.
  const std::string of = " of " + CodeName(g.code);
  if (g.width > 255) return "the glyph" + of + ", " + std::to_string(g.width) + " pixels wide: its widths are 8-bit, up to 255; choose a smaller size.";
  if (g.height > 255) return "the glyph" + of + ", " + std::to_string(g.height) + " pixels tall: its heights are 8-bit, up to 255; choose a smaller size.";
  if (g.advance < 0 || g.advance > 255) return "the advance" + of + ", " + std::to_string(g.advance) + " pixels: its advances are 8-bit, 0 to 255; choose a smaller size.";
  if (g.x < -128 || g.x > 127 || g.y < -128 || g.y > 127) return "the offset" + of + " from the pen: its offsets are 8-bit, -128 to 127; choose a smaller size.";
  if (g.offset > 0xFFFF) return "the bitmap" + of + " at byte " + std::to_string(g.offset) + ": its offsets are 16-bit, up to 65535; choose a smaller size or fewer characters.";
  return {};
}

}  // namespace

Status WriteGfxFont(const GlyphTable& table, const SheetLayout& layout, const std::string& symbol,
                    FILE* f) {
  std::vector<InkedGlyph> inked;
  // Trimming at half ink (32 of 64, or 128 of 255) does the thresholding too: pixels below it come
  // back as 0, so a nonzero pixel is one to draw.
  if (Status s = TrimGlyphs(table, layout, HalfInk(FullInk(layout)), "Adafruit GFX font", &inked); !s.ok()) return s;
  if (inked.empty()) return Refuse("an empty set of characters.");
  if (Status s = RefuseCodesAbove(inked, 0xFFFF, "Adafruit GFX font"); !s.ok()) return s;
  if (layout.line_height > 255)
    return Refuse("a line of " + std::to_string(layout.line_height) +
                  " pixels: its line height is 8-bit, up to 255; choose a smaller size.");

  // One glyph for every code from the first to the last; the set's gaps are empty.
  const char32_t first = inked.front().code, last = inked.back().code;
  // The glyphs are sorted, so last is not below first, and the code check above bounds the table
  // at 65536 entries. A set from 0x20 to 0x7E takes 95, however many of those codes it has.
  std::vector<GfxGlyph> glyphs(last - first + 1);
  std::vector<uint8_t> bitmaps;
  uint32_t offset = 0;
  size_t k = 0;
  for (char32_t c = first; c <= last; ++c) {
    GfxGlyph& g = glyphs[c - first];
    g.code = c;
    g.offset = offset;
    // k walks the sorted set beside c, which relies on distinct codes. A gap keeps zero size and
    // advance, with the offset of the next bitmap. The last code is in the set, so k stays in
    // range until the loop ends.
    if (inked[k].code != c) continue;
    const InkedGlyph& in = inked[k++];
    g.width = in.width;
    g.height = in.height;
    g.advance = in.advance;
    // x is already counted from the pen, but y moves from the line's top to the baseline: with
    // base 20 and ink from row 6, 14 rows lie above the baseline and y becomes -13.
    g.x = in.x;
    // As Adafruit's own converter places glyphs (1 - the rows above the baseline), so that
    // text lines up with the library's fonts at the same cursor.
    g.y = in.height ? 1 + in.y - layout.base : 0;
    if (const std::string why = Unfit(g); !why.empty()) return Refuse(why);
    // Rows run on without padding, leftmost pixel in the top bit; a glyph starts on a byte.
    uint8_t byte = 0;
    int bit = 0;
    for (int32_t y = 0; y < in.height; ++y)
      for (int32_t x = 0; x < in.width; ++x) {
        if (in.At(x, y)) byte |= static_cast<uint8_t>(0x80 >> bit);
        if (++bit == 8) {
          bitmaps.push_back(byte);
          byte = 0;
          bit = 0;
        }
      }
    // Writes out the last, partly filled byte with zeros in its low bits. A 3 x 3 glyph has 9
    // pixels and takes 2 bytes, the second holding one pixel in its top bit.
    if (bit) bitmaps.push_back(byte);
    offset = static_cast<uint32_t>(bitmaps.size());
  }

  const char* s = symbol.c_str();
  std::string guard = "GLYPHGRID_" + symbol + "_GFX_H";
  // Only the guard is put in capitals; the array names and the PROGMEM macro keep the symbol's own
  // letters.
  std::transform(guard.begin(), guard.end(), guard.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  fprintf(f,
          "/* An Adafruit GFX font written by Glyphgrid: codes 0x%02lX to 0x%02lX, %d pixels a line.\n"
          "   GFXglyph and GFXfont (Adafruit_GFX.h, or the library's gfxfont.h) must be declared\n"
          "   before it is included. */\n"
          "#ifndef %s\n#define %s\n\n#include <stdint.h>\n\n"
          "/* In flash memory where the platform has PROGMEM. */\n"
          "#ifdef PROGMEM\n#define %s_PROGMEM PROGMEM\n#else\n#define %s_PROGMEM\n#endif\n\n",
          static_cast<unsigned long>(first), static_cast<unsigned long>(last), layout.line_height,
          guard.c_str(), guard.c_str(), s, s);
  // A C array may not be empty: a font without ink keeps one byte.
  if (bitmaps.empty()) bitmaps.push_back(0);
  fprintf(f, "const uint8_t %sBitmaps[] %s_PROGMEM = {\n", s, s);
  // Twelve bytes go on a line: the first is indented by two spaces, the twelfth ends the line, and
  // the last of all has no comma.
  for (size_t i = 0; i < bitmaps.size(); ++i)
    fprintf(f, "%s0x%02X%s", i % kBytesPerLine ? " " : "  ", bitmaps[i],
            i + 1 == bitmaps.size() ? "\n" : (i + 1) % kBytesPerLine ? "," : ",\n");
  fputs("};\n\n", f);
  fprintf(f, "const GFXglyph %sGlyphs[] %s_PROGMEM = {\n", s, s);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GfxGlyph& g = glyphs[i];
    fprintf(f, "  {%lu, %d, %d, %d, %d, %d}%s  /* 0x%02lX", static_cast<unsigned long>(g.offset),
            g.width, g.height, g.advance, g.x, g.y, i + 1 == glyphs.size() ? "" : ",",
            static_cast<unsigned long>(g.code));
    // The character is shown only for visible ASCII, 33 to 126; a space, a control code or one
    // beyond ASCII appears as its number alone.
    if (g.code > 32 && g.code < 127) fprintf(f, " '%c'", static_cast<char>(g.code));
    fputs(" */\n", f);
  }
  fputs("};\n\n", f);
  // The casts take away const, because the library's GFXfont holds plain pointers to its bitmaps
  // and glyphs.
  fprintf(f, "const GFXfont %s %s_PROGMEM = {(uint8_t *)%sBitmaps, (GFXglyph *)%sGlyphs, 0x%02lX, 0x%02lX, %d};\n\n",
          s, s, s, s, static_cast<unsigned long>(first), static_cast<unsigned long>(last),
          layout.line_height);
  fprintf(f, "#undef %s_PROGMEM\n\n#endif\n", s);
  return Status();
}
