// The row kernels against their definitions written a pixel or a byte at a time, on rows of
// every kind the sheet meets: noise, sparse ink, solid and blank stretches longer than a word.
#include "bitkernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

int Bit(const Bytes& row, int32_t x) {
  return x >= 0 && x / 8 < static_cast<int32_t>(row.size()) ? (row[x / 8] >> (7 - x % 8)) & 1 : 0;
}

enum class Pattern { kNoise, kSparse, kSolid, kBlank, kLongRuns };

Bytes RandomRow(std::mt19937& rng, size_t bytes, Pattern pattern) {
  Bytes row(bytes);
  int run = 0;
  uint8_t value = 0;
  for (uint8_t& b : row) {
    switch (pattern) {
      case Pattern::kNoise: b = static_cast<uint8_t>(rng()); break;
      case Pattern::kSparse:
        b = rng() % 13 == 0 ? static_cast<uint8_t>(1u << (rng() % 8)) : uint8_t{0};
        break;
      case Pattern::kSolid: b = 0xFF; break;
      case Pattern::kBlank: b = 0; break;
      case Pattern::kLongRuns:
        if (run-- <= 0) {
          run = static_cast<int>(rng() % 20);
          value = rng() % 2 ? 0xFF : static_cast<uint8_t>(rng() % 3 ? 0 : rng());
        }
        b = value;
        break;
    }
  }
  return row;
}

TEST(BitKernels, EachMatchesItsDefinitionOnEveryKindOfRow) {
  struct Case {
    size_t bytes;
    Pattern pattern;
  };
  const Case cases[] = {
      {1, Pattern::kNoise},     {7, Pattern::kSparse},   {8, Pattern::kSolid},
      {9, Pattern::kLongRuns},  {16, Pattern::kNoise},   {17, Pattern::kBlank},
      {33, Pattern::kSparse},   {64, Pattern::kLongRuns}, {130, Pattern::kNoise},
      {131, Pattern::kSolid},   {200, Pattern::kLongRuns}, {257, Pattern::kSparse},
  };
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    for (int draw = 0; draw < 20; ++draw) {
      SCOPED_TRACE(testing::Message() << c.bytes << " bytes, pattern " << static_cast<int>(c.pattern)
                                      << ", draw " << draw);
      const Bytes row = RandomRow(rng, c.bytes, c.pattern);
      const auto n = static_cast<int32_t>(c.bytes);
      const uint8_t* end = row.data() + row.size();

      // A word of bits: the first byte's leftmost pixel is the top bit; nothing past end.
      const uint64_t word = LoadBitsBefore(row.data(), end);
      for (int k = 0; k < 64; ++k) ASSERT_EQ((word >> (63 - k)) & 1, static_cast<uint64_t>(Bit(row, k)));
      if (n >= 8) {
        uint8_t back[8];
        StoreBits(back, LoadBits(row.data()));
        ASSERT_TRUE(std::equal(back, back + 8, row.begin()));
      }

      // Bits per byte, on words and on sixteen bytes.
      Bytes16 v16{};
      for (int k = 0; k < 16; ++k) v16[k] = row[k % n];
      const Bytes16 c16 = CountBitsPerByte(v16);
      const uint64_t c64 = CountBitsPerByte(word);
      for (int k = 0; k < 16; ++k) ASSERT_EQ(c16[k], std::popcount(row[k % n]));
      for (int k = 0; k < 8; ++k)
        ASSERT_EQ((c64 >> (56 - 8 * k)) & 0xFF, static_cast<uint64_t>(std::popcount(k < n ? row[k] : uint8_t{0})));

      // Column counts over the rows made of this one's bytes, a few bytes apart.
      const int32_t stride = 3, nrows = std::min<int32_t>(8, 1 + (n - 1) / stride);
      const int32_t columns = n - stride * (nrows - 1);
      Bytes counts(static_cast<size_t>(columns));
      CountBitsPerColumn(row.data(), stride, nrows, columns, counts.data());
      for (int32_t k = 0; k < columns; ++k) {
        int want = 0;
        for (int32_t r = 0; r < nrows; ++r) want += std::popcount(row[r * stride + k]);
        ASSERT_EQ(counts[k], want) << "column " << k;
      }

      // Shifted right, clipped to [x0, x1) of the result.
      const auto shift = static_cast<int32_t>(rng() % 40);
      const int32_t out_bytes = n + static_cast<int32_t>(rng() % 8);
      const auto x0 = static_cast<int32_t>(rng() % (8 * out_bytes));
      const auto x1 = x0 + 1 + static_cast<int32_t>(rng() % (8 * out_bytes - x0));
      Bytes shifted(static_cast<size_t>(out_bytes), 0xA5);
      ShiftBitsRight(shifted.data(), out_bytes, row.data(), n, end, shift, x0, x1);
      for (int32_t x = 0; x < 8 * out_bytes; ++x)
        ASSERT_EQ(Bit(shifted, x), x >= x0 && x < x1 ? Bit(row, x - shift) : 0)
            << "pixel " << x << ", shift " << shift << ", kept " << x0 << " to " << x1;

      // Pixels of this row set in, or cleared from, another row at an offset: the run of
      // pixels may reach either row's end, whose bytes past it are not to be read or changed.
      const auto src_x = static_cast<int32_t>(rng() % (8 * n));
      const int32_t dst_bytes = 1 + static_cast<int32_t>(rng() % (n + 8));
      const auto dst_x = static_cast<int32_t>(rng() % (8 * dst_bytes));
      const int32_t most = std::min(8 * n - src_x, 8 * dst_bytes - dst_x);
      const int32_t count = draw % 4 == 0 ? most : 1 + static_cast<int32_t>(rng() % most);
      const bool set = draw % 2 == 0;
      const Bytes before = RandomRow(rng, static_cast<size_t>(dst_bytes), Pattern::kNoise);
      Bytes after = before;
      BlitBits(after.data(), dst_x, row.data(), src_x, count, set);
      for (int32_t x = 0; x < 8 * dst_bytes; ++x) {
        const bool under = x >= dst_x && x < dst_x + count && Bit(row, x - dst_x + src_x);
        ASSERT_EQ(Bit(after, x), under ? (set ? 1 : 0) : Bit(before, x))
            << "pixel " << x << (set ? ", set " : ", cleared ") << count << " from " << src_x
            << " at " << dst_x;
      }

      // Pixels [from, to) set, every other as it was.
      const auto from = static_cast<int32_t>(rng() % (8 * n));
      const auto to = from + static_cast<int32_t>(rng() % (8 * n - from + 1));
      Bytes filled = row;
      SetBits(filled.data(), from, to);
      for (int32_t x = 0; x < 8 * n; ++x)
        ASSERT_EQ(Bit(filled, x), x >= from && x < to ? 1 : Bit(row, x))
            << "pixel " << x << ", set " << from << " to " << to;

      // The last non-zero byte above lo, and the end of each stretch of equal bytes.
      const auto lo = static_cast<int32_t>(rng() % n) - 1, hi = n - 1;
      int32_t want = hi;
      while (want > lo && row[want] == 0) --want;
      ASSERT_EQ(LastNonZeroByte(row.data(), lo, hi), want);
      for (int32_t x = 0; x < n;) {
        int32_t stretch = x + 1;
        while (stretch < n && row[stretch] == row[x]) ++stretch;
        ASSERT_EQ(EqualBytesEnd(row.data(), x, n), stretch) << "from " << x;
        x = stretch;
      }

      // The runs of the first width pixels give them back, each run a change of value.
      const auto width = 1 + static_cast<int32_t>(rng() % (8 * n));
      int32_t at = 0;
      int last = -1;
      ForEachBitRun(row.data(), end, width, [&](bool ink, int32_t length) {
        ASSERT_GT(length, 0);
        ASSERT_NE(static_cast<int>(ink), last);
        for (int32_t x = at; x < at + length; ++x) ASSERT_EQ(Bit(row, x), ink ? 1 : 0) << "pixel " << x;
        at += length;
        last = ink;
      });
      ASSERT_EQ(at, width);
    }
  }
}

