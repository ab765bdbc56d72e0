// BDF: the bitmap font text that X11's tools, FreeType and u8g2's converter read.
#pragma once

#include <cstdio>

#include "glyphtable.h"
#include "layout.h"
#include "status.h"

// Writes the glyphs of the table laid out as layout as a BDF 2.1 font: one bit a pixel (an
// Antialiased pixel of at least half ink is drawn), each glyph's whole ink trimmed, placed by
// its bounding box from the pen, with its advance, ascending by code; an XLFD name of the face, PIXEL_SIZE the line height,
// FONT_ASCENT and FONT_DESCENT about the baseline, DEFAULT_CHAR the space when the set has it,
// else its lowest code. An error without memory. Write errors are left in f.
Status WriteBdfFont(const GlyphTable& table, const SheetLayout& layout, const FontMetrics& metrics,
                    FILE* f);
