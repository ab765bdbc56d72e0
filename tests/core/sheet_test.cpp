#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "memstream.h"
#include "pcx.h"
#include "png_reference.h"
#include "sheet_reference.h"
#include "sheet_writers.h"

namespace {

using testing_files::Bytes;
using testing_files::Written;
using testing_sheets::ComposeSheet;
using testing_sheets::MeasureSheet;
using testing_sheets::WritePngSheet;
using testing_sheets::WriteSheet;
using InkFn = std::function<bool(int32_t x, int32_t y)>;

// Rows of a glyph with bw bytes a row; the padding right of the width is inked, so that a
// read beyond the glyph's width shows in the sheet.
void SetGlyph(CCharacter& c, int32_t w, int32_t h, const InkFn& ink, int32_t padBytes = 1) {
  const int32_t bw = (w + 7) / 8 + padBytes;
  Bytes bits(static_cast<size_t>(bw) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < bw * 8; ++x)
      if (x >= w || ink(x, y)) bits[y * bw + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  ASSERT_TRUE(c.Set(w, h, bw, bits.data()));
}

bool Solid(int32_t, int32_t) { return true; }
bool Blank(int32_t, int32_t) { return false; }

class SheetTest : public ::testing::Test {
 protected:
  GlyphTable chars{DefaultCharSet()};

  CCharacter& Code(int code) { return chars[code - kFirstChar]; }

  // Composes, expecting success.
  Bytes Compose(int antialias, int16_t mincolor = 1, int16_t maxcolor = 254) {
    Bytes sheet;
    const Status s = ComposeSheet(chars, antialias, mincolor, maxcolor, &sheet, &geometry);
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(sheet.size(), static_cast<size_t>(geometry.width) * geometry.height);
    return sheet;
  }

  uint8_t At(const Bytes& sheet, int32_t x, int32_t y) const {
    return sheet[static_cast<size_t>(y) * geometry.width + x];
  }

  SheetGeometry geometry;
};

TEST(RampColor, DefaultReversedAndEqualRanges) {
  struct Case {
    int16_t mincolor, maxcolor;
    int n;
    int expected;
  };
  const Case cases[] = {
      {1, 254, 1, 4},     {1, 254, 2, 8},     {1, 254, 16, 64},   {1, 254, 32, 127},
      {1, 254, 63, 250},  {1, 254, 64, 254},  {200, 100, 1, 199}, {200, 100, 2, 197},
      {200, 100, 32, 150}, {200, 100, 64, 100}, {77, 77, 1, 77},  {77, 77, 64, 77},
      {254, 1, 1, 251},   {254, 1, 64, 1},    {1, 1, 33, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RampColor(c.n, c.mincolor, c.maxcolor), c.expected)
        << c.mincolor << ".." << c.maxcolor << " n=" << c.n;
}

// Cells are the next multiple of 16 strictly above the largest glyph, in sheet pixels.
TEST_F(SheetTest, CellSizeFromLargestGlyph) {
  struct Case {
    int antialias;
    int index;  // where the largest glyph sits
    int32_t w, h;
    int32_t cellw, cellh, width, height;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 16, 16, 257, 97},
      {0, 94, 15, 0, 16, 16, 257, 97},
      {0, 94, 16, 0, 32, 16, 513, 97},
      {0, 50, 0, 31, 16, 32, 257, 193},
      {0, 0, 0, 32, 16, 48, 257, 289},
      {1, 94, 120, 0, 16, 16, 257, 97},
      {1, 94, 128, 0, 32, 16, 513, 97},
      {1, 0, 127, 255, 16, 32, 257, 193},
      {1, 3, 0, 256, 16, 48, 257, 289},
  };
  for (const Case& c : cases) {
    for (CCharacter& ch : chars) ASSERT_TRUE(ch.Set(1, 1, 1, Bytes{0}.data()));
    SetGlyph(chars[c.index], c.w, c.h, Blank);
    SheetGeometry g;
    const Status s = MeasureSheet(chars, c.antialias, &g);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(g.cell_width, c.cellw) << "w=" << c.w << " aa=" << c.antialias;
    EXPECT_EQ(g.cell_height, c.cellh) << "h=" << c.h << " aa=" << c.antialias;
    EXPECT_EQ(g.width, c.width) << "w=" << c.w << " aa=" << c.antialias;
    EXPECT_EQ(g.height, c.height) << "h=" << c.h << " aa=" << c.antialias;
  }
}

// The largest sheets a PCX file can hold, and the first that it cannot. Glyphs one pixel
// high or wide keep the tables cheap.
TEST_F(SheetTest, RefusesSheetsBeyondPcxLimit) {
  const std::string wide =
      "The font sheet would be 32769 pixels wide, more than the 32767 a PCX file can hold; "
      "choose a smaller size.";
  const std::string tall =
      "The font sheet would be 32833 pixels tall, more than the 32767 a PCX file can hold; "
      "choose a smaller size.";
  struct Case {
    int antialias;
    int32_t w, h;
    std::string message;  // empty: fits
    int32_t width, height;
  };
  const Case cases[] = {
      {0, 2031, 1, "", 32513, 97},
      {0, 2032, 1, wide, 0, 0},
      {0, 1, 5455, "", 257, 32737},
      {0, 1, 5456, tall, 0, 0},
      {1, 2031 * 8 + 7, 8, "", 32513, 97},
      {1, 2032 * 8, 8, wide, 0, 0},
      {1, 8, 5455 * 8 + 7, "", 257, 32737},
      {1, 8, 5456 * 8, tall, 0, 0},
  };
  for (const Case& c : cases) {
    SetGlyph(Code('W'), c.w, c.h, Blank, 0);
    SheetGeometry g{1, 2, 3, 4};
    const Status s = MeasureSheet(chars, c.antialias, &g);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " aa=" << c.antialias);
    EXPECT_EQ(s.message(), c.message);
    if (c.message.empty()) {
      EXPECT_EQ(g.width, c.width);
      EXPECT_EQ(g.height, c.height);
    } else {
      EXPECT_EQ(g.width, 3);  // left alone
    }
  }
}

TEST_F(SheetTest, OversizedSheetIsNeitherComposedNorWritten) {
  SetGlyph(Code('M'), 2032, 1, Solid, 0);
  Bytes sheet(10, 0);
  Status s = ComposeSheet(chars, 0, 1, 254, &sheet, &geometry);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("32769 pixels wide"), std::string::npos) << s.message();
  EXPECT_TRUE(sheet.empty());

