#include "lvglrle.h"

#include <algorithm>

void BitWriter::Put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (value >> i & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> bits_ % 8);
    ++bits_;
  }
}

namespace {

// The decoder's states, followed step by step so that every choice made here is one it reads.
enum class Run { Single, Repeat, Counter };

// Pixels after a value that the decoder repeats with one bit each before it reads a counter.
constexpr int kRepeatBits = 10;
constexpr int kCounterBits = 6;
constexpr int kCounterMax = (1 << kCounterBits) - 1;

}  // namespace

void CompressGlyph(const uint8_t* pixels, int32_t width, int32_t height, int bpp, bool prefilter,
                   BitWriter* out) {
  const size_t count = static_cast<size_t>(width) * height;
  std::vector<uint8_t> v(pixels, pixels + count);
  if (prefilter)
    for (size_t i = count; i-- > static_cast<size_t>(width);) v[i] ^= v[i - width];

  Run state = Run::Single;
  uint8_t prev = 0;
  int repeats = 0;    // Repeat: one-bit repeats so far
  int remaining = 0;  // Counter: pixels the counter still covers, the last one read afresh
  for (size_t i = 0; i < count; ++i) {
    const uint8_t p = v[i];
    switch (state) {
      case Run::Single:
        out->Put(p, bpp);
        // The first pixel starts no run; any later one equal to the last does.
        if (i > 0 && p == prev) {
          state = Run::Repeat;
          repeats = 0;
        }
        prev = p;
        break;
      case Run::Repeat:
        if (p != prev) {
          out->Put(0, 1);
          out->Put(p, bpp);
          prev = p;
          state = Run::Single;
          break;
        }
        out->Put(1, 1);
        if (++repeats <= kRepeatBits) break;
        {
          // After the one-bit repeats a counter: the next n - 1 pixels repeat, the n-th is
          // read as a value (0 would undo this repeat, never worth it).
          size_t same = 0;
          while (i + 1 + same < count && v[i + 1 + same] == prev &&
                 same + 1 < static_cast<size_t>(kCounterMax))
            ++same;
          remaining = static_cast<int>(same) + 1;
          out->Put(static_cast<uint32_t>(remaining), kCounterBits);
          state = Run::Counter;
        }
        break;
      case Run::Counter:
        if (--remaining > 0) break;
        out->Put(p, bpp);
        prev = p;
        state = Run::Single;
        break;
    }
  }
  out->Align();
}
