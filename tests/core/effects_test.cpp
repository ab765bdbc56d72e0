// The effects step: the shadow's move and blur, the layers composited in their colours, and a
// glyph drawn with them, its fill where the plain capture has it.
#include "effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

#include "character.h"
#include "fixture_fonts.h"

using testing_fonts::kFixtureFace;
using testing_fonts::MakeFont;

namespace {

EffectPlane Plane(int32_t left, int32_t top, int32_t width, int32_t height,
                  std::vector<uint8_t> values) {
  return EffectPlane{left, top, width, height, std::move(values)};
}

TEST(BlurTest, KernelsMoveByFractionsAndSpreadAsTheGaussian) {
  struct Case {
    int32_t shift, blur, first;
    std::vector<int32_t> weights;
  };
  const Case exact[] = {
      {0, 0, 0, {16384}},
      {32, 0, 0, {8192, 8192}},
      {16, 0, 0, {12288, 4096}},
  };
  for (const Case& c : exact) {
    const BlurKernel k = MakeBlurKernel(c.shift, c.blur);
    EXPECT_EQ(k.first, c.first) << c.shift;
    EXPECT_EQ(k.weights, c.weights) << c.shift;
  }
  // A radius of 2 pixels is a sigma of 1: taps out to 3 sigma, each exp(-t^2 / 2) of the sum
  // (within the rounding of seven taps, whose remainder the largest takes).
  for (const int32_t shift : {0, 16, 32}) {
    const BlurKernel k = MakeBlurKernel(shift, 128);
    EXPECT_EQ(std::accumulate(k.weights.begin(), k.weights.end(), 0), 16384);
    double sum = 0;
    for (int j = -3; j <= 4; ++j)
      if (std::abs(j - shift / 64.0) <= 3) sum += std::exp(-std::pow(j - shift / 64.0, 2) / 2);
    for (size_t i = 0; i < k.weights.size(); ++i) {
      const double t = k.first + static_cast<int>(i) - shift / 64.0;
      EXPECT_NEAR(k.weights[i], std::exp(-t * t / 2) / sum * 16384, 4) << shift << " " << t;
    }
    if (shift == 0) {
      EXPECT_EQ(k.first, -3);
      ASSERT_EQ(k.weights.size(), 7u);
      for (size_t i = 0; i < 3; ++i) EXPECT_EQ(k.weights[i], k.weights[6 - i]);
    }
  }
}

TEST(BlurTest, ShadowPlaneMovesAndBlursSeparably) {
  const EffectPlane dot = Plane(5, 7, 1, 1, {255});
  // Whole pixels: the same values, moved.
  const EffectPlane moved = ShadowPlane(Plane(0, 0, 2, 2, {1, 2, 3, 255}), 128, -192, 0);
  EXPECT_EQ(moved.left, 2);
  EXPECT_EQ(moved.top, -3);
  EXPECT_EQ(moved.values, (std::vector<uint8_t>{1, 2, 3, 255}));
  // Half a pixel right, or left (its whole pixel down from -0.5), shares the dot in two.
  for (const int32_t dx : {32, -32}) {
    const EffectPlane half = ShadowPlane(dot, dx, 0, 0);
    EXPECT_EQ(half.left, dx > 0 ? 5 : 4);
    EXPECT_EQ(half.width, 2);
    EXPECT_EQ(half.height, 1);
    EXPECT_EQ(half.values, (std::vector<uint8_t>{128, 128}));
  }
  // Blurred, the dot is the kernel across times the kernel down, centred where it was.
  const EffectPlane blurred = ShadowPlane(dot, 0, 0, 128);
  const BlurKernel k = MakeBlurKernel(0, 128);
  ASSERT_EQ(blurred.width, 7);
  ASSERT_EQ(blurred.height, 7);
  EXPECT_EQ(blurred.left, 2);
  EXPECT_EQ(blurred.top, 4);
  int total = 0;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const int v = blurred.values[static_cast<size_t>(y) * 7 + x];
      EXPECT_NEAR(v, 255.0 * k.weights[x] * k.weights[y] / 16384 / 16384, 0.5 + 1e-9) << x << y;
      EXPECT_EQ(v, blurred.values[static_cast<size_t>(x) * 7 + y]);
      total += v;
    }
  EXPECT_NEAR(total, 255, 6);
  // A plane of one value keeps it inside, however the blur spreads its edges.
  const EffectPlane flat = ShadowPlane(Plane(0, 0, 12, 12, std::vector<uint8_t>(144, 200)), 0, 0, 64);
  EXPECT_EQ(flat.At(6, 6), 200);
  EXPECT_LT(flat.At(0, 0), 200);
  EXPECT_GT(flat.At(0, 0), 0);
  EXPECT_LT(flat.At(-2, 6), 10);
  EXPECT_EQ(ShadowPlane(EffectPlane{}, 64, 64, 64).empty(), true);
}

