// Internal to the graphics stand-in: pair kerning read from a face's own tables (GPOS pair
// adjustment, the kern table) for the glyphs of a set, with HarfBuzz shaping kept for the
// pairs whose outcome the tables alone do not tell.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <vector>

#include "gdi.h"

namespace gdi {

// Every ordered pair of codes whose kerning at the face's size is not 0, in the codes' order
// (left first, then right), in 1/64 pixels: what shaping each pair alone with HarfBuzz (kern
// on; liga, clig and calt off) makes of the first glyph's advance and the second's offset
// where the face has a GPOS table, else FreeType's kern table reading.
std::vector<KerningPair> FacePairKerning(FT_Face face, const char32_t* codes, size_t count);

// The same from the kern table alone, as FreeType reads it (FacePairKerning's way for a face
// without GPOS).
std::vector<KerningPair> KernTableKerning(FT_Face face, const char32_t* codes, size_t count);

}  // namespace gdi
