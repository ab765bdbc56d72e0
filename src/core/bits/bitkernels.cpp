#include "bitkernels.h"

#include <algorithm>

namespace {

// Byte i of a row, 0 outside it.
inline uint8_t ByteAt(const uint8_t* row, int32_t bytes, int32_t i) {
  return i >= 0 && i < bytes ? row[i] : 0;
}

// The pixels of x's byte at or right of x, and those at or left of it.
inline uint8_t PixelsFrom(int32_t x) { return static_cast<uint8_t>(0xFF >> (x % 8)); }
inline uint8_t PixelsThrough(int32_t x) { return static_cast<uint8_t>(0xFF << (7 - x % 8)); }

}  // namespace

void CountBitsPerColumn(const uint8_t* rows, int32_t stride, int32_t nrows, int32_t n, uint8_t* out) {
  auto add = [](uint64_t sum, uint64_t v) {  // at most 8 a byte a row, so no carry between bytes
    // Blank and solid words are the most.
    return v == 0 ? sum : sum + (v == ~uint64_t{0} ? 0x0808080808080808ULL : CountBitsPerByte(v));
  };
  auto row = [&](int32_t r) { return rows + static_cast<size_t>(r) * stride; };
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    Bytes16 sum = {};
    for (int32_t r = 0; r < nrows; ++r) {
      Bytes16 v;
      std::memcpy(&v, row(r) + k, sizeof v);
      sum += CountBitsPerByte(v);
    }
    std::memcpy(out + k, &sum, sizeof sum);
  }
  for (; k + 8 <= n; k += 8) {
    uint64_t sum = 0;
    for (int32_t r = 0; r < nrows; ++r) {
      uint64_t v;
      std::memcpy(&v, row(r) + k, sizeof v);
      sum = add(sum, v);
    }
    std::memcpy(out + k, &sum, sizeof sum);
  }
  if (k < n) {
    uint64_t sum = 0;
    for (int32_t r = 0; r < nrows; ++r) {
      uint64_t v = 0;
      std::memcpy(&v, row(r) + k, static_cast<size_t>(n - k));
      sum = add(sum, v);
    }
    std::memcpy(out + k, &sum, static_cast<size_t>(n - k));
  }
}

void ShiftBitsRight(uint8_t* dst, int32_t n, const uint8_t* src, int32_t bytes,
                    const uint8_t* end, int32_t shift, int32_t x0, int32_t x1) {
  const int32_t b0 = x0 / 8, b1 = std::min(n, (x1 + 7) / 8);
  if (b0 >= b1) {
    std::memset(dst, 0, static_cast<size_t>(n));
    return;
  }
  if (b0 > 0) std::memset(dst, 0, static_cast<size_t>(b0));
  // Byte i of the result holds source bytes k = i - q and k - 1, shifted right by r bits.
  const int32_t q = shift >> 3, r = shift & 7;
  auto byte_at = [&](int32_t i) {
    const int32_t k = i - q;
    const unsigned pair = (ByteAt(src, bytes, k - 1) << 8) | ByteAt(src, bytes, k);
    return static_cast<uint8_t>(pair >> r);
  };
  int32_t i = b0;
  for (; i < b1 && i - q - 1 < 0; ++i) dst[i] = byte_at(i);
  // Sixteen, then eight bytes at a time. They may reach past the source row into the next,
  // or past b1: those bits lie at or right of x1, and are cleared below.
  for (; i < b1 && i + 16 <= n && end - (src + (i - q)) >= 16; i += 16) {
    Bytes16 cur, before;
    std::memcpy(&cur, src + (i - q), sizeof cur);
    std::memcpy(&before, src + (i - q) - 1, sizeof before);
    const Bytes16 v = r ? (cur >> r) | (before << (8 - r)) : cur;
    std::memcpy(dst + i, &v, sizeof v);
  }
  for (; i < b1 && i + 8 <= n && end - (src + (i - q)) >= 8; i += 8) {
    const uint8_t* k = src + (i - q);
    const uint64_t v = r ? (LoadBits(k) >> r) | (static_cast<uint64_t>(k[-1]) << (64 - r)) : LoadBits(k);
    StoreBits(dst + i, v);
  }
  for (; i < b1; ++i) dst[i] = byte_at(i);
  dst[b0] &= PixelsFrom(x0);
  if ((x1 - 1) / 8 < n) dst[(x1 - 1) / 8] &= PixelsThrough(x1 - 1);
  if (n > b1) std::memset(dst + b1, 0, static_cast<size_t>(n - b1));
}

void BlitBits(uint8_t* dst, int32_t dst_x, const uint8_t* src, int32_t src_x, int32_t count, bool set) {
  if (count <= 0) return;
  const int32_t first = dst_x / 8, last = (dst_x + count - 1) / 8;
  const int32_t lo = src_x / 8, hi = (src_x + count - 1) / 8;  // the source bytes to read
  auto source = [&](int32_t k) { return k >= lo && k <= hi ? unsigned{src[k]} : 0u; };
  for (int32_t i = first; i <= last; ++i) {
    // The eight source pixels under byte i start at pixel p (before the row when negative),
    // r bits into byte k.
    const int32_t p = 8 * i + src_x - dst_x, k = p >> 3, r = p & 7;
    auto bits = static_cast<uint8_t>(((source(k) << 8) | source(k + 1)) >> (8 - r));
    if (i == first) bits &= PixelsFrom(dst_x);
    if (i == last) bits &= PixelsThrough(dst_x + count - 1);
    if (set)
      dst[i] |= bits;
    else
      dst[i] &= static_cast<uint8_t>(~bits);
  }
}

void SetBits(uint8_t* row, int32_t x0, int32_t x1) {
  if (x0 >= x1) return;
  const int32_t first = x0 / 8, last = (x1 - 1) / 8;
  if (first == last) {
    row[first] |= static_cast<uint8_t>(PixelsFrom(x0) & PixelsThrough(x1 - 1));
    return;
  }
  row[first] |= PixelsFrom(x0);
  std::memset(row + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
  row[last] |= PixelsThrough(x1 - 1);
}
