#include "gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixture_fonts.h"

using testing_fonts::kFixtureFace;
using testing_fonts::MakeFont;

namespace {

// A memory context with a bitmap of its own, drawn white on black as a capture draws.
struct Canvas {
  CDC dc;
  CBitmap bmp;
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bmp.CreateCompatibleBitmap(&dc, w, h);
    dc.SelectObject(&bmp);
    CRect all(0, 0, w, h);
    CBrush black;
    black.CreateSolidBrush(0);
    dc.FillRect(&all, &black);
    dc.SetTextColor(0xFFFFFFFF);
    dc.SetBkMode(TRANSPARENT);
  }
  bool Pixel(int x, int y) { return bmp.image().Pixel(x, y); }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int y = 0; y < bmp.image().height; ++y) {
      std::string row;
      for (int x = 0; x < bmp.image().width; ++x) row += Pixel(x, y) ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
};

std::string Basename(const char* path) {
  const std::string p = path;
  return p.substr(p.rfind('/') + 1);
}

TEST(MatchingTest, FacesResolveWithWeightAndSlant) {
  struct Case {
    const char* face;
    int weight;
    bool italic;
    const char* file;
  };
  const Case cases[] = {
      {"Times New Roman", 400, false, "LiberationSerif-Regular.ttf"},
      {"Times New Roman", 700, true, "LiberationSerif-BoldItalic.ttf"},
      {"DejaVu Sans", 700, false, "DejaVuSans-Bold.ttf"},
      {"DejaVu Sans", 400, true, "DejaVuSans-Oblique.ttf"},
      {"dejavu sans mono", 400, false, "DejaVuSansMono.ttf"},
      {kFixtureFace, 700, true, "glyphgrid-fixture.bdf"},
  };
  for (const Case& c : cases) {
    auto font = MakeFont(c.face, 120, c.weight, c.italic);
    ASSERT_TRUE(font->IsValid()) << c.face;
    EXPECT_EQ(Basename(font->FilePath()), c.file) << c.face;
  }
  // A name that matches nothing still gives a face: fontconfig substitutes.
  EXPECT_TRUE(MakeFont("No Such Face \x01\xff", 120)->IsValid());
}

TEST(SizingTest, PositiveHeightIsTheCellHeightExactly) {
  // Each face's win metrics (usWinAscent, usWinDescent) and units per em.
  struct Face {
    const char* name;
    int win_ascent, win_descent, upem;
  };
  const Face faces[] = {
      {"DejaVu Sans", 1901, 483, 2048},      {"DejaVu Serif", 1901, 483, 2048},
      {"DejaVu Sans Mono", 1901, 483, 2048}, {"DejaVu Math TeX Gyre", 2408, 1858, 1000},
      {"Times New Roman", 1825, 443, 2048},  {"Liberation Sans", 1854, 434, 2048},
      {"Liberation Mono", 1705, 615, 2048},
  };
  std::vector<int> heights;
  for (int h = 1; h <= 130; ++h) heights.push_back(h);
  for (int h = 131; h <= 400; h += 9) heights.push_back(h);
  heights.insert(heights.end(), {720, 961, 5760});
  for (const Face& f : faces) {
    const int units = f.win_ascent + f.win_descent;
    for (int height : heights) {
      SCOPED_TRACE(testing::Message() << f.name << " " << height);
      auto font = MakeFont(f.name, height);
      CDC dc;
      dc.SelectObject(font.get());
      EXPECT_EQ(dc.GetTextExtent("M", 1).cy, height);
      TEXTMETRIC tm;
      dc.GetTextMetrics(&tm);
      EXPECT_EQ(tm.tmAscent, (2 * f.win_ascent * height + units) / (2 * units));
      EXPECT_EQ(tm.tmAscent + tm.tmDescent, height);
      // These faces are hinted at whole pixels per em, so the glyphs are those of the em
      // nearest to height x upem / units (one pixel at the least): the same advances.
      const int em = std::max(1, (2 * height * f.upem + units) / (2 * units));
      auto at_em = MakeFont(f.name, -em);
      CDC em_dc;
      em_dc.SelectObject(at_em.get());
      for (const char* text : {"M", "i", "W@g"})
        EXPECT_EQ(dc.GetTextExtent(text, static_cast<int>(std::strlen(text))).cx,
                  em_dc.GetTextExtent(text, static_cast<int>(std::strlen(text))).cx)
            << text;
    }
  }
}