  const Bytes file = Written([&](FILE* f) { s = WriteSheet(chars, 0, 1, 254, f); });
  EXPECT_NE(s.message().find("32769 pixels wide"), std::string::npos) << s.message();
  EXPECT_TRUE(file.empty());
}

TEST_F(SheetTest, EmptyTableIsBlankSheet) {
  for (int antialias : {0, 1}) {
    const Bytes sheet = Compose(antialias);
    EXPECT_EQ(geometry.width, 257);
    EXPECT_EQ(geometry.height, 97);
    EXPECT_EQ(sheet, Bytes(257 * 97, 255));

    const Bytes file = Written([&](FILE* f) { EXPECT_TRUE(WriteSheet(chars, antialias, 1, 254, f).ok()); });
    EXPECT_EQ(file.size(), 1867u);
    EXPECT_EQ(file, Written([&](FILE* f) { save_pcx(sheet.data(), 257, 97, f); }));
  }
}

// Index i goes to column i AND 15, row i / 16, its first pixel one in from the cell's corner.
TEST_F(SheetTest, GlyphPlacement) {
  struct Case {
    int code;
    int column, row;
  };
  const Case cases[] = {{32, 0, 0}, {33, 1, 0}, {47, 15, 0}, {48, 0, 1}, {80, 0, 3},
                        {111, 15, 4}, {126, 14, 5}};
  const int sizer = 'Z' - kFirstChar;  // row 3, column 10: a blank glyph for 32 x 32 cells
  for (const Case& c : cases) {
    for (CCharacter& ch : chars) ASSERT_TRUE(ch.Set(0, 0, 0, nullptr));
    SetGlyph(Code(c.code), 3, 2, Solid);
    SetGlyph(chars[sizer], 17, 20, Blank);
    const Bytes sheet = Compose(0);
    ASSERT_EQ(geometry.cell_width, 32);
    ASSERT_EQ(geometry.cell_height, 32);

    // Zeros for the blank glyph, the three by two rectangle of ink, 255 everywhere else.
    Bytes expected(static_cast<size_t>(geometry.width) * geometry.height, 255);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 17; ++x)
        expected[(3 * 32 + 1 + y) * geometry.width + 10 * 32 + 1 + x] = 0;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x)
        expected[(c.row * 32 + 1 + y) * geometry.width + c.column * 32 + 1 + x] = 254;
    EXPECT_EQ(sheet, expected) << "code " << c.code;
  }
}

