/*
 * Turns text into a small greyscale image of the line, and into a colour one for RGBA pages. Text
 * decoded to code points goes through SheetIndex, which maps a code to its place in the layout's
 * glyphs and a pair of codes to its kerning. SetSampleLine then works in two passes: the first
 * moves the pen and gathers the bounds, the second draws into buffers sized from them. The index
 * must be built from the same layout that is passed to SetSampleLine, as its results are used as
 * subscripts there.
 */
#include "sampleline.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "compose.h"

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the sequence's length; 0 marks a stray continuation byte or a
    // byte that can't begin a character.
    const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    bool ok = length > 0 && i + static_cast<size_t>(length) <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and codes past U+10FFFF are not characters.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // The length test in ok comes first, so c counts only for a complete sequence. C0 80 decodes
    // to 0, below the 0x80 that two bytes must reach, and is refused.
    ok = ok && c >= kLeast[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    out.push_back(ok ? c : U'\uFFFD');
    // A bad sequence gives up one byte only, so decoding picks up again at the next possible lead:
    // a cut-off E2 82 gives two U+FFFD.
    i += ok ? static_cast<size_t>(length) : 1;
  }
  return out;
}

// The layout is kept by reference for At, so it must outlive the index. When a code occurs twice,
// emplace keeps the first glyph, while a repeated kerning pair keeps its last amount.
SheetIndex::SheetIndex(const SheetLayout& layout, const CharSet& missing) : layout_(layout) {
  const std::vector<GlyphBox>& glyphs = layout.glyphs;
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs_.emplace(glyphs[i].code, static_cast<int>(i));
  for (const KerningAmount& k : layout.kerning)
    kerning_[uint64_t{k.first} << 32 | k.second] = k.amount;
  for (const char32_t c : missing) missing_[c] = true;
}

int SheetIndex::Find(char32_t code) const {
  const auto it = glyphs_.find(code);
  return it == glyphs_.end() ? -1 : it->second;
}

int32_t SheetIndex::Kerning(char32_t first, char32_t second) const {
  const auto it = kerning_.find(uint64_t{first} << 32 | second);
  return it == kerning_.end() ? 0 : it->second;
}

bool SheetIndex::Missing(char32_t code) const { return missing_.count(code) != 0; }

// Boxes are tried first, in layout order, with right and bottom edges left out, so an empty box
// never matches.
int SheetIndex::At(int page, int32_t x, int32_t y) const {
  const SheetLayout& layout = layout_;
  for (size_t i = 0; i < layout.glyphs.size(); ++i) {
    const GlyphBox& g = layout.glyphs[i];
    if (g.page == page && x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height)
      return static_cast<int>(i);
  }
  // On the grid, anywhere in a glyph's cell.
  const SheetGeometry& grid = layout.sheet;
  if (layout.kind != LayoutKind::Grid || grid.cell_width <= 0 || grid.cell_height <= 0 || x < 0 ||
      y < 0 || x >= 16 * grid.cell_width)
    return -1;
  // Cells run 16 to a row: with cells 10 wide and 12 high, the point (25, 30) is in row 2, column
  // 2, which is glyph 34.
  const int64_t i = int64_t{y / grid.cell_height} * 16 + x / grid.cell_width;
  return i < static_cast<int64_t>(layout.glyphs.size()) ? static_cast<int>(i) : -1;
}

namespace {

// The width of the box that stands for a character the set lacks.
int32_t AbsentWidth(const SheetLayout& layout) { return std::max(4, layout.line_height / 2); }

// Straight-alpha colour src drawn over dst, both red, green, blue, alpha.
void Over(const uint8_t* src, uint8_t* dst) {
  // The destination counts only as far as the source lets it through. Source 200 at alpha 128 over
  // an opaque 100 leaves da = 127 and a = 255, giving 150. The early return also keeps a above 0
  // for the division.
  const int sa = src[3];
  if (sa == 0) return;
  const int da = dst[3] * (255 - sa) / 255;
  const int a = sa + da;
  for (int k = 0; k < 3; ++k)
    dst[k] = static_cast<uint8_t>((src[k] * sa + dst[k] * da + a / 2) / a);
  dst[3] = static_cast<uint8_t>(a);
}

}  // namespace

