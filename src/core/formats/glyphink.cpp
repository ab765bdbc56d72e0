/*
 * Reads captured glyphs as one byte of ink a pixel at the sheet's scale and cuts each to the box
 * of its inked pixels, for the font writers. TrimGlyphs calls ReadGlyphInk for each glyph in order
 * of code, then measures and copies the box. RefuseCodesAbove checks the resulting list against
 * the highest code a format can hold.
 */
#include "glyphink.h"

#include <algorithm>
#include <new>
#include <numeric>

void ReadGlyphInk(const CCharacter& c, int antialias, int32_t width, int32_t height,
             std::vector<uint8_t>* ink) {
  // Everything starts as no ink, since the loops below visit only the rows between the ink's top
  // and bottom.
  ink->assign(static_cast<size_t>(width) * height, 0);
  if (width == 0) return;
  if (c.HasCoverage()) {
    for (int32_t y = c.GetInkTop(); y < std::min(height, c.GetInkBottom()); ++y)
      std::copy(c.GetCoverageRow(y), c.GetCoverageRow(y) + width,
                ink->begin() + static_cast<ptrdiff_t>(y) * width);
  } else if (antialias) {
    std::vector<uint8_t> scratch(static_cast<size_t>(width));
    // Eight capture rows make one sheet row, so the top is rounded down and the bottom up: ink in
    // rows 13 to 40 (bottom 41) reads block rows 1 to 5. Counts are taken from the returned
    // pointer, not from scratch directly.
    for (int32_t y = c.GetInkTop() / 8; y < std::min(height, (c.GetInkBottom() + 7) / 8); ++y) {
      const uint8_t* counts = c.GetBlockCounts(y, width, scratch.data());
      std::copy(counts, counts + width, ink->begin() + static_cast<ptrdiff_t>(y) * width);
    }
  } else {
    for (int32_t y = c.GetInkTop(); y < c.GetInkBottom(); ++y)
      for (int32_t x = 0; x < width; ++x)
        (*ink)[static_cast<size_t>(y) * width + x] = c.GetPixel(x, y) ? kFullInk : 0;
  }
}

Status TrimGlyphs(const GlyphTable& glyphs, const SheetLayout& layout, int min_ink,
                  const std::string& format, std::vector<InkedGlyph>* trimmed) {
  // Indices are sorted rather than the boxes, because the same index finds both a glyph's box in
  // the layout and its ink in the table.
  std::vector<size_t> order(layout.glyphs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return layout.glyphs[a].code < layout.glyphs[b].code;
  });
  try {
    std::vector<InkedGlyph> out(order.size());
    std::vector<uint8_t> ink;
    for (size_t k = 0; k < order.size(); ++k) {
      const GlyphBox& box = layout.glyphs[order[k]];
      InkedGlyph& g = out[k];
      g.code = box.code;
      g.advance = box.advance;
      const int32_t width = box.ink_width, height = box.ink_height;
      const CCharacter& c = glyphs.Ink(static_cast<int>(order[k]));
      // Without grey, min_ink is on the scale of 64, so coverage has to be brought to 0 or 64
      // before the comparison: a raw 100 of 255 is under half, yet would pass a threshold of 32.
      ReadGlyphInk(c, layout.antialias, width, height, &ink);
      // A colour glyph's alpha in a table of one-bit ink is ink from half on.
      if (c.HasCoverage() && !layout.grey)
        for (uint8_t& v : ink) v = v >= HalfInk(kFullCoverage) ? kFullInk : 0;
      // The box starts inside out, so the first inked pixel sets all its sides. Right and bottom
      // are exclusive; x1 still at 0 therefore means no ink, and the glyph keeps its code and
      // advance with an empty box.
      int32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
          if (ink[static_cast<size_t>(y) * width + x] >= min_ink) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + 1);
            y0 = std::min(y0, y);
            y1 = y + 1;
          }
      if (x1 == 0) continue;
      g.x = box.ink_x + x0;
      g.y = box.ink_y + y0;
      g.width = x1 - x0;
      g.height = y1 - y0;
      g.ink.resize(static_cast<size_t>(g.width) * g.height);
      for (int32_t y = 0; y < g.height; ++y)
        for (int32_t x = 0; x < g.width; ++x) {
          const uint8_t n = ink[static_cast<size_t>(y0 + y) * width + x0 + x];
          // Fainter pixels inside the box are cleared: at a min_ink of 32, 20 becomes 0 while 40
          // stays 40.
          g.ink[static_cast<size_t>(y) * g.width + x] = n >= min_ink ? n : 0;
        }
    }
    *trimmed = std::move(out);
  } catch (const std::bad_alloc&) {
    return Status::Error("There is not enough memory to write the " + format +
                         "; choose a smaller size.");
  }
  return Status();
}

Status RefuseCodesAbove(const std::vector<InkedGlyph>& glyphs, char32_t limit,
                        const std::string& format) {
  CharSet beyond;
  // Goes through the whole list before refusing, so that one message names all the codes to leave
  // out. The limit itself is allowed.
  for (const InkedGlyph& g : glyphs)
    if (g.code > limit) beyond.push_back(g.code);
  if (beyond.empty()) return Status();
  return Status::Error("The " + format + " holds codes up to " + CodeName(limit) + "; leave " +
                       DescribeCodes(beyond) + " out of the set.");
}
