// Kernels over rows of one-bit pixels (the leftmost pixel in a byte's top bit) and rows of
// byte pixels, a word or sixteen bytes at a time: what the capture, the sheet and the PCX
// encoder do to whole rows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Sixteen bytes at once, on whatever vector unit the target has.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// Eight bytes of bits as one word whose most significant bit is the first byte's leftmost
// pixel.
inline uint64_t LoadBits(const uint8_t* s) {
  uint64_t v;
  std::memcpy(&v, s, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The inverse of LoadBits.
inline void StoreBits(uint8_t* d, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(d, &v, sizeof v);
}

// LoadBits of the bytes from s, those at or past end read as 0.
inline uint64_t LoadBitsBefore(const uint8_t* s, const uint8_t* end) {
  if (end - s >= 8) return LoadBits(s);
  uint64_t word = 0;
  for (const uint8_t* b = s; b < end; ++b) word |= uint64_t{*b} << (56 - 8 * (b - s));
  return word;
}

// Each byte of v (a uint64_t or Bytes16) replaced by the number of its 1 bits.
template <typename V>
inline V CountBitsPerByte(V v) {
  auto every = [](uint8_t b) {
    if constexpr (sizeof(V) == 8) return V{0x0101010101010101ULL * b};
    else return V{} + b;
  };
  v -= (v >> 1) & every(0x55);
  v = (v & every(0x33)) + ((v >> 2) & every(0x33));
  return (v + (v >> 4)) & every(0x0F);
}

// out[k] = the 1 bits of byte k of rows rows (at most 31), stride bytes apart, for k < n:
// the ink of column k of an 8 x rows block.
void CountBitsPerColumn(const uint8_t* rows, int32_t stride, int32_t nrows, int32_t n, uint8_t* out);

// The vector units a kernel can be built for; the best one the processor has is the default.
enum class VectorUnit { kPortable, kAvx2 };
VectorUnit BestVectorUnit();

// out[k] for k < n (at most 4096): what CountBitsPerColumn gives for nrows rows (at most 31),
// stride bytes apart, each of them first moved as ShiftBitsRight moves a row bytes long by
// shift and clipped to [x0, x1). Counted where the rows lie, with no row moved: a byte of the
// result takes its left pixels from one source byte and its right ones from the byte before.
void CountShiftedBitsPerColumn(const uint8_t* rows, int32_t stride, int32_t nrows, int32_t bytes,
                               int32_t shift, int32_t x0, int32_t x1, int32_t n, uint8_t* out,
                               VectorUnit unit = BestVectorUnit());

// Writes n bytes at dst: the bits of the row src (bytes long, in a buffer that ends at end)
// moved right by shift bits (left when negative), only columns [x0, x1) of the result kept and
// every other bit 0.
void ShiftBitsRight(uint8_t* dst, int32_t n, const uint8_t* src, int32_t bytes,
                    const uint8_t* end, int32_t shift, int32_t x0, int32_t x1);

// For each 1 pixel src_x + i of the row src, i < count, sets (or, when set is false, clears)
// pixel dst_x + i of the row dst. No other pixel of dst changes, and no byte of src outside
// those pixels is read.
void BlitBits(uint8_t* dst, int32_t dst_x, const uint8_t* src, int32_t src_x, int32_t count, bool set);

// Sets pixels [x0, x1) of a row.
void SetBits(uint8_t* row, int32_t x0, int32_t x1);

// The highest i in (lo, hi] with row[i] != 0, or lo: blank stretches eight bytes at a time.
inline int32_t LastNonZeroByte(const uint8_t* row, int32_t lo, int32_t hi) {
  int32_t i = hi;
  for (uint64_t word; i - 7 > lo; i -= 8) {
    std::memcpy(&word, row + i - 7, sizeof word);
    if (word) break;
  }
  while (i > lo && row[i] == 0) --i;
  return i;
}

// The end of the stretch of bytes equal to row[x] that starts at x, at most width.
inline int32_t EqualBytesEnd(const uint8_t* row, int32_t x, int32_t width) {
  const uint8_t value = row[x];
  const uint64_t pattern = 0x0101010101010101ULL * value;
  int32_t end = x + 1;
  for (; end + 8 <= width; end += 8) {
    uint64_t word;
    std::memcpy(&word, row + end, sizeof word);
    if (const uint64_t diff = word ^ pattern; diff != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                 : std::countl_zero(diff);
      return end + bit / 8;
    }
  }
  while (end < width && row[end] == value) ++end;
  return end;
}

// The first width pixels of a row of bits as its runs, left to right: run(ink, length) for
// each stretch of equal pixels. Found a word at a time, where a bit of transitions marks each
// pixel that differs from the one before; words may read into the bytes after the row, up to
// end, and no bit past width is looked at.
template <typename Run>
inline void ForEachBitRun(const uint8_t* bits, const uint8_t* end, int32_t width, Run&& run) {
  if (width <= 0) return;
  bool ink = bits[0] & 0x80;
  uint64_t before = ink ? 1 : 0;  // the pixel left of the word, in its lowest bit
  int32_t start = 0;
  for (int32_t x = 0; x < width; x += 64) {
    const uint64_t word = LoadBitsBefore(bits + x / 8, end);
    uint64_t changes = word ^ ((word >> 1) | (before << 63));
    if (width - x < 64) changes &= ~uint64_t{0} << (64 - (width - x));
    while (changes) {
      const int at = std::countl_zero(changes);
      run(ink, x + at - start);
      start = x + at;
      ink = !ink;
      changes &= ~(uint64_t{1} << (63 - at));
    }
    before = word & 1;
  }
  run(ink, width - start);
}