TEST(SizingTest, NegativeHeightIsTheEmAndZeroADefault) {
  auto em = MakeFont("DejaVu Sans", -100);
  auto cell = MakeFont("DejaVu Sans", 100);
  auto zero = MakeFont("DejaVu Sans", 0);
  CDC dc;
  dc.SelectObject(em.get());
  const CSize em_size = dc.GetTextExtent("M", 1);
  dc.SelectObject(cell.get());
  const CSize cell_size = dc.GetTextExtent("M", 1);
  dc.SelectObject(zero.get());
  const CSize zero_size = dc.GetTextExtent("M", 1);
  EXPECT_GT(em_size.cy, 100);  // the cell of a 100-pixel em is taller than the em
  EXPECT_LE(cell_size.cy, 100);
  EXPECT_GT(zero_size.cy, 0);
}

TEST(SizingTest, BitmapFacesScaleByWholeFactors) {
  struct Case {
    int height;
    int cell;
    int advance_of_a;
  };
  // The fixture's only strike is 80 pixels tall; A advances 8.
  const Case cases[] = {{40, 80, 8}, {80, 80, 8}, {159, 80, 8}, {160, 160, 16}, {250, 240, 24}};
  for (const Case& c : cases) {
    auto font = MakeFont(kFixtureFace, c.height);
    CDC dc;
    dc.SelectObject(font.get());
    const CSize size = dc.GetTextExtent("A", 1);
    EXPECT_EQ(size.cy, c.cell) << c.height;
    EXPECT_EQ(size.cx, c.advance_of_a) << c.height;
  }
  // Scaled bits: each pixel of the A becomes a 2 x 2 block.
  auto font = MakeFont(kFixtureFace, 160);
  Canvas canvas(16, 160);
  canvas.dc.SelectObject(font.get());
  canvas.dc.TextOut(0, 0, "A", 1);
  EXPECT_EQ(canvas.Rows()[112], "......##........");
  EXPECT_EQ(canvas.Rows()[113], "......##........");
  EXPECT_EQ(canvas.Rows()[114], "....##..##......");
  EXPECT_EQ(canvas.Rows()[120], "..##########....");
}

TEST(SynthesisTest, BoldAndItalicAreMadeWhereTheFaceLacksThem) {
  // The fixture has one medium upright face: bold widens by one pixel, italic leans right.
  auto bold = MakeFont(kFixtureFace, 80, 700);
  Canvas b(16, 80);
  b.dc.SelectObject(bold.get());
  EXPECT_EQ(b.dc.GetTextExtent("A", 1).cx, 9);
  b.dc.TextOut(0, 0, "A", 1);
  EXPECT_EQ(b.Rows()[56], "...##...........");
  EXPECT_EQ(b.Rows()[60], ".######.........");

  auto italic = MakeFont(kFixtureFace, 80, 400, true);
  Canvas i(16, 80);
  i.dc.SelectObject(italic.get());
  i.dc.TextOut(0, 0, "A", 1);
  EXPECT_EQ(i.Rows()[63], ".#...#..........");  // the baseline row stays
  EXPECT_EQ(i.Rows()[56], "....#...........");  // 8 rows up leans one pixel

  // An outline face without a bold style: the synthesised bold is wider.
  auto regular = MakeFont("DejaVu Math TeX Gyre", 120, 400);
  auto fake_bold = MakeFont("DejaVu Math TeX Gyre", 120, 700);
  CDC dc;
  dc.SelectObject(regular.get());
  const int regular_width = dc.GetTextExtent("n", 1).cx;
  dc.SelectObject(fake_bold.get());
  EXPECT_GT(dc.GetTextExtent("n", 1).cx, regular_width);
}