TEST(ComposeEffectsTest, LayersOverEachOtherInTheirColours) {
  Effects fx;
  fx.outline = 64;
  fx.fill = 0xFF0000FFu;           // opaque red
  fx.outline_color = 0x0000FFFFu;  // opaque blue
  // A fill of three pixels (whole, half, none) inside a grown plane that covers all three and
  // one more on the left.
  const EffectPlane fill = Plane(1, 0, 3, 1, {255, 128, 0});
  const EffectPlane grown = Plane(0, 0, 4, 1, {255, 255, 255, 0});
  const EffectImage image = ComposeEffects(fill, grown, fx, false);
  ASSERT_EQ(image.width, 3);  // the last pixel has no alpha: trimmed
  ASSERT_EQ(image.height, 1);
  EXPECT_EQ(image.left, 0);
  EXPECT_EQ(image.top, 0);
  const std::vector<uint8_t> rgba(image.rgba.get(), image.rgba.get() + 12);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 0, 255, 255,    // outline alone
                                        255, 0, 0, 255,    // fill over the outline
                                        128, 0, 127, 255}));  // half the fill over it
  // Shadow alone, under a translucent fill: the fill's colour in straight alpha, the shadow
  // beside it a pixel right and down.
  Effects shadow;
  shadow.fill = 0xFFFFFF80u;
  shadow.shadow = true;
  shadow.shadow_dx = shadow.shadow_dy = 64;
  shadow.shadow_color = 0x00FF00FFu;
  const EffectImage s = ComposeEffects(Plane(0, 0, 1, 1, {255}), EffectPlane{}, shadow, false);
  ASSERT_EQ(s.width, 2);
  ASSERT_EQ(s.height, 2);
  const std::vector<uint8_t> px(s.rgba.get(), s.rgba.get() + 16);
  EXPECT_EQ(px, (std::vector<uint8_t>{255, 255, 255, 128, 0, 0, 0, 0,  //
                                      0, 0, 0, 0, 0, 255, 0, 255}));
  // A fill over its own shadow: the half-transparent white over green, alpha full.
  shadow.shadow_dx = shadow.shadow_dy = 0;
  const EffectImage under = ComposeEffects(Plane(0, 0, 1, 1, {255}), EffectPlane{}, shadow, false);
  ASSERT_EQ(under.width, 1);
  EXPECT_EQ(std::vector<uint8_t>(under.rgba.get(), under.rgba.get() + 4),
            (std::vector<uint8_t>{128, 255, 128, 255}));
  // Hard edges keep the shadow on whole pixels: a move of 0.4 pixel is none.
  shadow.shadow_dx = 26;
  EXPECT_EQ(ComposeEffects(Plane(0, 0, 1, 1, {255}), EffectPlane{}, shadow, true).width, 1);
  EXPECT_EQ(ComposeEffects(Plane(0, 0, 1, 1, {255}), EffectPlane{}, shadow, false).width, 2);
  // Nothing drawn, nothing kept.
  EXPECT_EQ(ComposeEffects(EffectPlane{}, EffectPlane{}, fx, false).rgba, nullptr);
}

TEST(ComposeEffectsTest, ChannelsHoldGlyphAndOutlineApart) {
  Effects fx;
  fx.outline = 64;
  fx.channels = true;
  const EffectImage image =
      ComposeEffects(Plane(1, 0, 2, 1, {200, 0}), Plane(0, 0, 3, 1, {90, 255, 30}), fx, false);
  ASSERT_EQ(image.width, 3);
  EXPECT_EQ(std::vector<uint8_t>(image.rgba.get(), image.rgba.get() + 12),
            (std::vector<uint8_t>{0, 90, 0, 90, 200, 255, 0, 255, 0, 30, 0, 30}));
}

