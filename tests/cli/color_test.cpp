// Colour glyphs end to end: a colour face's glyphs on the RGBA page of a packed export with a
// descriptor, beside a text font's, and their alpha alone in every file that holds coverage.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bdf_reference.h"
#include "exporter_run.h"
#include "field_reference.h"
#include "png_reference.h"
#include "scratch_dir.h"

using testing_exporter::Quote;
using testing_files::ReadFile;
using testing_files::ScratchDir;

namespace {

const std::string kNoto = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kColr = std::string(GLYPHGRID_FIXTURES) + "/color/colr-squares.ttf";
const std::string kPrefix = "glyphgrid-export: ";
constexpr char32_t kFirst = 0x1F600, kLast = 0x1F60F;

sheet_reference::Image ReadPng(const std::string& path) {
  const std::string png = ReadFile(path);
  sheet_reference::Image image;
  EXPECT_EQ(sheet_reference::DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(),
                                       &image),
            "");
  return image;
}

// The sums of a glyph's premultiplied red, green, blue and alpha, each of 0 to 1 a pixel.
struct Ink {
  double r = 0, g = 0, b = 0, a = 0;
};

// The strike's own glyph, as FreeType reads it, premultiplied BGRA.
Ink StrikeInk(FT_Face face, char32_t c) {
  Ink ink;
  if (FT_Load_Char(face, c, FT_LOAD_COLOR)) return ink;
  const FT_Bitmap& bm = face->glyph->bitmap;
  for (unsigned y = 0; y < bm.rows; ++y)
    for (unsigned x = 0; x < bm.width; ++x) {
      const uint8_t* p = bm.buffer + y * static_cast<unsigned>(bm.pitch) + 4 * x;
      ink.b += p[0] / 255.0;
      ink.g += p[1] / 255.0;
      ink.r += p[2] / 255.0;
      ink.a += p[3] / 255.0;
    }
  return ink;
}

// A glyph's rectangle on a straight RGBA page, premultiplied as the strike's.
Ink PageInk(const sheet_reference::Image& page, const std::map<std::string, int>& ch) {
  Ink ink;
  for (int y = 0; y < ch.at("height"); ++y)
    for (int x = 0; x < ch.at("width"); ++x) {
      const uint8_t* p =
          &page.pixels[(static_cast<size_t>(ch.at("y") + y) * page.width + ch.at("x") + x) * 4];
      const double a = p[3] / 255.0;
      ink.r += p[0] / 255.0 * a;
      ink.g += p[1] / 255.0 * a;
      ink.b += p[2] / 255.0 * a;
      ink.a += a;
    }
  return ink;
}