TEST(SynthesisTest, AnOutlineFaceIsSlantedAndEmboldenedOnce) {
  // 'l' is one upright stem: slanted by 12 degrees its left edge moves 0.2126 of its height,
  // emboldened its stem widens by what the advance gains, whatever the size.
  auto stem = [](const std::vector<std::string>& rows, int y) {
    const size_t left = rows[y].find('#');
    return std::pair<int, int>(static_cast<int>(left),
                               static_cast<int>(rows[y].find('.', left) - left));
  };
  auto ink_rows = [](const std::vector<std::string>& rows) {
    int top = -1, bottom = -1;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
      if (rows[y].find('#') != std::string::npos) {
        if (top < 0) top = y;
        bottom = y;
      }
    return std::pair<int, int>(top, bottom);
  };
  // The face's cell is more than five times its letters' height.
  for (const int height : {160, 400}) {
    SCOPED_TRACE(height);
    auto regular = MakeFont("DejaVu Math TeX Gyre", height, 400);
    auto italic = MakeFont("DejaVu Math TeX Gyre", height, 400, true);
    auto bold = MakeFont("DejaVu Math TeX Gyre", height, 700);
    Canvas r(height, height), i(height, height), b(height, height);
    r.dc.SelectObject(regular.get());
    i.dc.SelectObject(italic.get());
    b.dc.SelectObject(bold.get());
    for (Canvas* c : {&r, &i, &b}) c->dc.TextOut(0, 0, "l", 1);

    const auto [top, bottom] = ink_rows(i.Rows());
    ASSERT_GT(bottom - top, height / 8);
    const int lean = stem(i.Rows(), top + 2).first - stem(i.Rows(), bottom - 2).first;
    EXPECT_NEAR(lean, 0.2126 * (bottom - top - 4), 2.0);

    const int gained = b.dc.GetTextExtent("l", 1).cx - r.dc.GetTextExtent("l", 1).cx;
    const int middle = (top + bottom) / 2;
    EXPECT_GT(gained, 0);
    EXPECT_NEAR(stem(b.Rows(), middle).second - stem(r.Rows(), middle).second, gained, 0.5);
  }
}

// The metrics tell the style drawn: a face's own weight and slant whatever was asked, or the
// ones synthesised where it lacks them, for installed faces and font files alike.
TEST(SynthesisTest, TheMetricsTellTheStyleDrawn) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  struct Case {
    const char* face;  // an installed family, or a font file
    int weight;
    bool italic;
    int drawn_weight;
    bool drawn_italic;
  };
  const Case cases[] = {
      {"DejaVu Sans", 700, true, 700, true},  // its own Bold Oblique
      {"DejaVu Math TeX Gyre", 700, true, 700, true},  // made: fontconfig marks it emboldened
      {kFixtureFace, 700, true, 700, true},
      {kFixtureFace, 400, false, 400, false},  // Medium, as X names the regular weight
      {"DejaVuSans-Bold.ttf", 400, false, 700, false},
      {"DejaVuSans-Oblique.ttf", 400, false, 400, true},
      {"DejaVuSans-ExtraLight.ttf", 400, false, 200, false},
      {"DejaVuSans-ExtraLight.ttf", 700, false, 700, false},
      {"DejaVuSans.ttf", 700, true, 700, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.face << " " << c.weight << (c.italic ? " italic" : ""));
    const std::string name = c.face;
    const bool file = name.size() > 4 && name.substr(name.size() - 4) == ".ttf";
    LOGFONT lf{};
    lf.lfHeight = 20;
    lf.lfWeight = static_cast<int16_t>(c.weight);
    lf.lfItalic = c.italic ? 1 : 0;
    if (!file) name.copy(lf.lfFaceName, LF_FACESIZE - 1);
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf, {file ? dejavu + name : ""}));
    CDC dc;
    dc.SelectObject(&font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmWeight, c.drawn_weight);
    EXPECT_EQ(tm.tmItalic != 0, c.drawn_italic);
  }
}