// A glyph with a size but no ink, like the space: zeros of its own size, in both modes.
TEST_F(SheetTest, BlankGlyphIsRectangleOfZeros) {
  struct Case {
    int antialias;
    int32_t w, h;     // capture pixels
    int32_t sw, sh;   // sheet pixels
  };
  const Case cases[] = {{0, 5, 9, 5, 9}, {1, 40, 72, 5, 9}};
  for (const Case& c : cases) {
    SetGlyph(Code(' '), c.w, c.h, Blank, 0);
    const Bytes sheet = Compose(c.antialias);
    for (int32_t y = 0; y <= c.sh + 1; ++y)
      for (int32_t x = 0; x <= c.sw + 1; ++x) {
        const bool inside = x >= 1 && x <= c.sw && y >= 1 && y <= c.sh;
        EXPECT_EQ(At(sheet, x, y), inside ? 0 : 255) << x << "," << y << " aa=" << c.antialias;
      }
  }
}

TEST_F(SheetTest, MonochromeInkIs254) {
  const char* rows[] = {"#..#", ".##.", "#...", "...."};
  SetGlyph(Code('A'), 4, 4, [&](int32_t x, int32_t y) { return rows[y][x] == '#'; });
  const Bytes sheet = Compose(0);
  const int32_t x0 = ('A' - kFirstChar) % 16 * 16 + 1, y0 = ('A' - kFirstChar) / 16 * 16 + 1;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(At(sheet, x0 + x, y0 + y), rows[y][x] == '#' ? 254 : 0) << x << "," << y;
}

// Each block of one glyph gets a chosen ink pattern; its sheet pixel is the ramp of its count.
TEST_F(SheetTest, CoverageOfEachBlock) {
  const std::vector<InkFn> blocks = {
      Solid,                                                // 64
      [](int32_t x, int32_t y) { return x == 0 && y == 0; },  // 1, at the first pixel
      [](int32_t x, int32_t y) { return x == 7 && y == 7; },  // 1, at the last pixel
      [](int32_t x, int32_t) { return x < 4; },             // 32
      [](int32_t, int32_t y) { return y == 7; },            // 8, the block's last row
      Blank,                                                // 0
  };
  struct Case {
    int16_t mincolor, maxcolor;
    Bytes expected;  // one per block
  };
  const Case cases[] = {
      {1, 254, {254, 4, 4, 127, 32, 0}},
      {200, 100, {100, 199, 199, 150, 188, 0}},
      {90, 90, {90, 90, 90, 90, 90, 0}},
  };
  const auto n = static_cast<int32_t>(blocks.size());
  SetGlyph(Code('B'), 8 * n, 16, [&](int32_t x, int32_t y) {
    return y < 8 ? blocks[x / 8](x % 8, y) : blocks[n - 1 - x / 8](x % 8, y - 8);
  });
  for (const Case& c : cases) {
    const Bytes sheet = Compose(1, c.mincolor, c.maxcolor);
    const int32_t gx0 = ('B' - kFirstChar) % 16 * geometry.cell_width + 1;
    const int32_t gy0 = ('B' - kFirstChar) / 16 * geometry.cell_height + 1;
    for (int32_t b = 0; b < n; ++b) {
      EXPECT_EQ(At(sheet, gx0 + b, gy0), c.expected[b]) << "block " << b << " " << c.mincolor;
      EXPECT_EQ(At(sheet, gx0 + b, gy0 + 1), c.expected[n - 1 - b]) << "block " << b;
    }
    EXPECT_EQ(At(sheet, gx0 + n, gy0), 255);
    EXPECT_EQ(At(sheet, gx0, gy0 + 2), 255);
  }
}

