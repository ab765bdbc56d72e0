// LVGL's fonts end to end: the RLE coder against a decoder written from LVGL's description,
// the C file compiled as C for LVGL 8 and 9 and walked through LVGL's structures, the binary
// font read as LVGL's loader reads it, a string drawn from it beside FreeType's rendering, and
// lv_font_conv's output for the same font, size and depth.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "exporter_run.h"
#include "lvgl_reader.h"
#include "lvglrle.h"
#include "scratch_dir.h"

namespace {

using testing_exporter::Quote;

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kWqy[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

std::vector<uint8_t> Bytes(const std::string& path) {
  const std::string s = testing_files::ReadFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// What a command prints on standard output, and whether it exited 0.
bool Output(const std::string& cmd, std::string* out) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char buf[65536];
  out->clear();
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out->append(buf, n);
  return pclose(p) == 0;
}

TEST(LvglRle, DecodesToThePixelsCoded) {
  std::mt19937 random(7);
  struct Case {
    const char* what;
    int width, height;
    std::vector<uint8_t> (*make)(int n, int top, std::mt19937& r);
  };
  const Case cases[] = {
      {"noise", 13, 9,
       [](int n, int top, std::mt19937& r) {
         std::vector<uint8_t> v(n);
         for (auto& p : v) p = static_cast<uint8_t>(r() % (top + 1));
         return v;
       }},
      // Runs about the one-bit repeats' end and the counter's, and past its largest count.
      {"runs", 40, 30,
       [](int n, int top, std::mt19937& r) {
         std::vector<uint8_t> v;
         const int lengths[] = {1, 2, 3, 10, 11, 12, 13, 63, 64, 73, 74, 75, 76, 200};
         for (int k = 0; static_cast<int>(v.size()) < n; ++k)
           v.insert(v.end(), lengths[k % 14], static_cast<uint8_t>(r() % (top + 1)));
         v.resize(n);
         return v;
       }},
      {"one value", 17, 17,
       [](int n, int top, std::mt19937&) {
         return std::vector<uint8_t>(n, static_cast<uint8_t>(top));
       }},
      {"one pixel", 1, 1,
       [](int, int top, std::mt19937&) {
         return std::vector<uint8_t>(1, static_cast<uint8_t>(top));
       }},
  };
  for (const Case& c : cases)
    for (const int bpp : {2, 3, 4})
      for (const bool prefilter : {true, false}) {
        const std::vector<uint8_t> pixels = c.make(c.width * c.height, (1 << bpp) - 1, random);
        BitWriter w;
        CompressGlyph(pixels.data(), c.width, c.height, bpp, prefilter, &w);
        EXPECT_EQ(lvgl_reader::Decode(w.bytes().data(), w.bytes().size(), c.width, c.height, bpp,
                                      prefilter ? 1 : 2),
                  pixels)
            << c.what << " at " << bpp << " bits, prefilter " << prefilter;
      }
}

// A font compiled as C against LVGL's declarations and printed through its structures.
// defines: lv_conf.h's settings, as -D options.
bool CompiledFont(const std::string& c_file, const std::string& symbol, int lvgl,
                  const std::string& dir, lvgl_reader::Font* font, std::string* why,
                  const std::string& defines = "") {
  const std::string program = dir + "/dump" + std::to_string(lvgl);
  const std::string compile =
      "cc -std=c99 -Wall -Wextra -Werror " + defines +
      " -DLVGL_VERSION_MAJOR=" + std::to_string(lvgl) + " -I" + Quote(GLYPHGRID_LVGL_HEADERS) +
      " " + Quote("-DFONT_FILE=\"" + c_file + "\"") + " -DSYMBOL=" + symbol + " -o " +
      Quote(program) + " " + Quote(std::string(GLYPHGRID_LVGL_HEADERS) + "/dump.c") + " 2>&1";
  std::string out;
  if (!Output(compile, &out))
    return *why = "does not compile for LVGL " + std::to_string(lvgl) + ":\n" + out, false;
  if (!Output(Quote(program), &out)) return *why = "its dump failed", false;
  return lvgl_reader::ReadDump(out, font, why);
}

std::string Describe(const lvgl_reader::Font& f) {
  return "line " + std::to_string(f.line_height) + " base " + std::to_string(f.base_line) +
         " bpp " + std::to_string(f.bpp) + " format " + std::to_string(f.bitmap_format) + ", " +
         std::to_string(f.glyphs.size()) + " glyphs, " + std::to_string(f.kerning.size()) +
         " pairs";
}

bool SameFont(const lvgl_reader::Font& a, const lvgl_reader::Font& b) {
  if (a.line_height != b.line_height || a.base_line != b.base_line || a.bpp != b.bpp ||
      a.bitmap_format != b.bitmap_format || a.underline_position != b.underline_position ||
      a.underline_thickness != b.underline_thickness || a.kerning != b.kerning ||
      a.glyphs.size() != b.glyphs.size())
    return false;
  for (const auto& [code, g] : a.glyphs) {
    const auto other = b.glyphs.find(code);
    if (other == b.glyphs.end()) return false;
    const lvgl_reader::Glyph& h = other->second;
    if (g.adv_w != h.adv_w || g.box_w != h.box_w || g.box_h != h.box_h || g.ofs_x != h.ofs_x ||
        g.ofs_y != h.ofs_y || g.pixels != h.pixels)
      return false;
  }
  return true;
}

struct Export {
  std::string font, chars;
  int bits;
  bool compress;
};

// The exporter's C and binary fonts of e, and the C file compiled for LVGL 8 and 9: all
// three say the same.
void ExpectOneFont(const Export& e, const std::string& dir, lvgl_reader::Font* font) {
  const std::string c_file = dir + "/font.c", bin = dir + "/font.bin";
  const testing_exporter::Result r = testing_exporter::Run(
      "--font-file " + Quote(e.font) + " --px -16 -m antialiased --chars " + e.chars + " --bits " +
      std::to_string(e.bits) + (e.compress ? "" : " --no-compress") + " --lvgl " + Quote(c_file) +
      " --lvgl-bin " + Quote(bin) + " " + Quote(dir + "/sheet.pcx"));
  ASSERT_EQ(r.code, 0) << r.err;
  std::string why;
  ASSERT_TRUE(lvgl_reader::ReadBin(Bytes(bin), font, &why)) << why;
  EXPECT_EQ(font->bitmap_format, e.compress && (e.bits == 2 || e.bits == 4) ? 1 : 0);
  for (const int lvgl : {8, 9}) {
    lvgl_reader::Font compiled;
    ASSERT_TRUE(CompiledFont(c_file, "font", lvgl, dir, &compiled, &why)) << why;
    EXPECT_TRUE(SameFont(compiled, *font))
        << "LVGL " << lvgl << ": the C file has " << Describe(compiled) << ", the binary "
        << Describe(*font);
  }
}

TEST(LvglFont, CFileAndBinaryHoldTheSameGlyphsAtEveryDepth) {
  for (const int bits : {1, 2, 4, 8})
    for (const bool compress : {true, false}) {
      SCOPED_TRACE("bits " + std::to_string(bits) + (compress ? "" : ", --no-compress"));
      testing_files::ScratchDir dir;
      lvgl_reader::Font font;
      ExpectOneFont({kDejaVu, "32-126", bits, compress}, dir.path(), &font);
      EXPECT_EQ(font.glyphs.size(), 95u);
      EXPECT_FALSE(font.kerning.empty());  // DejaVu's GPOS pairs: AV, To, ...
    }
}

// Several runs of codes and a sparse list, two-byte glyph ids and classes of kerning.
TEST(LvglFont, SparseCodesMapAsTheyWereAsked) {
  testing_files::ScratchDir dir;
  lvgl_reader::Font font;
  ExpectOneFont({kDejaVu,
                 "32-126,0xC0-0x17F,0x391-0x3A1,0x3A3-0x3C9,0x20AC,0x2190,0x2200,0x2203,0x2205,"
                 "0x2208,0x2211,0x221E,0x2248,0x2260",
                 4, true},
                dir.path(), &font);
  for (const char32_t c : {U' ', U'~', U'\u00C0', U'\u017F', U'\u20AC', U'\u2190', U'\u2203'})
    EXPECT_EQ(font.glyphs.count(c), 1u) << static_cast<unsigned long>(c);
  EXPECT_EQ(font.glyphs.count(U'\u2201'), 0u);
}

// A text font merged with an icon font, one icon remapped: each glyph is the one its own
// font gives alone (LVGL places glyphs from the base line, which they share), stored under
// the code asked, on the text font's line; the C file says what the binary does.
TEST(LvglFont, MergedFontsHoldEachFontsOwnGlyphs) {
  const std::string icons = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
  if (access(icons.c_str(), R_OK) != 0) GTEST_SKIP() << icons << " is not installed";
  testing_files::ScratchDir dir;
  auto font_of = [&](const std::string& fonts, lvgl_reader::Font* font) {
    const std::string c_file = dir.path() + "/font.c", bin = dir.path() + "/font.bin";
    const testing_exporter::Result r = testing_exporter::Run(
        fonts + " --px -16 -m antialiased --bits 4 --lvgl " + Quote(c_file) + " --lvgl-bin " +
        Quote(bin));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string why;
    ASSERT_TRUE(lvgl_reader::ReadBin(Bytes(bin), font, &why)) << why;
    lvgl_reader::Font compiled;
    ASSERT_TRUE(CompiledFont(c_file, "font", 9, dir.path(), &compiled, &why)) << why;
    EXPECT_TRUE(SameFont(compiled, *font)) << Describe(compiled) << " beside " << Describe(*font);
  };
  lvgl_reader::Font text, alone, merged;
  font_of("--font-file " + Quote(kDejaVu) + " --chars 32-126", &text);
  font_of("--font-file " + Quote(icons) + " --chars 0xF000-0xF00E,0xF015", &alone);
  font_of("--font-file " + Quote(kDejaVu) + " --chars 32-126 --font-file " + Quote(icons) +
              " --chars '0xF000-0xF00E,0xF015=>0xE000'",
          &merged);
  EXPECT_EQ(merged.line_height, text.line_height);
  EXPECT_EQ(merged.base_line, text.base_line);
  EXPECT_EQ(merged.kerning, text.kerning);
  ASSERT_EQ(merged.glyphs.size(), 95u + 16u);
  EXPECT_EQ(merged.glyphs.count(0xF015), 0u);
  for (const auto& [code, g] : merged.glyphs) {
    const unsigned long c = code;
    const lvgl_reader::Glyph& own = code < 0x80 ? text.glyphs.at(code)
                                                : alone.glyphs.at(code == 0xE000 ? 0xF015 : code);
    EXPECT_EQ(g.adv_w, own.adv_w) << c;
    EXPECT_EQ(g.box_w, own.box_w) << c;
    EXPECT_EQ(g.box_h, own.box_h) << c;
    EXPECT_EQ(g.ofs_x, own.ofs_x) << c;
    EXPECT_EQ(g.ofs_y, own.ofs_y) << c;
    EXPECT_TRUE(g.pixels == own.pixels) << c;
  }
}

// A font LVGL would draw nothing of, or garbage, under the lv_conf.h it is built with stops
// the build instead: compressed glyphs without LVGL's decoder, boxes past the small glyph
// descriptions' 8 bits without the large ones. Built as it asks, it holds what the binary
// does, kerning past one byte's reach scaled with it.
TEST(LvglFont, StopsABuildThatCouldNotDrawIt) {
  testing_files::ScratchDir dir;
  const std::string c_file = dir / "big.c", bin = dir / "big.bin";
  const testing_exporter::Result r = testing_exporter::Run(
      "--font-file " + Quote(kDejaVu) + " --px -300 -m antialiased --chars 65-90 --lvgl " +
      Quote(c_file) + " --lvgl-bin " + Quote(bin));
  ASSERT_EQ(r.code, 0) << r.err;
  lvgl_reader::Font font, compiled;
  std::string why;
  ASSERT_TRUE(lvgl_reader::ReadBin(Bytes(bin), &font, &why)) << why;
  EXPECT_GT(font.glyphs.at(U'W').box_w, 255);
  EXPECT_LT(font.kerning.at({U'A', U'V'}), -128);
  for (const int lvgl : {8, 9}) {
    EXPECT_FALSE(CompiledFont(c_file, "big", lvgl, dir.path(), &compiled, &why));
    EXPECT_NE(why.find("set LV_FONT_FMT_TXT_LARGE to 1"), std::string::npos) << why;
    EXPECT_FALSE(CompiledFont(c_file, "big", lvgl, dir.path(), &compiled, &why,
                              "-DLV_FONT_FMT_TXT_LARGE=1 -DLV_USE_FONT_COMPRESSED=0"));
    EXPECT_NE(why.find("set LV_USE_FONT_COMPRESSED to 1"), std::string::npos) << why;
    ASSERT_TRUE(
        CompiledFont(c_file, "big", lvgl, dir.path(), &compiled, &why, "-DLV_FONT_FMT_TXT_LARGE=1"))
        << why;
    EXPECT_TRUE(SameFont(compiled, font)) << Describe(compiled) << " beside " << Describe(font);
  }
}

// The C file's first comment has the command that remakes it, files by name alone, and
// nothing in it ends the comment early.
TEST(LvglFont, SaysTheCommandThatRemakesIt) {
  testing_files::ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  const std::string c_file = dir / "sub/x.c";
  const testing_exporter::Result r =
      testing_exporter::Run("--font-file=" + Quote(kDejaVu) +
                            " --px -16 --chars ' 32-126' -y 'Regular */' --lvgl " + Quote(c_file));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = testing_files::ReadFile(c_file);
  EXPECT_NE(text.find(" * Made by: glyphgrid-export --font-file=DejaVuSans.ttf --px -16 "
                      "--chars ' 32-126' -y 'Regular * /' --lvgl x.c\n"),
            std::string::npos)
      << text.substr(0, 300);
  lvgl_reader::Font font;
  std::string why;
  EXPECT_TRUE(CompiledFont(c_file, "x", 9, dir.path(), &font, &why)) << why;
}

// Our font's string beside FreeType's own rendering of it at the same size: the same ink, in
// the same place, within what an 8 x 8 supersampled capture and FreeType's one-pass
// antialiasing differ by.
TEST(LvglFont, DrawsAStringAsFreeTypeDoes) {
  testing_files::ScratchDir dir;
  lvgl_reader::Font font;
  ExpectOneFont({kDejaVu, "32-126", 8, false}, dir.path(), &font);
  font.kerning.clear();  // FreeType's pen below has none
  const std::u32string text = U"Glyphgrid 0123 Hamburgefonstiv";
  int width = 0;
  const std::vector<uint8_t> ours = lvgl_reader::Draw(font, text, &width);

  FT_Library lib;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  ASSERT_EQ(FT_New_Face(lib, kDejaVu, 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 16);
  std::vector<int> theirs(ours.size(), 0);
  const int base = font.line_height - font.base_line;
  int pen = 0;
  for (const char32_t c : text) {
    ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
    const FT_GlyphSlot g = face->glyph;
    for (unsigned y = 0; y < g->bitmap.rows; ++y)
      for (unsigned x = 0; x < g->bitmap.width; ++x) {
        const int px = pen + g->bitmap_left + static_cast<int>(x);
        const int py = base - g->bitmap_top + static_cast<int>(y);
        if (px >= 0 && px < width && py >= 0 && py < font.line_height)
          theirs[static_cast<size_t>(py) * width + px] += g->bitmap.buffer[y * g->bitmap.pitch + x];
      }
    // Our advances are the capture's, unhinted at 1/8 pixel; FreeType's hinted, whole.
    pen += static_cast<int>((font.glyphs.at(c).adv_w + 8) >> 4);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  double ink_ours = 0, ink_theirs = 0, diff = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    ink_ours += ours[i];
    ink_theirs += std::min(theirs[i], 255);
    diff += std::abs(ours[i] - std::min(theirs[i], 255));
  }
  std::printf("the string's ink %.0f beside FreeType's %.0f, differing by %.3f of it\n", ink_ours,
              ink_theirs, diff / ink_theirs);
  // The capture's stems, hinted at 8 times the size, spread a little wider: 8 % more ink.
  EXPECT_NEAR(ink_ours / ink_theirs, 1.0, 0.15);
  // 0.17 measured; the string a pixel off comes to 1.0.
  EXPECT_LT(diff / ink_theirs, 0.3) << "ink " << ink_ours << " beside FreeType's " << ink_theirs;
}

// What two rasterisers' glyphs differ by: the absolute difference of their coverage, each
// glyph placed by its own offsets from the pen and the base line, over the ink of both.
double InkDifference(const lvgl_reader::Glyph& a, int abpp, const lvgl_reader::Glyph& b, int bbpp) {
  const int x0 = std::min(a.ofs_x, b.ofs_x), y0 = std::min(a.ofs_y, b.ofs_y);
  const int x1 = std::max(a.ofs_x + a.box_w, b.ofs_x + b.box_w);
  const int y1 = std::max(a.ofs_y + a.box_h, b.ofs_y + b.box_h);
  auto at = [](const lvgl_reader::Glyph& g, int bpp, int x, int y) {
    const int gx = x - g.ofs_x, gy = g.ofs_y + g.box_h - 1 - y;  // rows run down from the top
    if (gx < 0 || gx >= g.box_w || gy < 0 || gy >= g.box_h) return 0.0;
    return g.pixels[static_cast<size_t>(gy) * g.box_w + gx] / double((1 << bpp) - 1);
  };
  double diff = 0, ink = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      diff += std::abs(at(a, abpp, x, y) - at(b, bbpp, x, y));
      ink += at(a, abpp, x, y) + at(b, bbpp, x, y);
    }
  return ink ? diff / ink : 0;
}

// lv_font_conv on the same font, size, depth and codes: the same codes, advances within the
// whole pixel its binary form rounds them to, boxes and line within two pixels, the glyphs'
// ink within what two rasterisers differ by (FreeType's light autohinting in one pass there,
// the font's own hinting at 8 times the size counted in 8 x 8 blocks here); and its C file
// compiles against the same declarations as ours.
TEST(LvglFont, MatchesLvFontConv) {
  const std::string tool = GLYPHGRID_LV_FONT_CONV;
  if (access(tool.c_str(), X_OK) != 0)
    GTEST_SKIP() << tool << " is missing: scripts/setup.sh installs lv_font_conv from npm";
  testing_files::ScratchDir dir;
  std::string out;
  // lv_font_conv reads no font collections: WenQuanYi's first face on its own.
  const std::string wqy = dir.path() + "/wqy.ttf";
  const bool cjk = Output(std::string(GLYPHGRID_PYTHON) +
                              " -c 'import sys; from fontTools.ttLib import TTCollection; "
                              "TTCollection(sys.argv[1]).fonts[0].save(sys.argv[2])' " +
                              Quote(kWqy) + " " + Quote(wqy),
                          &out);
  std::string hanzi;  // 3,000 CJK characters, every other code from U+4E00
  for (int c = 0x4E00; c < 0x4E00 + 6000; c += 2)
    hanzi += (hanzi.empty() ? "" : ",") + std::to_string(c);
  std::vector<Export> cases;
  for (const int bits : {1, 2, 4, 8})
    for (const bool compress : {true, false}) cases.push_back({kDejaVu, "32-126", bits, compress});
  if (cjk) {
    cases.push_back({wqy, hanzi, 4, true});
    cases.push_back({wqy, hanzi, 2, false});
  }
  std::map<int, lvgl_reader::Font> compressed_theirs;  // lv_font_conv's, by depth
  for (const Export& e : cases) {
    const std::string what = std::string(e.font == kDejaVu ? "DejaVu Sans" : "WenQuanYi") + " at " +
                             std::to_string(e.bits) + " bits" +
                             (e.compress ? "" : ", --no-compress");
    SCOPED_TRACE(what);
    lvgl_reader::Font ours, theirs;
    ExpectOneFont(e, dir.path(), &ours);
    const std::string args = "--size 16 --bpp " + std::to_string(e.bits) + " --font " +
                             Quote(e.font) + " -r " + e.chars +
                             (e.compress ? "" : " --no-compress");
    ASSERT_TRUE(Output(
        Quote(tool) + " " + args + " --format bin -o " + Quote(dir.path() + "/theirs.bin"), &out))
        << out;
    // Its C file once a depth: the CJK runs would only repeat it, slowly.
    if (e.font == kDejaVu) {
      ASSERT_TRUE(Output(
          Quote(tool) + " " + args + " --format lvgl -o " + Quote(dir.path() + "/theirs.c"), &out))
          << out;
    }
    for (const int lvgl : {8, 9}) {
      if (e.font != kDejaVu) break;
      EXPECT_TRUE(Output(
          "cc -std=c99 -Wall -Wextra -Werror -fsyntax-only -DLV_LVGL_H_INCLUDE_SIMPLE"
          " -DLVGL_VERSION_MAJOR=" +
              std::to_string(lvgl) + " -I" + Quote(std::string(GLYPHGRID_LVGL_HEADERS) + "/lvgl") +
              " " + Quote(dir.path() + "/theirs.c") + " 2>&1",
          &out))
          << "lv_font_conv's C file for LVGL " << lvgl << ":\n"
          << out;
    }
    std::string why;
    ASSERT_TRUE(lvgl_reader::ReadBin(Bytes(dir.path() + "/theirs.bin"), &theirs, &why)) << why;
    EXPECT_EQ(ours.bitmap_format, theirs.bitmap_format == 1 && e.bits != 8 ? 1 : 0);
    // Its compressed glyphs, read by the decoder here, are its plain ones: the decoder
    // reads another encoder's output as LVGL does.
    if (e.font == kDejaVu && e.compress) {
      compressed_theirs[e.bits] = theirs;
    } else if (e.font == kDejaVu && compressed_theirs.count(e.bits)) {
      for (const auto& [code, g] : theirs.glyphs)
        EXPECT_EQ(compressed_theirs[e.bits].glyphs.at(code).pixels, g.pixels)
            << static_cast<unsigned long>(code);
    }
    EXPECT_NEAR(ours.line_height, theirs.line_height, 2);
    EXPECT_NEAR(ours.base_line, theirs.base_line, 1);
    ASSERT_EQ(ours.glyphs.size(), theirs.glyphs.size());
    double worst = 0, sum = 0;
    for (const auto& [code, g] : ours.glyphs) {
      const auto other = theirs.glyphs.find(code);
      const unsigned long c = code;
      ASSERT_NE(other, theirs.glyphs.end()) << c;
      const lvgl_reader::Glyph& h = other->second;
      EXPECT_NEAR(g.adv_w, h.adv_w, 16) << c;
      // One bit a pixel thresholds thin strokes away where the greys differ most.
      const int off = e.bits == 1 ? 4 : 2;
      EXPECT_NEAR(g.box_w, h.box_w, off) << c;
      EXPECT_NEAR(g.box_h, h.box_h, off) << c;
      EXPECT_NEAR(g.ofs_x, h.ofs_x, off) << c;
      EXPECT_NEAR(g.ofs_y, h.ofs_y, off) << c;
      const double d = InkDifference(g, ours.bpp, h, theirs.bpp);
      worst = std::max(worst, d);
      sum += d;
    }
    for (const auto& [pair, v] : theirs.kerning)
      if (ours.kerning.count(pair)) {
        EXPECT_NEAR(ours.kerning.at(pair), v, 16);
      }
    const double mean = sum / static_cast<double>(ours.glyphs.size());
    const size_t our_bytes = Bytes(dir.path() + "/font.bin").size();
    const size_t their_bytes = Bytes(dir.path() + "/theirs.bin").size();
    std::printf(
        "%s: binary %zu bytes beside lv_font_conv's %zu; ink differs by %.3f on "
        "average, %.3f at most\n",
        what.c_str(), our_bytes, their_bytes, mean, worst);
    EXPECT_LT(mean, 0.25);
  }
}

}  // namespace
