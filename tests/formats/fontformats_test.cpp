// The writers of fonts for display libraries against small tables whose every byte is known:
// the GFX header, the smooth font and the BDF text as their formats lay them out, the
// thresholds and alphas of Antialiased ink, the limits the formats' fields set, and the C
// header's lines after its glyphs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bdffont.h"
#include "cheader.h"
#include "gfxfont.h"
#include "layout.h"
#include "memstream.h"
#include "vlwfont.h"

using testing_files::Bytes;
using testing_files::Written;

namespace {

// A table of glyphs given as rows of '#' (ink) and '.', laid out with its advances.
struct Table {
  // The layout is computed once, in the constructor. A test that changes metrics or layout
  // afterwards, as those for bold and for kerning pairs do, hands the writers the changed value
  // without a second layout.
  GlyphTable glyphs;
  FontMetrics metrics;
  SheetLayout layout;

  // Entry i of codes, rows and advances belongs to one glyph, so rows needs at least as many
  // entries as codes, and each row of a glyph must be as long as its first. Lengths are in capture
  // pixels; with antialias set, eight of them make one sheet pixel.
  Table(const CharSet& codes, const std::vector<std::vector<std::string>>& rows,
        std::vector<int32_t> advances, int32_t ascent, int antialias = 0)
      : glyphs(codes, Rendering{antialias}) {
    for (size_t i = 0; i < codes.size(); ++i) {
      const auto& glyph = rows[i];
      // A glyph without rows gets width 0 here, since glyph[0] may not be read on an empty vector.
      const auto w = static_cast<int32_t>(glyph.empty() ? 0 : glyph[0].size());
      // Bytes a row, rounded up to whole 16-bit words: a width of 5 gives 20 / 16 * 2 = 2 bytes, a
      // width of 17 gives 4.
      const int32_t bw = (w + 15) / 16 * 2;
      std::vector<uint8_t> bits(static_cast<size_t>(bw) * glyph.size());
      // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      // The vector starts zeroed, so only ink has to be written.
      for (size_t y = 0; y < glyph.size(); ++y)
        for (int32_t x = 0; x < w; ++x)
          if (glyph[y][static_cast<size_t>(x)] == '#')
            bits[y * static_cast<size_t>(bw) + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      EXPECT_TRUE(glyphs[static_cast<int>(i)].Set(w, static_cast<int32_t>(glyph.size()), bw, bits.data()));
    }
    metrics.family = "Tiny Sans";
    metrics.ascent = ascent;
    metrics.advances = std::move(advances);
    // The layout comes last because it reads both the filled glyphs and the metrics.
    EXPECT_TRUE(LayoutSheet(glyphs, metrics, &layout).ok());
  }
};

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// 'A' of three by three pixels of ink in a capture of five by four, 'C' blank; no 'B'.
Table TinyTable() {
  // The empty columns and bottom row of 'A' show whether a writer trims to the ink, the blank 'C'
  // gives a glyph with an advance but no bitmap, and the missing 'B' leaves a gap in the range.
  // Four rows with an ascent of 3 make a line of 4 with 1 below the baseline.
  return Table({'A', 'C'}, {{".#...", "#.#..", "###..", "....."}, {"..", "..", "..", ".."}}, {4, 2}, 3);
}

TEST(GfxFont, TrimsGlyphsPacksRowsOnAndFillsTheGapsOfTheRange) {
  const Table t = TinyTable();
  Status s;
  const std::string text = Text(Written([&](FILE* f) { s = WriteGfxFont(t.glyphs, t.layout, "Tiny", f); }));
  ASSERT_TRUE(s.ok()) << s.message();
  // The trimmed rows of 'A' are 010, 101 and 111, run together without padding: 0101 0111 1, so
  // 0x57 and 0x80. Its top offset is -2 because the top row of ink lies three rows up, counted
  // from the row just above the baseline as 0. 'B' is filled in with zeros, and it and 'C' share
  // offset 2, as neither adds bytes.
  EXPECT_EQ(text,
            "/* An Adafruit GFX font written by Glyphgrid: codes 0x41 to 0x43, 4 pixels a line.\n"
            "   GFXglyph and GFXfont (Adafruit_GFX.h, or the library's gfxfont.h) must be declared\n"
            "   before it is included. */\n"
            "#ifndef GLYPHGRID_TINY_GFX_H\n#define GLYPHGRID_TINY_GFX_H\n\n#include <stdint.h>\n\n"
            "/* In flash memory where the platform has PROGMEM. */\n"
            "#ifdef PROGMEM\n#define Tiny_PROGMEM PROGMEM\n#else\n#define Tiny_PROGMEM\n#endif\n\n"
            "const uint8_t TinyBitmaps[] Tiny_PROGMEM = {\n  0x57, 0x80\n};\n\n"
            "const GFXglyph TinyGlyphs[] Tiny_PROGMEM = {\n"
            "  {0, 3, 3, 4, 0, -2},  /* 0x41 'A' */\n"
            "  {2, 0, 0, 0, 0, 0},  /* 0x42 'B' */\n"
            "  {2, 0, 0, 2, 0, 0}  /* 0x43 'C' */\n"
            "};\n\n"
            "const GFXfont Tiny Tiny_PROGMEM = {(uint8_t *)TinyBitmaps, (GFXglyph *)TinyGlyphs, "
            "0x41, 0x43, 4};\n\n"
            "#undef Tiny_PROGMEM\n\n#endif\n");
}

TEST(SmoothFont, LaysOutHeaderGlyphsBitmapsAndNamesBigEndian) {
  Table t = TinyTable();
  // Set after the layout, for the writer alone: it turns the second name at the end of the file
  // into TinySans-Bold.
  t.metrics.bold = true;
  Status s;
  const Bytes bytes = Written([&](FILE* f) { s = WriteVlwFont(t.glyphs, t.layout, t.metrics, f); });
  ASSERT_TRUE(s.ok()) << s.message();
  Bytes expected;
  // Six header words, then seven for each glyph, each split from its highest byte down: 65 becomes
  // 0, 0, 0, 65.
  for (const int32_t word : {2, 11, 4, 0, 3, 1, /* A */ 65, 3, 3, 4, 3, 0, 0, /* C */ 67, 0, 0, 2, 0, 0, 0})
    for (int shift = 24; shift >= 0; shift -= 8) expected.push_back(static_cast<uint8_t>(word >> shift));
  // One byte a pixel for the three by three ink box of 'A', row by row, 255 for ink; the blank 'C'
  // adds none.
  expected.insert(expected.end(), {0, 255, 0, 255, 0, 255, 255, 255, 255});
  // Each name follows its length in two bytes, 9 and 13, and one zero byte ends the file. The
  // count of 27 is needed because the literal holds zeros: without it the string would stop at the
  // first byte and be empty.
  const std::string names = std::string("\0\x09Tiny Sans\0\x0dTinySans-Bold\0", 27);
  expected.insert(expected.end(), names.begin(), names.end());
  EXPECT_EQ(bytes, expected);
}

TEST(BdfFont, WritesPropertiesInkBoxesAndAdvances) {
  const Table t = TinyTable();
  Status s;
  const std::string text = Text(Written([&](FILE* f) { s = WriteBdfFont(t.glyphs, t.layout, t.metrics, f); }));
  ASSERT_TRUE(s.ok()) << s.message();
  // Unlike the GFX font, this one skips the missing 'B', hence CHARS 2. Each bitmap row is padded
  // to a whole byte: 010 gives 40, 101 gives A0, 111 gives E0. SWIDTH is the advance in
  // thousandths of the size, 2 / 4 giving 500, and AVERAGE_WIDTH is in tenths of a pixel, the mean
  // of 4 and 2 giving 30. The 17 after STARTPROPERTIES must equal the number of property lines.
  EXPECT_EQ(text,
            "STARTFONT 2.1\nCOMMENT Written by Glyphgrid\n"
            "FONT -Glyphgrid-Tiny Sans-Medium-R-Normal--4-40-72-72-P-30-ISO10646-1\n"
            "SIZE 4 72 72\nFONTBOUNDINGBOX 3 3 0 0\nSTARTPROPERTIES 17\n"
            "FOUNDRY \"Glyphgrid\"\nFAMILY_NAME \"Tiny Sans\"\nWEIGHT_NAME \"Medium\"\nSLANT \"R\"\n"
            "SETWIDTH_NAME \"Normal\"\nADD_STYLE_NAME \"\"\nPIXEL_SIZE 4\nPOINT_SIZE 40\n"
            "RESOLUTION_X 72\nRESOLUTION_Y 72\nSPACING \"P\"\nAVERAGE_WIDTH 30\n"
            "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
            "FONT_ASCENT 3\nFONT_DESCENT 1\nDEFAULT_CHAR 65\nENDPROPERTIES\nCHARS 2\n"
            "STARTCHAR uni0041\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 4 0\nBBX 3 3 0 0\nBITMAP\n"
            "40\nA0\nE0\nENDCHAR\n"
            "STARTCHAR uni0043\nENCODING 67\nSWIDTH 500 0\nDWIDTH 2 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n"
            "ENDFONT\n");
}

// Two sheet pixels of 31 and 32 ink pixels of 64: the one-bit formats draw only the second,
// the smooth font and the packed header keep both as their levels.
TEST(FirmwareFonts, AntialiasedInkIsThresholdedAtHalfOrKeptAsLevels) {
  // Sixteen by eight capture pixels are two sheet pixels side by side, each a block of eight by
  // eight.
  std::vector<std::string> rows(8, std::string(16, '.'));
  // Filled row by row, the left block gets three full rows and seven pixels of the fourth; the
  // right block, below, gets four full rows.
  for (int k = 0; k < 31; ++k) rows[static_cast<size_t>(k / 8)][static_cast<size_t>(k % 8)] = '#';
  for (int k = 0; k < 32; ++k) rows[static_cast<size_t>(k / 8)][static_cast<size_t>(8 + k % 8)] = '#';
  // Advance and ascent are capture lengths too: 24 and 8 become 3 and 1 on the sheet.
  const Table t({'x'}, {rows}, {24}, 8, 1);
  const std::string gfx = Text(Written([&](FILE* f) { EXPECT_TRUE(WriteGfxFont(t.glyphs, t.layout, "T", f).ok()); }));
  EXPECT_NE(gfx.find("= {\n  0x80\n};"), std::string::npos);
  // With the left pixel below the threshold, the ink box is one pixel wide and starts at x = 1, so
  // the left offset is 1 while the advance stays 3.
  EXPECT_NE(gfx.find("{0, 1, 1, 3, 1, 0}  /* 0x78 'x' */"), std::string::npos);
  const std::string bdf = Text(Written([&](FILE* f) { EXPECT_TRUE(WriteBdfFont(t.glyphs, t.layout, t.metrics, f).ok()); }));
  EXPECT_NE(bdf.find("BBX 1 1 1 0\nBITMAP\n80\n"), std::string::npos);
  const Bytes vlw = Written([&](FILE* f) { EXPECT_TRUE(WriteVlwFont(t.glyphs, t.layout, t.metrics, f).ok()); });
  // The glyph values start after 6 header words and 7 words for the one glyph, at byte 52.
  // Asserted, because the next lines index there.
  ASSERT_GE(vlw.size(), 4u * 13 + 2);
  EXPECT_EQ(vlw[4 * 13], 124);  // 31 x 255 / 64, rounded
  EXPECT_EQ(vlw[4 * 13 + 1], 128);
  struct Depth {
    int bits;
    const char* bitmap;
  };
  // The first pixel sits in the high bits, and each level is the ink share scaled to the depth's
  // maximum and rounded. At 2 bits 31/64 and 32/64 of 3 give 1 and 2, so 01 10 0000 = 96; at 4
  // bits they give 7 and 8, so 0x78 = 120; at 1 bit only the second is set, 64.
  for (const Depth& d : {Depth{1, "= {\n64,\n};"}, Depth{2, "= {\n96,\n};"}, Depth{4, "= {\n120,\n};"},
                         Depth{8, "= {\n124,128,\n};"}}) {
    SCOPED_TRACE(d.bits);
    const std::string header = Text(Written([&](FILE* f) {
      EXPECT_TRUE(WriteCHeader(t.glyphs, t.layout, "T", f, d.bits).ok());
    }));
    EXPECT_NE(header.find("enum { T_bits = " + std::to_string(d.bits) + " };"), std::string::npos);
    // Only at 8 bits does the pair of pixels need two bytes; at the smaller depths both share one.
    EXPECT_NE(header.find(std::string("static const uint8_t T_bitmaps[") + (d.bits == 8 ? "2" : "1") + "] T_UNUSED " + d.bitmap),
              std::string::npos);
    EXPECT_EQ(header.find("T_pixels"), std::string::npos);
    EXPECT_NE(header.find("static const uint32_t T_offsets[1] T_UNUSED = {\n  0u,\n};"), std::string::npos);
  }
}

TEST(GfxFont, RefusesWhatItsFieldsCannotHoldNamingTheLimit) {
  struct Case {
    const char* what;
    Table table;
    std::string message;
  };
  const std::string solid(200, '#');
  // Each solid glyph takes 200 x 200 / 8 = 5000 bytes. The fourteenth starts at 65000, which still
  // fits 16 bits; the fifteenth, 'o', would start at 70000.
  std::vector<std::vector<std::string>> big(15, std::vector<std::string>(200, solid));
  CharSet fifteen;
  for (char32_t c = 'a'; c < 'a' + 15; ++c) fifteen.push_back(c);
  // Each table breaks one limit and keeps within the others, so the message can only come from the
  // check it names. For the offset case, an ascent of 199 puts the top row at -198, below -128.
  Case cases[] = {
      {"wide", Table({'W'}, {{std::string(256, '#')}}, {10}, 1),
       "The Adafruit GFX font cannot hold the glyph of U+0057, 256 pixels wide: its widths are "
       "8-bit, up to 255; choose a smaller size."},
      {"advance", Table({'W'}, {{"#."}}, {256}, 1),
       "The Adafruit GFX font cannot hold the advance of U+0057, 256 pixels: its advances are "
       "8-bit, 0 to 255; choose a smaller size."},
      {"offset", Table({'W'}, {std::vector<std::string>(200, "#.")}, {2}, 199),
       "The Adafruit GFX font cannot hold the offset of U+0057 from the pen: its offsets are "
       "8-bit, -128 to 127; choose a smaller size."},
      {"bitmaps", Table(fifteen, big, std::vector<int32_t>(15, 200), 100),
       "The Adafruit GFX font cannot hold the bitmap of U+006F at byte 70000: its offsets are "
       "16-bit, up to 65535; choose a smaller size or fewer characters."},
      {"codes", Table({'A', 0x1F600}, {{"#."}, {"#."}}, {2, 2}, 1),
       "The Adafruit GFX font holds codes up to U+FFFF; leave U+1F600 out of the set."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Status s;
    const Bytes written = Written([&](FILE* f) { s = WriteGfxFont(c.table.glyphs, c.table.layout, "T", f); });
    EXPECT_EQ(s.message(), c.message);
    // A refusal must come before the first byte is written, so that no partial font is left
    // behind.
    EXPECT_TRUE(written.empty());
  }
}

// TFT_eSPI reads a glyph's height, width and advance into 8 bits, its left offset into 8 signed
// bits and its top offset into 16: what does not fit is refused rather than read wrong.
TEST(SmoothFont, RefusesWhatItsReaderCannotHoldNamingTheLimit) {
  struct Case {
    const char* what;
    Table table;
    std::string message;
  };
  std::vector<std::string> tall(256, "#");
  // In the last case the 128 empty columns are trimmed away, leaving ink one pixel wide whose left
  // offset is one past 127.
  Case cases[] = {
      {"wide", Table({'W'}, {{std::string(256, '#')}}, {10}, 1),
       "The smooth font cannot hold the glyph of U+0057, 256 pixels wide: its widths are 8-bit, "
       "up to 255; choose a smaller size."},
      {"tall", Table({'W'}, {tall}, {10}, 200),
       "The smooth font cannot hold the glyph of U+0057, 256 pixels tall: its heights are 8-bit, "
       "up to 255; choose a smaller size."},
      {"advance", Table({'W'}, {{"#."}}, {256}, 1),
       "The smooth font cannot hold the advance of U+0057, 256 pixels: its advances are 8-bit, 0 "
       "to 255; choose a smaller size."},
      {"left offset", Table({'W'}, {{std::string(128, '.') + "#"}}, {200}, 1),
       "The smooth font cannot hold the left offset of U+0057, 128 pixels from the pen: its left "
       "offsets are 8-bit, -128 to 127; choose a smaller size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Status s;
    const Bytes written =
        Written([&](FILE* f) { s = WriteVlwFont(c.table.glyphs, c.table.layout, c.table.metrics, f); });
    EXPECT_EQ(s.message(), c.message);
    EXPECT_TRUE(written.empty());
  }
  // At the limits, written.
  const Table fits({'W'}, {{std::string(127, '.') + std::string(128, '#')}}, {255}, 1);
  Status s;
  Written([&](FILE* f) { s = WriteVlwFont(fits.glyphs, fits.layout, fits.metrics, f); });
  EXPECT_TRUE(s.ok()) << s.message();
}

// A name made from a file's name is one a compiler takes: reserved words get a prefix too.
TEST(CHeader, SymbolsOfFileNamesAreNeverReservedWords) {
  // The directory and extension are dropped first. The match is on the whole name and its case, so
  // Int and intro stay as they are, while a leading digit gets the prefix as well.
  const std::pair<const char*, const char*> cases[] = {
      {"dir/int.h", "font_int"}, {"for.h", "font_for"},  {"char.h", "font_char"},
      {"int8_t.h", "font_int8_t"}, {"class.h", "font_class"}, {"GFXfont.h", "font_GFXfont"},
      {"Int.h", "Int"},          {"intro.h", "intro"},   {"9px.h", "font_9px"},
  };
  for (const auto& [path, symbol] : cases) EXPECT_EQ(SymbolOfFileName(path), symbol) << path;
}

// The C header keeps its lines and adds the line's metrics and the kerning after them; a
// font without pairs keeps one empty pair, as a C array may not be empty.
TEST(CHeader, EndsWithTheLineAndTheKerningPairs) {
  Table t = TinyTable();
  const std::string plain = Text(Written([&](FILE* f) { EXPECT_TRUE(WriteCHeader(t.glyphs, t.layout, "t", f).ok()); }));
  // Everything before the line metrics. Were the marker absent, this would be the whole header and
  // the check of its ending below would fail.
  const std::string before = plain.substr(0, plain.find("\nenum {\n  t_line_height"));
  const std::string codes = "static const uint32_t t_codes[2] t_UNUSED = {\n  65u,\n  67u,\n};\n";
  // Guards the subtraction in the next line, which is unsigned and would wrap round if the text
  // were shorter.
  ASSERT_GE(before.size(), codes.size());
  EXPECT_EQ(before.substr(before.size() - codes.size()), codes);
  // Put straight into the layout, so the amounts are already sheet pixels and appear in the header
  // unchanged.
  t.layout.kerning = {{'A', 'C', -1}, {'C', 'A', 2}};
  const std::string kerned = Text(Written([&](FILE* f) { EXPECT_TRUE(WriteCHeader(t.glyphs, t.layout, "t", f).ok()); }));
  // Kerning may change only what follows the glyph data; all before it stays the same byte for
  // byte.
  EXPECT_EQ(kerned.substr(0, before.size()), before);
  const std::string tail =
      "\nenum {\n  t_line_height = 4,\n  t_base = 3,  /* from the top of a line to its baseline */\n"
      "  t_kerning_count = %\n};\n\n"
      "typedef struct {\n  uint32_t first, second;\n"
      "  int16_t amount;  /* added to the advance of first when second follows */\n} t_kerning_pair;\n\n";
  // Works on a copy of tail, so the % is still there to be replaced on the next call.
  auto with = [&](const std::string& count, const std::string& pairs) {
    std::string text = tail;
    text.replace(text.find('%'), 1, count);
    return text + pairs + "};\n\n#undef t_UNUSED\n\n#endif\n";
  };
  // The count stays 0 although the array has one entry, so a loop bounded by the count does not
  // reach the filler pair.
  EXPECT_EQ(plain.substr(before.size()),
            with("0", "static const t_kerning_pair t_kerning[1] t_UNUSED = {\n  {0u, 0u, 0},\n"));
  EXPECT_EQ(kerned.substr(before.size()),
            with("2", "static const t_kerning_pair t_kerning[2] t_UNUSED = {\n  {65u, 67u, -1},\n  {67u, 65u, 2},\n"));
}

}  // namespace
