// The proof: a PNG picture of a line of text set from the font written, as an engine sets it
// from the descriptor (offsets, advances, kerning), for a build log or a review.
#pragma once

#include <cstdio>
#include <string>

#include "glyphtable.h"
#include "layout.h"
#include "status.h"

// The proof's text when none is given: the set's first characters.
inline constexpr size_t kProofCharacters = 40;

// Writes text (UTF-8; empty for the set's own first characters) set with the glyphs where
// layout places them, black ink on white, a character the set lacks as a red box: an 8-bit
// indexed PNG of the line's size.
Status WriteProof(const GlyphTable& glyphs, const SheetLayout& layout, const std::string& text,
                  FILE* f);
