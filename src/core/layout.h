// The sheet as the outputs that describe it see it, computed once per export: cells, each
// glyph's rectangle, advances, ascent and kerning, all at the sheet's scale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "character.h"
#include "charset.h"
#include "sheet.h"
#include "status.h"

// What the font says of itself, at the capture's scale, kept from before the font is deleted.
struct FontMetrics {
  std::string family;  // as fontconfig resolved it
  bool bold = false;  // as asked for
  bool italic = false;
  int32_t ascent = 0;
  std::vector<int32_t> advances;  // one per character, in whole pixels
  std::vector<gdi::KerningPair> kerning;  // 1/64 pixels; only when asked for
};

// Measures font for the characters of set; kerning only when with_kerning.
FontMetrics MeasureFont(CFont* font, const CharSet& set, bool with_kerning);

struct GlyphBox {
  char32_t code = 0;
  int32_t x = 0;  // top-left pixel of the glyph on the sheet
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t advance = 0;
};

struct KerningAmount {
  char32_t first = 0;
  char32_t second = 0;
  int32_t amount = 0;
};

struct SheetLayout {
  SheetGeometry sheet;
  int32_t line_height = 0;  // a glyph's height on the sheet: the font's cell
  int32_t base = 0;         // the ascent on the sheet
  int antialias = 0;
  std::vector<GlyphBox> glyphs;  // one per character, in the table's order
  std::vector<KerningAmount> kerning;  // pairs of 0 at the sheet's scale left out
};

// A capture-scale length at the sheet's scale: itself, or divided by 8 and rounded.
int32_t AtSheetScale(int64_t capture_pixels, int antialias);

// Lays out the table of set.size() captured glyphs (as MeasureSheet places them) with the
// font's metrics; an error when the sheet is too large.
Status LayoutSheet(const CCharacter* chars, const CharSet& set, int antialias,
                   const FontMetrics& metrics, SheetLayout* layout);
