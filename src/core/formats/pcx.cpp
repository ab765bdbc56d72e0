#include "pcx.h"

#include <cstddef>

#include "bitkernels.h"

void iputw(int16_t w, FILE* f) {
  const auto u = static_cast<uint16_t>(w);
  fputc(u & 0xFF, f);
  fputc((u & 0xFF00) >> 8, f);
}

PcxStream::PcxStream(FILE* f, int16_t width, int16_t height) : f_(f), width_(width) {
  begin_ = end_ = own_;
  limit_ = own_ + (sizeof own_ - MaxEncodedRow(width));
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

PcxStream::~PcxStream() { Flush(); }

void PcxStream::WriteRows(const uint8_t* rows, int32_t count) {
  if (width_ <= 0) return;
  for (int32_t y = 0; y < count; ++y) {
    PcxRow row = BeginRow();
    row.PutBytes(rows + static_cast<size_t>(y) * width_, width_);
    EndRow(row);
  }
}

void PcxRow::PutBytes(const uint8_t* bytes, int32_t count, const uint8_t* map) {
  PcxRow row = *this;  // a copy of its own, which the encoded bytes cannot alias
  for (int32_t x = 0; x < count;) {
    const int32_t end = EqualBytesEnd(bytes, x, count);
    row.Put(map ? map[bytes[x]] : bytes[x], end - x);
    x = end;
  }
  *this = row;
}

void PcxStream::EndRow(PcxRow& row) {
  end_ = row.End();
  if (end_ > limit_) Flush();
}

void PcxStream::Flush() {
  if (end_ > begin_) fwrite(begin_, 1, static_cast<size_t>(end_ - begin_), f_);
  end_ = begin_;
}

void PcxStream::WriteEncoded(const uint8_t* bytes, size_t count) {
  Flush();
  if (count) fwrite(bytes, 1, count, f_);
}

void PcxStream::Finish() {
  Flush();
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
