#include "bitkernels.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Byte i of a row, 0 outside it.
inline uint8_t ByteAt(const uint8_t* row, int32_t bytes, int32_t i) {
  return i >= 0 && i < bytes ? row[i] : 0;
}

// The pixels of x's byte at or right of x, and those at or left of it.
inline uint8_t PixelsFrom(int32_t x) { return static_cast<uint8_t>(0xFF >> (x % 8)); }
inline uint8_t PixelsThrough(int32_t x) { return static_cast<uint8_t>(0xFF << (7 - x % 8)); }

// The most bytes CountShiftedBitsPerColumn counts, and rows it counts at once.
constexpr int32_t kMaxCounted = 4096;
constexpr int32_t kMaxRows = 31;

#if defined(__x86_64__)
// The bytes [k, count) of each row copied into rows of W bytes, zeros after them: the last
// chunk, which is not to be read past count in place.
template <int W>
void CopyTail(const uint8_t* rows, size_t stride, int32_t nrows, int32_t k, int32_t count,
              uint8_t (*tail)[W]) {
  std::memset(tail, 0, sizeof *tail * static_cast<size_t>(nrows));
  for (int32_t r = 0; r < nrows; ++r)
    std::memcpy(tail[r], rows + r * stride + k, static_cast<size_t>(count - k));
}

// Each nibble's bits under a mask looked up, sixteen at a time in each half of a register:
// t[0] and t[1] for the high and low nibble under high, t[2] and t[3] under the other bits.
// With ahead set, the bytes that many further on are fetched meanwhile: the rows are read
// a block row at a time, eight streams the processor does not foresee on its own.
__attribute__((target("avx2,popcnt"))) inline void SumChunkAvx2(const uint8_t* at, size_t step,
                                                                int32_t nrows, const __m256i* t,
                                                                uint8_t* a, uint8_t* b,
                                                                size_t ahead) {
  const __m256i nibble = _mm256_set1_epi8(15);
  __m256i sa = _mm256_setzero_si256(), sb = _mm256_setzero_si256();
  for (int32_t r = 0; r < nrows; ++r) {
    // An address past the rendering is only a hint that goes unused, not a read.
    if (ahead)
      __builtin_prefetch(
          reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(at) + r * step + ahead));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + r * step));
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    const __m256i lo = _mm256_and_si256(v, nibble);
    sa = _mm256_add_epi8(sa, _mm256_add_epi8(_mm256_shuffle_epi8(t[0], hi),
                                             _mm256_shuffle_epi8(t[1], lo)));
    sb = _mm256_add_epi8(sb, _mm256_add_epi8(_mm256_shuffle_epi8(t[2], hi),
                                             _mm256_shuffle_epi8(t[3], lo)));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), sa);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), sb);
}

// The sums over nrows rows, stride bytes apart, of the 1 bits of each of their first count
// bytes: of the bits under the mask high to a[k], of the others to b[k].
__attribute__((target("avx2,popcnt"))) void MaskedSumsAvx2(const uint8_t* rows, size_t stride,
                                                             int32_t nrows, int32_t count,
                                                             uint8_t high, uint8_t* a,
                                                             uint8_t* b) {
  alignas(16) uint8_t table[4][16];
  for (unsigned v = 0; v < 16; ++v) {
    table[0][v] = static_cast<uint8_t>(std::popcount(v & (high >> 4)));
    table[1][v] = static_cast<uint8_t>(std::popcount(v & high & 15u));
    table[2][v] = static_cast<uint8_t>(std::popcount(v & (~high >> 4) & 15u));
    table[3][v] = static_cast<uint8_t>(std::popcount(v & ~high & 15u));
  }
  __m256i t[4];
  for (int i = 0; i < 4; ++i)
    t[i] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table[i])));
  int32_t k = 0;
  const size_t next = stride * static_cast<size_t>(nrows);  // the same bytes a block row on
  for (; k + 32 <= count; k += 32) SumChunkAvx2(rows + k, stride, nrows, t, a + k, b + k, next);
  if (k == count) return;
  uint8_t tail[kMaxRows][32], ta[32], tb[32];
  CopyTail(rows, stride, nrows, k, count, tail);
  SumChunkAvx2(&tail[0][0], 32, nrows, t, ta, tb, 0);
  std::memcpy(a + k, ta, static_cast<size_t>(count - k));
  std::memcpy(b + k, tb, static_cast<size_t>(count - k));
}

