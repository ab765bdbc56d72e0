#include "vlwfont.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "charset.h"
#include "glyphink.h"

namespace {

void PutWord(FILE* f, int64_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) fputc(static_cast<uint8_t>(v >> shift), f);
}

// A name as the format's reader takes it: its length in two bytes, then its bytes.
void PutName(FILE* f, const std::string& name) {
  // A longer name is cut here, so the two-byte length still matches the bytes that follow.
  const size_t length = std::min<size_t>(name.size(), 0xFFFF);
  fputc(static_cast<uint8_t>(length >> 8), f);
  fputc(static_cast<uint8_t>(length), f);
  fwrite(name.data(), 1, length, f);
}

// The PostScript form of the face's name: no blanks, the style after a hyphen.
std::string PostScriptName(const FontMetrics& metrics) {
  std::string name;
  for (const char c : metrics.family)
    if (c != ' ') name += c;
  if (metrics.bold || metrics.italic)
    name += std::string("-") + (metrics.bold ? "Bold" : "") + (metrics.italic ? "Italic" : "");
  return name;
}

// Why glyph g does not fit the fields TFT_eSPI reads a glyph into, or empty: height, width and
// advance 8-bit unsigned, the left offset 8-bit signed, the top one 16-bit signed.
std::string Unfit(const InkedGlyph& g, int32_t base) {
  const std::string of = " of " + CodeName(g.code);
  if (g.width > 255) return "the glyph" + of + ", " + std::to_string(g.width) + " pixels wide: its widths are 8-bit, up to 255; choose a smaller size.";
  if (g.height > 255) return "the glyph" + of + ", " + std::to_string(g.height) + " pixels tall: its heights are 8-bit, up to 255; choose a smaller size.";
  if (g.advance < 0 || g.advance > 255) return "the advance" + of + ", " + std::to_string(g.advance) + " pixels: its advances are 8-bit, 0 to 255; choose a smaller size.";
  if (g.x < -128 || g.x > 127) return "the left offset" + of + ", " + std::to_string(g.x) + " pixels from the pen: its left offsets are 8-bit, -128 to 127; choose a smaller size.";
  if (g.height && (base - g.y < -32768 || base - g.y > 32767)) return "the top offset" + of + ", " + std::to_string(base - g.y) + " pixels from the baseline: its top offsets are 16-bit, -32768 to 32767; choose a smaller size.";
  return {};
}

}  // namespace

Status WriteVlwFont(const GlyphTable& table, const SheetLayout& layout, const FontMetrics& metrics,
                    FILE* f) {
  std::vector<InkedGlyph> glyphs;
  if (Status s = TrimGlyphs(table, layout, 1, "smooth font", &glyphs); !s.ok()) return s;
  if (Status s = RefuseCodesAbove(glyphs, 0xFFFF, "smooth font"); !s.ok()) return s;
  for (const InkedGlyph& g : glyphs)
    if (const std::string why = Unfit(g, layout.base); !why.empty())
      return Status::Error("The smooth font cannot hold " + why);
  PutWord(f, static_cast<int64_t>(glyphs.size()));
  PutWord(f, 11);
  PutWord(f, layout.line_height);
  PutWord(f, 0);
  PutWord(f, layout.base);
  PutWord(f, layout.line_height - layout.base);
  for (const InkedGlyph& g : glyphs) {
    PutWord(f, g.code);
    PutWord(f, g.height);
    PutWord(f, g.width);
    PutWord(f, g.advance);
    PutWord(f, g.height ? layout.base - g.y : 0);
    PutWord(f, g.x);
    PutWord(f, 0);
  }
  const int full = FullInk(layout);
  for (const InkedGlyph& g : glyphs)
    for (const uint8_t n : g.ink) fputc(InkLevel(n, 255, full), f);
  PutName(f, metrics.family);
  PutName(f, PostScriptName(metrics));
  fputc(layout.smooth() ? 1 : 0, f);
  return Status();
}
