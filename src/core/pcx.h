// PCX writer: 8-bit indexed images as ZSoft PCX version 5, run-length encoded, grey palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes w as two bytes, low byte first.
void iputw(int16_t w, FILE* f);

// Writes the whole file: header, every row encoded by itself, the byte 12, the palette.
// b holds bw x bh bytes, row-major, no padding. Write errors are left in f (ferror).
void save_pcx(const uint8_t* b, int16_t bw, int16_t bh, FILE* f);

// The same file written a few rows at a time, for images composed in bands or as runs.
class PcxStream {
 public:
  // The longest encoding of a row of width bytes: every byte a single value of 0xC0 or
  // above, two bytes each.
  static constexpr size_t MaxEncodedRow(int32_t width) {
    return width > 0 ? 2 * static_cast<size_t>(width) : 0;
  }

  // Writes the header. Encoded rows are collected in buffer (capacity bytes, room for at least
  // one row's longest encoding) and handed to the stream when the next might not fit; without
  // a buffer, in one of the stream's own that holds a row.
  PcxStream(FILE* f, int16_t width, int16_t height, uint8_t* buffer = nullptr,
            size_t capacity = 0);
  ~PcxStream();  // hands over what is collected
  PcxStream(const PcxStream&) = delete;
  PcxStream& operator=(const PcxStream&) = delete;

  // Encodes rows of width bytes each, top first.
  void WriteRows(const uint8_t* rows, int32_t count);
  // The same for a writer that knows its row in pieces: Put appends count bytes of value,
  // PutBytes the count bytes at bytes, to the row under way; EndRow ends it. Equal bytes that
  // meet across calls are encoded as the one stretch they form in the row.
  void Put(uint8_t value, int32_t count) {
    if (count <= 0) return;
    if (pending_ > 0 && value == value_) {
      pending_ += count;
      return;
    }
    Emit();
    value_ = value;
    pending_ = count;
  }
  void PutBytes(const uint8_t* bytes, int32_t count);
  void EndRow();
  // Writes the palette marker and the palette; call once after the last row.
  void Finish();

 private:
  // Encodes the pending bytes, all equal, after the collected ones.
  void Emit();
  void Flush();

  FILE* f_;
  int16_t width_;
  uint8_t value_ = 0;
  int32_t pending_ = 0;  // bytes of value_ not yet encoded
  uint8_t* begin_;       // the collected encoded rows
  uint8_t* end_;
  uint8_t* limit_;       // a row starting later might not fit
  uint8_t own_[2 * INT16_MAX];  // the longest encoding of the widest row
};