// Capture columns and rows past the last whole block of 8 are not sampled.
TEST_F(SheetTest, AntialiasedSamplesWholeBlocksOnly) {
  SetGlyph(Code('C'), 20, 12, Solid);  // padding inked too: 24 x 12 of ink in the buffer
  const Bytes sheet = Compose(1, 10, 200);
  const int32_t x0 = ('C' - kFirstChar) % 16 * 16 + 1, y0 = ('C' - kFirstChar) / 16 * 16 + 1;
  EXPECT_EQ(At(sheet, x0, y0), 200);
  EXPECT_EQ(At(sheet, x0 + 1, y0), 200);
  EXPECT_EQ(At(sheet, x0 + 2, y0), 255);
  EXPECT_EQ(At(sheet, x0, y0 + 1), 255);
}

// A glyph smaller than one sheet pixel writes nothing, even where its buffer holds ink.
TEST_F(SheetTest, ZeroSizeGlyphWritesNothing) {
  struct Case {
    int antialias;
    int32_t w, h;
  };
  const Case cases[] = {{0, 0, 5}, {0, 5, 0}, {1, 7, 16}, {1, 16, 7}, {1, 7, 7}};
  for (const Case& c : cases) {
    SetGlyph(Code('D'), c.w, c.h, Solid);
    EXPECT_EQ(Compose(c.antialias), Bytes(257 * 97, 255)) << c.w << "x" << c.h;
  }
}

// Random glyphs of every size: the grid, the empty 96th cell, the values each mode may hold
// and, in Monochrome, every pixel of every glyph rectangle.
TEST_F(SheetTest, WholeSheetInvariants) {
  std::mt19937 rng(20240601);
  for (int antialias : {0, 1}) {
    const int32_t scale = antialias ? 8 : 1;
    for (CCharacter& ch : chars) {
      const auto w = static_cast<int32_t>(rng() % (24 * scale));
      const auto h = static_cast<int32_t>(rng() % (40 * scale));
      SetGlyph(ch, w, h, [&](int32_t, int32_t) { return rng() % 3 == 0; },
               static_cast<int32_t>(rng() % 3));
    }
    const Bytes sheet = Compose(antialias);
    const int32_t cw = geometry.cell_width, ch = geometry.cell_height;
    for (int32_t y = 0; y < geometry.height; ++y)
      for (int32_t x = 0; x < geometry.width; ++x) {
        const uint8_t v = At(sheet, x, y);
        const int index = (y / ch) * 16 + x / cw;
        const bool grid = x % cw == 0 || y % ch == 0;
        const int32_t gx = x % cw - 1, gy = y % ch - 1;
        const bool inside = !grid && index < kCharCount &&
                            gx < chars[index].GetW() / scale && gy < chars[index].GetH() / scale;
        bool right;
        if (!inside)
          right = v == 255;
        else if (!antialias)
          right = v == (chars[index].GetPixel(gx, gy) ? 254 : 0);
        else
          right = v == 0 || (v >= 4 && v <= 254);
        ASSERT_TRUE(right) << "value " << int{v} << " at " << x << "," << y << " aa=" << antialias;
      }
  }
}

// A table entry as the reference composer reads it.
struct RefGlyph {
  int32_t w, h;
  const CCharacter* c;
  int Pixel(int32_t x, int32_t y) const { return c->GetPixel(x, y); }
};

// The sheet each writer should give, composed by the rules: the indices, or for the alpha PNG
// white with the ink as alpha (the block counts composed as a ramp from 0 to 64), as a decoder
// expands it.
Bytes ExpectedPixels(const GlyphTable& chars, int antialias, bool alpha, int16_t mincolor,
                     int16_t maxcolor) {
  std::vector<RefGlyph> glyphs;
  for (int i = 0; i < kCharCount; ++i) glyphs.push_back({chars[i].GetW(), chars[i].GetH(), &chars[i]});
  sheet_reference::Geometry g;
  const Bytes indices = sheet_reference::Compose(glyphs.data(), kCharCount, antialias,
                                                 alpha ? 0 : mincolor, alpha ? 64 : maxcolor, &g);
  if (!alpha) return indices;
  Bytes rgba;
  for (const uint8_t v : indices) {
    const int a = v == 255 ? 0 : antialias ? (v * 255 + 32) / 64 : v == 254 ? 255 : 0;
    rgba.insert(rgba.end(), {255, 255, 255, static_cast<uint8_t>(a)});
  }
  return rgba;
}

