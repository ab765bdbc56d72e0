// Smooth font (.vlw): the anti-aliased bitmap font that TFT_eSPI and LovyanGFX load from flash
// or a file system.
#pragma once

#include <cstdio>

#include "glyphtable.h"
#include "layout.h"
#include "status.h"

// Writes the glyphs of the table laid out as layout as a smooth font, big-endian: six 32-bit
// words (glyph count, version 11, the line height as the size, 0, ascent, descent), seven for
// each glyph ascending by code (code, height, width, advance, the distance from the baseline
// up to the ink's top, from the pen to its left, 0), the glyphs' whole ink trimmed at one byte
// of alpha a pixel (Antialiased n x 255 / 64 for a block of n ink pixels, rounded; Monochrome
// 255 or 0), then the face's name and PostScript name (two-byte length, UTF-8) and a byte 1
// when the font is Antialiased. An error, with nothing written, for codes above U+FFFF and for
// a glyph beyond what TFT_eSPI reads its fields into: height, width and advance 0 to 255,
// the left offset -128 to 127, the top one 16-bit. Write errors are left in f.
Status WriteVlwFont(const GlyphTable& table, const SheetLayout& layout, const FontMetrics& metrics,
                    FILE* f);
