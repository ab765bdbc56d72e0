#include "sheet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "bitkernels.h"
#include "pcx.h"

namespace {

constexpr int kColumns = kSheetColumns;
constexpr int32_t kPcxLimit = 32767;  // the writer's width and height are 16-bit signed
constexpr uint8_t kBlank = 255;       // grid lines and everything outside the glyphs
constexpr uint8_t kInk = 254;         // Monochrome ink; 254 so it never reads as blank

// The next multiple of 16 strictly above a glyph's largest extent. In 64 bits and without a
// 16-bit mask, so that an oversized glyph cannot wrap around to a small cell.
int64_t CellSize(int32_t largest) { return (int64_t{largest} + 16) & ~int64_t{15}; }

int32_t RowsFor(int count) { return std::max(1, (count + kColumns - 1) / kColumns); }

std::string NoMemory(const SheetGeometry& g) {
  return "There is not enough memory to compose the font sheet of " + std::to_string(g.width) +
         " x " + std::to_string(g.height) + " pixels; choose a smaller size.";
}

// Sheet pixels 0 and 254 for the eight capture pixels of each byte, leftmost first.
constexpr auto kInkBytes = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) table[b][k] = (b >> (7 - k)) & 1 ? kInk : 0;
  return table;
}();

}  // namespace

// One glyph read a sheet row at a time: in Monochrome a row of capture pixels, in
// Antialiased the ink counts of a row of 8 x 8 blocks, as the capture gives them. Rows known
// to be blank are not read. Outside the unnamed namespace only so that SheetComposer can hold
// a table of them.
class GlyphReader {
 public:
  GlyphReader() = default;
  GlyphReader(const CCharacter& c, int antialias, const uint8_t* ramp)
      : c_(&c), scale_(antialias ? 8 : 1), ramp_(ramp) {
    width_ = c.GetW() / scale_;
    height_ = c.GetH() / scale_;
  }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // The colour indices of sheet row gy, width() of them.
  void Row(int32_t gy, uint8_t* out) const {
    int32_t r0, r1;
    InkRows(gy, &r0, &r1);
    if (r0 >= r1 || width_ == 0) {
      std::memset(out, 0, static_cast<size_t>(width_));
    } else if (scale_ == 1) {
      const uint8_t* bits = c_->GetBits() + static_cast<size_t>(gy) * c_->GetBW();
      int32_t x = 0;
      for (; x + 8 <= width_; x += 8) std::memcpy(out + x, kInkBytes[bits[x / 8]].data(), 8);
      for (; x < width_; ++x) out[x] = kInkBytes[bits[x / 8]][x % 8];
    } else {
      const uint8_t* counts = c_->GetBlockCounts(gy, width_, out);
      for (int32_t x = 0; x < width_; ++x) out[x] = ramp_[counts[x]];
    }
  }

  // Sheet row gy as pieces of a PCX row: in Monochrome straight from the capture's bits, in
  // Antialiased through scratch, which holds a row of counts.
  void PutRow(int32_t gy, PcxRow& out, uint8_t* scratch) const {
    int32_t r0, r1;
    InkRows(gy, &r0, &r1);
    if (r0 >= r1 || width_ == 0) {
      out.Put(0, width_);
    } else if (scale_ == 1) {
      PutBitRuns(c_->GetBits() + static_cast<size_t>(gy) * c_->GetBW(),
                 c_->GetBits() + static_cast<size_t>(c_->GetH()) * c_->GetBW(), out);
    } else {
      out.PutBytes(c_->GetBlockCounts(gy, width_, scratch), width_, ramp_);
    }
  }

 private:
  // The capture rows behind sheet row gy that may hold ink, as [*r0, *r1); empty when none.
  void InkRows(int32_t gy, int32_t* r0, int32_t* r1) const {
    *r0 = std::max(gy * scale_, c_->GetInkTop());
    *r1 = std::min(gy * scale_ + scale_, c_->GetInkBottom());
  }

  // A Monochrome row of bits as its stretches of ink and of background. Words may reach into
  // the next row, up to end, the end of the capture's buffer.
  void PutBitRuns(const uint8_t* bits, const uint8_t* end, PcxRow& out) const {
    PcxRow row = out;  // a copy of its own, which the encoded bytes cannot alias
    ForEachBitRun(bits, end, width_, [&row](bool ink, int32_t length) { row.Put(ink ? kInk : 0, length); });
    out = row;
  }