// Compose, write, read back with a decoder of the format's own: every writer's file holds
// exactly the sheet the rules give, its palette the grey ramp; the PCX writer that composes as
// it writes makes the same file as the sheet written whole.
TEST_F(SheetTest, RoundTripThroughEveryWriter) {
  std::mt19937 rng(7);
  for (int antialias : {0, 1}) {
    const int32_t scale = antialias ? 8 : 1;
    for (CCharacter& ch : chars) {
      const auto w = static_cast<int32_t>(rng() % (30 * scale));
      const auto h = static_cast<int32_t>(rng() % (20 * scale));
      const auto density = rng() % 4;
      SetGlyph(ch, w, h, [&](int32_t, int32_t) { return rng() % 4 < density; });
    }
    // One tall glyph: cells of 160 rows, a sheet of 15 bands.
    SetGlyph(chars[94], 3 * scale, 150 * scale, [&](int32_t, int32_t) { return rng() % 2; });
    const Bytes sheet = Compose(antialias, 30, 220);
    ASSERT_EQ(sheet, ExpectedPixels(chars, antialias, false, 30, 220));

    struct Writer {
      const char* name;
      bool alpha;
      std::function<void(FILE*)> write;
      std::string (*decode)(const uint8_t*, size_t, sheet_reference::Image*);
    };
    const Writer writers[] = {
        {"save_pcx", false,
         [&](FILE* f) {
           save_pcx(sheet.data(), static_cast<int16_t>(geometry.width),
                    static_cast<int16_t>(geometry.height), f);
         },
         sheet_reference::DecodePcx},
        {"WriteSheet", false,
         [&](FILE* f) { EXPECT_TRUE(WriteSheet(chars, antialias, 30, 220, f).ok()); },
         sheet_reference::DecodePcx},
        {"PNG", false,
         [&](FILE* f) {
           EXPECT_TRUE(WritePngSheet(chars, antialias, 30, 220, false, f).ok());
         },
         sheet_reference::DecodePng},
        {"PNG alpha", true,
         [&](FILE* f) {
           EXPECT_TRUE(WritePngSheet(chars, antialias, 30, 220, true, f).ok());
         },
         sheet_reference::DecodePng},
    };
    for (const Writer& w : writers) {
      SCOPED_TRACE(testing::Message() << w.name << " aa=" << antialias);
      const Bytes file = Written(w.write);
      sheet_reference::Image image;
      ASSERT_EQ(w.decode(file.data(), file.size(), &image), "");
      EXPECT_EQ(image.width, geometry.width);
      EXPECT_EQ(image.height, geometry.height);
      EXPECT_EQ(image.channels, w.alpha ? 4 : 1);
      EXPECT_TRUE(image.pixels == ExpectedPixels(chars, antialias, w.alpha, 30, 220));
      if (!w.alpha) {
        EXPECT_TRUE(sheet_reference::IsGreyRamp(image.palette));
      }
    }
    const Bytes whole = Written(writers[0].write);
    EXPECT_EQ(whole, sheet_reference::EncodePcx(sheet, geometry.width, geometry.height));
    EXPECT_EQ(Written(writers[1].write), whole) << "aa=" << antialias;
  }
}