TEST(DrawingTest, TextOutPlacesTheCellTopLeftAndClipsAtTheEdges) {
  auto font = MakeFont(kFixtureFace, 80);
  Canvas whole(20, 80), shifted(20, 80);
  whole.dc.SelectObject(font.get());
  shifted.dc.SelectObject(font.get());
  whole.dc.TextOut(0, 0, "AA", 2);
  shifted.dc.TextOut(-3, -60, "AA", 2);
  const auto w = whole.Rows(), s = shifted.Rows();
  EXPECT_EQ(w[60], ".#####...#####......");  // the second A one advance (8) on
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool expected = x + 3 < 20 && y + 60 < 80 && w[y + 60][x + 3] == '#';
      ASSERT_EQ(s[y][x] == '#', expected) << x << "," << y;
    }
}

TEST(DrawingTest, MeasuringThenDrawingGivesTheSameGlyphs) {
  // The font keeps the last rendered glyph; measuring another must not leak into a drawing.
  auto font = MakeFont("DejaVu Sans", 60);
  Canvas direct(60, 60), interleaved(60, 60);
  direct.dc.SelectObject(font.get());
  direct.dc.TextOut(0, 0, "g", 1);
  interleaved.dc.SelectObject(font.get());
  interleaved.dc.GetTextExtent("W", 1);
  interleaved.dc.TextOut(0, 0, "g", 1);
  interleaved.dc.GetTextExtent("g", 1);
  EXPECT_EQ(direct.Rows(), interleaved.Rows());
}

