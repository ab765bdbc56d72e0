// How glyphs are drawn and coloured: the mode and the colour ramp, one value from the request to
// every writer.
#pragma once

#include <cstdint>

struct Rendering {
  // 0 Monochrome: one capture pixel a sheet pixel. 1 Antialiased: drawn eight times larger, a
  // sheet pixel for each 8 x 8 block, coloured by its ink count.
  int antialias = 0;
  // The Antialiased ramp's ends, each 1 to 254; a reversed range gives a descending ramp.
  int16_t mincolor = 1;
  int16_t maxcolor = 254;

  // Capture pixels a sheet pixel spans, across and down.
  int scale() const { return antialias ? 8 : 1; }
};