// Noto Color Emoji at a cell of 32 pixels: its strike of 109 ppem and a line of 128 pixels a
// quarter as large, each glyph's colours kept, its ink and mean colour the strike's.
TEST(ColorExport, AStrikeFontBecomesAColourFontAtTheSizeAsked) {
  ScratchDir dir;
  const testing_exporter::Result r = testing_exporter::Run(
      "--font-file " + Quote(kNoto) + " --px 32 --chars 0x1F600-0x1F60F --layout packed "
      "--descriptor " + Quote(dir / "e.fnt") + " " + Quote(dir / "e.png"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string text = ReadFile(dir / "e.fnt");
  EXPECT_NE(text.find("info face=\"Noto Color Emoji\" size=32 "), std::string::npos);
  const field_reference::Descriptor d = field_reference::ReadDescriptor(text);
  EXPECT_EQ(d.common.at("lineHeight"), 32);
  EXPECT_EQ(d.common.at("base"), 25);
  const sheet_reference::Image page = ReadPng(dir / "e.png");
  ASSERT_EQ(page.channels, 4);

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, kNoto.c_str(), 0, &face), 0);
  ASSERT_EQ(FT_Select_Size(face, 0), 0);
  const double s = 0.25;
  for (char32_t c = kFirst; c <= kLast; ++c) {
    SCOPED_TRACE(static_cast<int>(c));
    const std::map<std::string, int>& ch = d.chars.at(c);
    EXPECT_EQ(ch.at("xadvance"), 34);
    EXPECT_EQ(ch.at("width"), 34);
    EXPECT_EQ(ch.at("height"), 33);
    EXPECT_EQ(ch.at("xoffset"), 0);
    EXPECT_EQ(ch.at("yoffset"), -1);
    const Ink want = StrikeInk(face, c), got = PageInk(page, ch);
    ASSERT_GT(want.a, 1000);
    EXPECT_NEAR(got.a, want.a * s * s, want.a * s * s * 0.01);
    // Red, green and blue each as the strike has them, not exchanged or darkened.
    EXPECT_NEAR(got.r / got.a, want.r / want.a, 0.02);
    EXPECT_NEAR(got.g / got.a, want.g / want.a, 0.02);
    EXPECT_NEAR(got.b / got.a, want.b / want.a, 0.02);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// DejaVu Sans with the emoji from Noto Color Emoji: the text glyphs in the fill colour,
// Monochrome's opaque; the BDF font beside it takes each emoji's alpha from half on, and the
// one warning says so.
TEST(ColorExport, TextBesideColourGlyphsAndTheirAlphaInASideFile) {
  ScratchDir dir;
  const testing_exporter::Result r = testing_exporter::Run(
      "--font-file " + Quote(kDejaVu) + " --px 32 --chars 65-90 --font-file " + Quote(kNoto) +
      " --chars 0x1F600-0x1F60F --layout packed --bdf " + Quote(dir / "m.bdf") +
      " --descriptor " + Quote(dir / "m.fnt") + " " + Quote(dir / "m.png"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, kPrefix + "warning: the 16 colour glyphs are kept by their alpha alone in "
                             "--bdf: only a PNG sheet of --layout packed with --descriptor holds "
                             "their colours.\n");
  const field_reference::Descriptor d =
      field_reference::ReadDescriptor(ReadFile(dir / "m.fnt"));
  const sheet_reference::Image page = ReadPng(dir / "m.png");
  ASSERT_EQ(page.channels, 4);
  const int base = d.common.at("base");
  auto pixel = [&](const std::map<std::string, int>& ch, int x, int y) {
    return &page.pixels[(static_cast<size_t>(ch.at("y") + y) * page.width + ch.at("x") + x) * 4];
  };
  for (char32_t c = 'A'; c <= 'Z'; ++c)
    for (int y = 0; y < d.chars.at(c).at("height"); ++y)
      for (int x = 0; x < d.chars.at(c).at("width"); ++x) {
        const uint8_t* p = pixel(d.chars.at(c), x, y);
        const bool blank = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
        const bool ink = p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
        ASSERT_TRUE(blank || ink) << static_cast<char>(c) << " " << x << ", " << y;
      }
  // The emoji on the text font's line, and in the BDF font at half their alpha.
  const auto bdf = bdf_reference::ReadBdfInk(ReadFile(dir / "m.bdf"));
  for (char32_t c = kFirst; c <= kLast; ++c) {
    SCOPED_TRACE(static_cast<int>(c));
    const std::map<std::string, int>& ch = d.chars.at(c);
    EXPECT_EQ(ch.at("yoffset"), base - 26);
    std::set<std::pair<int, int>> half;
    int colours = 0;
    for (int y = 0; y < ch.at("height"); ++y)
      for (int x = 0; x < ch.at("width"); ++x) {
        const uint8_t* p = pixel(ch, x, y);
        if (p[3] >= 128) half.insert({ch.at("xoffset") + x, base - ch.at("yoffset") - 1 - y});
        colours += p[3] > 0 && !(p[0] == p[1] && p[1] == p[2]);
      }
    EXPECT_GT(colours, 300);
    EXPECT_EQ(bdf.at(c), half);
  }
}

// A COLR face: a glyph with layers in its colours, one without in the fill colour.
TEST(ColorExport, ColrLayersAndAPlainGlyphOfTheSameFace) {
  ScratchDir dir;
  const testing_exporter::Result r = testing_exporter::Run(
      "--font-file " + Quote(kColr) + " --px -20 -m grey --chars 65-66 --layout packed "
      "--descriptor " + Quote(dir / "c.fnt") + " " + Quote(dir / "c.png"));
  ASSERT_EQ(r.code, 0) << r.err;
  const field_reference::Descriptor d =
      field_reference::ReadDescriptor(ReadFile(dir / "c.fnt"));
  const sheet_reference::Image page = ReadPng(dir / "c.png");
  ASSERT_EQ(page.channels, 4);
  auto pixel = [&](char32_t c, int x, int y) {
    const std::map<std::string, int>& ch = d.chars.at(c);
    const uint8_t* p =
        &page.pixels[(static_cast<size_t>(ch.at("y") + y) * page.width + ch.at("x") + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  ASSERT_EQ(d.chars.at('A').at("width"), 12);
  EXPECT_EQ(pixel('A', 0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_NEAR(pixel('A', 5, 5)[2], 128, 1);
  ASSERT_EQ(d.chars.at('B').at("width"), 8);
  EXPECT_EQ(pixel('B', 3, 3), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(d.chars.at('A').at("xadvance"), 16);
}

// Where no page holds colour the exporter says once which files take the alpha alone; the
// Antialiased mode, which counts ink eight times larger, draws none onto an RGBA page.
TEST(ColorExport, WhatTakesTheAlphaAloneAndWhatIsRefused) {
  struct Case {
    std::string args;
    int code;
    std::string err;
  };
  ScratchDir dir;
  const std::string font = "--font-file " + Quote(kNoto) + " --px 24 --chars 0x1F600-0x1F603 ";
  const std::string alpha_alone = "warning: the 4 colour glyphs are kept by their alpha alone in ";
  const std::string holds = ": only a PNG sheet of --layout packed with --descriptor holds their "
                            "colours.\n";
  const Case cases[] = {
      {Quote(dir / "g.pcx"), 0, kPrefix + alpha_alone + "the PCX sheet" + holds},
      {"-m antialiased " + Quote(dir / "a.pcx"), 0, kPrefix + alpha_alone + "the PCX sheet" + holds},
      {"-m grey --format png " + Quote(dir / "p.png"), 0,
       kPrefix + alpha_alone + "the PNG sheet" + holds},
      {"--layout packed --no-alpha --descriptor " + Quote(dir / "i.fnt") + " " +
           Quote(dir / "i.png"),
       0, kPrefix + alpha_alone + "the PNG sheet" + holds},
      {"--c-header " + Quote(dir / "f.h") + " --lvgl " + Quote(dir / "f.c") + " " +
           Quote(dir / "f.pcx"),
       0, kPrefix + alpha_alone + "the PCX sheet, --c-header and --lvgl" + holds},
      {"-m antialiased --layout packed --descriptor " + Quote(dir / "r.fnt") + " " +
           Quote(dir / "r.png"),
       1, kPrefix + "Colour glyphs go onto the RGBA page at the size asked, which --mode "
                    "antialiased draws eight times larger: use --mode grey, or leave out "
                    "--mode.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const testing_exporter::Result r = testing_exporter::Run(font + c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "r.png"));
}

}  // namespace
