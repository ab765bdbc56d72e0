#include "pcx.h"

#include <cstddef>

namespace {

constexpr uint8_t kMaxRun = 63;
constexpr uint8_t kCountBits = 0xC0;  // both top bits set marks a count byte

// Appends one run; a count byte is needed when the run is longer than one byte or the value
// itself would read as a count.
inline uint8_t* EmitRun(uint8_t* out, uint8_t count, uint8_t value) {
  if (count > 1 || (value & kCountBits) == kCountBits) *out++ = static_cast<uint8_t>(kCountBits | count);
  *out++ = value;
  return out;
}

// Encodes one row by itself, so that no run crosses into the next row. Returns the end of
// the encoded bytes; out has room for 2 x width bytes.
uint8_t* EncodeRow(const uint8_t* row, int32_t width, uint8_t* out) {
  if (width <= 0) return out;
  uint8_t runchar = row[0];
  uint8_t runcount = 1;
  for (int32_t x = 1; x < width; ++x) {
    const uint8_t c = row[x];
    if (c == runchar && runcount < kMaxRun) {
      ++runcount;
    } else {
      out = EmitRun(out, runcount, runchar);
      runchar = c;
      runcount = 1;
    }
  }
  return EmitRun(out, runcount, runchar);
}

}  // namespace

void iputw(int16_t w, FILE* f) {
  const auto u = static_cast<uint16_t>(w);
  fputc(u & 0xFF, f);
  fputc((u & 0xFF00) >> 8, f);
}

PcxStream::PcxStream(FILE* f, int16_t width, int16_t height) : f_(f), width_(width) {
  fputc(10, f);  // manufacturer: ZSoft
  fputc(5, f);   // version 5: 256-colour palette at the end
  fputc(1, f);   // run-length encoding
  fputc(8, f);   // bits per pixel in a plane
  iputw(0, f);   // Xmin
  iputw(0, f);   // Ymin
  iputw(static_cast<int16_t>(width - 1), f);   // Xmax
  iputw(static_cast<int16_t>(height - 1), f);  // Ymax
  iputw(320, f);  // horizontal resolution
  iputw(200, f);  // vertical resolution
  for (int k = 0; k < 16; ++k) {  // 16-colour palette: the darkest greys
    fputc(k, f);
    fputc(k, f);
    fputc(k, f);
  }
  fputc(0, f);       // reserved
  fputc(1, f);       // planes
  iputw(width, f);   // bytes per line: no pad byte, even for an odd width
  iputw(1, f);       // palette interpretation
  iputw(width, f);   // screen size
  iputw(height, f);
  const uint8_t filler[54] = {};
  fwrite(filler, 1, sizeof filler, f);
}

void PcxStream::WriteRows(const uint8_t* rows, int32_t count) {
  if (width_ <= 0) return;
  for (int32_t y = 0; y < count; ++y) {
    const uint8_t* end = EncodeRow(rows + static_cast<size_t>(y) * width_, width_, encoded_);
    fwrite(encoded_, 1, static_cast<size_t>(end - encoded_), f_);
  }
}

void PcxStream::Finish() {
  uint8_t trailer[1 + 3 * 256];
  trailer[0] = 12;  // marks the 256-colour palette
  for (int k = 0; k < 256; ++k) {  // index k is grey level k
    trailer[1 + 3 * k] = static_cast<uint8_t>(k);
    trailer[2 + 3 * k] = static_cast<uint8_t>(k);
    trailer[3 + 3 * k] = static_cast<uint8_t>(k);
  }
  fwrite(trailer, 1, sizeof trailer, f_);
}

void save_pcx(const uint8_t* b, int16_t bw, int16_t bh, FILE* f) {
  PcxStream pcx(f, bw, bh);
  pcx.WriteRows(b, bh);
  pcx.Finish();
}
