/*
 * Checks that a character set is read correctly from a typed list, from a text and from a file,
 * and that a sheet keeps the set's order. The parsing tables pair an input with either the
 * expected set, written as runs, or the exact refusal message, and start the output at {7} to show
 * that a refusal leaves it alone. The sheet tests check the limit on rows, then take one set the
 * whole way: parsed, captured into a GlyphTable, composed, and compared pixel by pixel with a
 * glyph composed alone.
 */
#include "charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "export.h"
#include "fixture_fonts.h"
#include "scratch_dir.h"
#include "layout.h"
#include "sheet_writers.h"

using testing_files::ScratchDir;

namespace {

// The set as "first-last" runs, for short expectations.
std::string Runs(const CharSet& set) {
  std::string out;
  for (size_t i = 0; i < set.size();) {
    // A run grows only while the next code is exactly one higher, so order and repeats stay
    // visible: {65, 97, 98, 99} gives "65,97-99", {98, 97} gives "98,97", and a code listed twice
    // is written twice. An empty set gives an empty string.
    size_t j = i;
    while (j + 1 < set.size() && set[j + 1] == set[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(set[i]);
    if (j > i) out += '-' + std::to_string(set[j]);
    i = j + 1;
  }
  return out;
}

TEST(CharSetTest, ListsOfCodesAndRanges) {
  struct Case {
    std::string text;
    std::string runs;     // when accepted
    std::string message;  // when refused
  };
  // Several refusals depend on where the parser looks. "1-2-3" splits at its first dash, so the
  // message quotes "2-3". 0xD000-0xE0FF has two valid ends and is refused for what lies between
  // them. 0x1000-0x9FFF holds 36864 codes, past the 32752 allowed. The 23-digit number must be
  // reported as beyond Unicode, not wrap round to a small code.
  const Case cases[] = {
      {"32-126", "32-126", ""},
      {"32-126,160-255,0x2018-0x201F,0x20AC", "32-126,160-255,8216-8223,8364", ""},
      {" 65 , 0X61 - 0x63\t", "65,97-99", ""},
      {"0x10FFFF,0", "1114111,0", ""},
      {"90,65-66", "90,65-66", ""},  // the set's own order
      {"0xD7FF,0xE000", "55295,57344", ""},
      {"", "", "The set is empty: list code points or ranges, such as 32-126,0xA0-0xFF."},
      {"32,,40", "", "The set has an empty item; remove the extra comma."},
      {"32-126,", "", "The set has an empty item; remove the extra comma."},
      {"126-32", "", "The range \"126-32\" runs backwards; write the lower code first."},
      {"0x110000", "", "\"0x110000\" is beyond Unicode, whose last code point is 0x10FFFF."},
      {"99999999999999999999999", "",
       "\"99999999999999999999999\" is beyond Unicode, whose last code point is 0x10FFFF."},
      {"0xDC00", "",
       "\"0xDC00\" is a surrogate (0xD800 to 0xDFFF), half of a UTF-16 pair and no character; "
       "leave it out."},
      {"0xD000-0xE0FF", "",
       "The range \"0xD000-0xE0FF\" takes in the surrogates 0xD800 to 0xDFFF, which are no "
       "characters; split it into 0xD000-0xD7FF,0xE000-0xE0FF."},
      {"32-126,65", "", "U+0041 (65) is listed twice; list each character once."},
      {"A", "",
       "\"A\" is not a code point: write a decimal number such as 233 or a hex number such as "
       "0xE9."},
      {"0x", "",
       "\"0x\" is not a code point: write a decimal number such as 233 or a hex number such as "
       "0xE9."},
      {"1e3", "",
       "\"1e3\" is not a code point: write a decimal number such as 233 or a hex number such as "
       "0xE9."},
      {"1-2-3", "",
       "\"2-3\" is not a code point: write a decimal number such as 233 or a hex number such as "
       "0xE9."},
      {"-5", "",
       "The range \"-5\" lacks a code on one side of the dash; write it as first-last, such as "
       "160-255."},
      {"0x1000-0x9FFF", "",
       "The set has more than 32752 characters, the most a sheet can hold; list fewer."},
      // What a message echoes stays on its line and reads back: C escapes for controls and
      // for bytes that are not UTF-8, the quotes and backslashes it holds escaped.
      {"65\n66", "", "\"65\\n66\" is not a code point: write a decimal number such as 233 or a "
                    "hex number such as 0xE9."},
      {"\x1B[2J\r", "", "\"\\x1B[2J\\r\" is not a code point: write a decimal number such as "
                       "233 or a hex number such as 0xE9."},
      {"6\"5\\", "", "\"6\\\"5\\\\\" is not a code point: write a decimal number such as 233 or "
                    "a hex number such as 0xE9."},
      {"\xC2\x85\xFF\xE2\x80\xA8\xC3\xA9", "",
       "\"\\u0085\\xFF\\u2028\xC3\xA9\" is not a code point: write a decimal number such as 233 "
       "or a hex number such as 0xE9."},
  };
  for (const Case& c : cases) {
    CharSet set = {7};
    const Status s = ParseCharSet(c.text, &set);
    // An accepted list has an empty message, so this one comparison checks both the outcome and
    // the wording.
    EXPECT_EQ(s.message(), c.message) << '"' << c.text << '"';
    EXPECT_EQ(Runs(set), c.message.empty() ? c.runs : "7") << '"' << c.text << '"';
  }
  CharSet set;
  // The default set must stay equal to what this list parses to, in the same order.
  ASSERT_TRUE(ParseCharSet("32-126", &set).ok());
  EXPECT_EQ(set, DefaultCharSet());
}

// A remapped item stores its codes from the target on and draws them from its own; the codes
// stored are the set, the ones checked for repeats.
TEST(CharSetTest, RemappingsStoreCodesUnderOthers) {
  struct Case {
    std::string text;
    std::string runs;     // stored, when accepted
    std::string drawn;    // drawn from, when accepted
    std::string message;  // when refused
  };
  // The stored and drawn sets run in parallel, entry for entry: 0xF000-0xF002 => 0xE000 stores
  // 57344 to 57346 and draws 61440 to 61442, while a plain 65 beside it stands in both. The target
  // names only the first code, so the end of the range has to be checked too: 0x41-0x42 sent to
  // 0x10FFFF would put its second character at 0x110000, and sent to 0xD7FF at the surrogate
  // 0xD800.
  const Case cases[] = {
      {"32-126", "32-126", "", ""},  // no remapping: nothing drawn otherwise
      {"0xF005=>0xE000", "57344", "61445", ""},
      {"65, 0xF000-0xF002 => 0xE000 ,66", "65,57344-57346,66", "65,61440-61442,66", ""},
      {"0xF000-0xF001=>65,65", "", "", "U+0041 (65) is listed twice; list each character once."},
      {"0xF005=>0xF006,0xF006", "", "",
       "U+F006 (61446) is listed twice; list each character once."},
      {"0xF005,0xF005=>0xE000", "61445,57344", "61445,61445", ""},  // one glyph, two codes
      {"0xF005=>", "", "",
       "The remapping \"0xF005=>\" lacks the code after =>; write it as from=>to, such as "
       "0xF005=>0xE000."},
      {"0x41-0x42=>0x10FFFF", "", "",
       "The remapping \"0x41-0x42=>0x10FFFF\" runs beyond Unicode, whose last code point is "
       "0x10FFFF."},
      {"0x41-0x42=>0xD7FF", "", "",
       "The remapping \"0x41-0x42=>0xD7FF\" lands on the surrogates 0xD800 to 0xDFFF, which are "
       "no characters; choose other codes."},
      {"0xF005=>x", "", "",
       "\"x\" is not a code point: write a decimal number such as 233 or a hex number such as "
       "0xE9."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CharSet set = {7}, drawn = {7};
    // With no remapping in the list, drawn must come back empty, not as a copy of the set; the {7}
    // it starts with shows that it really is cleared.
    const Status s = ParseCharSet(c.text, &set, &drawn);
    EXPECT_EQ(s.message(), c.message);
    EXPECT_EQ(Runs(set), c.message.empty() ? c.runs : "7");
    EXPECT_EQ(Runs(drawn), c.message.empty() ? c.drawn : "7");
  }
  // Where a set cannot say which font draws it, a remapping is refused rather than dropped.
  CharSet set = {7};
  EXPECT_FALSE(ParseCharSet("0xF005=>0xE000", &set).ok());
  EXPECT_EQ(set, CharSet{7});
}

TEST(CharSetTest, TextsGiveTheirDistinctCharactersInOrder) {
  struct Case {
    std::string text;
    std::string runs;
    std::string message;
  };
  const Case cases[] = {
      {"ba\r\nab\n", "98,97", ""},
      {"\xEF\xBB\xBF" "A\xEF\xBB\xBF", "65,65279", ""},  // a byte order mark counts only inside
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\t ", "233,8364,128512,9,32", ""},
      {"\n\r\n", "", "The text holds no characters besides line ends; write the characters of "
                     "the sheet into it."},
      {"ab\n\xC3(", "", "The text is not UTF-8 at line 2 (byte 4); save it as UTF-8."},
      {"\xE9t\xE9", "", "The text is not UTF-8 at line 1 (byte 1); save it as UTF-8."},
      {"\xC0\xAF", "", "The text is not UTF-8 at line 1 (byte 1); save it as UTF-8."},  // overlong
      {"\xED\xA0\x80", "", "The text is not UTF-8 at line 1 (byte 1); save it as UTF-8."},
      {"\xF4\x90\x80\x80", "", "The text is not UTF-8 at line 1 (byte 1); save it as UTF-8."},
      {"x\xE2\x82", "", "The text is not UTF-8 at line 1 (byte 2); save it as UTF-8."},
  };
  for (const Case& c : cases) {
    CharSet set = {7};
    const Status s = CharSetFromText(c.text, &set);
    EXPECT_EQ(s.message(), c.message) << '"' << c.text << '"';
    EXPECT_EQ(Runs(set), c.message.empty() ? c.runs : "7") << '"' << c.text << '"';
  }
}

TEST(CharSetTest, FilesAreReadWholeAndNamedInErrors) {
  ScratchDir dir;
  const std::string path = dir / "greek.txt";
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "\xCE\xB1\xCE\xB2\n";  // past one read's worth
  // The gamma (947) appears only here, as the last character and with no line end after it, so the
  // expected 945-947 fails if the end of the file is lost.
  text += "\xCE\xB3";
  testing_files::WriteFile(path, text);
  CharSet set;
  ASSERT_TRUE(ReadCharSetFile(path, &set).ok());
  EXPECT_EQ(Runs(set), "945-947");

  EXPECT_EQ(ReadCharSetFile(dir / "none.txt", &set).message(),
            "Cannot read " + dir / "none.txt" + ": No such file or directory.");
  // A directory has to give the system's reason as well, not pass for an empty file.
  EXPECT_EQ(ReadCharSetFile(dir.path(), &set).message(),
            "Cannot read " + dir.path() + ": Is a directory.");
  testing_files::WriteFile(path, "\xFF");
  EXPECT_EQ(ReadCharSetFile(path, &set).message(),
            path + ": The text is not UTF-8 at line 1 (byte 1); save it as UTF-8.");
  // The three failed reads above must have left the set from the first read in place.
  EXPECT_EQ(Runs(set), "945-947");
}

// A file is read a piece at a time, a character cut between two pieces read whole, and one
// larger than the limit refused before it is read, a stream once the limit is passed.
TEST(CharSetTest, FilesAreReadInPiecesUpToTheirLimit) {
  ScratchDir dir;
  const std::string path = dir / "set.txt";
  const std::string too_large = ": The file is larger than 16 MB, more than the text of a set "
                                "needs; give a file of the sheet's characters.";
  struct Case {
    const char* what;
    std::string text;  // empty: a file of zeros, sparse, of size bytes
    off_t size;
    std::string runs, message;  // the set, or the message after the path
  };
  const Case cases[] = {
      {"a character across two pieces", std::string(65535, 'a') + "\xCE\xB1", 0, "97,945", ""},
      {"a bad byte in the second piece", std::string(70000, 'a') + "\n\xFF", 0, "",
       ": The text is not UTF-8 at line 2 (byte 70002); save it as UTF-8."},
      {"as large as allowed", "", kMaxCharSetFileBytes, "0", ""},
      {"a byte too large", "", kMaxCharSetFileBytes + 1, "", too_large},
      {"a large sparse file", "", off_t{1} << 40, "", too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text.empty()) {
      // Starting from a new empty file and only setting its size writes no data, so the case of 1
      // << 40 bytes costs almost no disk space where the file system supports sparse files.
      std::filesystem::remove(path);
      testing_files::WriteFile(path, "");
      std::filesystem::resize_file(path, static_cast<uintmax_t>(c.size));
    } else {
      testing_files::WriteFile(path, c.text);
    }
    CharSet set = {7};
    const Status s = ReadCharSetFile(path, &set);
    EXPECT_EQ(s.message(), c.message.empty() ? "" : path + c.message);
    EXPECT_EQ(Runs(set), c.message.empty() ? c.runs : "7");
  }
  CharSet set;
  // This device reports no useful size and never ends, so the limit has to be applied while
  // reading; a check of the size beforehand would let it through.
  EXPECT_EQ(ReadCharSetFile("/dev/zero", &set).message(), "/dev/zero" + too_large);
}

TEST(CharSetSheetTest, SetsTooTallForAPcxAreRefusedWithTheRowsThatFit) {
  struct Case {
    int count;
    int32_t cell_height;  // the font's, in capture pixels
    int antialias;
    std::string message;  // empty when accepted
  };
  const std::string tail = " at this size; choose fewer characters or a smaller size.";
  // Cells are 16 pixels taller than the glyphs, and the sheet needs one more line at the bottom.
  // For 96-pixel cells, 341 rows take 32736 + 1 pixels and fit in 32767, while 342 rows take
  // 32832. Antialiased heights are divided by 8 and rounded up: 5753 gives 720, as 5760 does, so
  // 45 rows of 736 come to 33120 and are refused.
  const Case cases[] = {
      {16 * 341, 80, 0, ""},  // 96-pixel cells: 341 rows and the closing line fit
      {16 * 341 + 1, 80, 0,
       "The 5457 characters need 342 rows of cells 96 pixels tall, more than the 32767 pixels "
       "a PCX file can hold: 341 rows (5456 characters) fit" + tail},
      // 5760 capture pixels are 720 sheet pixels, in cells of 736: 44 rows.
      {16 * 44, 5760, 1, ""},
      {16 * 44 + 1, 5753, 1,
       "The 705 characters need 45 rows of cells 736 pixels tall, more than the 32767 pixels a "
       "PCX file can hold: 44 rows (704 characters) fit" + tail},
      {16 * 7, 20000, 0,
       "The 112 characters need 7 rows of cells 20016 pixels tall, more than the 32767 pixels "
       "a PCX file can hold: 1 row (16 characters) fits" + tail},
      {16 * 6, 32767, 0, ""},  // the default's six rows are measured after the capture
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckSheetRows(c.count, c.cell_height, c.antialias).message(), c.message)
        << c.count << " " << c.cell_height;
}

TEST(CharSetSheetTest, ALatinOneSheetHasTwelveRowsInTheSetsOrder) {
  CharSet latin1;
  ASSERT_TRUE(ParseCharSet("32-126,160-255", &latin1).ok());
  // 95 characters from 32-126 and 96 from 160-255. At 16 to a row they fill 11 rows and 15 cells
  // of a twelfth.
  ASSERT_EQ(latin1.size(), 191u);
  for (const int antialias : {0, 1}) {
    SCOPED_TRACE(antialias);
    // Antialiased glyphs are captured at 8 times the sheet's size, so 160 here is 20 pixels on the
    // sheet, against 40 for the plain one.
    auto font = testing_fonts::MakeFont("DejaVu Sans", antialias ? 160 : 40);
    GlyphTable chars(latin1);
    ASSERT_TRUE(CaptureCharacters(font.get(), Rendering{antialias}, &chars).ok());
    std::vector<uint8_t> sheet;
    SheetGeometry g;
    ASSERT_TRUE(testing_sheets::ComposeSheet(chars, antialias, 1, 254, &sheet, &g).ok());
    EXPECT_EQ(g.count, 191);
    EXPECT_EQ(g.rows, 12);
    EXPECT_EQ(g.height, 12 * g.cell_height + 1);

    // U+00E9 is entry 95 + 0xE9 - 0xA0 = 168: row 10, column 8; drawn there as on its own.
    GlyphTable alone_table({U'\u00E9'});
    // A reference into the table, not a copy: Get fills the entry that ComposeSheet then draws, so
    // it has to run first.
    CCharacter& e_acute = alone_table[0];
    e_acute.Get(font.get(), U'\u00E9', antialias);
    SheetGeometry own;
    std::vector<uint8_t> alone;
    ASSERT_TRUE(testing_sheets::ComposeSheet(alone_table, antialias, 1, 254, &alone, &own).ok());
    // The + 1 steps over the grid line at the left and top of a cell. Glyph sizes are in capture
    // pixels and need dividing by scale before they are used on the sheet.
    const int32_t scale = antialias ? 8 : 1, x0 = 8 * g.cell_width + 1, y0 = 10 * g.cell_height + 1;
    // Keeps the loops below from passing on a glyph with next to no width.
    ASSERT_GT(e_acute.GetW() / scale, 4);
    int inked = 0;
    for (int32_t y = 0; y < e_acute.GetH() / scale; ++y)
      for (int32_t x = 0; x < e_acute.GetW() / scale; ++x) {
        // Alone, the glyph is entry 0, so its pixels start at column 1 and row 1 of its own sheet,
        // whose width differs from the full one's.
        const uint8_t want = alone[static_cast<size_t>(y + 1) * own.width + x + 1];
        ASSERT_EQ(sheet[static_cast<size_t>(y0 + y) * g.width + x0 + x], want) << x << "," << y;
        inked += want != 0;
      }
    // Two blank cells would match as well; this makes sure that real ink was compared.
    EXPECT_GT(inked, 10);
    // The cell after it is 'ê', not an 'é' again.
    CCharacter e_circumflex;
    e_circumflex.Get(font.get(), U'\u00EA', antialias);
    EXPECT_EQ(chars[169].GetW(), e_circumflex.GetW());
    auto cell = [&](int i) {  // the sheet's pixels of entry i's cell
      std::vector<uint8_t> pixels;
      const size_t x = (i % 16) * static_cast<size_t>(g.cell_width) + 1;
      // Copies the inside of the cell without its grid lines, cell_width - 1 by cell_height - 1
      // pixels, so two cells compare equal only if their contents do.
      for (int32_t y = 1; y < g.cell_height; ++y) {
        const auto row = sheet.begin() + static_cast<ptrdiff_t>(
                                              ((i / 16) * static_cast<size_t>(g.cell_height) + y) * g.width + x);
        pixels.insert(pixels.end(), row, row + g.cell_width - 1);
      }
      return pixels;
    };
    // Equal widths alone would not tell the two letters apart, as they may well share one; their
    // pixels must differ.
    EXPECT_NE(cell(168), cell(169));
    // The last row holds 191 - 176 = 15 glyphs; its 16th cell is blank.
    const int32_t last_x = 15 * g.cell_width + 1, last_y = 11 * g.cell_height + 1;
    EXPECT_EQ(sheet[static_cast<size_t>(last_y) * g.width + last_x], 255);
    // One cell to the left is the fifteenth, which holds the set's last character, so its corner
    // must not have the blank cell's value.
    EXPECT_NE(sheet[static_cast<size_t>(last_y) * g.width + last_x - g.cell_width], 255);
  }
}

}  // namespace