  const CCharacter* c_ = nullptr;
  int32_t scale_ = 1;
  const uint8_t* ramp_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

namespace {

// Composes sheet rows [y0, y1) at out, stride bytes apart, already blank: the rows of each of
// the count glyphs that fall among them.
void ComposeRows(const GlyphReader* glyphs, const SheetGeometry& g, int32_t y0, int32_t y1,
                 uint8_t* out, size_t stride) {
  for (int i = 0; i < g.count; ++i) {
    const int32_t x0 = (i % kColumns) * g.cell_width + 1, top = (i / kColumns) * g.cell_height + 1;
    const int32_t from = std::max(y0, top), to = std::min(y1, top + glyphs[i].height());
    for (int32_t y = from; y < to; ++y)
      glyphs[i].Row(y - top, out + static_cast<size_t>(y - y0) * stride + x0);
  }
}

// Rows a band of the sheet holds: what is encoded before it is written.
constexpr int32_t kBandRows = 64;

// The rows of a sheet, encoded on demand, by any thread.
class SheetRows {
 public:
  SheetRows(const CCharacter* chars, int antialias, int16_t mincolor, int16_t maxcolor,
            const SheetGeometry& g)
      : g_(g), ramp_(SheetRamp(mincolor, maxcolor)), glyphs_(new (std::nothrow) GlyphReader[g.count]) {
    for (int i = 0; glyphs_ && i < g.count; ++i)
      glyphs_[i] = GlyphReader(chars[i], antialias, ramp_.data());
  }
  SheetRows(const SheetRows&) = delete;
  SheetRows& operator=(const SheetRows&) = delete;
  bool ok() const { return glyphs_ != nullptr; }

  // Encodes sheet rows [y0, y1) at out, which has room for their longest encoding, and
  // returns the end; scratch holds a cell's width of bytes.
  uint8_t* Encode(int32_t y0, int32_t y1, uint8_t* out, uint8_t* scratch) const {
    for (int32_t y = y0; y < y1; ++y) {
      PcxRow line(out);
      const int32_t row = y / g_.cell_height, gy = y % g_.cell_height - 1;
      if (gy < 0 || row >= g_.rows) {  // a grid line, the closing one included
        line.Put(kBlank, g_.width);
      } else {
        for (int column = 0; column < kColumns; ++column) {
          const int i = row * kColumns + column;
          line.Put(kBlank, 1);  // the grid line left of the cell
          int32_t drawn = 0;
          if (i < g_.count && gy < glyphs_[i].height()) {
            glyphs_[i].PutRow(gy, line, scratch);
            drawn = glyphs_[i].width();
          }
          line.Put(kBlank, g_.cell_width - 1 - drawn);
        }
        line.Put(kBlank, 1);  // the sheet's last column
      }
      out = line.End();
    }
    return out;
  }

