/*
 * Turns a laid-out glyph table into a smooth font. Trimming and the code check both come before
 * the first byte, so a refusal leaves the file untouched. The metric records and then the bitmaps
 * are written from the same trimmed vector, which keeps the two in step.
 */
#include "vlwfont.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace

Status WriteVlwFont(const GlyphTable& table, const SheetLayout& layout, const FontMetrics& metrics,
                    FILE* f) {
  std::vector<InkedGlyph> glyphs;
  if (Status s = TrimGlyphs(table, layout, 1, "smooth font", &glyphs); !s.ok()) return s;
  if (Status s = RefuseCodesAbove(glyphs, 0xFFFF, "smooth font"); !s.ok()) return s;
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
    // With base 20, ink starting at y 5 gives 15, and ink starting below the baseline at y 22
    // gives -2, written in two's complement. A glyph without ink has y 0, which would otherwise
    // give the whole ascent.
    PutWord(f, g.height ? layout.base - g.y : 0);
    PutWord(f, g.x);
    PutWord(f, 0);
  }
  // No offsets are stored: a bitmap's place follows from the sizes recorded before it.
  for (const InkedGlyph& g : glyphs)
    for (const uint8_t n : g.ink) fputc(InkLevel(n, 255), f);
  PutName(f, metrics.family);
  PutName(f, PostScriptName(metrics));
  fputc(layout.antialias ? 1 : 0, f);
  return Status();
}
