// LVGL's compression of glyph bitmaps: each row XORed with the one above it (the line
// prefilter), then a run-length code of the pixels that LVGL's font decoder reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bits appended most significant first, as LVGL reads its bitmaps and binary fonts.
class BitWriter {
 public:
  void Put(uint32_t value, int bits);
  // Pads the last byte with zero bits.
  void Align() { bits_ = bytes_.size() * 8; }
  size_t bits() const { return bits_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// The pixels of a glyph, width x height values of bpp bits (2, 3 or 4 for LVGL's decoder) row
// by row, compressed onto out; prefilter XORs each row with the one above first.
void CompressGlyph(const uint8_t* pixels, int32_t width, int32_t height, int bpp, bool prefilter,
                   BitWriter* out);
