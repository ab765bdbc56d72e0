// C header: the sheet's pixels and glyph table as C arrays, for display drivers on small
// machines; C99 and C++ alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "glyphtable.h"
#include "layout.h"
#include "status.h"

// A C identifier made from a file name: the name without folders and ending, every character
// that may not stand in an identifier made '_', and "font_" before one that starts with a
// digit, is empty, or is a reserved word (IsReservedWord): "int.h" names font_int.
std::string SymbolOfFileName(const std::string& path);

// Whether text can name C identifiers: a letter or '_' and then letters, digits and '_'.
bool IsCIdentifier(const std::string& text);

// Whether text is a keyword of C or C++, a standard type's name (int8_t, size_t, FILE, ...),
// NULL, or a name the GFX font's header or its library already gives (GFXfont, PROGMEM): a
// name no compiler takes for a font's, the GFX font being named by the symbol alone.
bool IsReservedWord(const std::string& text);

// Writes the header of the sheet laid out as layout: symbol_width, symbol_height,
// symbol_first_char and symbol_glyph_count; symbol_pixels, a byte a pixel, row by row, the
// sheet's own values; symbol_glyphs, {x, y, width, height, advance} for each character at
// the sheet's scale; symbol_codes where the characters do not follow one another; then
// symbol_line_height, symbol_base (the ascent) and symbol_kerning, symbol_kerning_count
// pairs {first, second, amount}. With bits (1, 2, 4 or 8) the glyphs instead of the sheet,
// the same in either layout: symbol_bits and symbol_bitmaps, each glyph's whole ink (the
// layout's ink box) row by row at bits a pixel, the leftmost in the top bits, rows unpadded,
// each glyph from the byte symbol_offsets gives; 0 is no ink and 2^bits - 1 all ink; and
// symbol_glyphs {width, height, xoffset, yoffset, advance}, the offsets the bitmap's top-left
// from the pen at the top of the line. An error when memory cannot be had. Write errors are
// left in f.
Status WriteCHeader(const GlyphTable& glyphs, const SheetLayout& layout, const std::string& symbol,
                    FILE* f, int bits = 0);
