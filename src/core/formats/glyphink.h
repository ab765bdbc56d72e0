// The glyphs as the writers of fonts for display libraries read them: each trimmed to its ink,
// each pixel's share of ink at the sheet's scale, in order of their codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glyphtable.h"
#include "charset.h"
#include "layout.h"
#include "status.h"

// Ink of a sheet pixel as the 8 x 8 block behind it counts it: 0 to 64; Monochrome ink is 64.
inline constexpr int kFullInk = 64;
// Ink of a sheet pixel whose capture holds coverage (Rendering::grey): 0 to 255.
inline constexpr int kFullCoverage = 255;

// The whole ink of a layout's pixels: kFullCoverage for coverage, else kFullInk.
constexpr int FullInk(const SheetLayout& layout) {
  return layout.grey ? kFullCoverage : kFullInk;
}
// The least ink a one-bit format draws as a pixel: half of it, so that a smooth glyph keeps
// its weight when it is thresholded (32 of 64, 128 of 255).
constexpr int HalfInk(int full) { return full - full / 2; }
inline constexpr int kHalfInk = HalfInk(kFullInk);

// n of full on a scale of 0 to top, rounded: with top 255 the alpha of the alpha PNG.
constexpr uint8_t InkLevel(int n, int top, int full = kFullInk) {
  return static_cast<uint8_t>((n * top + full / 2) / full);
}

struct InkedGlyph {
  char32_t code = 0;
  int32_t advance = 0;
  // The ink's box from the pen at the top of the line, in sheet pixels, wherever it reaches;
  // 0 x 0 at 0, 0 without ink.
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::vector<uint8_t> ink;  // width x height, row by row, 0 to the layout's FullInk

  uint8_t At(int32_t px, int32_t py) const { return ink[static_cast<size_t>(py) * width + px]; }
};

// The ink of a glyph as the sheet shows it, width x height sheet pixels from its top-left
// corner (the capture's GetW() and GetH() at the sheet's scale), row by row: its coverage
// for a capture that holds it.
void ReadGlyphInk(const CCharacter& c, int antialias, int32_t width, int32_t height,
                  std::vector<uint8_t>* ink);

// The glyphs of the table laid out as layout, ascending by code, each its whole ink (the
// layout's ink box) trimmed to the box of its pixels of at least min_ink (1 to FullInk): the
// same glyphs on the grid and packed. An error naming format without memory.
Status TrimGlyphs(const GlyphTable& glyphs, const SheetLayout& layout, int min_ink,
                  const std::string& format, std::vector<InkedGlyph>* trimmed);

// An error naming format and the codes of glyphs above limit, which the format cannot hold;
// ok when there are none.
Status RefuseCodesAbove(const std::vector<InkedGlyph>& glyphs, char32_t limit,
                        const std::string& format);