// CountShiftedBitsPerColumn of the source pixels [c0, c1), all of which land in the result.
__attribute__((target("avx2,popcnt"))) void CountShiftedAvx2(const uint8_t* rows, int32_t stride,
                                                            int32_t nrows, int32_t shift,
                                                            int32_t c0, int32_t c1, int32_t n,
                                                            uint8_t* out) {
  // Source byte s, shift = 8 q + r: its pixels under high land in byte s + q, the others in
  // s + q + 1. a[j] and b[j + 1] are byte s0 + j's sums, so that byte s0 + q + j of the result
  // is a[j] + b[j].
  const int32_t s0 = c0 / 8, s1 = (c1 + 7) / 8, count = s1 - s0;
  const int32_t q = shift >> 3, r = shift & 7;
  const auto high = static_cast<uint8_t>(0xFF << r);
  // A row that starts mid-byte spans a byte more than it lands in, and b one more still.
  uint8_t a[kMaxCounted + 2], b[kMaxCounted + 2];
  MaskedSumsAvx2(rows + s0, static_cast<size_t>(stride), nrows, count, high, a, b + 1);
  a[count] = b[0] = 0;
  // The end bytes again, with only their pixels in [c0, c1).
  auto edge = [&](int32_t s) {
    uint8_t mask = 0xFF;
    if (s == s0) mask &= PixelsFrom(c0);
    if (s == s1 - 1) mask &= PixelsThrough(c1 - 1);
    if (mask == 0xFF) return;
    int sa = 0, sb = 0;
    for (int32_t i = 0; i < nrows; ++i) {
      const unsigned v = rows[static_cast<size_t>(i) * stride + s] & mask;
      sa += std::popcount(v & high);
      sb += std::popcount(v & static_cast<uint8_t>(~high));
    }
    a[s - s0] = static_cast<uint8_t>(sa);
    b[s - s0 + 1] = static_cast<uint8_t>(sb);
  };
  edge(s0);
  if (s1 - 1 != s0) edge(s1 - 1);
  // Only the result's bytes [0, n) are written; a byte past either end has no pixel counted.
  const int32_t base = s0 + q, j0 = std::max(0, -base), j1 = std::min(count + 1, n - base);
  std::memset(out, 0, static_cast<size_t>(base + j0));
  int32_t j = j0;
  for (; j + 16 <= j1; j += 16) {
    Bytes16 va, vb;
    std::memcpy(&va, a + j, sizeof va);
    std::memcpy(&vb, b + j, sizeof vb);
    va += vb;
    std::memcpy(out + base + j, &va, sizeof va);
  }
  for (; j < j1; ++j) out[base + j] = static_cast<uint8_t>(a[j] + b[j]);
  if (base + j1 < n) std::memset(out + base + j1, 0, static_cast<size_t>(n - base - j1));
}
#endif

}  // namespace

VectorUnit BestVectorUnit() {
#if defined(__x86_64__)
  static const VectorUnit best =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? VectorUnit::kAvx2
                                                                      : VectorUnit::kPortable;
  return best;
#else
  return VectorUnit::kPortable;
#endif
}

void CountShiftedBitsPerColumn(const uint8_t* rows, int32_t stride, int32_t nrows, int32_t bytes,
                               int32_t shift, int32_t x0, int32_t x1, int32_t n, uint8_t* out,
                               VectorUnit unit) {
  // The source pixels [c0, c1) that land in [x0, x1) and in the n bytes of the result.
  const int32_t c0 = std::max({0, x0 - shift, -shift});
  const int32_t c1 = std::min({8 * bytes, x1 - shift, 8 * n - shift});
  if (n <= 0) return;
  if (nrows <= 0 || c0 >= c1) {
    std::memset(out, 0, static_cast<size_t>(n));
    return;
  }
#if defined(__x86_64__)
  if (unit == VectorUnit::kAvx2)
    return CountShiftedAvx2(rows, stride, nrows, shift, c0, c1, n, out);
#endif
  // Without a table lookup of nibbles, moving each row and counting the moved rows is faster.
  (void)unit;
  uint8_t moved[8 * kMaxCounted];
  for (int32_t done = 0; done < nrows; done += 8) {
    const int32_t some = std::min(8, nrows - done);
    const uint8_t* from = rows + static_cast<size_t>(done) * stride;
    const uint8_t* end = from + static_cast<size_t>(some - 1) * stride + bytes;
    for (int32_t i = 0; i < some; ++i)
      ShiftBitsRight(moved + static_cast<size_t>(i) * n, n, from + static_cast<size_t>(i) * stride,
                     bytes, end, shift, c0 + shift, c1 + shift);
    uint8_t sum[kMaxCounted];
    CountBitsPerColumn(moved, n, some, n, done ? sum : out);
    if (done)
      for (int32_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(out[k] + sum[k]);
  }
}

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
