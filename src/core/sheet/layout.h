// The layout: where every glyph of the table goes on the sheet, with the font's metrics at the
// sheet's scale. The one place that places glyphs: the composer and every writer read it and
// never measure again.
#pragma once

#include <cstdint>
#include <vector>

#include "fontmetrics.h"
#include "glyphtable.h"
#include "status.h"

inline constexpr int kSheetColumns = 16;

// The grid: 16 columns of equal cells, glyph i in cell i, one-pixel lines around the cells.
struct SheetGeometry {
  int32_t cell_width = 0;
  int32_t cell_height = 0;
  int32_t width = 0;   // 16 cells and the closing grid line
  int32_t height = 0;  // rows cells and the closing grid line
  int32_t count = 0;   // glyphs in the table
  int32_t rows = 0;    // count / 16, rounded up; at least 1
};

// The grid's cell and sheet sizes for the table; an error, before anything is allocated, when
// the sheet would be wider or taller than a PCX file can describe (32767 pixels). geometry is
// left alone on an error.
Status MeasureSheet(const GlyphTable& glyphs, SheetGeometry* geometry);

// Refuses, before any capture, a table of count glyphs that would make a sheet taller than a
// PCX file can describe, their cells being as tall as a font whose cell is cell_height capture
// pixels makes them; the error says how many rows would fit. Tables of no more rows than the
// default's pass, to be measured after the capture.
Status CheckSheetRows(int count, int32_t cell_height, int antialias);

struct GlyphBox {
  char32_t code = 0;
  int32_t x = 0;  // top-left pixel of the glyph on the sheet
  int32_t y = 0;
  int32_t width = 0;  // the capture's, at the sheet's scale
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

// Lays the table out on the grid with the font's metrics (empty metrics leave advances, base
// and kerning 0); an error when the sheet is too large, layout then left alone.
Status LayoutSheet(const GlyphTable& glyphs, const FontMetrics& metrics, SheetLayout* layout);