// A PNG sheet is written at the smallest depth its colours fit, every pixel still the colour
// the rules give: Monochrome's three values in 2 bits (1 with alpha, where blank and the grid
// are both clear), a ramp of one colour in 2, a full ramp in 8. Rows of the sheet end within a
// byte, so the last sample of each row is packed apart.
TEST_F(SheetTest, PngAtTheSmallestDepthOfItsColours) {
  struct Case {
    int antialias;
    bool alpha;
    int16_t mincolor, maxcolor;
    int depth;
  };
  const Case cases[] = {{0, false, 1, 254, 2}, {0, true, 1, 254, 1}, {1, false, 100, 100, 2},
                        {1, false, 30, 220, 8}, {1, true, 1, 254, 8}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "aa=" << c.antialias << " alpha=" << c.alpha << " ramp "
                                    << c.mincolor << "-" << c.maxcolor);
    const int32_t scale = c.antialias ? 8 : 1;
    for (CCharacter& ch : chars)
      SetGlyph(ch, static_cast<int32_t>(rng() % (13 * scale)),
               static_cast<int32_t>(rng() % (9 * scale)),
               [&](int32_t, int32_t) { return rng() % 3 == 0; });
    Compose(c.antialias);
    const Bytes file = Written([&](FILE* f) {
      EXPECT_TRUE(WritePngSheet(chars, c.antialias, c.mincolor, c.maxcolor, c.alpha, f).ok());
    });
    ASSERT_GT(file.size(), 25u);
    EXPECT_EQ(file[24], c.depth);  // the header's bit depth
    sheet_reference::Image image;
    ASSERT_EQ(sheet_reference::DecodePng(file.data(), file.size(), &image), "");
    EXPECT_EQ(image.width, geometry.width);
    EXPECT_TRUE(image.pixels ==
                ExpectedPixels(chars, c.antialias, c.alpha, c.mincolor, c.maxcolor));
  }
}

// An RGBA page: glyphs that hold their colours are copied as they are, the others drawn in the
// fill colour with their ink as alpha, blank clear; across bands composed on several threads.
TEST_F(SheetTest, RgbaPageHoldsColoursAndInkInTheFill) {
  std::mt19937 rng(5);
  for (CCharacter& ch : chars)
    SetGlyph(ch, static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 15),
             [&](int32_t, int32_t) { return rng() % 3 == 0; });
  SetGlyph(chars[94], 3, 150, [&](int32_t, int32_t) { return rng() % 2; });
  // Every seventh glyph in colour, random pixels, its own alpha; expected first as blank ink.
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (int i = 0; i < kCharCount; i += 7) {
    sizes.emplace_back(1 + rng() % 20, 1 + rng() % 15);
    SetGlyph(chars[i], sizes.back().first, sizes.back().second, Blank);
  }
  const Bytes alpha = ExpectedPixels(chars, 0, true, 1, 254);
  for (int i = 0; i < kCharCount; i += 7) {
    const auto [w, h] = sizes[static_cast<size_t>(i / 7)];
    std::unique_ptr<uint8_t[]> rgba(new uint8_t[4 * static_cast<size_t>(w) * h]);
    for (int32_t k = 0; k < 4 * w * h; ++k) rgba[k] = static_cast<uint8_t>(rng());
    ASSERT_TRUE(chars[i].SetColor(w, h, 0, 0, std::move(rgba)));
    ASSERT_TRUE(chars[i].HasCoverage());
  }
  Rendering rendering;
  rendering.color = true;
  rendering.effects.fill = 0x204060C0u;
  chars.set_rendering(rendering);
  SheetLayout layout;
  ASSERT_TRUE(LayoutSheet(chars, FontMetrics(), &layout).ok());
  const Bytes file = Written([&](FILE* f) { EXPECT_TRUE(::WritePngSheet(chars, layout, false, f, 4).ok()); });
  sheet_reference::Image image;
  ASSERT_EQ(sheet_reference::DecodePng(file.data(), file.size(), &image), "");
  ASSERT_EQ(image.channels, 4);
  ASSERT_EQ(image.width, layout.sheet.width);
  ASSERT_EQ(image.height, layout.sheet.height);
  // The rest from the alpha sheet's ink, then the colour glyphs over it.
  Bytes want(alpha.size());
  for (size_t k = 0; k < alpha.size(); k += 4) {
    const auto a = static_cast<uint8_t>((alpha[k + 3] * 0xC0 + 127) / 255);
    const std::array<uint8_t, 4> px = a ? std::array<uint8_t, 4>{0x20, 0x40, 0x60, a}
                                        : std::array<uint8_t, 4>{0, 0, 0, 0};
    std::copy(px.begin(), px.end(), want.begin() + static_cast<ptrdiff_t>(k));
  }
  for (int i = 0; i < kCharCount; i += 7) {
    const GlyphBox& box = layout.glyphs[static_cast<size_t>(i)];
    for (int32_t y = 0; y < chars[i].GetH(); ++y)
      std::memcpy(want.data() + 4 * (static_cast<size_t>(box.y + y) * layout.sheet.width + box.x),
                  chars[i].GetColorRow(y), 4 * static_cast<size_t>(chars[i].GetW()));
  }
  EXPECT_TRUE(image.pixels == want);
}

