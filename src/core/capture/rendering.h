// How glyphs are drawn and coloured: the mode and the colour ramp, one value from the request to
// every writer.
#pragma once

#include <cstdint>

// What each capture holds: the glyph's ink, or a signed distance field of its outline, single
// or in three channels.
enum class FieldKind { None, Sdf, Msdf };

// A colour as 0xRRGGBBAA, its alpha not premultiplied.
using Rgba = uint32_t;

// What is drawn around and under each glyph's fill, baked into RGBA pages: an outline stroked
// around the outline of the glyph, and a shadow of fill and outline, offset and blurred.
// Lengths are in 1/64 sheet pixels, as FreeType measures.
struct Effects {
  int32_t outline = 0;  // the stroke's width out from the glyph's outline; 0 for none
  Rgba fill = 0xFFFFFFFFu;
  Rgba outline_color = 0x000000FFu;
  bool shadow = false;
  int32_t shadow_dx = 0;  // the shadow's offset from the glyph, right and down
  int32_t shadow_dy = 0;
  int32_t shadow_blur = 0;  // the Gaussian's radius; 0 for a hard shadow
  Rgba shadow_color = 0x000000FFu;
  // For shaders: the glyph and its outline in channels of their own instead of their colours,
  // the descriptor's channel fields saying which holds which.
  bool channels = false;

  bool any() const { return outline > 0 || shadow; }
};

struct Rendering {
  // 0 Monochrome: one capture pixel a sheet pixel. 1 Antialiased: drawn eight times larger, a
  // sheet pixel for each 8 x 8 block, coloured by its ink count.
  int antialias = 0;
  // The Antialiased ramp's ends, each 1 to 254; a reversed range gives a descending ramp.
  int16_t mincolor = 1;
  int16_t maxcolor = 254;
  // Each capture the glyph's whole ink box at its place from the pen (CCharacter::GetInk), as
  // the packed layout places glyphs; else the grid's cell-high capture from the pen.
  bool whole_ink = false;
  // Beside each cell capture, the whole ink of the same rendering (GlyphTable::Ink): what the
  // formats that hold their own bitmaps read when the sheet is the grid.
  bool ink_too = false;
  // A distance field of every glyph instead of its ink (CCharacter::GetField), at the font's
  // own size, over distance_range sheet pixels across the outline: half of them each side,
  // which is the border the field has around the ink.
  FieldKind field = FieldKind::None;
  int distance_range = 4;
  // Each glyph as FreeType's own antialiasing covers it at the font's size (antialias 0: a
  // capture pixel a sheet pixel), 256 levels (CCharacter::GetCoverage).
  bool grey = false;
  Effects effects{};
  // Colour glyphs (a colour font's bitmaps or layers) are kept in colour, as RGBA, instead of
  // as their coverage.
  bool color = false;

  // Whether the pages are RGBA: the glyphs' own colours, or effects baked in.
  bool rgba() const { return color || effects.any(); }

  // Whether the sheet's pixels carry levels of ink rather than ink or none.
  bool smooth() const { return antialias || grey; }

  // Capture pixels a sheet pixel spans, across and down.
  int scale() const { return antialias ? 8 : 1; }
};
