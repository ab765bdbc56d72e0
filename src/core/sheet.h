// The font sheet: the captured glyphs on a grid of 16 columns of equal cells, as PCX. The
// table holds count glyphs (95 unless a character set says otherwise), in rows of 16.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "character.h"
#include "status.h"

inline constexpr int kFirstChar = 32;
inline constexpr int kCharCount = 95;  // codes 32 to 126
inline constexpr int kSheetColumns = 16;

struct SheetGeometry {
  int32_t cell_width = 0;
  int32_t cell_height = 0;
  int32_t width = 0;   // 16 cells and the closing grid line
  int32_t height = 0;  // rows cells and the closing grid line
  int32_t count = kCharCount;  // glyphs in the table, glyph i in cell i: the table's length
  int32_t rows = 6;            // count / 16, rounded up
};

// The colour index of a sheet pixel whose 8 x 8 block holds n (1 to 64) ink pixels.
uint8_t RampColor(int n, int16_t mincolor, int16_t maxcolor);

// The colour of each ink count of an 8 x 8 block, 0 to 64: 0 for none, then the ramp.
std::array<uint8_t, 65> SheetRamp(int16_t mincolor, int16_t maxcolor);

// Cell and sheet sizes for the table of count glyphs; an error, before anything is allocated,
// when the sheet would be wider or taller than a PCX file can describe (32767 pixels).
// geometry is left alone on an error.
Status MeasureSheet(const CCharacter* chars, int antialias, SheetGeometry* geometry,
                    int count = kCharCount);

// Refuses, before any capture, a table of count glyphs that would make a sheet taller than a
// PCX file can describe, their cells being as tall as a font whose cell is cell_height capture
// pixels makes them; the error says how many rows would fit. Tables of no more rows than the
// default's pass, to be measured after the capture.
Status CheckSheetRows(int count, int32_t cell_height, int antialias);

// Composes the sheet in memory: 255 for the grid and outside the glyphs, 0/254 (Monochrome)
// or the ramp from mincolor to maxcolor (Antialiased) inside them. An error when the sheet
// is too large or its memory cannot be had; sheet is then empty.
Status ComposeSheet(const CCharacter* chars, int antialias, int16_t mincolor, int16_t maxcolor,
                    std::vector<uint8_t>* sheet, SheetGeometry* geometry, int count = kCharCount);

// Composes the sheet a band of rows at a time and writes it to f as PCX. An error, with
// nothing written, when the sheet is too large or its memory cannot be had. Write errors are
// left in f (ferror).
Status WriteSheet(const CCharacter* chars, int antialias, int16_t mincolor, int16_t maxcolor,
                  FILE* f, int count = kCharCount);

class GlyphReader;  // one glyph's rows as the sheet shows them

// The sheet's rows composed on demand, for writers that take pixels: 255 outside the glyphs,
// 0/254 in Monochrome, ramp[n] for a block of n ink pixels in Antialiased. Any number of
// threads may compose rows of one composer at once.
class SheetComposer {
 public:
  // chars and ramp (65 values) must outlive the composer; geometry as MeasureSheet gave it.
  SheetComposer(const CCharacter* chars, int antialias, const uint8_t* ramp,
                const SheetGeometry& geometry);
  ~SheetComposer();
  SheetComposer(const SheetComposer&) = delete;
  SheetComposer& operator=(const SheetComposer&) = delete;
  // False when the memory for its glyph table could not be had.
  bool ok() const { return glyphs_ != nullptr; }

  // Composes rows [y0, y1) at out, row y at out + (y - y0) * stride, width bytes each, the
  // caller having set them to 255: only the glyph rectangles are written.
  void Compose(int32_t y0, int32_t y1, uint8_t* out, size_t stride) const;

 private:
  SheetGeometry g_;
  std::unique_ptr<GlyphReader[]> glyphs_;
};