 private:
  SheetGeometry g_;
  std::array<uint8_t, 65> ramp_;
  std::unique_ptr<GlyphReader[]> glyphs_;
};

}  // namespace

uint8_t RampColor(int n, int16_t mincolor, int16_t maxcolor) {
  // 16-bit signed arithmetic, the division truncating toward zero, as the sheet has always had.
  const auto range = static_cast<int16_t>(maxcolor - mincolor);
  const auto scaled = static_cast<int16_t>(range * n);
  const auto value = static_cast<int16_t>(mincolor + scaled / 64);
  return static_cast<uint8_t>(value & 0xFF);
}

std::array<uint8_t, 65> SheetRamp(int16_t mincolor, int16_t maxcolor) {
  std::array<uint8_t, 65> ramp{};
  for (int n = 1; n <= 64; ++n) ramp[n] = RampColor(n, mincolor, maxcolor);
  return ramp;
}

Status MeasureSheet(const CCharacter* chars, int antialias, SheetGeometry* geometry, int count) {
  int32_t maxw = 0;
  int32_t maxh = 0;
  for (int i = 0; i < count; ++i) {
    if (chars[i].GetW() > maxw) maxw = chars[i].GetW();
    if (chars[i].GetH() > maxh) maxh = chars[i].GetH();
  }
  if (antialias) {
    maxw /= 8;
    maxh /= 8;
  }
  const int64_t cellw = CellSize(maxw);
  const int64_t cellh = CellSize(maxh);
  const int32_t rows = RowsFor(count);
  const int64_t width = cellw * kColumns + 1;
  const int64_t height = cellh * rows + 1;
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
  geometry->count = count;
  geometry->rows = rows;
  return Status();
}

Status CheckSheetRows(int count, int32_t cell_height, int antialias) {
  // Every glyph is as tall as the font's cell, in Antialiased mode rounded up to whole blocks.
  const int64_t cellh = CellSize(antialias ? ((cell_height + 7) & ~7) / 8 : cell_height);
  const int32_t rows = RowsFor(count);
  // Sheets of no more rows than the default's are left to the checks after the capture, which
  // name the glyph or the size at fault, as they always have.
  if (rows <= RowsFor(kCharCount) || cellh * rows + 1 <= kPcxLimit) return Status();
  const int64_t fit = (kPcxLimit - 1) / cellh;
  const std::string fits = fit == 0   ? "not one row fits"
                           : fit == 1 ? "1 row (16 characters) fits"
                                      : std::to_string(fit) + " rows (" +
                                            std::to_string(fit * kColumns) + " characters) fit";
  return Status::Error("The " + std::to_string(count) + " characters need " +
                       std::to_string(rows) + " rows of cells " + std::to_string(cellh) +
                       " pixels tall, more than the 32767 pixels a PCX file can hold: " + fits +
                       " at this size; choose fewer characters or a smaller size.");
}

Status ComposeSheet(const CCharacter* chars, int antialias, int16_t mincolor, int16_t maxcolor,
                    std::vector<uint8_t>* sheet, SheetGeometry* geometry, int count) {
  sheet->clear();
  SheetGeometry g;
  if (Status s = MeasureSheet(chars, antialias, &g, count); !s.ok()) return s;
  const size_t size = static_cast<size_t>(g.width) * g.height;
  // The vector's allocation is the one place a failure surfaces as an exception; it goes no
  // further than this.
  try {
    sheet->assign(size, kBlank);
  } catch (const std::bad_alloc&) {
    return Status::Error(NoMemory(g));
  }
  const auto ramp = SheetRamp(mincolor, maxcolor);
  const SheetComposer composer(chars, antialias, ramp.data(), g);
  if (!composer.ok()) {
    sheet->clear();
    return Status::Error(NoMemory(g));
  }
  composer.Compose(0, g.height, sheet->data(), static_cast<size_t>(g.width));
  *geometry = g;
  return Status();
}

SheetComposer::SheetComposer(const CCharacter* chars, int antialias, const uint8_t* ramp,
                             const SheetGeometry& geometry)
    : g_(geometry), glyphs_(new (std::nothrow) GlyphReader[geometry.count]) {
  for (int i = 0; glyphs_ && i < g_.count; ++i) glyphs_[i] = GlyphReader(chars[i], antialias, ramp);
}

SheetComposer::~SheetComposer() = default;

void SheetComposer::Compose(int32_t y0, int32_t y1, uint8_t* out, size_t stride) const {
  ComposeRows(glyphs_.get(), g_, y0, y1, out, stride);
}

Status WriteSheet(const CCharacter* chars, int antialias, int16_t mincolor, int16_t maxcolor,
                  FILE* f, int glyph_count) {
  SheetGeometry g;
  if (Status s = MeasureSheet(chars, antialias, &g, glyph_count); !s.ok()) return s;
  // The sheet is never held: its rows are encoded as they are composed, a band of rows at a
  // time into a buffer that holds the longest encoding of one, their blank stretches as runs
  // and their glyph rows straight from the captures. One thread does it: helpers encoding
  // bands ahead measured no faster as a whole export. A sheet too large for the memory is
  // refused before its first byte is written.
  const SheetRows rows(chars, antialias, mincolor, maxcolor, g);
  const size_t capacity = PcxStream::MaxEncodedRow(g.width) * kBandRows;
  std::unique_ptr<uint8_t[]> encoded(new (std::nothrow) uint8_t[capacity]);
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(g.cell_width)]);
  if (!encoded || !scratch || !rows.ok()) return Status::Error(NoMemory(g));

  PcxStream pcx(f, static_cast<int16_t>(g.width), static_cast<int16_t>(g.height));
  for (int32_t y = 0; y < g.height; y += kBandRows) {
    const uint8_t* end =
        rows.Encode(y, std::min(g.height, y + kBandRows), encoded.get(), scratch.get());
    pcx.WriteEncoded(encoded.get(), static_cast<size_t>(end - encoded.get()));
  }
  pcx.Finish();
  return Status();
}
