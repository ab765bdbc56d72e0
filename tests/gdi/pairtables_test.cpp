#include "pairtables.h"

#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>

#include <string>
#include <vector>

namespace {

// Every ordered pair shaped alone, as the descriptor's kerning is defined: kern on, liga,
// clig and calt off; the first glyph's advance growth plus the second glyph's offset.
std::vector<gdi::KerningPair> ShapeEveryPair(FT_Face face, const std::vector<char32_t>& codes) {
  std::vector<gdi::KerningPair> pairs;
  hb_face_t* hb_face = hb_ft_face_create_referenced(face);
  hb_font_t* font = hb_font_create(hb_face);
  hb_buffer_t* buffer = hb_buffer_create();
  const hb_feature_t features[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
  };
  for (const char32_t left : codes) {
    hb_codepoint_t left_glyph = 0;
    if (!hb_font_get_nominal_glyph(font, left, &left_glyph)) continue;
    const hb_position_t advance = hb_font_get_glyph_h_advance(font, left_glyph);
    for (const char32_t right : codes) {
      const uint32_t text[2] = {left, right};
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf32(buffer, text, 2, 0, 2);
      hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, features, 4);
      unsigned n = 0;
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, nullptr);
      if (n != 2 || info[0].codepoint != left_glyph) continue;
      const FT_Pos amount =
          FT_MulFix(pos[0].x_advance - advance + pos[1].x_offset, face->size->metrics.x_scale);
      if (amount != 0) pairs.push_back({left, right, static_cast<int32_t>(amount)});
    }
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(hb_face);
  return pairs;
}

// FreeType asked for every ordered pair of the face's glyphs.
std::vector<gdi::KerningPair> AskEveryPair(FT_Face face, const std::vector<char32_t>& codes) {
  std::vector<gdi::KerningPair> pairs;
  for (const char32_t left : codes)
    for (const char32_t right : codes) {
      const FT_UInt l = FT_Get_Char_Index(face, left), r = FT_Get_Char_Index(face, right);
      FT_Vector kern{};
      if (!l || !r || FT_Get_Kerning(face, l, r, FT_KERNING_UNSCALED, &kern) != 0) continue;
      if (const FT_Pos amount = FT_MulFix(kern.x, face->size->metrics.x_scale); amount != 0)
        pairs.push_back({left, right, static_cast<int32_t>(amount)});
    }
  return pairs;
}

std::string Text(const std::vector<gdi::KerningPair>& pairs) {
  std::string text;
  for (const gdi::KerningPair& p : pairs)
    text += std::to_string(p.left) + "," + std::to_string(p.right) + ":" +
            std::to_string(p.amount) + "\n";
  return text;
}

class PairTablesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
  void TearDown() override { FT_Done_FreeType(library_); }
  FT_Face Open(const std::string& file, int ppem) {
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library_, file.c_str(), 0, &face), 0) << file;
    if (face) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
    return face;
  }
  FT_Library library_ = nullptr;
};

// The characters shaping treats otherwise mixed in with those the tables settle: marks, the
// soft hyphen, the fraction slash, spaces, Latin, Greek, Cyrillic, Arabic, Devanagari, Hangul
// and ideographs (missing from these faces), and a control character.
std::vector<char32_t> MixedSet() {
  std::vector<char32_t> codes;
  auto add = [&](char32_t from, char32_t to) {
    for (char32_t c = from; c <= to; ++c) codes.push_back(c);
  };
  add(0x20, 0x7E);
  add(0xA0, 0x17F);
  add(0x2B0, 0x30F);
  add(0x391, 0x3A9);
  add(0x410, 0x44F);
  add(0x627, 0x64A);
  add(0x915, 0x93F);
  add(0x2000, 0x2015);
  codes.insert(codes.end(), {0x2044, 0x20AC, 0xAC00, 0xAC01, 0x4E00, 0x4E01, 0x9, 0xFB01});
  return codes;
}

// The tables give what shaping every pair gives, for faces that kern in GPOS by pairs and by
// classes, one whose GPOS lacks kerning for some scripts and leaves it to its kern table
// (ExtraLight), faces with marks and composition, and a monospaced face without kerning.
TEST_F(PairTablesTest, TablesMatchShapingEveryPair) {
  const std::vector<char32_t> codes = MixedSet();
  for (const char* file : {
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
           "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
           "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf",
       }) {
    SCOPED_TRACE(file);
    FT_Face face = Open(file, 37);
    ASSERT_NE(face, nullptr);
    const auto shaped = ShapeEveryPair(face, codes);
    EXPECT_EQ(Text(gdi::FacePairKerning(face, codes.data(), codes.size())), Text(shaped));
    FT_Done_Face(face);
  }
}

// The kern table read for the listed pairs gives what FreeType gives asked for every pair,
// repeated characters (one glyph for several codes) included.
TEST_F(PairTablesTest, KernTableMatchesAskingEveryPair) {
  std::vector<char32_t> codes = MixedSet();
  codes.insert(codes.end(), {U'A', U'V', 0xA0, U'T'});
  for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"}) {
    SCOPED_TRACE(file);
    FT_Face face = Open(file, 50);
    ASSERT_NE(face, nullptr);
    const auto asked = AskEveryPair(face, codes);
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(Text(gdi::KernTableKerning(face, codes.data(), codes.size())), Text(asked));
    FT_Done_Face(face);
  }
}

}  // namespace