// The rows a context's GetCharBits gives for code c, as text.
template <typename Char>
std::vector<std::string> CharRows(CFont* font, Char c) {
  CDC dc;
  dc.SelectObject(font);
  gdi::CharBits g;
  EXPECT_TRUE(dc.GetCharBits(c, &g));
  std::vector<std::string> rows = {std::to_string(g.x) + "," + std::to_string(g.y) + " " +
                                   std::to_string(dc.GetTextExtent(&c, 1).cx)};
  for (int y = 0; y < g.height; ++y) {
    std::string row;
    for (int x = 0; x < g.width; ++x) row += (g.bits[y * g.stride + x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(RenderPoolTest, FontsOnThreadsDrawFromOnePoolWhatEachDrawsAlone) {
  // Renderings of about 20 KB (cell 400) and 500 KB (cell 2000) from a pool of 48 KB: two of
  // the small ones at a time, a large one only alone. A buffer lent twice at once would mix
  // two glyphs' rows; a wait that never ends would hang the test.
  const char32_t codes[] = {U'A', U'W', U'g', U'j', U'@', U'.'};
  std::vector<std::unique_ptr<CFont>> fonts;
  for (const int height : {400, 2000}) fonts.push_back(MakeFont("DejaVu Sans", height));
  std::map<std::pair<int, char32_t>, std::vector<std::string>> alone;
  for (int f = 0; f < 2; ++f)
    for (const char32_t c : codes) alone[{f, c}] = CharRows(fonts[f].get(), c);

  gdi::RenderPool pool(48 << 10);
  constexpr int kThreads = 6;
  CFont copies[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_TRUE(copies[t].CreateCopy(*fonts[t % 3 == 2 ? 1 : 0]));
    copies[t].SetRenderPool(&pool);
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (const char32_t c : codes) {
          if (CharRows(&copies[t], c) != alone[{t % 3 == 2 ? 1 : 0, c}]) ++wrong;
          copies[t].ReleaseRendering();
        }
    });
  // Meanwhile idle memory is given back, as between captures.
  for (int i = 0; i < 200; ++i) pool.Trim(i % 2 ? 0 : 24 << 10);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  for (CFont& copy : copies) copy.SetRenderPool(nullptr);
}

TEST(DrawingTest, CodePointsBeyondEightBitsAndTheMissingGlyph) {
  auto dejavu = MakeFont("DejaVu Sans", 60);
  // An 8-bit code and the code point of the same number are one character.
  for (const int c : {65, 126, 0xE9, 0xFF})
    EXPECT_EQ(CharRows(dejavu.get(), static_cast<char>(c)),
              CharRows(dejavu.get(), static_cast<char32_t>(c)))
        << c;
  CDC dc;
  dc.SelectObject(dejavu.get());
  EXPECT_TRUE(dc.HasGlyph(U'\u20AC'));
  EXPECT_TRUE(dc.HasGlyph(U'\u0416'));
  EXPECT_FALSE(dc.HasGlyph(U'\u4E00'));  // no CJK in DejaVu Sans
  EXPECT_NE(CharRows(dejavu.get(), U'\u20AC'), CharRows(dejavu.get(), U'\u0416'));
  // A face without a glyph draws its missing glyph: the fixture's default character is 'A'.
  auto fixture = MakeFont(kFixtureFace, 80);
  dc.SelectObject(fixture.get());
  EXPECT_TRUE(dc.HasGlyph(U'A'));
  EXPECT_FALSE(dc.HasGlyph(U'\u20AC'));
  EXPECT_FALSE(dc.HasGlyph(U'\u00E9'));
  EXPECT_EQ(CharRows(fixture.get(), U'\u20AC'), CharRows(fixture.get(), 'A'));
  CDC none;
  EXPECT_FALSE(none.HasGlyph(U'A'));
}

TEST(BitmapTest, RowsArePaddedToEvenBytesAndFillsExcludeRightAndBottom) {
  struct Case {
    int width;
    int16_t bytes;
  };
  for (const Case& c : {Case{1, 2}, Case{16, 2}, Case{17, 4}, Case{33, 6}}) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(nullptr, c.width, 3));
    BITMAP info{};
    bmp.GetObject(sizeof info, &info);
    EXPECT_EQ(info.bmWidthBytes, c.bytes) << c.width;
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, 3);
  }
  Canvas canvas(10, 4);
  CBrush white;
  white.CreateSolidBrush(0xFFFFFF);
  CRect r(2, 1, 5, 3);
  canvas.dc.FillRect(&r, &white);
  const std::vector<std::string> expected = {"..........", "..###.....", "..###.....",
                                             ".........."};
  EXPECT_EQ(canvas.Rows(), expected);
  uint8_t bits[8];
  EXPECT_EQ(canvas.bmp.GetBitmapBits(sizeof bits, bits), 8u);
  EXPECT_EQ(bits[2], 0x38);
}

TEST(DrawingTest, AFontWithoutAFaceIsNotSelectedAndDrawsNothing) {
  CFont none;
  Canvas canvas(8, 8);
  EXPECT_EQ(canvas.dc.SelectObject(&none), nullptr);
  const CSize size = canvas.dc.GetTextExtent("A", 1);
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, 0);
  EXPECT_FALSE(canvas.dc.TextOut(0, 0, "A", 1));
  for (const std::string& row : canvas.Rows()) EXPECT_EQ(row, "........");
}