// One index serves both the layout's boxes and the glyph table, so the two must list their glyphs
// in the same order.
SampleLine SetSampleLine(const GlyphTable& glyphs, const SheetLayout& layout,
                         const SheetIndex& index, const std::u32string& text) {
  SampleLine line;
  // The pen's walk first, then the bounds of every glyph's box around it.
  int32_t pen = 0;
  char32_t previous = 0;
  int32_t left = 0, right = 0, top = 0, bottom = std::max(1, layout.line_height);
  const int64_t line_rows = std::max(1, layout.line_height);
  // The test runs before a character is added, so the one that crosses the limit is still kept. At
  // a line height of 32 the line stops once it is wider than 262144 pixels.
  for (const char32_t c : text) {
    // A line as wide as the pixels allow; glyphs reaching above or below it are few.
    if (int64_t{right - left} * line_rows > kMaxSamplePixels / 2) break;
    SampleGlyph g;
    g.code = c;
    g.index = index.Find(c);
    // Kerning goes in before the pen is recorded. An absent character resets previous to 0, so no
    // pair is formed across its box.
    if (g.index >= 0 && previous) pen += index.Kerning(previous, c);
    g.pen = pen;
    g.missing = g.index < 0 || index.Missing(c);
    if (g.index >= 0) {
      const GlyphBox& box = layout.glyphs[static_cast<size_t>(g.index)];
      left = std::min(left, pen + box.xoffset);
      right = std::max(right, pen + box.xoffset + box.width);
      top = std::min(top, box.yoffset);
      bottom = std::max(bottom, box.yoffset + box.height);
      pen += box.advance;
      previous = c;
    } else {
      pen += AbsentWidth(layout);
      previous = 0;
    }
    // The pen counts as well as the ink, so a trailing space still widens the image.
    right = std::max(right, pen);
    line.glyphs.push_back(g);
  }
  // A first glyph with an xoffset of -3 makes left -3 and origin 3, which puts its leftmost column
  // at x = 0.
  line.origin = -left;
  line.width = std::max(1, right - left);
  line.height = bottom - top;
  line.pixels.assign(static_cast<size_t>(line.width) * static_cast<size_t>(line.height), 0);
  // Takes pen coordinates and drops what falls outside the image. Keeping the larger value lets
  // overlapping glyphs merge and a mark (252) show over full ink (250).
  auto put = [&](int32_t x, int32_t y, uint8_t v) {
    x += line.origin;
    y -= top;
    if (x < 0 || y < 0 || x >= line.width || y >= line.height) return;
    uint8_t& p = line.pixels[static_cast<size_t>(y) * static_cast<size_t>(line.width) +
                             static_cast<size_t>(x)];
    p = std::max(p, v);
  };

  // Each capture's values as they are (an 8 x 8 block's ink count, a level of coverage, or
  // Monochrome's kSheetInk), then as a share of kSampleInk, and for RGBA pages as the alpha
  // those pages give them.
  const Rendering& rendering = glyphs.rendering();
  const int antialias = rendering.antialias;
  std::array<uint8_t, 256> raw{};
  for (int v = 0; v < 256; ++v) raw[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
  // A block count of 32 out of 64 becomes 125, and full coverage of 255 becomes 250.
  const auto ink = [antialias](bool coverage, int v) {
    return coverage    ? v * kSampleInk / 255
           : antialias ? v * kSampleInk / 64
                       : (v == kSheetInk ? kSampleInk : 0);
  };
  // The same count of 32 becomes alpha 128 here, rounded to nearest.
  const auto alpha = [antialias](bool coverage, int v) {
    return coverage    ? v
           : antialias ? (std::min(v, 64) * 255 + 32) / 64
                       : (v == kSheetInk ? 255 : 0);
  };
  std::vector<uint8_t> row;
  const int32_t base = layout.base;
  if (rendering.rgba()) line.rgba.assign(4 * line.pixels.size(), 0);
  const Rgba fill = rendering.effects.fill;
  // A glyph's pixel in colour: its own, or the fill's with its ink as alpha.
  auto put_color = [&](int32_t x, int32_t y, const uint8_t* color) {
    x += line.origin;
    y -= top;
    if (x < 0 || y < 0 || x >= line.width || y >= line.height) return;
    Over(color, &line.rgba[4 * (static_cast<size_t>(y) * static_cast<size_t>(line.width) +
                                static_cast<size_t>(x))]);
  };
  for (const SampleGlyph& g : line.glyphs) {
    if (g.index < 0) {
      // A box outlined with the mark, standing on the baseline.
      const int32_t w = AbsentWidth(layout);
      // No taller than the baseline but at least 4 rows: a width of 10 asks for 15, and a base of
      // 12 cuts that to 12.
      const int32_t h = std::max(4, std::min(base, w * 3 / 2));
      // The outline leaves a column free on either side, so neighbouring boxes stay apart.
      for (int32_t x = 1; x < w - 1; ++x) {
        put(g.pen + x, base - h, kSampleMark);
        put(g.pen + x, base - 1, kSampleMark);
      }
      for (int32_t y = base - h; y < base; ++y) {
        put(g.pen + 1, y, kSampleMark);
        put(g.pen + w - 2, y, kSampleMark);
      }
      continue;
    }
    const GlyphBox& box = layout.glyphs[static_cast<size_t>(g.index)];
    const CCharacter& glyph = glyphs[g.index];
    // Coverage (FreeType's levels, or a colour glyph's alpha) runs to 255, not to 64.
    const bool coverage = glyph.HasCoverage();
    const GlyphReader reader(glyph, antialias, raw.data());
    row.resize(static_cast<size_t>(std::max(0, reader.width())));
    // The bounds were taken from the box, so a larger capture is cut to it.
    for (int32_t y = 0; y < std::min(reader.height(), box.height); ++y) {
      reader.Row(y, row.data());
      const uint8_t* colors = glyph.HasColor() ? glyph.GetColorRow(y) : nullptr;
      for (int32_t x = 0; x < std::min(reader.width(), box.width); ++x) {
        const int value = row[static_cast<size_t>(x)];
        if (const int v = ink(coverage, value))
          put(g.pen + box.xoffset + x, box.yoffset + y, static_cast<uint8_t>(v));
        if (line.rgba.empty()) continue;
        // The fill's own alpha scales the glyph's: 128 with a fill alpha of 128 gives 64.
        const int a = (alpha(coverage, value) * static_cast<int>(fill & 0xFF) + 127) / 255;
        uint8_t color[4] = {static_cast<uint8_t>(fill >> 24), static_cast<uint8_t>(fill >> 16),
                            static_cast<uint8_t>(fill >> 8), static_cast<uint8_t>(a)};
        // A colour glyph brings its own four bytes, alpha included, and the fill is not used.
        if (colors) std::copy_n(colors + 4 * x, 4, color);
        put_color(g.pen + box.xoffset + x, box.yoffset + y, color);
      }
    }
    // Only glyphs that are in the layout get here, as absent characters have already taken their
    // box. A zero advance still gets a mark one pixel wide.
    if (g.missing)
      for (int32_t x = 0; x < std::max(1, box.advance); ++x) {
        put(g.pen + x, base + 1, kSampleMark);
        put(g.pen + x, base + 2, kSampleMark);
      }
  }
  return line;
}

// The lead byte carries the top bits and the others six bits each: U+20AC becomes E2 82 AC.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Leaves out 0x00 to 0x1F and 0x7F to 0x9F; the space and U+00A0 pass.
bool Printable(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c < 0xA0); }

// max counts characters, not bytes, and skipped controls don't use it up.
std::string SetText(const CharSet& set, size_t max) {
  std::string text;
  size_t n = 0;
  for (const char32_t c : set) {
    if (n == max) break;
    if (!Printable(c)) continue;
    text += Utf8(c);
    ++n;
  }
  return text;
}
