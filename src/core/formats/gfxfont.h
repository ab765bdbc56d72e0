// Adafruit GFX font: the C header that Adafruit_GFX, TFT_eSPI and LovyanGFX draw text from.
#pragma once

#include <cstdio>
#include <string>

#include "glyphtable.h"
#include "layout.h"
#include "status.h"

// Writes the glyphs of the table laid out as layout as a GFX font named symbol, with
// symbolBitmaps and symbolGlyphs, in PROGMEM where the platform defines it. The header declares
// none of the library's types: GFXglyph and GFXfont must be declared before it is included, as
// for the library's own fonts. Bitmaps one bit a pixel (an Antialiased pixel of at least half
// ink is drawn), each glyph's whole ink trimmed, yOffset 1 less the rows above the baseline as
// Adafruit's fontconvert writes it; codes the set skips between its first and last are empty
// glyphs. An error, with nothing written, for what the format's fields cannot hold:
// codes above U+FFFF, sizes above 255, offsets from the baseline beyond -128 to 127, and
// bitmaps beyond the reach of 16-bit offsets. Write errors are left in f.
Status WriteGfxFont(const GlyphTable& table, const SheetLayout& layout, const std::string& symbol,
                    FILE* f);
