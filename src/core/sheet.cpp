#include "sheet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "pcx.h"

namespace {

constexpr int kColumns = 16;
constexpr int kRows = 6;
constexpr int32_t kPcxLimit = 32767;  // the writer's width and height are 16-bit signed
constexpr uint8_t kBlank = 255;       // grid lines and everything outside the glyphs
constexpr uint8_t kInk = 254;         // Monochrome ink; 254 so it never reads as blank

std::string NoMemory(const SheetGeometry& g) {
  return "There is not enough memory to compose the font sheet of " + std::to_string(g.width) +
         " x " + std::to_string(g.height) + " pixels; choose a smaller size.";
}

// Ink pixels in the 8 x 8 capture block behind sheet pixel (gx, gy).
int Coverage(const CCharacter& c, int32_t gx, int32_t gy) {
  int n = 0;
  for (int32_t dx = 0; dx < 8; ++dx)
    for (int32_t dy = 0; dy < 8; ++dy) n += c.GetPixel(gx * 8 + dx, gy * 8 + dy);
  return n;
}

// Writes the glyph's rectangle with its top-left pixel at origin; rows are stride bytes apart.
void DrawGlyph(const CCharacter& c, int antialias, int16_t mincolor, int16_t maxcolor,
               uint8_t* origin, int32_t stride) {
  const int32_t scale = antialias ? 8 : 1;
  const int32_t gw = c.GetW() / scale;
  const int32_t gh = c.GetH() / scale;
  for (int32_t gy = 0; gy < gh; ++gy) {
    uint8_t* out = origin + static_cast<size_t>(gy) * stride;
    for (int32_t gx = 0; gx < gw; ++gx) {
      if (antialias) {
        const int n = Coverage(c, gx, gy);
        out[gx] = n ? RampColor(n, mincolor, maxcolor) : 0;
      } else {
        out[gx] = c.GetPixel(gx, gy) ? kInk : 0;
      }
    }
  }
}

// Draws the glyphs of one row of cells into band, which holds that row's cell-height lines of
// the sheet, already blank. Sheet line row x cell height is the band's first line.
void ComposeCellRow(const CCharacter* chars, const SheetGeometry& g, int antialias,
                    int16_t mincolor, int16_t maxcolor, int row, uint8_t* band) {
  const int first = row * kColumns;
  const int last = std::min(first + kColumns, kCharCount);
  for (int i = first; i < last; ++i) {
    const int32_t x0 = (i % kColumns) * g.cell_width + 1;
    DrawGlyph(chars[i], antialias, mincolor, maxcolor, band + g.width + x0, g.width);
  }
}

}  // namespace

uint8_t RampColor(int n, int16_t mincolor, int16_t maxcolor) {
  // 16-bit signed arithmetic, the division truncating toward zero, as the sheet has always had.
  const auto range = static_cast<int16_t>(maxcolor - mincolor);
  const auto scaled = static_cast<int16_t>(range * n);
  const auto value = static_cast<int16_t>(mincolor + scaled / 64);
  return static_cast<uint8_t>(value & 0xFF);
}

Status MeasureSheet(const CCharacter* chars, int antialias, SheetGeometry* geometry) {
  int32_t maxw = 0;
  int32_t maxh = 0;
  for (int i = 0; i < kCharCount; ++i) {
    if (chars[i].GetW() > maxw) maxw = chars[i].GetW();
    if (chars[i].GetH() > maxh) maxh = chars[i].GetH();
  }
  if (antialias) {
    maxw /= 8;
    maxh /= 8;
  }
  // The next multiple of 16 strictly above the maximum. In 64 bits and without the 16-bit
  // mask, so that an oversized glyph cannot wrap around to a small cell.
  const int64_t cellw = (int64_t{maxw} + 16) & ~int64_t{15};
  const int64_t cellh = (int64_t{maxh} + 16) & ~int64_t{15};
  const int64_t width = cellw * kColumns + 1;
  const int64_t height = cellh * kRows + 1;
  if (width > kPcxLimit)
    return Status::Error("The font sheet would be " + std::to_string(width) +
                         " pixels wide, more than the 32767 a PCX file can hold; choose a "
                         "smaller size.");
  if (height > kPcxLimit)
    return Status::Error("The font sheet would be " + std::to_string(height) +
                         " pixels tall, more than the 32767 a PCX file can hold; choose a "
                         "smaller size.");
  geometry->cell_width = static_cast<int32_t>(cellw);
  geometry->cell_height = static_cast<int32_t>(cellh);
  geometry->width = static_cast<int32_t>(width);
  geometry->height = static_cast<int32_t>(height);
  return Status();
}

Status ComposeSheet(const CCharacter* chars, int antialias, int16_t mincolor, int16_t maxcolor,
                    std::vector<uint8_t>* sheet, SheetGeometry* geometry) {
  sheet->clear();
  SheetGeometry g;
  if (Status s = MeasureSheet(chars, antialias, &g); !s.ok()) return s;
  const size_t size = static_cast<size_t>(g.width) * g.height;
  // The vector's allocation is the one place a failure surfaces as an exception; it goes no
  // further than this.
  try {
    sheet->assign(size, kBlank);
  } catch (const std::bad_alloc&) {
    return Status::Error(NoMemory(g));
  }
  const size_t band = static_cast<size_t>(g.cell_height) * g.width;
  for (int row = 0; row < kRows; ++row)
    ComposeCellRow(chars, g, antialias, mincolor, maxcolor, row, sheet->data() + row * band);
  *geometry = g;
  return Status();
}

Status WriteSheet(const CCharacter* chars, int antialias, int16_t mincolor, int16_t maxcolor,
                  FILE* f) {
  SheetGeometry g;
  if (Status s = MeasureSheet(chars, antialias, &g); !s.ok()) return s;
  // One row of cells at a time: a sixth of the sheet in memory, not all of it.
  const size_t size = static_cast<size_t>(g.cell_height) * g.width;
  std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[size]);
  if (!band) return Status::Error(NoMemory(g));

  PcxStream pcx(f, static_cast<int16_t>(g.width), static_cast<int16_t>(g.height));
  for (int row = 0; row < kRows; ++row) {
    std::memset(band.get(), kBlank, size);
    ComposeCellRow(chars, g, antialias, mincolor, maxcolor, row, band.get());
    pcx.WriteRows(band.get(), g.cell_height);
  }
  std::memset(band.get(), kBlank, static_cast<size_t>(g.width));  // the closing grid line
  pcx.WriteRows(band.get(), 1);
  pcx.Finish();
  return Status();
}
