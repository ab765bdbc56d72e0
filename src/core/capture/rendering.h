// How glyphs are drawn and coloured: the mode and the colour ramp, one value from the request to
// every writer.
#pragma once

#include <cstdint>

// What each capture holds: the glyph's ink, or a signed distance field of its outline, single
// or in three channels.
enum class FieldKind { None, Sdf, Msdf };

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

  // Whether the sheet's pixels carry levels of ink rather than ink or none.
  bool smooth() const { return antialias || grey; }

  // Capture pixels a sheet pixel spans, across and down.
  int scale() const { return antialias ? 8 : 1; }
};