// The glyph with its effects keeps the plain coverage's fill where it was, inside a box grown
// by the outline on every side and by the shadow's reach to the right and down.
TEST(GlyphEffectsTest, FillStaysAndTheBoxGrows) {
  auto font = MakeFont("DejaVu Sans", -32, 700);
  ASSERT_TRUE(font->IsValid());
  for (const char32_t c : {U'O', U'A', U'g'}) {
    CCharacter plain, outlined, shadowed;
    plain.GetCoverage(font.get(), c, false, true);
    Effects fx;
    fx.outline = 128;
    fx.fill = 0xFFFFFFFFu;
    fx.outline_color = 0x000000FFu;
    outlined.GetEffects(font.get(), c, fx, false);
    ASSERT_TRUE(outlined.HasColor());
    EXPECT_EQ(outlined.GetLeft(), plain.GetLeft() - 2) << static_cast<char>(c);
    EXPECT_EQ(outlined.GetTop(), plain.GetTop() - 2) << static_cast<char>(c);
    EXPECT_EQ(outlined.GetW(), plain.GetW() + 4) << static_cast<char>(c);
    EXPECT_EQ(outlined.GetH(), plain.GetH() + 4) << static_cast<char>(c);
    // Where the plain glyph is wholly covered the outlined one is the opaque fill colour; just
    // outside it, the opaque outline.
    int whole = 0;
    for (int32_t y = 0; y < plain.GetH(); ++y)
      for (int32_t x = 0; x < plain.GetW(); ++x) {
        const uint8_t* px = outlined.GetColorRow(y + 2) + 4 * (x + 2);
        if (plain.GetCoverageRow(y)[x] == 255) {
          ++whole;
          EXPECT_EQ(px[0] + px[1] + px[2] + px[3], 4 * 255);
        }
        if (plain.GetCoverageRow(y)[x] == 0 && x > 0 && plain.GetCoverageRow(y)[x - 1] == 255) {
          EXPECT_EQ(px[0] + px[1] + px[2], 0);
        }
      }
    EXPECT_GT(whole, 50);
    // The shadow moved 2 right and down, blurred by a radius of 1 (3 sigma: 2 pixels more).
    fx.shadow = true;
    fx.shadow_dx = fx.shadow_dy = 128;
    fx.shadow_blur = 64;
    shadowed.GetEffects(font.get(), c, fx, false);
    EXPECT_EQ(shadowed.GetLeft(), outlined.GetLeft());
    EXPECT_EQ(shadowed.GetTop(), outlined.GetTop());
    EXPECT_EQ(shadowed.GetW(), outlined.GetW() + 3) << static_cast<char>(c);
    EXPECT_EQ(shadowed.GetH(), outlined.GetH() + 3) << static_cast<char>(c);
  }
  // Hard-edged: every pixel is the fill, the outline or nothing.
  Effects mono;
  mono.outline = 96;
  mono.fill = 0xFFFFFFFFu;
  CCharacter hard;
  hard.GetEffects(font.get(), U'&', mono, true);
  ASSERT_TRUE(hard.HasColor());
  for (int32_t y = 0; y < hard.GetH(); ++y)
    for (int32_t x = 0; x < hard.GetW(); ++x) {
      const uint8_t* px = hard.GetColorRow(y) + 4 * x;
      EXPECT_TRUE(px[3] == 0 || px[3] == 255) << x << "," << y;
      EXPECT_TRUE(px[0] == 0 || px[0] == 255) << x << "," << y;
    }
  // No ink, nothing drawn; a bitmap face has no outline to stroke.
  CCharacter space, bitmap;
  space.GetEffects(font.get(), U' ', mono, false);
  EXPECT_FALSE(space.HasColor());
  EXPECT_EQ(space.GetFailure(), CCharacter::Failure::None);
  auto fixture = MakeFont(kFixtureFace, 80);
  bitmap.GetEffects(fixture.get(), U'!', mono, false);
  EXPECT_EQ(bitmap.GetFailure(), CCharacter::Failure::NotDrawn);
  // Without an outline, its shadow alone is drawn from its strike.
  mono.outline = 0;
  mono.shadow = true;
  mono.shadow_dx = 64;
  bitmap.GetEffects(fixture.get(), U'!', mono, true);
  EXPECT_EQ(bitmap.GetFailure(), CCharacter::Failure::None);
  EXPECT_TRUE(bitmap.HasColor());
}

// A thread keeps its buffers for the next glyph: glyphs drawn one after another in other
// colours, with and without a shadow, or into channels, come out as a thread that draws
// nothing else draws them.
TEST(GlyphEffectsTest, EachGlyphInItsOwnColoursWhateverTheThreadDrewBefore) {
  auto font = MakeFont("DejaVu Sans", -24, 400);
  ASSERT_TRUE(font->IsValid());
  auto pixels = [](const CCharacter& c) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < c.GetH(); ++y)
      v.insert(v.end(), c.GetColorRow(y), c.GetColorRow(y) + 4 * c.GetW());
    return v;
  };
  Effects a;
  a.outline = 96;
  a.shadow = true;
  a.shadow_dx = a.shadow_dy = 96;
  a.shadow_blur = 128;
  a.fill = 0xFFD700FFu;
  a.outline_color = 0x203040C0u;
  a.shadow_color = 0x00000080u;
  Effects b = a;
  b.fill = 0x10FF2080u;
  b.outline_color = 0xFF00FFFFu;
  Effects channels = a;
  channels.shadow = false;
  channels.channels = true;
  const Effects* order[] = {&a, &b, &channels, &a, &b};
  std::vector<std::vector<uint8_t>> here;
  for (const Effects* fx : order) {
    CCharacter c;
    c.GetEffects(font.get(), U'&', *fx, false);
    here.push_back(pixels(c));
  }
  for (size_t k = 0; k < 3; ++k) {
    std::vector<uint8_t> alone;
    std::thread([&] {
      auto own = MakeFont("DejaVu Sans", -24, 400);
      CCharacter c;
      c.GetEffects(own.get(), U'&', *order[k], false);
      alone = pixels(c);
    }).join();
    EXPECT_EQ(here[k], alone) << k;
  }
  EXPECT_EQ(here[3], here[0]);
  EXPECT_EQ(here[4], here[1]);
  EXPECT_NE(here[0], here[1]);
}

}  // namespace
