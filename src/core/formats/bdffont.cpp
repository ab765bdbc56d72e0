/*
 * Writes a set of laid-out glyphs as BDF text in two passes over one trimmed list. TrimGlyphs
 * builds that list and may fail, but it runs before anything goes to f, so its error leaves no
 * partial font. BDF puts the font's box, average width and glyph count ahead of the glyphs, so the
 * first pass only measures and the second writes the bitmaps.
 */
#include "bdffont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "glyphink.h"

namespace {

// Points are pixels at this resolution.
constexpr int kDpi = 72;

// A name as an XLFD field holds it: without the characters that separate or match fields.
std::string XlfdField(const std::string& name) {
  // Replaces characters one for one: a family "Foo-Bar" becomes "Foo Bar", since a hyphen left in
  // would shift each later field by one.
  std::string field = name;
  for (char& c : field)
    if (c == '-' || c == '?' || c == '*' || c == ',' || c == '"' || static_cast<unsigned char>(c) < 0x20)
      c = ' ';
  return field;
}

// A string property: in quotes, a quote doubled.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Control characters are dropped, as a line break would end the property early.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
    if (c == '"') out += c;
  }
  return out + "\"";
}

}  // namespace

Status WriteBdfFont(const GlyphTable& table, const SheetLayout& layout, const FontMetrics& metrics,
                    FILE* f) {
  std::vector<InkedGlyph> glyphs;
  if (Status s = TrimGlyphs(table, layout, HalfInk(FullInk(layout)), "BDF font", &glyphs); !s.ok()) return s;
  // Ascent and descent add up to the line height: 16 with the baseline at 13 leaves a descent of
  // 3.
  const int32_t size = layout.line_height, ascent = layout.base, descent = size - ascent;

  // The box of every glyph's ink about the pen on the baseline, y up; the advances' mean.
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  // The first glyph with ink sets the box outright; widening from zeros would pull in the pen's
  // origin.
  bool inked = false;
  int64_t advances = 0;
  bool monospaced = true;
  for (const InkedGlyph& g : glyphs) {
    advances += g.advance;
    monospaced = monospaced && g.advance == glyphs.front().advance;
    // Blank glyphs count towards the average and the spacing, but not towards the box.
    if (!g.width) continue;
    // Flips y: with the ascent 13, ink at y 4 and 9 high spans 9 down to 0, so it stands on the
    // baseline.
    const int32_t x0 = g.x, x1 = g.x + g.width, y1 = ascent - g.y, y0 = y1 - g.height;
    left = inked ? std::min(left, x0) : x0;
    right = inked ? std::max(right, x1) : x1;
    bottom = inked ? std::min(bottom, y0) : y0;
    top = inked ? std::max(top, y1) : y1;
    inked = true;
  }
  // In tenths of a pixel: advances of 7 and 8 give 75.
  const long average =
      glyphs.empty() ? 0 : std::lround(10.0 * static_cast<double>(advances) / static_cast<double>(glyphs.size()));
  char32_t fallback = glyphs.empty() ? 0 : glyphs.front().code;
  for (const InkedGlyph& g : glyphs)
    if (g.code == ' ') fallback = ' ';

  const std::string family = XlfdField(metrics.family);
  const char* weight = metrics.bold ? "Bold" : "Medium";
  const char* slant = metrics.italic ? "I" : "R";
  const char* spacing = monospaced ? "M" : "P";
  fprintf(f, "STARTFONT 2.1\nCOMMENT Written by Glyphgrid\n");
  fprintf(f, "FONT -Glyphgrid-%s-%s-%s-Normal--%d-%d-%d-%d-%s-%ld-ISO10646-1\n", family.c_str(),
          weight, slant, size, size * 10, kDpi, kDpi, spacing, average);
  fprintf(f, "SIZE %d %d %d\n", size, kDpi, kDpi);
  fprintf(f, "FONTBOUNDINGBOX %d %d %d %d\n", right - left, top - bottom, left, bottom);
  // Must equal the number of properties written before ENDPROPERTIES.
  fprintf(f, "STARTPROPERTIES 17\n");
  fprintf(f, "FOUNDRY \"Glyphgrid\"\nFAMILY_NAME %s\nWEIGHT_NAME \"%s\"\nSLANT \"%s\"\n",
          Quoted(metrics.family).c_str(), weight, slant);
  fprintf(f, "SETWIDTH_NAME \"Normal\"\nADD_STYLE_NAME \"\"\n");
  fprintf(f, "PIXEL_SIZE %d\nPOINT_SIZE %d\nRESOLUTION_X %d\nRESOLUTION_Y %d\n", size, size * 10,
          kDpi, kDpi);
  fprintf(f, "SPACING \"%s\"\nAVERAGE_WIDTH %ld\n", spacing, average);
  fprintf(f, "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n");
  fprintf(f, "FONT_ASCENT %d\nFONT_DESCENT %d\nDEFAULT_CHAR %lu\nENDPROPERTIES\n", ascent, descent,
          static_cast<unsigned long>(fallback));
  fprintf(f, "CHARS %zu\n", glyphs.size());
  std::string row;
  for (const InkedGlyph& g : glyphs) {
    const auto code = static_cast<unsigned long>(g.code);
    // U+0041 is named uni0041, U+1F600 u1F600.
    fprintf(f, code > 0xFFFF ? "STARTCHAR u%lX\n" : "STARTCHAR uni%04lX\n", code);
    // The scalable width in thousandths of the size.
    const long swidth = size ? std::lround(1000.0 * g.advance / size) : 0;
    fprintf(f, "ENCODING %lu\nSWIDTH %ld 0\nDWIDTH %d 0\n", code, swidth, g.advance);
    fprintf(f, "BBX %d %d %d %d\nBITMAP\n", g.width, g.height, g.width ? g.x : 0,
            g.width ? ascent - g.y - g.height : 0);
    for (int32_t y = 0; y < g.height; ++y) {
      row.clear();
      // Each row is padded to whole bytes: 10 pixels take four hex digits.
      for (int32_t x = 0; x < g.width; x += 8) {
        unsigned byte = 0;
        for (int32_t b = 0; b < 8 && x + b < g.width; ++b)
          if (g.At(x + b, y)) byte |= 0x80u >> b;
        static const char kHex[] = "0123456789ABCDEF";
        row += kHex[byte >> 4];
        row += kHex[byte & 15];
      }
      row += '\n';
      fputs(row.c_str(), f);
    }
    fputs("ENDCHAR\n", f);
  }
  fputs("ENDFONT\n", f);
  return Status();
}
