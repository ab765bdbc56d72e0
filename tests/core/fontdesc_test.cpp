/*
 * Pins down how MakeFontDescription turns face, style and size texts into a LOGFONT, or refuses
 * with a message. The height is ten times the number read from the size text, and the big flag
 * multiplies it by eight, so the 16-bit lfHeight limits the sizes that can be used. Each table of
 * cases runs through the function row by row, and two tests also compare whole structs byte by
 * byte to catch differences outside the fields they name.
 */
#include "fontdesc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FontDescriptionTest, SizeTextsAreReadLikeAtoi) {
  struct Case {
    const char* size;
    int16_t plain;
    int16_t big;
  };
  const Case cases[] = {
      {"12", 120, 960},   {"  12", 120, 960},   {"\t12", 120, 960}, {"+12", 120, 960},
      {"12pt", 120, 960}, {"12.5", 120, 960},   {"", 0, 0},         {"pt12", 0, 0},
      {"-12", -120, -960}, {"- 12", 0, 0},      {"0012", 120, 960}, {"72", 720, 5760},
      {"409", 4090, 32720}, {"3276", 32760, 0},
  };
  for (const Case& c : cases) {
    LOGFONT lf;
    ASSERT_TRUE(MakeFontDescription("Arial", "Regular", c.size, 0, &lf).ok()) << c.size;
    EXPECT_EQ(lf.lfHeight, c.plain) << c.size;
    // A zero in big has two meanings. Beside a nonzero plain height it marks a size not tried with
    // the flag: 3276 gives 32760, and 32760 * 8 would not fit 16 bits. Beside a zero plain height,
    // as for "pt12", zero is the height expected.
    if (c.big || c.plain == 0) {
      ASSERT_TRUE(MakeFontDescription("Arial", "Regular", c.size, 1, &lf).ok()) << c.size;
      EXPECT_EQ(lf.lfHeight, c.big) << c.size;
    }
  }
}

TEST(FontDescriptionTest, HeightsBeyond16BitsAreRefusedWithTheRange) {
  struct Case {
    const char* size;
    int big;
    const char* message;
  };
  // With the flag, 409 gives 32720 and still fits, while 410 * 10 * 8 = 32800 passes 32767.
  // Without it, 3277 * 10 = 32770 is the first size refused. The last text exceeds even a 64-bit
  // integer and must be refused, not wrapped into range.
  const Case cases[] = {
      {"410", 1, "The size is too large for Antialiased output: use a size from -409 to 409."},
      {"-410", 1, "The size is too large for Antialiased output: use a size from -409 to 409."},
      {"3277", 0, "The size is too large: use a size from -3276 to 3276."},
      {"-3277", 0, "The size is too large: use a size from -3276 to 3276."},
      {"99999999999999999999", 0, "The size is too large: use a size from -3276 to 3276."},
  };
  for (const Case& c : cases) {
    LOGFONT lf;
    const Status s = MakeFontDescription("Arial", "Regular", c.size, c.big, &lf);
    EXPECT_EQ(s.message(), c.message) << c.size;
  }
}

// A pixel height replaces the size text whatever it says, and is refused where its height
// would not fit, in the terms of a height.
TEST(FontDescriptionTest, PixelHeightsReplaceTheSize) {
  struct Case {
    long px;
    int big;
    int16_t height;
    const char* message;
  };
  // Pixels are not multiplied by ten, but the flag still multiplies by eight: 4095 * 8 = 32760
  // fits, 4096 * 8 = 32768 is one too many.
  const Case cases[] = {
      {16, 0, 16, ""},
      {16, 1, 128, ""},
      {-13, 0, -13, ""},
      {-13, 1, -104, ""},
      {32767, 0, 32767, ""},
      {4095, 1, 32760, ""},
      {4096, 1, 0, "The height is too large for Antialiased output: use a height from -4095 to 4095 pixels."},
      {-32769, 0, 0, "The height is too large: use a height from -32767 to 32767 pixels."},
      {99999999999L, 0, 0, "The height is too large: use a height from -32767 to 32767 pixels."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.px);
    LOGFONT lf, sized;
    const Status s = MakeFontDescription("Arial", "Bold", "junk 99", c.big, &lf, c.px);
    EXPECT_EQ(s.message(), c.message);
    if (!s.ok()) continue;
    EXPECT_EQ(lf.lfHeight, c.height);
    ASSERT_TRUE(MakeFontDescription("Arial", "Bold", "12", c.big, &sized).ok());
    // Equalising the heights leaves only the other bytes to differ, so any effect of "junk 99" or
    // of the pixel height elsewhere in the struct would show.
    sized.lfHeight = lf.lfHeight;
    EXPECT_EQ(std::memcmp(&lf, &sized, sizeof lf), 0);
  }
}

