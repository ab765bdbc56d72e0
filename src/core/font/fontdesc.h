// The font description built from the texts of the face, style and size boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gdi.h"
#include "status.h"

// Reads a size text as atoi does: blanks and tabs, one optional sign, decimal digits.
// Saturates far outside 16 bits instead of wrapping, so callers can refuse such sizes.
long ReadSizeText(const std::string& size);

// Fills lf from the three texts: height 10 x size (80 x when big), weight 700 when the style
// contains "Bold", italic when it contains "Italic", the face cut to 31 bytes at a character
// boundary, every other field 0. px, when not 0, is the height in pixels instead of the size
// text's (8 x px when big): the cell's, or the character height's when negative. An error
// when the height does not fit 16 bits.
Status MakeFontDescription(const std::string& face, const std::string& style,
                           const std::string& size, int big, LOGFONT* lf, long px = 0);

// Whether the size text, or px when not 0, gives a height that fits: the refusal
// MakeFontDescription would give, for a check before any font is made.
Status CheckSizeTexts(const std::string& size, long px, int big);

// The font's cell, ascent and descent, in the pixels it is drawn at (the capture's: eight
// times the sheet's when Antialiased); none when it cannot be measured.
std::optional<int32_t> CellHeight(CFont* font);

// The font file a face text names, as one is typed into the face box: a path that begins with
// "/" or "~/" (the home folder); empty for a family name.
std::string FaceTextFile(const std::string& face);

// Creates font from the three texts as MakeFontDescription reads them, drawn from source's
// file, else from the file the face text names, else from the family it names. An error when
// the height does not fit or a font file cannot be used (saying why).
Status CreateFontFromTexts(const std::string& face, const std::string& style,
                           const std::string& size, int big, gdi::FontSource source,
                           CFont* font, long px = 0);
