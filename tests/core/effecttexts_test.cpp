/*
 * Checks how typed effect settings become numbers: outline widths and shadow offsets in 1/64
 * pixel, and colours as RGBA. Each table mixes accepted texts with refused ones, and the width and
 * colour tests also check that a refusal leaves the output untouched.
 */
#include "effecttexts.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Lengths in 1/64 pixels, rounded to the nearest; signs only for a shadow's offset.
TEST(EffectTextsTest, WidthsAndOffsetsInPixelsWithFractions) {
  // Zero is allowed, but 0.2 is refused as too thin while .25 passes; 64 is the upper end.
  // 0.260000001 * 64 is about 16.64, which rounds to 17.
  const struct {
    const char* text;
    bool ok;
    int32_t width;
  } widths[] = {
      {"0", true, 0},     {"2", true, 128},        {"1.5", true, 96},     {".25", true, 16},
      {"2.", true, 128},  {"0.2", false, 0},       {"0.0", true, 0},      {"64", true, 4096},
      {"64.0", true, 4096}, {"0.260000001", true, 17}, {"64.01", false, 0}, {"65", false, 0},
      {"-1", false, 0},   {"+1", false, 0},        {"", false, 0},        {".", false, 0},
      {"1.2.3", false, 0}, {" 1", false, 0},       {"1e2", false, 0},     {"99999999999", false, 0},
  };
  for (const auto& c : widths) {
    int32_t w = -1;
    EXPECT_EQ(ReadOutlineWidth(c.text, &w).ok(), c.ok) << c.text;
    EXPECT_EQ(w, c.ok ? c.width : -1) << c.text;
  }
  // Offsets reach 256 pixels either way and the blur, which may be left out, 64. An offset of 0.01
  // is 0.64 of a unit and rounds up to 1.
  const struct {
    const char* text;
    bool ok;
    int32_t dx = 0, dy = 0, blur = 0;
  } shadows[] = {
      {"2,2", true, 128, 128, 0},   {"-1.5,+0.5,3", true, -96, 32, 192}, {"0,0,0", true, 0, 0, 0},
      {"-256,256,64", true, -16384, 16384, 4096}, {"0.01,0,0", true, 1, 0, 0},
      {"2", false},                 {"2,2,", false},                     {"2,2,64.5", false},
      {"2,2,-1", false},            {"2,2,1,1", false},                  {"257,0", false},
      {",2", false},                {"2;2", false},
  };
  for (const auto& c : shadows) {
    // A new Effects for each case, so a shadow switched on by an earlier text cannot hide a
    // refusal.
    Effects e;
    EXPECT_EQ(ReadShadow(c.text, &e).ok(), c.ok) << c.text;
    EXPECT_EQ(e.shadow, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::tie(e.shadow_dx, e.shadow_dy, e.shadow_blur), std::tie(c.dx, c.dy, c.blur))
          << c.text;
    }
  }
}

TEST(EffectTextsTest, ColoursAreSixOrEightHexDigits) {
  // Six digits get an alpha of FF, and a single leading # is skipped. 0xFF80 has six characters,
  // but x is no hex digit.
  const struct {
    const char* text;
    bool ok;
    Rgba color;
  } cases[] = {
      {"FF8000", true, 0xFF8000FF}, {"ff8000", true, 0xFF8000FF}, {"00000080", true, 0x00000080},
      {"000000", true, 0x000000FF}, {"FFFFFF00", true, 0xFFFFFF00}, {"FF800", false, 0},
      {"#FF8000", true, 0xFF8000FF}, {"FF8000F", false, 0},         {"GG0000", false, 0},
      {"##FF8000", false, 0},       {"#", false, 0},
      {"", false, 0},               {"0xFF80", false, 0},           {"FF8000FF00", false, 0},
  };
  for (const auto& c : cases) {
    // No accepted case expects 1, so it shows whether the colour was written.
    Rgba color = 1;
    const Status s = ReadRgba(c.text, &color);
    EXPECT_EQ(s.ok(), c.ok) << c.text;
    EXPECT_EQ(color, c.ok ? c.color : 1) << c.text;
    if (!c.ok) {
      EXPECT_NE(s.message().find("RRGGBB"), std::string::npos) << s.message();
    }
  }
}

}  // namespace
