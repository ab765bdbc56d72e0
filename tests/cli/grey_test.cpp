// -m grey end to end: the exporter's pages, grid sheet and one-bit font against FreeType's own
// antialiased rendering of each glyph at the size, with the same hinting.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bdf_reference.h"
#include "exporter_run.h"
#include "field_reference.h"
#include "png_reference.h"
#include "scratch_dir.h"
#include "sheet_reference.h"

using testing_exporter::Quote;
using testing_files::ReadFile;
using testing_files::ScratchDir;

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLiberationItalic =
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
constexpr int kEm = 32;  // --px -32: FreeType's own pixel size, so the reference sizes alike
constexpr char32_t kFirst = 33, kLast = 126;

// FreeType's grey rendering of one glyph and its advance, at kEm pixels.
struct Reference {
  int left = 0, top = 0, width = 0, rows = 0, advance = 0;
  std::vector<uint8_t> values;
  int At(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
};

class Rasteriser {
 public:
  Rasteriser(const std::string& file, FT_Int32 load, FT_Render_Mode mode) : load_(load), mode_(mode) {
    ok_ = !FT_Init_FreeType(&library_) && !FT_New_Face(library_, file.c_str(), 0, &face_) &&
          !FT_Set_Pixel_Sizes(face_, 0, kEm);
  }
  ~Rasteriser() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  Rasteriser(const Rasteriser&) = delete;
  Rasteriser& operator=(const Rasteriser&) = delete;
  bool ok() const { return ok_; }
  // The cell's ascent at this size: the face's win-metrics ascent, rounded.
  int Ascent() const {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    return static_cast<int>((os2->usWinAscent * kEm + face_->units_per_EM / 2) /
                            face_->units_per_EM);
  }

