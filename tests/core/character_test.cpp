#include "character.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "fixture_fonts.h"

using testing_fonts::kFixtureFace;
using testing_fonts::MakeFont;

namespace {

// Fixture glyphs (cell 80 pixels, so plain height 80 gives a whole factor of 1) with the
// width each capture must end with, in both modes.
struct TrimCase {
  char c;
  const char* what;
  int32_t mono_w;  // Monochrome width after trimming
  int32_t aa_w;    // Antialiased: trimmed width rounded up to a multiple of 8
};
const TrimCase kTrimCases[] = {
    {' ', "the space keeps twice its advance", 10, 16},
    {'!', "rightmost ink in column 1", 3, 8},
    {'"', "ink only in the bitmap's last column", 1, 16},
    {'#', "ink in both last columns", 8, 16},
    {'$', "no ink at all", 1, 8},
    {'%', "ink left of the origin is clipped", 3, 8},
    {'&', "ink in column W - 2", 20, 24},
    {'\'', "ink beyond twice the advance is clipped", 4, 16},
    {'0', "rightmost ink in column 37", 39, 40},
    {'1', "rightmost ink in column 38", 40, 40},
    {'2', "rightmost ink in column 39", 41, 48},
};

TEST(CCharacterTest, TrimsToRightmostInkPlusOneInBothModes) {
  auto font = MakeFont(kFixtureFace, 80);
  ASSERT_TRUE(font->IsValid());
  for (const TrimCase& t : kTrimCases) {
    SCOPED_TRACE(t.what);
    CCharacter mono;
    mono.Get(font.get(), t.c, 0);
    EXPECT_EQ(mono.GetW(), t.mono_w);
    EXPECT_EQ(mono.GetH(), 80);
    CCharacter aa;
    aa.Get(font.get(), t.c, 1);
    EXPECT_EQ(aa.GetW(), t.aa_w);
    EXPECT_EQ(aa.GetH(), 80);
  }
}

TEST(CCharacterTest, KnownBitsLandAtTheCellPosition) {
  auto font = MakeFont(kFixtureFace, 80);
  CCharacter a;
  a.Get(font.get(), 'A', 0);
  // The fixture's A: 8 rows ending on the baseline (row 63), 7 columns wide.
  const char* rows[] = {"...#...", "..#.#..", ".#...#.", ".#...#.",
                        ".#####.", ".#...#.", ".#...#.", ".#...#."};
  ASSERT_EQ(a.GetW(), 7);
  for (int32_t y = 0; y < a.GetH(); ++y) {
    for (int32_t x = 0; x < a.GetW(); ++x) {
      const bool inked = y >= 56 && y < 64 && rows[y - 56][x] == '#';
      ASSERT_EQ(a.GetPixel(x, y), inked ? 1 : 0) << x << "," << y;
    }
  }
}

TEST(CCharacterTest, InkAboveAndBelowTheCellIsClipped) {
  auto font = MakeFont(kFixtureFace, 80);
  CCharacter above, below;
  above.Get(font.get(), '(', 0);  // rows -2 to 1 of column 1
  below.Get(font.get(), ')', 0);  // rows 78 to 81 of column 2
  for (int32_t y = 0; y < 80; ++y) {
    EXPECT_EQ(above.GetPixel(1, y), y <= 1 ? 1 : 0) << y;
    EXPECT_EQ(below.GetPixel(2, y), y >= 78 ? 1 : 0) << y;
  }
}

TEST(CCharacterTest, GetPixelIsExactlyZeroOrOne) {
  // Row of two bytes: 0xFF 0x7E; every bit answered alone.
  const uint8_t bits[] = {0xFF, 0x7E};
  CCharacter c;
  ASSERT_TRUE(c.Set(16, 1, 2, bits));
  for (int32_t x = 0; x < 16; ++x) {
    const int expected = x < 8 ? 1 : (x == 8 || x == 15 ? 0 : 1);
    EXPECT_EQ(c.GetPixel(x, 0), expected) << x;
  }
}

TEST(CCharacterTest, RecaptureReplacesTheEarlierGlyph) {
  auto font = MakeFont(kFixtureFace, 80);
  CCharacter c;
  c.Get(font.get(), '0', 0);
  EXPECT_EQ(c.GetW(), 39);
  c.Get(font.get(), '!', 0);
  EXPECT_EQ(c.GetW(), 3);
  EXPECT_EQ(c.GetBW(), 2);
}

TEST(CCharacterTest, AFontWithoutAFaceCapturesNoInk) {
  CFont none;  // never created
  CCharacter c;
  c.Get(&none, 'A', 0);
  EXPECT_EQ(c.GetW(), 0);
  EXPECT_EQ(c.GetH(), 0);
  EXPECT_EQ(c.GetFailure(), CCharacter::Failure::None);
  c.Get(nullptr, 'A', 1);
  EXPECT_EQ(c.GetW(), 0);
}

TEST(CCharacterTest, ADoubledAdvanceBeyond16BitsIsRefused) {
  // DejaVu Sans's 'W' is wider than the em; at an em of 20000 pixels twice its advance
  // exceeds 32767.
  auto font = MakeFont("DejaVu Sans", -20000);
  ASSERT_TRUE(font->IsValid());
  CCharacter wide;
  wide.Get(font.get(), 'W', 0);
  EXPECT_EQ(wide.GetFailure(), CCharacter::Failure::TooWide);
  EXPECT_EQ(wide.GetW(), 0);
  EXPECT_EQ(wide.GetH(), 0);
}

TEST(CCharacterTest, OutlineFontCaptureHasTheCellHeight) {
  auto font = MakeFont("DejaVu Sans", 120);
  CCharacter space, m;
  space.Get(font.get(), ' ', 0);
  m.Get(font.get(), 'M', 0);
  EXPECT_LE(space.GetH(), 120);
  EXPECT_GE(space.GetH(), 115);
  EXPECT_EQ(m.GetH(), space.GetH());
  EXPECT_GT(m.GetW(), 40);
  EXPECT_LT(m.GetW(), 2 * 120);
}

// The whole-ink capture holds every pixel of the rendering, wherever it lies from the pen:
// left of it ('%', the italic j), above and below the cell ('(' and ')'), beyond twice the
// advance ('\''). Monochrome keeps the rendering bit for bit at its place; Antialiased counts
// the same ink in blocks on the pen's grid of 8.
TEST(CCharacterTest, TheWholeInkCaptureKeepsEveryPixelAtItsPlace) {
  struct Case {
    const char* face;
    int height;
    bool italic;
    const char* chars;
  };
  const Case cases[] = {
      {kFixtureFace, 80, false, "%()'A0! "},
      {"Liberation Serif", -160, true, "jyf/"},
      {"DejaVu Sans", 200, false, "Wg"},
  };
  for (const Case& c : cases) {
    auto font = MakeFont(c.face, c.height, 400, c.italic);
    ASSERT_TRUE(font->IsValid());
    for (const char* ch = c.chars; *ch; ++ch) {
      SCOPED_TRACE(std::string(c.face) + " '" + *ch + "'");
      CDC dc;
      dc.SelectObject(font.get());
      gdi::CharBits bits;
      ASSERT_TRUE(dc.GetCharBits(static_cast<char32_t>(*ch), &bits));
      CCharacter mono, aa;
      mono.GetInk(font.get(), static_cast<char32_t>(*ch), 0);
      aa.GetInk(font.get(), static_cast<char32_t>(*ch), 1);
      ASSERT_EQ(mono.GetFailure(), CCharacter::Failure::None);
      // The rendering's ink, and its box from the pen.
      int ink = 0, left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
      for (int y = 0; bits.bits && y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x)
          if ((bits.bits[y * bits.stride + x / 8] >> (7 - x % 8)) & 1) {
            ++ink;
            left = std::min(left, bits.x + x), right = std::max(right, bits.x + x + 1);
            top = std::min(top, bits.y + y), bottom = std::max(bottom, bits.y + y + 1);
          }
      if (ink == 0) {
        EXPECT_EQ(mono.GetW() | mono.GetH() | aa.GetW() | aa.GetH(), 0);
        continue;
      }
      EXPECT_EQ(mono.GetLeft(), left);
      EXPECT_EQ(mono.GetTop(), top);
      ASSERT_EQ(mono.GetW(), right - left);
      ASSERT_EQ(mono.GetH(), bottom - top);
      for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x) {
          const int bx = bits.x + x - left, by = bits.y + y - top;
          if (bx < 0 || by < 0 || bx >= mono.GetW() || by >= mono.GetH()) continue;
          ASSERT_EQ(mono.GetPixel(bx, by), (bits.bits[y * bits.stride + x / 8] >> (7 - x % 8)) & 1)
              << x << "," << y;
        }
      if (*ch == 'j' || *ch == '%') {
        EXPECT_LT(mono.GetLeft(), 0);
      }

      // Antialiased: the same box rounded out to the grid of 8 of the pen on the baseline, the
      // same ink counted.
      auto down = [](int v) { return v >= 0 ? v / 8 * 8 : -((-v + 7) / 8 * 8); };
      auto up = [](int v) { return v >= 0 ? (v + 7) / 8 * 8 : -(-v / 8 * 8); };
      // Rows from the baseline: a line's glyphs share its grid whatever the ascent.
      TEXTMETRIC tm{};
      ASSERT_TRUE(dc.GetTextMetrics(&tm));
      EXPECT_EQ(aa.GetLeft(), down(left));
      EXPECT_EQ(aa.GetTop(), tm.tmAscent + down(top - tm.tmAscent));
      EXPECT_EQ(aa.GetLeft() + aa.GetW(), up(right));
      EXPECT_EQ(aa.GetTop() + aa.GetH(), tm.tmAscent + up(bottom - tm.tmAscent));
      std::vector<uint8_t> scratch(static_cast<size_t>(aa.GetW() / 8));
      int counted = 0;
      for (int by = 0; by < aa.GetH() / 8; ++by) {
        const uint8_t* row = aa.GetBlockCounts(by, aa.GetW() / 8, scratch.data());
        for (int bx = 0; bx < aa.GetW() / 8; ++bx) counted += row[bx];
      }
      EXPECT_EQ(counted, ink);
    }
  }
}

}  // namespace
