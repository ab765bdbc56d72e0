#include "pcxsheet.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "compose.h"
#include "pcx.h"

namespace {

// Rows a band of the sheet holds: what is encoded before it is written.
constexpr int32_t kBandRows = 64;

}  // namespace

Status WritePcxSheet(const GlyphTable& glyphs, const SheetLayout& layout, FILE* f) {
  const SheetGeometry& g = layout.sheet;
  // The sheet is never held: its rows are encoded as they are composed, a band of rows at a
  // time into a buffer that holds the longest encoding of one, their blank stretches as runs
  // and their glyph rows straight from the captures. One thread does it: helpers encoding
  // bands ahead measured no faster as a whole export. A sheet too large for the memory is
  // refused before its first byte is written.
  const auto ramp = SheetColors(glyphs.rendering());
  const SheetComposer composer(glyphs, layout, ramp.data());
  const size_t capacity = PcxStream::MaxEncodedRow(g.width) * kBandRows;
  std::unique_ptr<uint8_t[]> encoded(new (std::nothrow) uint8_t[capacity]);
  std::unique_ptr<uint8_t[]> scratch(
      new (std::nothrow) uint8_t[static_cast<size_t>(std::max(1, composer.widest()))]);
  if (!encoded || !scratch || !composer.ok())
    return Status::Error("There is not enough memory to compose the font sheet of " +
                         std::to_string(g.width) + " x " + std::to_string(g.height) +
                         " pixels; choose a smaller size.");

  PcxStream pcx(f, static_cast<int16_t>(g.width), static_cast<int16_t>(g.height));
  for (int32_t y = 0; y < g.height; y += kBandRows) {
    uint8_t* out = encoded.get();
    for (int32_t row = y; row < std::min(g.height, y + kBandRows); ++row) {
      PcxRow line(out);
      composer.PutRow(row, line, scratch.get());
      out = line.End();
    }
    pcx.WriteEncoded(encoded.get(), static_cast<size_t>(out - encoded.get()));
  }
  pcx.Finish();
  return Status();
}