  Reference Render(char32_t c) const {
    Reference r;
    if (FT_Load_Char(face_, c, load_) || FT_Render_Glyph(face_->glyph, mode_)) return r;
    const FT_GlyphSlot slot = face_->glyph;
    r.left = slot->bitmap_left;
    r.top = slot->bitmap_top;
    r.width = static_cast<int>(slot->bitmap.width);
    r.rows = static_cast<int>(slot->bitmap.rows);
    r.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    for (int y = 0; y < r.rows; ++y)
      r.values.insert(r.values.end(), slot->bitmap.buffer + y * slot->bitmap.pitch,
                      slot->bitmap.buffer + y * slot->bitmap.pitch + r.width);
    return r;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  FT_Int32 load_;
  FT_Render_Mode mode_;
  bool ok_ = false;
};

struct HintingCase {
  const char* hinting;
  FT_Int32 load;
  FT_Render_Mode mode;
};

const HintingCase kHintings[] = {
    {"native", FT_LOAD_TARGET_NORMAL, FT_RENDER_MODE_NORMAL},
    {"none", FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL},
    {"auto", FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_LIGHT, FT_RENDER_MODE_LIGHT},
};

std::string Export(const std::string& font, const HintingCase& h, const std::string& outputs) {
  const testing_exporter::Result r = testing_exporter::Run(
      "--font-file " + Quote(font) + " --px -" + std::to_string(kEm) + " -m grey --hinting " +
      h.hinting + " --chars " + std::to_string(kFirst) + "-" + std::to_string(kLast) + " " +
      outputs);
  EXPECT_EQ(r.code, 0) << r.err;
  return r.err;
}

class GreyExport : public testing::TestWithParam<std::pair<std::string, HintingCase>> {};

// The packed pages hold FreeType's coverage exactly, in its own boxes at its own offsets with
// its advances; the BDF font is that coverage at half and above.
TEST_P(GreyExport, PagesAreTheRasterisersCoverage) {
  const auto& [font, hinting] = GetParam();
  const Rasteriser rasteriser(font, hinting.load, hinting.mode);
  ASSERT_TRUE(rasteriser.ok());
  ScratchDir dir;
  Export(font, hinting,
         "--layout packed --bdf " + Quote(dir / "font.bdf") + " --descriptor " +
             Quote(dir / "font.fnt") + " " + Quote(dir / "font.png"));
  const field_reference::Descriptor d =
      field_reference::ReadDescriptor(ReadFile(dir / "font.fnt"));
  const std::string png = ReadFile(dir / "font.png");
  sheet_reference::Image page;
  ASSERT_EQ(sheet_reference::DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(),
                                       &page),
            "");
  ASSERT_EQ(page.channels, 4);
  const int base = d.common.at("base");
  const auto bdf = bdf_reference::ReadBdfInk(ReadFile(dir / "font.bdf"));
  int differing = 0, thresholded = 0;
  for (char32_t c = kFirst; c <= kLast; ++c) {
    const Reference ref = rasteriser.Render(c);
    const std::map<std::string, int>& ch = d.chars.at(c);
    EXPECT_EQ(ch.at("xadvance"), ref.advance) << static_cast<char>(c);
    ASSERT_EQ(ch.at("width"), ref.width) << static_cast<char>(c);
    ASSERT_EQ(ch.at("height"), ref.rows) << static_cast<char>(c);
    EXPECT_EQ(ch.at("xoffset"), ref.left) << static_cast<char>(c);
    EXPECT_EQ(ch.at("yoffset"), base - ref.top) << static_cast<char>(c);
    std::set<std::pair<int, int>> half;
    for (int y = 0; y < ref.rows; ++y)
      for (int x = 0; x < ref.width; ++x) {
        const size_t at = (static_cast<size_t>(ch.at("y") + y) * page.width + ch.at("x") + x) * 4;
        differing += page.pixels[at + 3] != ref.At(x, y);
        if (ref.At(x, y) >= 128) half.insert({ref.left + x, ref.top - 1 - y});
      }
    thresholded += bdf.at(c) != half;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(thresholded, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hintings, GreyExport,
    testing::Values(std::make_pair(kDejaVuSans, kHintings[0]),
                    std::make_pair(kDejaVuSans, kHintings[1]),
                    std::make_pair(kDejaVuSans, kHintings[2]),
                    // Ink left of the pen and past the advance.
                    std::make_pair(kLiberationItalic, kHintings[0])));

// On the grid each cell is the coverage from the pen at the line's top, mapped onto the
// colour range as the Antialiased ramp is (0 none, --min-color to --max-color), trimmed on
// the right to the ink as the other modes' cells are.
TEST(GreyGrid, CellsAreTheCoverageOnTheColourRange) {
  const Rasteriser rasteriser(kLiberationItalic, kHintings[0].load, kHintings[0].mode);
  ASSERT_TRUE(rasteriser.ok());
  ScratchDir dir;
  Export(kLiberationItalic, kHintings[0],
         "--min-color 20 --max-color 200 " + Quote(dir / "font.pcx"));
  const std::string pcx = ReadFile(dir / "font.pcx");
  sheet_reference::Image sheet;
  ASSERT_EQ(sheet_reference::DecodePcx(reinterpret_cast<const uint8_t*>(pcx.data()), pcx.size(),
                                       &sheet),
            "");
  const int count = static_cast<int>(kLast - kFirst + 1);
  const std::vector<sheet_reference::Rect> rects = sheet_reference::GlyphRects(sheet, count);
  const int ascent = rasteriser.Ascent();
  int wrong = 0, outside = 0;
  for (int i = 0; i < count; ++i) {
    const Reference ref = rasteriser.Render(kFirst + static_cast<char32_t>(i));
    const sheet_reference::Rect& r = rects[static_cast<size_t>(i)];
    ASSERT_GT(r.width, 0) << i;
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const int rx = x - ref.left, ry = y - (ascent - ref.top);
        const int v = rx >= 0 && ry >= 0 && rx < ref.width && ry < ref.rows ? ref.At(rx, ry) : 0;
        const int want = v ? 20 + 180 * v / 255 : 0;
        wrong += sheet.pixels[static_cast<size_t>(r.y + y) * sheet.width + r.x + x] != want;
      }
    for (int ry = 0; ry < ref.rows; ++ry)
      for (int rx = 0; rx < ref.width; ++rx)
        outside += ref.At(rx, ry) && ref.left + rx >= r.width;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(outside, 0);
}

}  // namespace
