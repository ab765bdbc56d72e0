// The files that describe the sheet, written in-process from a table filled by hand: every
// number the descriptor and the header take from the layout, at the sheet's scale.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmfont.h"
#include "cheader.h"
#include "layout.h"
#include "memstream.h"
#include "scratch_dir.h"

namespace {

using testing_files::Written;

std::string Text(const testing_files::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A and V of w x h capture pixels each, all blank; enough for every number but the pixels.
GlyphTable TwoGlyphs(int antialias) {
  GlyphTable table({U'A', U'V'}, Rendering{antialias});
  const int32_t scale = antialias ? 8 : 1;
  const std::vector<uint8_t> blank(static_cast<size_t>(10 * scale) * 80, 0);
  EXPECT_TRUE(table[0].Set(5 * scale, 10 * scale, 10, blank.data()));
  EXPECT_TRUE(table[1].Set(4 * scale, 10 * scale, 10, blank.data()));
  return table;
}

// The metrics as the font gives them, at the capture's scale: kerning in 1/64 pixels.
FontMetrics Metrics(int antialias, const std::string& family = "Fixture Sans") {
  const int32_t scale = antialias ? 8 : 1;
  FontMetrics m;
  m.family = family;
  m.ascent = 8 * scale;
  m.advances = {6 * scale, 5 * scale};
  // -2 sheet pixels, and one that rounds to nothing on the sheet and is left out.
  m.kerning = {{U'A', U'V', -2 * 64 * scale}, {U'V', U'A', -(64 * scale) / 3}};
  return m;
}

std::string Descriptor(int antialias, DescriptorFormat format, const std::string& family,
                       Status* status, PageChannels channels = PageChannels::Grey) {
  const GlyphTable table = TwoGlyphs(antialias);
  const FontMetrics metrics = Metrics(antialias, family);
  SheetLayout layout;
  EXPECT_TRUE(LayoutSheet(table, metrics, &layout).ok());
  return Text(Written([&](FILE* f) {
    *status = WriteDescriptor(layout, metrics, {"sheet.png"}, format, channels, f);
  }));
}

// Both modes give the same descriptor: Antialiased lengths are eight times the capture's. The
// keys are BMFont's in its order; common says which channels hold the glyphs.
TEST(Descriptor, TextAtTheSheetsScaleInBothModes) {
  for (int antialias : {0, 1}) {
    SCOPED_TRACE(antialias);
    Status s;
    const std::string text = Descriptor(antialias, DescriptorFormat::Text, "Fixture Sans", &s);
    ASSERT_TRUE(s.ok()) << s.message();
    const std::string aa = antialias ? "1" : "0";
    EXPECT_EQ(text, "info face=\"Fixture Sans\" size=10 bold=0 italic=0 charset=\"\" unicode=1 "
                    "stretchH=100 smooth=" + aa + " aa=" + aa +
                        " padding=0,0,0,0 spacing=1,1 outline=0\n"
                        "common lineHeight=10 base=8 scaleW=257 scaleH=17 pages=1 packed=0 "
                        "alphaChnl=4 redChnl=0 greenChnl=0 blueChnl=0\n"
                        "page id=0 file=\"sheet.png\"\n"
                        "chars count=2\n"
                        "char id=65 x=1 y=1 width=5 height=10 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n"
                        "char id=86 x=17 y=1 width=4 height=10 xoffset=0 yoffset=0 xadvance=5 page=0 chnl=15\n"
                        "kernings count=1\n"
                        "kerning first=65 second=86 amount=-2\n");
  }
}

// XML escapes what markup gives meaning to; the text form has no escape for a quote, so it
// refuses the name rather than write a line no reader splits right.
TEST(Descriptor, NamesAreEscapedInXmlAndRefusedWhereTheTextCannotHoldThem) {
  Status s;
  const std::string xml = Descriptor(1, DescriptorFormat::Xml, "A&B <\"C\"> 'D'", &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_NE(xml.find("<info face=\"A&amp;B &lt;&quot;C&quot;&gt; &apos;D&apos;\" size=\"10\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<kerning first=\"65\" second=\"86\" amount=\"-2\"/>"), std::string::npos)
      << xml;

  const std::string text = Descriptor(0, DescriptorFormat::Text, "Say \"Hi\"", &s);
  EXPECT_EQ(s.message(), "The face name \"Say \\\"Hi\\\"\" cannot be written in the descriptor.");
  EXPECT_EQ(text, "");
}

// The face's name as an XML reader reads it back, Python's expat through xml.etree; or, where
// it holds what XML cannot carry, the descriptor refused with the name shown on one line.
TEST(Descriptor, EveryXmlDescriptorParsesOrIsRefused) {
  struct Case {
    const char* family;
    const char* shown;  // in the refusal, or null: written
  };
  const Case cases[] = {
      {"A&B <\"C\"> 'D'", nullptr},
      {"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", nullptr},
      {"Tab\tName", "\"Tab\\tName\""},
      {"Two\nLines", "\"Two\\nLines\""},
      {"Bell\x07", "\"Bell\\x07\""},
      {"Latin-1 \xE9", "\"Latin-1 \\xE9\""},
      {"Surrogate \xED\xA0\x80", "\"Surrogate \\xED\\xA0\\x80\""},
      {"Next\xC2\x85Line", "\"Next\\u0085Line\""},
      {"No\xEF\xBF\xBF", "\"No\xEF\xBF\xBF\""},
  };
  testing_files::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    Status s;
    const std::string xml = Descriptor(0, DescriptorFormat::Xml, c.family, &s);
    if (c.shown) {
      EXPECT_EQ(s.message(), std::string("The face name ") + c.shown +
                                 " cannot be written in the descriptor.");
      EXPECT_EQ(xml, "");
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.message();
    const std::string file = dir / "font.xml", face = dir / "face";
    testing_files::WriteFile(file, xml);
    const std::string command = std::string(GLYPHGRID_PYTHON) +
                                " -c 'import sys, xml.etree.ElementTree as E; "
                                "sys.stdout.buffer.write(E.parse(sys.argv[1]).find(\"info\")"
                                ".get(\"face\").encode())' '" + file + "' >'" + face + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << xml;
    EXPECT_EQ(testing_files::ReadFile(face), c.family);
  }
}

// An alpha page holds its glyphs in alpha and ones in the colour channels, in every form.
TEST(Descriptor, AnAlphaPageSaysSoInCommon) {
  Status s;
  EXPECT_NE(Descriptor(0, DescriptorFormat::Text, "F", &s, PageChannels::Alpha)
                .find(" pages=1 packed=0 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n"),
            std::string::npos);
  EXPECT_NE(Descriptor(1, DescriptorFormat::Xml, "F", &s, PageChannels::Alpha)
                .find(" packed=\"0\" alphaChnl=\"0\" redChnl=\"4\" greenChnl=\"4\" blueChnl=\"4\"/>\n"),
            std::string::npos);
  // Binary: the last five bytes of the 15-byte common block, after its type 2 and length 15.
  const std::string binary = Descriptor(0, DescriptorFormat::Binary, "F", &s, PageChannels::Alpha);
  const size_t common = binary.find(std::string("\x02\x0f\x00\x00\x00", 5));
  ASSERT_NE(common, std::string::npos);
  EXPECT_EQ(binary.substr(common + 5 + 10, 5), std::string("\x00\x00\x04\x04\x04", 5));
  EXPECT_EQ(binary.substr(0, 4), "BMF\x03");
}

std::string Header(const CharSet& set) {
  GlyphTable table(set);
  SheetLayout layout;
  EXPECT_TRUE(LayoutSheet(table, FontMetrics(), &layout).ok());
  Status s;
  const std::string text = Text(Written([&](FILE* f) { s = WriteCHeader(table, layout, "font", f); }));
  EXPECT_TRUE(s.ok()) << s.message();
  return text;
}

// A set whose codes do not follow one another needs the table of codes; one that does has
// its first code and no table.
TEST(CHeader, CodesTableExactlyWhereTheCodesBreakTheirRun) {
  CharSet latin1;
  ASSERT_TRUE(ParseCharSet("32-126,160-255", &latin1).ok());
  const std::string text = Header(latin1);
  EXPECT_NE(text.find("  font_first_char = 32,\n  font_glyph_count = 191\n"), std::string::npos);
  const size_t codes = text.find("static const uint32_t font_codes[191] font_UNUSED = {\n  32u,\n");
  ASSERT_NE(codes, std::string::npos);
  EXPECT_NE(text.find("  126u,\n  160u,\n", codes), std::string::npos);
  EXPECT_NE(text.find("  255u,\n};\n", codes), std::string::npos);
  EXPECT_NE(text.find("  {225, 177, 0, 0, 0},  /* 255 */\n"), std::string::npos);

  const std::string ascii = Header(DefaultCharSet());
  EXPECT_NE(ascii.find("  font_first_char = 32,\n  font_glyph_count = 95\n"), std::string::npos);
  EXPECT_EQ(ascii.find("_codes"), std::string::npos);
}

}  // namespace