// Bands of rows that no glyph reaches are compressed once and copied; a band whose row above
// holds ink (its first row filters against it) or that holds ink in its first or last row is
// compressed itself. Glyphs at those edges of the writer's bands of 32 rows, the last band
// blank, in both the packed depth and 8 bits, on one thread and several (a sheet of over a
// megabyte of rows is shared): every pixel as composed.
TEST_F(SheetTest, PngBandsWithoutGlyphsAsComposed) {
  struct Place {
    int32_t y, height;
  };
  // Band 0; the last row of band 2; the first of band 5; inside band 7; then blank to the end.
  const Place places[] = {{0, 5}, {95, 1}, {160, 1}, {250, 3}};
  for (int antialias : {0, 1}) {
    const int32_t scale = antialias ? 8 : 1;
    for (CCharacter& ch : chars) ch.Set(0, 0, 0, nullptr);
    SheetLayout layout;
    layout.kind = LayoutKind::Packed;
    layout.antialias = antialias;
    layout.sheet.width = 4000;
    layout.sheet.height = 32 * 12;
    layout.pages = {{4000, 32 * 12}};
    layout.glyphs.resize(static_cast<size_t>(chars.size()));
    for (size_t k = 0; k < std::size(places); ++k) {
      const Place& at = places[k];
      SetGlyph(chars[static_cast<int>(k)], 30 * scale, at.height * scale,
               [&](int32_t x, int32_t y) { return (x / scale + y / scale) % 3 != 0; });
      GlyphBox& box = layout.glyphs[k];
      box.x = static_cast<int32_t>(1000 * k + 3);
      box.y = at.y;
      box.width = 30;
      box.height = at.height;
    }
    chars.set_rendering(Rendering{antialias, 30, 220});
    const auto ramp = SheetRamp(30, 220);
    const SheetComposer composer(chars, layout, ramp.data());
    ASSERT_TRUE(composer.ok());
    Bytes sheet(static_cast<size_t>(layout.sheet.width) * layout.sheet.height, kSheetBlank);
    composer.Compose(0, layout.sheet.height, sheet.data(),
                     static_cast<size_t>(layout.sheet.width));
    EXPECT_FALSE(composer.Blank(95, 96));
    EXPECT_TRUE(composer.Blank(96, 160));
    for (int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "aa=" << antialias << " threads=" << threads);
      const Bytes file = Written([&](FILE* f) {
        EXPECT_TRUE(::WritePngSheet(chars, layout, false, f, threads).ok());
      });
      sheet_reference::Image image;
      ASSERT_EQ(sheet_reference::DecodePng(file.data(), file.size(), &image), "");
      ASSERT_EQ(image.pixels.size(), sheet.size());
      size_t wrong = 0;
      for (size_t i = 0; i < sheet.size(); ++i)
        wrong += image.palette[3 * size_t{image.pixels[i]}] != sheet[i];
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// The same on an RGBA page whose glyphs are all in colour (as outlined or shadowed glyphs
// are): the blank bands transparent black, every glyph's pixels as it holds them.
TEST_F(SheetTest, RgbaPngBandsWithoutGlyphsAsComposed) {
  struct Place {
    int32_t y, height;
  };
  const Place places[] = {{0, 5}, {95, 1}, {160, 1}, {250, 3}};
  std::mt19937 rng(7);
  for (CCharacter& ch : chars) ch.Set(0, 0, 0, nullptr);
  SheetLayout layout;
  layout.kind = LayoutKind::Packed;
  layout.sheet.width = 4000;
  layout.sheet.height = 32 * 12;
  layout.pages = {{4000, 32 * 12}};
  layout.glyphs.resize(static_cast<size_t>(chars.size()));
  Bytes want(4 * static_cast<size_t>(layout.sheet.width) * layout.sheet.height, 0);
  for (size_t k = 0; k < std::size(places); ++k) {
    const Place& at = places[k];
    std::unique_ptr<uint8_t[]> rgba(new uint8_t[4 * 30 * static_cast<size_t>(at.height)]);
    for (int32_t i = 0; i < 4 * 30 * at.height; ++i) rgba[i] = static_cast<uint8_t>(rng() | 1);
    ASSERT_TRUE(chars[static_cast<int>(k)].SetColor(30, at.height, 0, 0, std::move(rgba)));
    GlyphBox& box = layout.glyphs[k];
    box = GlyphBox{};
    box.x = static_cast<int32_t>(1000 * k + 3);
    box.y = at.y;
    box.width = 30;
    box.height = at.height;
    for (int32_t y = 0; y < at.height; ++y)
      std::memcpy(want.data() + 4 * (static_cast<size_t>(box.y + y) * layout.sheet.width + box.x),
                  chars[static_cast<int>(k)].GetColorRow(y), 4 * 30);
  }
  Rendering rendering;
  rendering.color = true;
  chars.set_rendering(rendering);
  const RgbaComposer composer(chars, layout);
  EXPECT_FALSE(composer.Blank(95, 96));
  EXPECT_TRUE(composer.Blank(96, 160));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "threads=" << threads);
    const Bytes file = Written([&](FILE* f) {
      EXPECT_TRUE(::WritePngSheet(chars, layout, false, f, threads).ok());
    });
    sheet_reference::Image image;
    ASSERT_EQ(sheet_reference::DecodePng(file.data(), file.size(), &image), "");
    ASSERT_EQ(image.channels, 4);
    EXPECT_TRUE(image.pixels == want);
  }
}