TEST(CopyTest, ACopyDrawsAsTheFontItCopies) {
  // Bold and italic made for the fixture, and a sized outline face: a copy must keep the
  // synthesis and the size, not only the file.
  for (auto& font : {MakeFont(kFixtureFace, 160, 700, true), MakeFont("DejaVu Sans", 37)}) {
    CFont copy;
    ASSERT_TRUE(copy.CreateCopy(*font));
    EXPECT_STREQ(copy.FilePath(), font->FilePath());
    Canvas a(200, 200), b(200, 200);
    a.dc.SelectObject(font.get());
    b.dc.SelectObject(&copy);
    TEXTMETRIC ta, tb;
    a.dc.GetTextMetrics(&ta);
    b.dc.GetTextMetrics(&tb);
    EXPECT_EQ(ta.tmHeight, tb.tmHeight);
    EXPECT_EQ(ta.tmAscent, tb.tmAscent);
    EXPECT_EQ(a.dc.GetTextExtent("AW", 2).cx, b.dc.GetTextExtent("AW", 2).cx);
    a.dc.TextOut(0, 0, "AW", 2);
    b.dc.TextOut(0, 0, "AW", 2);
    EXPECT_EQ(a.Rows(), b.Rows());
  }
  CFont none, copy;
  EXPECT_FALSE(copy.CreateCopy(none));
  EXPECT_FALSE(copy.IsValid());
}

int Collect(LOGFONT* lf, TEXTMETRIC*, int type, LPARAM lParam) {
  auto* seen = reinterpret_cast<std::vector<std::pair<std::string, int>>*>(lParam);
  seen->emplace_back(lf->lfFaceName, type);
  return 1;
}

int StopAtSecond(LOGFONT*, TEXTMETRIC*, int, LPARAM lParam) {
  return ++*reinterpret_cast<int*>(lParam) < 2 ? 1 : 0;
}

TEST(FamiliesTest, OneCallbackPerFamily) {
  std::vector<std::pair<std::string, int>> seen;
  CDC dc;
  EnumFontFamilies(&dc, nullptr, Collect, reinterpret_cast<LPARAM>(&seen));
  std::set<std::string> names;
  for (const auto& [name, type] : seen) EXPECT_TRUE(names.insert(name).second) << name;
  EXPECT_TRUE(names.count("DejaVu Sans"));
  EXPECT_TRUE(names.count("Liberation Serif"));
  for (const auto& [name, type] : seen) {
    if (name == kFixtureFace) {
      EXPECT_EQ(type, RASTER_FONTTYPE);
    } else if (name == "DejaVu Sans") {
      EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    }
  }
  // Only the private configuration's fonts are seen.
  EXPECT_FALSE(names.count("Noto Sans"));

  int calls = 0;
  EnumFontFamilies(&dc, nullptr, StopAtSecond, reinterpret_cast<LPARAM>(&calls));
  EXPECT_EQ(calls, 2);
}

}  // namespace

// The family fontconfig resolved, and pair kerning at the font's size with pairs of 0 left out.
TEST(FontInfoTest, FamilyAndPairKerning) {
  EXPECT_EQ(MakeFont("Times New Roman", 120)->FamilyName(), "Liberation Serif");
  EXPECT_EQ(MakeFont(kFixtureFace, 80)->FamilyName(), kFixtureFace);

  const char32_t codes[] = {U'A', U'V', U'o', U'T'};
  auto kerning = [&](const char* face, int height) {
    std::map<std::pair<char32_t, char32_t>, int32_t> pairs;
    for (const gdi::KerningPair& k : MakeFont(face, height)->KerningPairs(codes, 4)) {
      EXPECT_NE(k.amount, 0);
      pairs[{k.left, k.right}] = k.amount;
    }
    return pairs;
  };
  for (const char* face : {"DejaVu Sans", "Times New Roman"}) {
    SCOPED_TRACE(face);
    const auto small = kerning(face, 120), large = kerning(face, 240);
    ASSERT_TRUE(small.count({U'A', U'V'}));
    EXPECT_LT(small.at({U'A', U'V'}), 0);
    EXPECT_FALSE(small.count({U'o', U'o'}));
    // Twice the cell, twice the kerning, within the rounding of the pixel size to the cell.
    EXPECT_NEAR(large.at({U'A', U'V'}), 2 * small.at({U'A', U'V'}), -small.at({U'A', U'V'}) / 25);
  }
  EXPECT_TRUE(kerning(kFixtureFace, 80).empty());
}
