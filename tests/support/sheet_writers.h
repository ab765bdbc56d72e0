// The sheet writers as the pipeline runs them, for tests that fill a table by hand: each sets
// the table's rendering, lays it out on the grid and writes. ComposeSheet holds the whole sheet
// in memory, which only tests need.
#pragma once

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "compose.h"
#include "glyphtable.h"
#include "layout.h"
#include "pcxsheet.h"
#include "pngsheet.h"
#include "status.h"

namespace testing_sheets {

inline void Render(GlyphTable& glyphs, int antialias, int16_t mincolor, int16_t maxcolor) {
  glyphs.set_rendering(Rendering{antialias, mincolor, maxcolor});
}

inline Status MeasureSheet(GlyphTable& glyphs, int antialias, SheetGeometry* geometry) {
  Render(glyphs, antialias, 1, 254);
  return ::MeasureSheet(glyphs, geometry);
}

// The sheet in memory, geometry set on success; sheet is empty on an error.
inline Status ComposeSheet(GlyphTable& glyphs, int antialias, int16_t mincolor, int16_t maxcolor,
                           std::vector<uint8_t>* sheet, SheetGeometry* geometry) {
  sheet->clear();
  Render(glyphs, antialias, mincolor, maxcolor);
  SheetLayout layout;
  if (Status s = LayoutSheet(glyphs, FontMetrics(), &layout); !s.ok()) return s;
  const auto ramp = SheetRamp(mincolor, maxcolor);
  const SheetComposer composer(glyphs, layout, ramp.data());
  const Status no_memory = Status::Error(
      "There is not enough memory to compose the font sheet of " +
      std::to_string(layout.sheet.width) + " x " + std::to_string(layout.sheet.height) +
      " pixels; choose a smaller size.");
  if (!composer.ok()) return no_memory;
  try {
    sheet->assign(static_cast<size_t>(layout.sheet.width) * layout.sheet.height, kSheetBlank);
  } catch (const std::bad_alloc&) {
    return no_memory;
  }
  composer.Compose(0, layout.sheet.height, sheet->data(), static_cast<size_t>(layout.sheet.width));
  *geometry = layout.sheet;
  return Status();
}

// The PCX sheet, or the PNG one, of the table laid out on the grid.
inline Status WriteSheet(GlyphTable& glyphs, int antialias, int16_t mincolor, int16_t maxcolor,
                         FILE* f) {
  Render(glyphs, antialias, mincolor, maxcolor);
  SheetLayout layout;
  if (Status s = LayoutSheet(glyphs, FontMetrics(), &layout); !s.ok()) return s;
  return WritePcxSheet(glyphs, layout, f);
}

inline Status WritePngSheet(GlyphTable& glyphs, int antialias, int16_t mincolor,
                            int16_t maxcolor, bool alpha, FILE* f) {
  Render(glyphs, antialias, mincolor, maxcolor);
  SheetLayout layout;
  if (Status s = LayoutSheet(glyphs, FontMetrics(), &layout); !s.ok()) return s;
  return ::WritePngSheet(glyphs, layout, alpha, f);
}

}  // namespace testing_sheets