// Virtual memory in use, from /proc.
long VmSizeBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// Composes and writes with the address space capped a little above what is in use; 0 when
// composing reports message with nothing produced, and the writer, which never holds the
// sheet, still writes it whole. Runs in a child process.
int ComposeWithCappedMemory(GlyphTable& chars, const std::string& message) {
  const long in_use = VmSizeBytes();
  if (in_use == 0) return 2;
  const auto limit = static_cast<rlim_t>(in_use + (64L << 20));
  const rlimit cap{limit, limit};
  if (setrlimit(RLIMIT_AS, &cap) != 0) return 3;
  Bytes sheet;
  SheetGeometry geometry;
  const Status composed = ComposeSheet(chars, 0, 1, 254, &sheet, &geometry);
  // A file, not memory, so that the written sheet takes none of the capped address space.
  FILE* f = std::tmpfile();
  if (!f) return 4;
  const Status written = WriteSheet(chars, 0, 1, 254, f);
  const bool reported = composed.message() == message && sheet.empty();
  // Xmax and Ymax in the header, and the palette's marker at the end.
  uint8_t header[12] = {}, marker = 0;
  const bool read = std::fflush(f) == 0 && !std::ferror(f) && std::fseek(f, 0, SEEK_SET) == 0 &&
                    std::fread(header, 1, sizeof header, f) == sizeof header &&
                    std::fseek(f, -769, SEEK_END) == 0 && std::fread(&marker, 1, 1, f) == 1;
  std::fclose(f);
  const bool whole = written.ok() && read && header[8] + 256 * header[9] == 32512 &&
                     header[10] + 256 * header[11] == 32736 && marker == 12;
  std::fprintf(stderr, "[%s] [%s]\n", composed.message().c_str(), written.message().c_str());
  return reported && whole ? 0 : 1;
}

// Without memory for the sheet, composing it in memory reports it; writing it a band at a
// time needs only a band's memory.
TEST_F(SheetTest, MemoryForSheetUnavailable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' operator new ends the process where it would throw std::bad_alloc, so the
  // composed sheet's failure can't be seen in those builds; the exporter's memory faults are
  // tested under AddressSanitizer by the fault tests.
  GTEST_SKIP() << "std::bad_alloc is not thrown under the sanitizers";
#endif
  SetGlyph(Code('W'), 2031, 1, Solid, 0);
  SetGlyph(Code('|'), 1, 5455, Solid);
  const std::string message =
      "There is not enough memory to compose the font sheet of 32513 x 32737 pixels; choose a "
      "smaller size.";
  EXPECT_EXIT(std::exit(ComposeWithCappedMemory(chars, message)), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
