// Colour glyphs: strikes scaled to the size asked and placed by their scaled metrics, COLR
// layers as FreeType blends them, and both as straight RGBA.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fontsystem.h"
#include "gdi.h"

namespace {

const std::string kNotoEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
const std::string kColr = std::string(GLYPHGRID_FIXTURES) + "/color/colr-squares.ttf";

// A font drawn from file at height (a cell when positive, an em when negative).
std::unique_ptr<CFont> FileFont(const std::string& file, int height) {
  LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWeight = 400;
  auto font = std::make_unique<CFont>();
  gdi::FontSource source;
  source.file = file;
  EXPECT_TRUE(font->CreateFontIndirect(&lf, source)) << file;
  return font;
}

// A glyph slot holding a BGRA bitmap of w x h pixels at (left, top up from the baseline).
struct Slot {
  FT_GlyphSlotRec slot{};
  std::vector<uint8_t> pixels;
  Slot(int w, int h, int left, int top, std::vector<uint8_t> bgra) : pixels(std::move(bgra)) {
    slot.bitmap.width = static_cast<unsigned>(w);
    slot.bitmap.rows = static_cast<unsigned>(h);
    slot.bitmap.pitch = 4 * w;
    slot.bitmap.pixel_mode = FT_PIXEL_MODE_BGRA;
    slot.bitmap.buffer = pixels.data();
    slot.bitmap_left = left;
    slot.bitmap_top = top;
  }
};

std::vector<uint8_t> Px(std::initializer_list<uint8_t> bytes) { return bytes; }

TEST(ColorScaleTest, AnAreaFilterAboutThePenPlacesAndWeighsEachPixel) {
  struct Case {
    const char* what;
    int w, h, left, top;
    std::vector<uint8_t> in;
    double scale;
    int out_w, out_h, out_left, out_top;
    std::vector<uint8_t> out;
  };
  const std::vector<uint8_t> white4x4(4 * 4 * 4, 255);
  const Case cases[] = {
      {"halved whole", 4, 4, 0, 4, white4x4, 0.5, 2, 2, 0, 2, std::vector<uint8_t>(16, 255)},
      // Half a pixel in from the pen and up from the baseline: the box is rounded out, the
      // pixel keeps a quarter of its weight in the one output pixel it reaches.
      {"halved at half a pixel", 2, 1, 1, 1, Px({0, 0, 255, 255, 0, 0, 0, 0}), 0.5, 2, 1, 0, 1,
       Px({0, 0, 64, 64, 0, 0, 0, 0})},
      {"doubled", 1, 1, 0, 1, Px({10, 20, 30, 40}), 2.0, 2, 2, 0, 2,
       Px({10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40})},
      // Below the baseline and left of the pen.
      {"doubled below", 1, 1, -1, 0, Px({1, 2, 3, 4}), 2.0, 2, 2, -2, 0,
       Px({1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Slot slot(c.w, c.h, c.left, c.top, c.in);
    gdi::ScaledColor out;
    ASSERT_TRUE(gdi::ScaleColorGlyph(&slot.slot, c.scale, &out));
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.rows, c.out_h);
    EXPECT_EQ(out.left, c.out_left);
    EXPECT_EQ(out.top, c.out_top);
    EXPECT_EQ(out.bgra, c.out);
  }
}

TEST(ColorScaleTest, ShrinkingKeepsTheInkAndNoColourExceedsItsAlpha) {
  // A premultiplied pattern at an odd place, shrunk by an uneven factor.
  const int w = 37, h = 29;
  std::vector<uint8_t> in(static_cast<size_t>(w) * h * 4);
  double total = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &in[(static_cast<size_t>(y) * w + x) * 4];
      const auto a = static_cast<uint8_t>((x * 7 + y * 13) % 256);
      p[3] = a;
      p[0] = static_cast<uint8_t>(a * ((x + y) % 5) / 4);
      p[1] = static_cast<uint8_t>(a * (x % 3) / 2);
      p[2] = a;
      total += a;
    }
  Slot slot(w, h, 3, 20, in);
  for (const double scale : {0.3, 0.2345, 0.71}) {
    SCOPED_TRACE(scale);
    gdi::ScaledColor out;
    ASSERT_TRUE(gdi::ScaleColorGlyph(&slot.slot, scale, &out));
    double sum = 0;
    for (size_t k = 0; k < out.bgra.size(); k += 4) {
      sum += out.bgra[k + 3];
      for (int ch = 0; ch < 3; ++ch) EXPECT_LE(out.bgra[k + ch], out.bgra[k + 3]);
    }
    // Each output pixel is the mean of the area it covers: the ink is kept, to the rounding.
    EXPECT_NEAR(sum, total * scale * scale, static_cast<double>(out.bgra.size() / 4) * 0.5);
  }
}

TEST(ColorFaceTest, AStrikeIsScaledToTheCellAndPlacedByItsScaledMetrics) {
  // Noto Color Emoji's one strike: 109 ppem, a line of 101 + 27 pixels, 136 x 128 glyphs.
  auto font = FileFont(kNotoEmoji, 32);
  EXPECT_EQ(font->ColorKind(), gdi::ColorGlyphs::Bitmaps);
  CDC dc;
  dc.SelectObject(font.get());
  TEXTMETRIC tm{};
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, 32);
  EXPECT_EQ(tm.tmAscent, 25);  // 101 / 4, rounded
  const char32_t grin = 0x1F600;
  EXPECT_EQ(dc.GetTextExtent(&grin, 1).cx, 34);  // 136 / 4
  EXPECT_EQ(font->SmoothAdvances(&grin, 1, true), std::vector<int32_t>{34});

  gdi::CharColor color;
  ASSERT_TRUE(dc.GetCharColor(grin, &color));
  ASSERT_TRUE(color.is_color);
  // 136 x 128 a quarter as large, its top 101 / 4 = 25.25 above the baseline rounded out.
  EXPECT_EQ(color.width, 34);
  EXPECT_EQ(color.height, 33);
  EXPECT_EQ(color.x, 0);
  EXPECT_EQ(color.y, 25 - 26);
  // The same glyph where no colour is drawn: its alpha as coverage, and at half as one bit.
  gdi::CharCoverage coverage;
  ASSERT_TRUE(dc.GetCharCoverage(grin, &coverage));
  gdi::CharBits bits;
  ASSERT_TRUE(dc.GetCharBits(grin, &bits));
  ASSERT_EQ(coverage.width, 34);
  ASSERT_EQ(coverage.height, 33);
  EXPECT_EQ(coverage.x, color.x);
  EXPECT_EQ(coverage.y, color.y);
  EXPECT_EQ(bits.x, color.x);
  EXPECT_EQ(bits.y, color.y);
  int partial = 0;
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 34; ++x) {
      const uint8_t a = color.rgba[(static_cast<size_t>(y) * 34 + x) * 4 + 3];
      EXPECT_EQ(coverage.values[y * coverage.stride + x], a);
      const bool ink = x < bits.width && y < bits.height &&
                       ((bits.bits[y * bits.stride + x / 8] >> (7 - x % 8)) & 1);
      EXPECT_EQ(ink, a >= 128) << x << ", " << y;
      partial += a > 0 && a < 255;
    }
  EXPECT_GT(partial, 20);  // an antialiased edge, not a threshold

