// What the font says of itself at the capture's scale, measured before the font is deleted,
// for the outputs that describe the sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "charset.h"
#include "gdi.h"

struct FontMetrics {
  std::string family;  // as fontconfig resolved it
  bool bold = false;  // as drawn: the face's own style or a synthesised one (semibold counts)
  bool italic = false;
  int32_t ascent = 0;
  int32_t cell_height = 0;  // the font's cell: ascent and descent
  int32_t em = 0;  // the em height asked for (a negative height), 0 when a cell was asked
  std::vector<int32_t> advances;  // one per character, in whole capture pixels
  std::vector<gdi::KerningPair> kerning;  // 1/64 capture pixels; only when asked for
  // The face's underline in 1/64 capture pixels: its top above the base line (negative below)
  // and its thickness; 0 and 0 when the face has none.
  int32_t underline_position = 0;
  int32_t underline_thickness = 0;
};

// Measures font for the characters of set; kerning only when with_kerning. target, when given,
// is the font at the sheet's size: the advances are then its own as FreeType gives them for a
// grey rendering, in capture pixels (scale times them: the font itself at 1 for coverage, with
// the advances of its own grey load, the target of an Antialiased capture drawn eight times
// larger at 8), rather than the larger font's divided by eight.
FontMetrics MeasureFont(CFont* font, const CharSet& set, bool with_kerning,
                        CFont* target = nullptr, int32_t scale = 8);
