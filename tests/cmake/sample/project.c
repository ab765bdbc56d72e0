/* The project's C header font, found on the include path and compiled: its sheet holds ink. */
#include "proj_serif.h"

int proj_serif_ink(void) {
  int ink = 0;
  for (int i = 0; i < proj_serif_width * proj_serif_height; ++i)
    ink += proj_serif_pixels[i] != 0 && proj_serif_pixels[i] != 255;
  return ink;
}