  // Larger than the strike: the largest, enlarged; an em asked for scales by its ppem.
  auto big = FileFont(kNotoEmoji, -218);
  dc.SelectObject(big.get());
  EXPECT_EQ(dc.GetTextExtent(&grin, 1).cx, 272);
  ASSERT_TRUE(dc.GetCharColor(grin, &color));
  EXPECT_EQ(color.width, 272);
  EXPECT_EQ(color.height, 256);
}

TEST(ColorFaceTest, ColrLayersAreBlendedAndGivenStraight) {
  auto font = FileFont(kColr, -20);
  EXPECT_EQ(font->ColorKind(), gdi::ColorGlyphs::Layers);
  CDC dc;
  dc.SelectObject(font.get());
  TEXTMETRIC tm{};
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  gdi::CharColor a;
  ASSERT_TRUE(dc.GetCharColor(U'A', &a));
  ASSERT_TRUE(a.is_color);
  // The red square (100,0)-(700,600) at 50 units a pixel, the blue one half over it.
  ASSERT_EQ(a.width, 12);
  ASSERT_EQ(a.height, 12);
  EXPECT_EQ(a.x, 2);
  EXPECT_EQ(a.y, tm.tmAscent - 12);
  auto at = [&a](int x, int y) {
    const uint8_t* p = &a.rgba[(static_cast<size_t>(y) * a.width + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0, 255}));
  const std::vector<int> mixed = at(5, 5);
  EXPECT_NEAR(mixed[0], 127, 1);
  EXPECT_EQ(mixed[1], 0);
  EXPECT_NEAR(mixed[2], 128, 1);
  EXPECT_EQ(mixed[3], 255);
  // A glyph without layers is no colour glyph.
  gdi::CharColor b;
  ASSERT_TRUE(dc.GetCharColor(U'B', &b));
  EXPECT_FALSE(b.is_color);

  // Between pixels the edges are partly covered: straight colour is red itself there, where a
  // premultiplied one would be darker.
  auto odd = FileFont(kColr, -22);
  dc.SelectObject(odd.get());
  ASSERT_TRUE(dc.GetCharColor(U'A', &a));
  int edges = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint8_t* p = &a.rgba[(static_cast<size_t>(y) * a.width + x) * 4];
      if (p[3] == 0 || p[2] > 0) continue;  // outside, or blue in it
      EXPECT_EQ(p[0], 255) << x << ", " << y;
      edges += p[3] < 255;
    }
  EXPECT_GT(edges, 10);
}

TEST(ColorFaceTest, AFaceWithoutColourHasNone) {
  auto font = FileFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16);
  EXPECT_EQ(font->ColorKind(), gdi::ColorGlyphs::None);
  CDC dc;
  dc.SelectObject(font.get());
  gdi::CharColor c;
  ASSERT_TRUE(dc.GetCharColor(U'A', &c));
  EXPECT_FALSE(c.is_color);
  EXPECT_EQ(c.rgba, nullptr);
}

}  // namespace