TEST(FontDescriptionTest, StyleTextsAreSearchedLetterForLetter) {
  struct Case {
    const char* style;
    int16_t weight;
    uint8_t italic;
  };
  // "Bold" and "Italic" count anywhere in the text, but only in this exact case: "Extra Bold"
  // weighs 700, "Semibold" 400.
  const Case cases[] = {
      {"Regular", 400, 0},    {"Italic", 400, 1},    {"Bold", 700, 0},     {"Bold Italic", 700, 1},
      {"Extra Bold", 700, 0}, {"BoldItalic", 700, 1}, {"bold", 400, 0},    {"Semibold", 400, 0},
      {"Oblique", 400, 0},    {"", 400, 0},
  };
  for (const Case& c : cases) {
    LOGFONT lf;
    ASSERT_TRUE(MakeFontDescription("Arial", c.style, "12", 0, &lf).ok());
    EXPECT_EQ(lf.lfWeight, c.weight) << c.style;
    EXPECT_EQ(lf.lfItalic, c.italic) << c.style;
  }
}

TEST(FontDescriptionTest, EveryOtherFieldIsZeroAndBigChangesOnlyTheHeight) {
  LOGFONT plain, big;
  // Two different fill patterns make any byte the function leaves unwritten fail the final memcmp.
  std::memset(&plain, 0xAB, sizeof plain);
  std::memset(&big, 0xCD, sizeof big);
  ASSERT_TRUE(MakeFontDescription("DejaVu Sans", "Bold Italic", "12", 0, &plain).ok());
  ASSERT_TRUE(MakeFontDescription("DejaVu Sans", "Bold Italic", "12", 1, &big).ok());
  EXPECT_EQ(plain.lfWidth | plain.lfEscapement | plain.lfOrientation, 0);
  EXPECT_EQ(plain.lfUnderline | plain.lfStrikeOut | plain.lfCharSet | plain.lfOutPrecision |
                plain.lfClipPrecision | plain.lfQuality | plain.lfPitchAndFamily,
            0);
  for (size_t i = std::strlen("DejaVu Sans"); i < LF_FACESIZE; ++i)
    EXPECT_EQ(plain.lfFaceName[i], 0) << i;
  EXPECT_EQ(big.lfHeight, 8 * plain.lfHeight);
  big.lfHeight = plain.lfHeight;
  EXPECT_EQ(std::memcmp(&plain, &big, sizeof plain), 0);
}

TEST(FontDescriptionTest, FaceNamesFitTheirField) {
  struct Case {
    std::string face;
    std::string stored;
  };
  const std::string s31(31, 'x');
  const Case cases[] = {
      {s31, s31},
      {s31 + "yz", s31},
      // A two-byte character that would straddle the last byte is left out whole.
      {std::string(30, 'x') + "\xC3\xA9", std::string(30, 'x')},
      {"", ""},
  };
  for (const Case& c : cases) {
    LOGFONT lf;
    ASSERT_TRUE(MakeFontDescription(c.face, "Regular", "12", 0, &lf).ok());
    // Checked before the field is read as a C string, which relies on a terminator inside it.
    EXPECT_EQ(lf.lfFaceName[LF_FACESIZE - 1], 0);
    EXPECT_EQ(std::string(lf.lfFaceName), c.stored);
  }
}

}  // namespace