// The column counts of rows moved and clipped, counted in place, against the rows moved one by
// one and counted: blocks that start mid-byte, rows moved either way and past either end, and
// clips that leave a byte, a part of one, or nothing.
TEST(BitKernels, ShiftedColumnCountsAreTheCountsOfTheShiftedRows) {
  std::vector<VectorUnit> units{VectorUnit::kPortable};
  if (BestVectorUnit() != VectorUnit::kPortable) units.push_back(BestVectorUnit());
  std::mt19937 rng(11);
  const Pattern patterns[] = {Pattern::kNoise, Pattern::kSparse, Pattern::kSolid,
                              Pattern::kLongRuns};
  for (int draw = 0; draw < 600; ++draw) {
    const auto bytes = 1 + static_cast<int32_t>(rng() % (draw % 3 == 0 ? 200 : 40));
    const int32_t stride = bytes + static_cast<int32_t>(rng() % 4);
    const int32_t nrows = draw % 50 == 0 ? 31 : 1 + static_cast<int32_t>(rng() % 8);
    const auto shift = static_cast<int32_t>(rng() % 120) - 40;
    const auto n = 1 + static_cast<int32_t>(rng() % (bytes + 12));
    const auto x0 = draw % 4 == 0 ? 0 : static_cast<int32_t>(rng() % (8 * n));
    const auto x1 = draw % 4 == 1 ? 8 * n : x0 + static_cast<int32_t>(rng() % (8 * n - x0 + 9));
    Bytes rows = RandomRow(rng, static_cast<size_t>(stride) * nrows, patterns[draw % 4]);
    SCOPED_TRACE(testing::Message() << "draw " << draw << ": " << nrows << " rows of " << bytes
                                    << " bytes, shift " << shift << ", kept " << x0 << " to "
                                    << x1 << ", " << n << " counted");
    // The reference moves each row on its own, into a row of n bytes.
    Bytes moved(static_cast<size_t>(n) * nrows), want(static_cast<size_t>(n));
    for (int32_t r = 0; r < nrows; ++r)
      for (int32_t x = 0; x < 8 * n; ++x) {
        const int32_t from = x - shift;
        if (x < x0 || x >= x1 || from < 0 || from >= 8 * bytes) continue;
        if (rows[static_cast<size_t>(r) * stride + from / 8] & (0x80 >> (from % 8)))
          moved[static_cast<size_t>(r) * n + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    CountBitsPerColumn(moved.data(), n, nrows, n, want.data());
    for (VectorUnit unit : units) {
      Bytes got(static_cast<size_t>(n) + 1, 0xA5);
      CountShiftedBitsPerColumn(rows.data(), stride, nrows, bytes, shift, x0, x1, n, got.data(),
                                unit);
      ASSERT_EQ(Bytes(got.begin(), got.begin() + n), want) << "unit " << static_cast<int>(unit);
      ASSERT_EQ(got[static_cast<size_t>(n)], 0xA5) << "written past n";
    }
  }
}

}  // namespace
