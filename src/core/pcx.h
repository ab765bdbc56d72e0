// PCX writer: 8-bit indexed images as ZSoft PCX version 5, run-length encoded, grey palette.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes w as two bytes, low byte first.
void iputw(int16_t w, FILE* f);

// Writes the whole file: header, every row encoded by itself, the byte 12, the palette.
// b holds bw x bh bytes, row-major, no padding. Write errors are left in f (ferror).
void save_pcx(const uint8_t* b, int16_t bw, int16_t bh, FILE* f);

// The same file written a few rows at a time, for images composed in bands.
class PcxStream {
 public:
  // Writes the header.
  PcxStream(FILE* f, int16_t width, int16_t height);
  // Encodes rows of width bytes each, top first.
  void WriteRows(const uint8_t* rows, int32_t count);
  // Writes the palette marker and the palette; call once after the last row.
  void Finish();

 private:
  // The longest encoding of a row: every byte a single value of 0xC0 or above, two bytes each.
  static constexpr int32_t kMaxEncodedRow = 2 * INT16_MAX;

  FILE* f_;
  int16_t width_;
  uint8_t encoded_[kMaxEncodedRow];  // one encoded row, handed to the stream in one write
};
