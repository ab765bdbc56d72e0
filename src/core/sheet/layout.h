// The layout: where every glyph of the table goes on the sheet, with the font's metrics at the
// sheet's scale. The one place that places glyphs: the composer and every writer read it and
// never measure again.
#pragma once

#include <cstdint>
#include <vector>

#include "fontmetrics.h"
#include "glyphtable.h"
#include "pack.h"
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
  int32_t x = 0;  // top-left pixel of the glyph on its page
  int32_t y = 0;
  int32_t width = 0;  // the capture's, at the sheet's scale
  int32_t height = 0;
  int32_t advance = 0;
  int32_t page = 0;
  // The glyph's top-left from the pen at the top of the line: 0, 0 on the grid, whose captures
  // start there; the ink box's place in the packed layout.
  int32_t xoffset = 0;
  int32_t yoffset = 0;
  // The glyph's whole ink (GlyphTable::Ink) from the pen at the top of the line, and its size:
  // in the packed layout the rectangle itself; on the grid the ink the formats that hold
  // their own bitmaps carry, wherever it reaches beyond the cell.
  int32_t ink_x = 0;
  int32_t ink_y = 0;
  int32_t ink_width = 0;
  int32_t ink_height = 0;
};

struct KerningAmount {
  char32_t first = 0;
  char32_t second = 0;
  int32_t amount = 0;
};

// Where glyphs go: the grid of equal cells, or each glyph's ink box packed onto power-of-two pages
// with BMFont's padding and spacing, for engines.
enum class LayoutKind { Grid, Packed };

struct LayoutOptions {
  LayoutKind kind = LayoutKind::Grid;
  PackPadding padding;  // packed only
  PackSpacing spacing;
  PackSize largest_page = {4096, 4096};
};

struct SheetLayout {
  LayoutKind kind = LayoutKind::Grid;
  // The grid's geometry; for the packed layout the first page's size alone (width, height).
  SheetGeometry sheet;
  std::vector<PackSize> pages;  // every page's size, the first the sheet's; the packed
                                // layout's pages are one size but for a smaller last one
  PackPadding padding;  // around each glyph inside its rectangle, as the descriptor gives it
  PackSpacing spacing = {1, 1};  // between the rectangles: the grid's lines
  int32_t line_height = 0;  // a glyph's height on the sheet: the font's cell
  int32_t size = 0;  // the font's size in pixels: the em asked for, else the line height
  int32_t base = 0;         // the ascent on the sheet
  int antialias = 0;
  bool grey = false;  // the captures hold coverage (Rendering::grey)
  // Whether the pixels carry levels of ink (Antialiased, or coverage).
  bool smooth() const { return antialias || grey; }
  // Whether the glyphs are distance fields (Rendering's), and over how many pixels: their
  // border of half the range around the ink is inside each rectangle and its offsets.
  FieldKind field = FieldKind::None;
  int distance_range = 0;
  // The outline's width baked into the glyphs (Rendering::effects), whole pixels rounded up,
  // as BMFont's info gives it; 0 for none.
  int32_t outline = 0;
  std::vector<GlyphBox> glyphs;  // one per character, in the table's order
  std::vector<KerningAmount> kerning;  // pairs of 0 at the sheet's scale left out
};

// A capture-scale length at the sheet's scale: itself, or divided by 8 and rounded.
int32_t AtSheetScale(int64_t capture_pixels, int antialias);

// Lays the table out on the grid with the font's metrics (empty metrics leave advances, base
// and kerning 0); an error when the sheet is too large, layout then left alone.
Status LayoutSheet(const GlyphTable& glyphs, const FontMetrics& metrics, SheetLayout* layout);
// The same in the layout options ask for. The packed layout takes a table of whole-ink
// captures (Rendering::whole_ink) and the font's cell from the metrics; an error when a glyph
// does not fit a page.
Status LayoutSheet(const GlyphTable& glyphs, const FontMetrics& metrics,
                   const LayoutOptions& options, SheetLayout* layout);

// The layout of one page, for the writers of a page's pixels: the page's size as the sheet's,
// the glyphs of other pages left without rows. layout itself for a layout of one page.
SheetLayout PageLayout(const SheetLayout& layout, int page);
