// The exporter as a user runs it: exit codes, exact messages, and its sheets read back by an
// independent reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export.h"
#include "fontdesc.h"
#include "scratch_dir.h"
#include "png_reference.h"
#include "proof.h"
#include "sampleline.h"
#include "sheet_reference.h"

using testing_files::ReadFile;
using testing_files::ScratchDir;

namespace {

struct Result {
  int code;
  std::string out;
  std::string err;
};

// Runs the exporter through the shell with the given arguments (already quoted).
Result Export(const std::string& args, const std::string& redirect_out = "") {
  ScratchDir dir;
  const std::string out = dir / "stdout", err = dir / "stderr";
  const std::string cmd = std::string(GLYPHGRID_EXPORT) + " " + args + " >" +
                          (redirect_out.empty() ? out : redirect_out) + " 2>" + err;
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

// Runs a checker script of this folder with Pillow; its output, or "FAILED: " and its output.
std::string RunChecker(const std::string& script, const std::string& args) {
  ScratchDir dir;
  const std::string cmd = std::string(GLYPHGRID_PYTHON) + " " GLYPHGRID_FIXTURES "/../cli/" +
                          script + " " + args + " >" + (dir / "out");
  const int status = std::system(cmd.c_str());
  const std::string out = ReadFile(dir / "out");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "FAILED: " + out;
}

std::string CheckSheet(const std::string& path, const std::string& mode) {
  return RunChecker("check_sheet.py", "'" + path + "' " + mode);
}

// pngcheck's verdict on a file, when pngcheck is installed.
bool PngCheckPasses(const std::string& path) {
  if (std::system("command -v pngcheck >/dev/null") != 0) return true;
  return std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()) == 0;
}

TEST(ExporterTest, UsageAndValueErrorsExitTwoWithOneClearLine) {
  struct Case {
    std::string args;
    std::string first_line;
  };
  const Case cases[] = {
      {"", "glyphgrid-export: no output file given; use - for standard output."},
      {"a.pcx b.pcx", "glyphgrid-export: only one output file can be given."},
      {"--max-color 255 x.pcx",
       "glyphgrid-export: --max-color: Please enter an integer between 1 and 254."},
      {"--max-color 0x10 x.pcx", "glyphgrid-export: --max-color: Please enter an integer."},
      {"--min-color '' x.pcx", "glyphgrid-export: --min-color: Please enter an integer."},
      // Both wrong: only the maximum is reported, as in the dialog.
      {"--min-color abc --max-color 300 x.pcx",
       "glyphgrid-export: --max-color: Please enter an integer between 1 and 254."},
      {"-m gray x.pcx",
       "glyphgrid-export: unknown mode \"gray\": use monochrome, antialiased or grey."},
      {"-s 410 -m antialiased x.pcx",
       "glyphgrid-export: --size: The size is too large for Antialiased output: use a size "
       "from -409 to 409."},
      {"--px 4096 -m antialiased x.pcx",
       "glyphgrid-export: --px: The height is too large for Antialiased output: use a height "
       "from -4095 to 4095 pixels."},
      {"--px 0 x.pcx",
       "glyphgrid-export: --px: \"0\" is no height: use a whole number of pixels from 1 to "
       "32767, or a negative one for the height of the characters."},
      {"--px 12px x.pcx",
       "glyphgrid-export: --px: \"12px\" is no height: use a whole number of pixels from 1 to "
       "32767, or a negative one for the height of the characters."},
      {"--px 16 -s 3 x.pcx", "glyphgrid-export: use either --size or --px, not both."},
      {"--descriptor x.fnt x.pcx",
       "glyphgrid-export: --descriptor: engines read BMFont pages as PNG; name the sheet .png "
       "or add --format png."},
      {"--descriptor x.fnt --format pcx x",
       "glyphgrid-export: --descriptor: engines read BMFont pages as PNG; name the sheet .png "
       "or add --format png."},
      {"--descriptor x.fnt --alpha --no-alpha x.png",
       "glyphgrid-export: use either --alpha or --no-alpha, not both."},
      {"--layout packed x.png",
       "glyphgrid-export: --layout packed needs --descriptor: only the descriptor tells where "
       "each glyph is."},
      {"--layout packed --descriptor x.fnt --c-header x.h x.png",
       "glyphgrid-export: --c-header with --layout packed needs --bits: the header then holds "
       "the glyphs, not the pages."},
      {"--layout rows x.png", "glyphgrid-export: unknown layout \"rows\": use grid or packed."},
      {"--padding 1 --descriptor x.fnt x.png", "glyphgrid-export: --padding needs --layout packed."},
      {"--spacing 1 x.png", "glyphgrid-export: --spacing needs --layout packed."},
      {"--texture 1024 x.png", "glyphgrid-export: --texture needs --layout packed."},
      // One side or axis is enough for the refusal.
      {"--spacing 0,1 x.png", "glyphgrid-export: --spacing needs --layout packed."},
      {"--padding 0,0,0,1 --descriptor x.fnt x.png",
       "glyphgrid-export: --padding needs --layout packed."},
      {"--descriptor-format xml x.png", "glyphgrid-export: --descriptor-format needs --descriptor."},
      {"--no-alpha x.pcx",
       "glyphgrid-export: --no-alpha needs a PNG sheet: name it .png or add --format png."},
      // Side files alone: those that name the sheet still need one.
      {"--descriptor x.fnt",
       "glyphgrid-export: --descriptor names the sheet's file: give the sheet's file too."},
      {"--gfx x.h --format png",
       "glyphgrid-export: --format names the sheet's format: give the sheet's file too."},
      {"--gfx -", "glyphgrid-export: --gfx needs a file of its own."},
      {"--layout packed --texture 1000 --descriptor x.fnt x.png",
       "glyphgrid-export: --texture: \"1000\" is no page size: give W or WxH, powers of two up "
       "to 32768, such as 1024 or 2048x1024."},
      {"--padding 1,2 x.png",
       "glyphgrid-export: --padding: \"1,2\" is no padding: give top, right, bottom and left "
       "as T,R,B,L (or one number for all four), each from 0 to 255."},
      {"--bogus x.pcx", "glyphgrid-export: unknown option --bogus."},
      {"x.pcx -f", "glyphgrid-export: option -f needs a value."},
      {"--m x x.pcx",
       "glyphgrid-export: option --m is ambiguous: it could be --mode, --min-color, --max-color "
       "or --msdf."},
      {"--list-faces=1", "glyphgrid-export: option --list-faces takes no value."},
      {"''", "glyphgrid-export: the output file name is empty; give a name, or - for standard output."},
      {"--chars 32-126,,160 x.pcx",
       "glyphgrid-export: --chars: The set has an empty item; remove the extra comma."},
      {"--chars-file /no/such.txt x.pcx",
       "glyphgrid-export: --chars-file: Cannot read /no/such.txt: No such file or directory."},
      {"--chars 65 --chars-file /no/such.txt x.pcx",
       "glyphgrid-export: use either --chars or --chars-file, not both."},
      {"--font-file '' x.pcx",
       "glyphgrid-export: --font-file: the file name is empty; give a font file's path."},
      {"--format gif x", "glyphgrid-export: unknown format \"gif\": use pcx or png."},
      {"--format png x.PCX", "glyphgrid-export: --format contradicts the ending of x.PCX."},
      {"--alpha x.pcx",
       "glyphgrid-export: --alpha needs a PNG sheet: name it .png or add --format png."},
      {"--descriptor x.fnt -",
       "glyphgrid-export: --descriptor names the sheet's file: write the sheet to a file, not "
       "to standard output."},
      {"--descriptor-format yaml --descriptor x.fnt x.pcx",
       "glyphgrid-export: unknown descriptor format \"yaml\": use text, xml, binary or json."},
      {"--c-header x.h --symbol 9lives x.pcx",
       "glyphgrid-export: --symbol: \"9lives\" is not a C identifier; use letters, digits and "
       "_, not a digit first."},
      {"--gfx x.h --symbol int x.pcx",
       "glyphgrid-export: --symbol: \"int\" is a C or C++ keyword or standard name, which no "
       "compiler takes for the font's; choose another."},
      {"--gfx x.h --symbol class x.pcx",
       "glyphgrid-export: --symbol: \"class\" is a C or C++ keyword or standard name, which no "
       "compiler takes for the font's; choose another."},
      {"--c-header x.h --symbol uint8_t x.pcx",
       "glyphgrid-export: --symbol: \"uint8_t\" is a C or C++ keyword or standard name, which "
       "no compiler takes for the font's; choose another."},
  };
  for (const Case& c : cases) {
    const Result r = Export(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line) << c.args;
  }
}

// A value echoed in a message shows its control characters as C escapes, so that every
// message stays one line whatever the value holds.
TEST(ExporterTest, EchoedValuesStayOnTheMessagesOneLine) {
  ScratchDir dir;
  struct Case {
    std::string args;  // the shell's printf makes the control characters
    int code;
    std::string line;
  };
  const Case cases[] = {
      {"--chars \"$(printf '65\\n66')\" x.pcx", 2,
       "--chars: \"65\\n66\" is not a code point: write a decimal number such as 233 or a hex "
       "number such as 0xE9."},
      {"--c-header x.h --symbol \"$(printf 'a\\tb')\" x.pcx", 2,
       "--symbol: \"a\\tb\" is not a C identifier; use letters, digits and _, not a digit first."},
      {"-m \"$(printf 'grey\\033[2J')\" x.pcx", 2,
       "unknown mode \"grey\\x1B[2J\": use monochrome, antialiased or grey."},
      {"\"--$(printf 'bo\\ngus')\" x.pcx", 2, "unknown option --bo\\ngus."},
      {"--layout \"$(printf 'grid\\nx')\" x.pcx", 2, "unknown layout \"grid\\nx\": use grid or packed."},
      {"--layout packed --padding \"$(printf '1\\r2')\" x.png", 2,
       "--padding: \"1\\r2\" is no padding: give top, right, bottom and left as T,R,B,L (or one "
       "number for all four), each from 0 to 255."},
      {"--font-file \"$(printf '/no\\nsuch.ttf')\" x.pcx", 1,
       "Cannot open the font file /no\\nsuch.ttf: No such file or directory."},
      {"\"$(printf 'no\\nsuch')/x.pcx\"", 1,
       "Error opening no\\nsuch/x.pcx: No such file or directory"},
      {"-f 'Glyphgrid Fixture' --descriptor '" + (dir / "d.fnt") + "' '" + dir.path() +
           "'/\"$(printf 'sheet\\n.png')\"",
       1,
       "The sheet's name \"sheet\\n.png\" cannot be written in the descriptor; rename it or "
       "write the XML form."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Export(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, "glyphgrid-export: " + c.line + "\n");
  }
  EXPECT_EQ(dir.Count(), 0u);
}

TEST(ExporterTest, HelpVersionAndFaceList) {
  EXPECT_EQ(Export("--help").code, 0);
  EXPECT_NE(Export("--help").out.find("Usage: glyphgrid-export [OPTIONS] OUTPUT.pcx"),
            std::string::npos);
  EXPECT_EQ(Export("--version").out, "glyphgrid-export 1.0.0\n");
  const Result faces = Export("--list-faces");
  EXPECT_EQ(faces.code, 0);
  EXPECT_NE(faces.out.find("DejaVu Sans\nDejaVu Sans Mono\nDejaVu Serif\nGlyphgrid Fixture\n"),
            std::string::npos)
      << faces.out;
  EXPECT_NE(faces.out.find("Liberation Serif\n"), std::string::npos);
}

TEST(ExporterTest, WriteFailuresExitOneAndLeaveNothing) {
  ScratchDir dir;
  const std::string missing = dir / "no/such/folder/out.pcx";
  Result r = Export("-f 'Glyphgrid Fixture' -s 8 '" + missing + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "glyphgrid-export: Error opening " + missing + ": No such file or directory\n");
  EXPECT_EQ(dir.Count(), 0u);

  for (const char* format : {"pcx", "png"}) {
    r = Export("-f 'Glyphgrid Fixture' -s 8 --format " + std::string(format) + " -", "/dev/full");
    EXPECT_EQ(r.code, 1) << format;
    EXPECT_EQ(r.err, "glyphgrid-export: Error writing standard output: No space left on device\n")
        << format;
  }

  // A closed standard output is not written through its name either.
  r = Export("-f 'Glyphgrid Fixture' -s 8 /dev/stdout", "&-");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "glyphgrid-export: Error opening /dev/stdout: Bad file descriptor\n");

  for (const char* args : {"--help", "--version"}) {
    r = Export(args, "/dev/full");
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.err, "glyphgrid-export: Error writing standard output: No space left on device\n");
  }
}

// The display fonts and the C header written with no sheet hold the bytes they hold beside one:
// the same pipeline lays them out, and nothing else is written.
TEST(ExporterTest, SideFilesAloneAreTheFilesWrittenBesideASheet) {
  for (const std::string mode : {"monochrome", "antialiased"}) {
    ScratchDir with, alone;
    const std::string font = "-f 'DejaVu Sans' --px -16 -m " + mode + " --chars 32-126,0x1EA0 ";
    const auto sides = [](const ScratchDir& dir) {
      return "--gfx '" + (dir / "f.h") + "' --vlw '" + (dir / "f.vlw") + "' --bdf '" +
             (dir / "f.bdf") + "' --c-header '" + (dir / "c.h") + "' ";
    };
    ASSERT_EQ(Export(font + sides(with) + "'" + (with / "f.png") + "'").code, 0) << mode;
    const Result r = Export(font + sides(alone));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(alone.Count(), 4u);
    for (const char* name : {"f.h", "f.vlw", "f.bdf", "c.h"}) {
      EXPECT_FALSE(ReadFile(alone / name).empty()) << name;
      EXPECT_EQ(ReadFile(alone / name), ReadFile(with / name)) << mode << " " << name;
    }
  }
}

// Several outputs are written all or none: a descriptor that cannot be written leaves the
// sheet it describes as it was, and no temporary file behind.
TEST(ExporterTest, OutputsAreWrittenAllOrNone) {
  ScratchDir dir;
  const std::string sheet = dir / "sheet.png";
  ASSERT_EQ(Export("-f 'Glyphgrid Fixture' -s 8 '" + sheet + "'").code, 0);
  const std::string before = ReadFile(sheet);
  std::filesystem::create_directories(dir / "fonts");
  struct Case {
    std::string sheet;
    std::string options;
    std::string message;
  };
  const Case cases[] = {
      {sheet, "--descriptor '" + (dir / "fonts") + "'",
       "glyphgrid-export: Error opening " + (dir / "fonts") + ": Is a directory\n"},
      {sheet, "--c-header '" + (dir / "no/such.h") + "'",
       "glyphgrid-export: Error opening " + (dir / "no/such.h") + ": No such file or directory\n"},
      {dir / "sheet\"1.png", "--descriptor '" + (dir / "sheet.fnt") + "' --descriptor-format text",
       "glyphgrid-export: The sheet's name \"sheet\\\"1.png\" cannot be written in the descriptor; "
       "rename it or write the XML form.\n"},
      // The binary form's page names are of one length: 10 pages and more are refused.
      {sheet, "--layout packed --texture 128 --descriptor-format binary --descriptor '" +
                  (dir / "sheet.fnt") + "'",
       "glyphgrid-export: The binary descriptor needs page names of one length, and \"sheet_10.png\" "
       "is not as long as \"sheet_0.png\"; write the text or XML form.\n"},
      // Engines look for pages in the descriptor's folder and below it, never above.
      {sheet, "--descriptor '" + (dir / "fonts/sheet.fnt") + "'",
       "glyphgrid-export: The sheet \"" + sheet + "\" is not in the descriptor's folder or one "
           "below it, where engines look for its pages; write the sheet into \"" +
           (dir / "fonts") + "\".\n"},
  };
  for (const Case& c : cases) {
    const Result r = Export("-f 'DejaVu Sans' -s 9 " + c.options + " '" + c.sheet + "'");
    EXPECT_EQ(r.code, 1) << c.options;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(ReadFile(sheet), before);
    EXPECT_EQ(dir.Count(), 2u) << c.options;  // the sheet and the folder
  }
}

TEST(ExporterTest, FixtureSheetHasTheExpectedGrid) {
  ScratchDir dir;
  const std::string path = dir / "fixture.pcx";
  const Result r = Export("-f 'Glyphgrid Fixture' -s 8 '" + path + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Widest glyph 41 ('2'), all 80 tall: cells 48 x 96.
  EXPECT_EQ(CheckSheet(path, "monochrome"), "769 577 48 96\n");
}

TEST(ExporterTest, CharacterSetsWarnOfMissingGlyphsAndAreRefusedWhenTooTall) {
  ScratchDir dir;
  const std::string path = dir / "set.pcx";
  // The fixture has '0' to '2' and 'A'; the others draw its default glyph.
  Result r = Export("-f 'Glyphgrid Fixture' -s 8 --chars 0x30-0x33,65,0xE9-0xEA,0x20AC '" + path +
                    "'");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "glyphgrid-export: warning: the face lacks 4 of the 8 characters, drawn as its "
                   "missing glyph: U+0033, U+00E9-U+00EA, U+20AC\n");
  // One row of 48 x 96 cells.
  EXPECT_EQ(ReadFile(path).substr(8, 4), std::string("\x00\x03\x60\x00", 4));

  // 96-pixel cells: 341 rows fit in 32767 pixels, 5456 characters.
  r = Export("-f 'Glyphgrid Fixture' -s 8 --chars 0x100-0x2000 '" + dir / "tall.pcx" + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "glyphgrid-export: The 7937 characters need 497 rows of cells 96 pixels tall, "
                   "more than the 32767 pixels a PCX file can hold: 341 rows (5456 characters) "
                   "fit at this size; choose fewer characters or a smaller size.\n");
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(ExporterTest, OutlineFontSheetsReadBackInBothModes) {
  ScratchDir dir;
  struct Case {
    std::string args;
    std::string mode;
  };
  const Case cases[] = {
      {"", "monochrome"},  // the defaults: "Times New Roman", as Liberation Serif, 12
      {"-f 'DejaVu Sans' -s 24 -m antialiased", "antialiased"},
      {"-f 'DejaVu Sans' -y 'Bold Italic' -s 10 -m antialiased --min-color 200 --max-color 20",
       "antialiased"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "sheet.pcx";
    const Result r = Export(c.args + " '" + path + "'");
    ASSERT_EQ(r.code, 0) << c.args << r.err;
    EXPECT_EQ(CheckSheet(path, c.mode).rfind("FAILED", 0), std::string::npos)
        << c.args << ": " << CheckSheet(path, c.mode);
  }
}

// The PNG holds the PCX's pixels and palette, or its ink as alpha, read back by Pillow; the
// name's ending (any case) or --format chooses it.
TEST(ExporterTest, PngSheetsHoldThePcxPixels) {
  ScratchDir dir;
  struct Case {
    std::string settings;
    std::string png_options;
    std::string png_name;
    std::string kind;
    std::string mode;
  };
  const Case cases[] = {
      {"-f 'Glyphgrid Fixture' -s 8", "", "sheet.png", "indexed", "monochrome"},
      {"-f 'DejaVu Sans' -s 24 -m antialiased", "", "SHEET.PNG", "indexed", "antialiased"},
      {"-f 'DejaVu Sans' -y Bold -s 11 -m antialiased --min-color 200 --max-color 20",
       "--format png", "sheet", "indexed", "antialiased"},
      {"-f 'Liberation Mono' -s 16", "--alpha", "sheet.png", "alpha", "monochrome"},
      {"-f 'DejaVu Serif' -y Italic -s 20 -m antialiased", "--alpha --format png", "sheet.bin",
       "alpha", "antialiased"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings + " " + c.png_options + " " + c.png_name);
    const std::string pcx = dir / "sheet.pcx", png = dir / c.png_name;
    ASSERT_EQ(Export(c.settings + " '" + pcx + "'").code, 0);
    const Result r = Export(c.settings + " " + c.png_options + " '" + png + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(PngCheckPasses(png));
    EXPECT_EQ(RunChecker("compare_png.py", "'" + png + "' '" + pcx + "' " + c.kind + " " + c.mode),
              "ok\n");
  }
  // Standard output says nothing of a format: --format does.
  ASSERT_EQ(Export("-f 'Glyphgrid Fixture' -s 8 '" + (dir / "sheet.png") + "'").code, 0);
  const Result piped = Export("-f 'Glyphgrid Fixture' -s 8 --format png -");
  ASSERT_EQ(piped.code, 0);
  EXPECT_EQ(piped.out, ReadFile(dir / "sheet.png"));
}

// One line of a descriptor, text or XML: its tag and attributes, values without their quotes.
struct Entry {
  std::string tag;
  std::map<std::string, std::string> values;
  int Int(const std::string& key) const {
    const auto it = values.find(key);
    return it == values.end() ? -99999 : std::stoi(it->second);
  }
};

// Reads a descriptor back, one element or line at a time; XML's enclosing elements are left out.
std::vector<Entry> ParseDescriptor(const std::string& text) {
  std::vector<Entry> entries;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(0, line.find_first_not_of(' '));
    if (line.rfind("<?", 0) == 0 || line.rfind("</", 0) == 0) continue;
    if (line[0] == '<') line = line.substr(1, line.find_last_not_of("/>") );
    Entry e;
    std::istringstream words(line);
    words >> e.tag;
    std::string rest;
    std::getline(words, rest);
    for (size_t at = 0; (at = rest.find_first_not_of(' ', at)) != std::string::npos;) {
      const size_t eq = rest.find('=', at);
      const std::string key = rest.substr(at, eq - at);
      size_t end;
      std::string value;
      if (rest[eq + 1] == '"') {
        end = rest.find('"', eq + 2);
        value = rest.substr(eq + 2, end - eq - 2);
        ++end;
      } else {
        end = std::min(rest.find(' ', eq), rest.size());
        value = rest.substr(eq + 1, end - eq - 1);
      }
      e.values[key] = value;
      at = end;
    }
    if (!e.values.empty()) entries.push_back(e);
  }
  return entries;
}

// The descriptor describes the sheet beside it: every rectangle as a reader finds it on the
// sheet, the sheet's size and name, the face, and the font's kerning.
TEST(ExporterTest, DescriptorsDescribeTheSheetWrittenWithThem) {
  struct Case {
    std::string args;
    std::string sheet, descriptor;  // in the scratch folder
    std::string page;  // the sheet's name as the descriptor gives it
    std::string face;
    int antialias;
    bool kerning;  // the face has pair kerning
  };
  const Case cases[] = {
      {"-f 'Glyphgrid Fixture' -s 8", "sheet.png", "sheet.fnt", "sheet.png", "Glyphgrid Fixture",
       0, false},
      {"-f 'DejaVu Sans' -y Bold -s 20 -m antialiased", "img/sheet.png", "sheet.XML",
       "img/sheet.png", "DejaVu Sans", 1, true},
      {"-s 16 --descriptor-format xml", "fonts/sheet.png", "fonts/./sheet.fnt", "sheet.png",
       "Liberation Serif", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.descriptor);
    ScratchDir dir;
    std::filesystem::create_directories(dir / "img");
    std::filesystem::create_directories(dir / "fonts");
    // The grey sheet, whose pixels are the PCX's.
    const Result r = Export(c.args + " --no-alpha --descriptor '" + (dir / c.descriptor) + "' '" +
                            (dir / c.sheet) + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string file = ReadFile(dir / c.sheet), text = ReadFile(dir / c.descriptor);
    sheet_reference::Image sheet;
    ASSERT_EQ(sheet_reference::DecodePng(reinterpret_cast<const uint8_t*>(file.data()),
                                         file.size(), &sheet),
              "");
    const bool xml = c.descriptor.find("XML") != std::string::npos || c.args.find("xml") != std::string::npos;
    EXPECT_EQ(text.rfind("<?xml", 0) == 0, xml);
    if (xml) {
      // A real XML reader takes it whole: Python's expat, through xml.etree.
      const std::string parse = std::string(GLYPHGRID_PYTHON) +
                                " -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' '" +
                                (dir / c.descriptor) + "'";
      EXPECT_EQ(std::system(parse.c_str()), 0);
    }
    const std::vector<Entry> entries = ParseDescriptor(text);
    ASSERT_GE(entries.size(), 4u + 95u);
    const Entry &info = entries[0], &common = entries[1], &page = entries[2], &chars = entries[3];
    ASSERT_EQ(info.tag, "info");
    EXPECT_EQ(info.values.at("face"), c.face);
    EXPECT_EQ(info.Int("bold"), c.args.find("Bold") != std::string::npos ? 1 : 0);
    EXPECT_EQ(info.Int("aa"), c.antialias);
    EXPECT_EQ(info.values.at("padding"), "0,0,0,0");
    EXPECT_EQ(info.values.at("spacing"), "1,1");
    ASSERT_EQ(common.tag, "common");
    EXPECT_EQ(common.Int("scaleW"), sheet.width);
    EXPECT_EQ(common.Int("scaleH"), sheet.height);
    EXPECT_EQ(common.Int("pages"), 1);
    // A grey sheet: the glyphs in the colour channels, alpha one.
    EXPECT_EQ(common.Int("packed"), 0);
    EXPECT_EQ(common.Int("alphaChnl"), 4);
    EXPECT_EQ(common.Int("redChnl") | common.Int("greenChnl") | common.Int("blueChnl"), 0);
    EXPECT_EQ(info.Int("unicode"), 1);
    EXPECT_EQ(page.tag, "page");
    EXPECT_EQ(page.values.at("file"), c.page);
    EXPECT_EQ(chars.tag, "chars");
    EXPECT_EQ(chars.Int("count"), 95);

    const auto rects = sheet_reference::GlyphRects(sheet, 95);
    for (int i = 0; i < 95; ++i) {
      const Entry& ch = entries[4 + static_cast<size_t>(i)];
      SCOPED_TRACE(i);
      ASSERT_EQ(ch.tag, "char");
      EXPECT_EQ(ch.Int("id"), 32 + i);
      const auto& rect = rects[static_cast<size_t>(i)];
      EXPECT_EQ(ch.Int("x"), rect.x);
      EXPECT_EQ(ch.Int("y"), rect.y);
      EXPECT_EQ(ch.Int("width"), rect.width);
      EXPECT_EQ(ch.Int("height"), rect.height);
      EXPECT_EQ(ch.Int("height"), common.Int("lineHeight"));
      EXPECT_EQ(ch.Int("xoffset") | ch.Int("yoffset") | ch.Int("page"), 0);
      EXPECT_EQ(ch.Int("chnl"), 15);
      EXPECT_GT(ch.Int("xadvance"), 0);
    }
    // The space is captured twice its advance wide and never trimmed.
    if (!c.antialias) {
      EXPECT_EQ(entries[4].Int("width"), 2 * entries[4].Int("xadvance"));
    }
    EXPECT_GT(common.Int("base"), 0);
    EXPECT_LT(common.Int("base"), common.Int("lineHeight"));
    if (c.face == "Glyphgrid Fixture") {
      EXPECT_EQ(common.Int("base"), 64);  // its FONT_ASCENT
    }

    // "AV" kerns closer in both outline faces; no pair of 0 is listed.
    std::map<std::pair<int, int>, int> kerning;
    for (size_t k = 4 + 95; k < entries.size(); ++k)
      if (entries[k].tag == "kerning") {
        EXPECT_NE(entries[k].Int("amount"), 0);
        kerning[{entries[k].Int("first"), entries[k].Int("second")}] = entries[k].Int("amount");
      }
    EXPECT_EQ(kerning.empty(), !c.kerning);
    if (c.kerning) {
      EXPECT_LT((kerning[{'A', 'V'}]), 0);
    }
  }
}

// The three forms hold the same fields, read back by a reader written from BMFont's
// documentation that also holds the text and XML forms to BMFont's order of keys; the binary
// form writes names the text form cannot. An alpha sheet says its glyphs are in alpha. info
// gives the style drawn, a font file's own italic among them, and the pixel size asked. Packed
// italic pages give every glyph offsets of its own, of either sign, on several pages.
TEST(ExporterTest, DescriptorFormsReadBackFieldForField) {
  const std::string italic = "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
  struct Case {
    std::string args;
    std::string sheet;
    std::vector<std::string> forms;  // descriptor names, by ending or with their option
    std::string info;  // the start of the info line as the reader prints it
    std::string common;  // the common line's channel fields
    std::string first_page;  // the first page's file
  };
  const Case cases[] = {
      {"-f 'DejaVu Sans' -y Bold -s 3 -m antialiased --no-alpha", "sheet.png",
       {"d.fnt", "d.xml", "d.bin --descriptor-format binary"},
       "info face=DejaVu Sans size=30 bold=1 italic=0 ",
       "packed=0 alphaChnl=4 redChnl=0 greenChnl=0 blueChnl=0\n", "sheet.png"},
      {"-f 'Liberation Serif' -y Italic --px 16", "img/it&\"s.png",
       {"d.xml", "d.bin --descriptor-format binary"},
       "info face=Liberation Serif size=16 bold=0 italic=1 ",
       "packed=0 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n", "img/it&\"s.png"},
      {"--font-file '" + italic + "' --px -16 --layout packed --texture 128 --padding 0,1,2,3 "
       "--spacing 2,1", "p.png", {"d.fnt", "d.xml", "d.bin --descriptor-format binary"},
       "info face=Liberation Serif size=16 bold=0 italic=1 ",
       "packed=0 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n", "p_0.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    std::filesystem::create_directories(dir / "img");
    std::string first;
    for (const std::string& form : c.forms) {
      const std::string name = form.substr(0, form.find(' ')), option = form.substr(name.size());
      const Result r = Export(c.args + " --descriptor '" + (dir / name) + "'" + option + " '" +
                              (dir / c.sheet) + "'");
      ASSERT_EQ(r.code, 0) << r.err;
      const std::string fields = RunChecker("bmfont.py", "'" + (dir / name) + "'");
      ASSERT_EQ(fields.rfind("FAILED", 0), std::string::npos) << form << ": " << fields;
      if (first.empty()) first = fields;
      EXPECT_EQ(fields, first) << form;
    }
    EXPECT_EQ(first.rfind(c.info, 0), 0u) << first;
    EXPECT_NE(first.find(c.common), std::string::npos) << first;
    EXPECT_NE(first.find("\npage id=0 file=" + c.first_page + "\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\nkerning first=65 second=86 amount=-"), std::string::npos);
  }
}

// The alpha of every pixel of a PNG page, as Pillow decodes it for any PNG colour type.
std::string PageAlpha(const std::string& png, int* width, int* height) {
  ScratchDir dir;
  const std::string cmd = std::string(GLYPHGRID_PYTHON) +
                          " -c 'import sys; from PIL import Image; i = Image.open(sys.argv[1])"
                          ".convert(\"RGBA\"); print(*i.size); sys.stdout.flush(); "
                          "sys.stdout.buffer.write(i.getchannel(\"A\").tobytes())' '" + png +
                          "' >" + (dir / "alpha");
  if (std::system(cmd.c_str()) != 0) return "";
  std::string data = ReadFile(dir / "alpha");
  std::istringstream head(data.substr(0, data.find('\n')));
  head >> *width >> *height;
  return data.substr(data.find('\n') + 1);
}

// The packed layout holds each glyph's whole ink as FreeType draws it, italic overhangs left
// of the pen and beyond the advance included, at the descriptor's rectangle and offsets, the
// padding around it clear, on power-of-two pages no larger than asked for, several when one
// is full: those at the descriptor's scaleW and scaleH, the last no larger and, holding what
// is left, smaller.
TEST(ExporterTest, PackedPagesHoldEachGlyphsWholeInkWhereTheDescriptorSays) {
  const std::string italic = "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
  struct Case {
    std::string face, style;
    gdi::FontSource source;
    long px;
    std::string options;
    int largest;
    size_t pages;
  };
  const Case cases[] = {
      {"", "Regular", {italic}, 16, "--padding 1,1,1,1", 4096, 1},
      {"DejaVu Sans", "Bold", {}, 20, "--padding 0,2,1,3 --spacing 2,1 --texture 64", 64, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ScratchDir dir;
    const std::string font_option = c.source.file.empty() ? "-f '" + c.face + "' -y " + c.style
                                                          : "--font-file '" + c.source.file + "'";
    const Result r = Export(font_option + " --px " + std::to_string(c.px) + " --layout packed " +
                            c.options + " --descriptor '" + (dir / "x.fnt") + "' '" +
                            (dir / "x.png") + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Entry> entries = ParseDescriptor(ReadFile(dir / "x.fnt"));
    ASSERT_GT(entries.size(), 3u);
    const Entry &info = entries[0], &common = entries[1];
    const int scale_w = common.Int("scaleW"), scale_h = common.Int("scaleH");
    EXPECT_EQ(scale_w & (scale_w - 1), 0);
    EXPECT_EQ(scale_h & (scale_h - 1), 0);
    EXPECT_LE(std::max(scale_w, scale_h), c.largest);
    std::vector<std::string> pages;
    std::vector<std::pair<int, int>> sizes;
    for (const Entry& e : entries)
      if (e.tag == "page") {
        EXPECT_EQ(e.values.at("file"),
                  c.pages == 1 ? "x.png" : "x_" + std::to_string(pages.size()) + ".png");
        int w = 0, h = 0;
        pages.push_back(PageAlpha(dir / e.values.at("file"), &w, &h));
        sizes.emplace_back(w, h);
        ASSERT_EQ(pages.back().size(), static_cast<size_t>(w) * h);
      }
    ASSERT_EQ(pages.size(), c.pages);
    for (size_t p = 0; p + 1 < pages.size(); ++p)
      EXPECT_EQ(sizes[p], std::make_pair(scale_w, scale_h)) << p;
    const auto [last_w, last_h] = sizes.back();
    EXPECT_EQ((last_w & (last_w - 1)) | (last_h & (last_h - 1)), 0);
    EXPECT_TRUE(last_w <= scale_w && last_h <= scale_h);
    if (c.pages == 1) {
      EXPECT_EQ(sizes.back(), std::make_pair(scale_w, scale_h));
    } else {
      EXPECT_LT(last_w * last_h, scale_w * scale_h);
    }
    EXPECT_EQ(common.Int("pages"), static_cast<int>(c.pages));
    int pad[4] = {};
    std::sscanf(info.values.at("padding").c_str(), "%d,%d,%d,%d", &pad[0], &pad[1], &pad[2], &pad[3]);

    CFont font;
    ASSERT_TRUE(CreateFontFromTexts(c.face, c.style, "", 0, c.source, &font, c.px).ok());
    CDC dc;
    dc.SelectObject(&font);
    bool overhangs = false;
    for (const Entry& ch : entries) {
      if (ch.tag != "char") continue;
      const auto code = static_cast<char32_t>(ch.Int("id"));
      SCOPED_TRACE(ch.Int("id"));
      gdi::CharBits bits;
      ASSERT_TRUE(dc.GetCharBits(code, &bits));
      auto ink = [&](int x, int y) {  // FreeType's pixel at x, y from the pen at the line's top
        x -= bits.x, y -= bits.y;
        return bits.bits && x >= 0 && y >= 0 && x < bits.width && y < bits.height &&
               ((bits.bits[y * bits.stride + x / 8] >> (7 - x % 8)) & 1);
      };
      int total = 0;
      for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x) total += ink(bits.x + x, bits.y + y);
      const int w = ch.Int("width"), h = ch.Int("height");
      if (total == 0) {
        EXPECT_EQ(w | h, 0);
        continue;
      }
      const std::string& page = pages.at(static_cast<size_t>(ch.Int("page")));
      int found = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int px = ch.Int("x") + x, py = ch.Int("y") + y;
          const auto [page_w, page_h] = sizes.at(static_cast<size_t>(ch.Int("page")));
          ASSERT_LT(px, page_w);
          ASSERT_LT(py, page_h);
          const bool drawn = page[static_cast<size_t>(py) * page_w + px] != 0;
          const bool padding = y < pad[0] || x >= w - pad[1] || y >= h - pad[2] || x < pad[3];
          ASSERT_EQ(drawn, !padding && ink(ch.Int("xoffset") + x, ch.Int("yoffset") + y))
              << x << "," << y;
          found += drawn;
        }
      EXPECT_EQ(found, total);
      overhangs |= ch.Int("xoffset") + pad[3] < 0;
    }
    EXPECT_TRUE(overhangs);  // the italic j and /, DejaVu's j
  }
}

// --proof draws the line the dialog's sheet view sets from the same sheet, its text or the
// set's own characters; every other file is the one written without it.
TEST(ExporterTest, AProofIsTheSampleLineOfTheFontWrittenAndChangesNothingElse) {
  ScratchDir dir;
  struct Case {
    std::string args, sheet, text;
    bool descriptor;
    LayoutOptions layout;
  };
  LayoutOptions packed;
  packed.kind = LayoutKind::Packed;
  packed.largest_page = {64, 64};
  const Case cases[] = {
      {"-m antialiased", "grid.pcx", "AVATAR Wave, \u03A9mega!", false, LayoutOptions()},
      {"--layout packed --texture 64", "packed.png", "", true, packed},
  };
  const std::string plain = dir / "plain", proofed = dir / "proofed";
  std::filesystem::create_directories(plain);
  std::filesystem::create_directories(proofed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The same export into two folders, the second with a proof.
    auto run = [&](const std::string& folder, const std::string& proof) {
      const Result r =
          Export("-f 'DejaVu Sans' -s 3 " + c.args + " " +
                 (c.descriptor ? "--descriptor '" + folder + "/d.fnt' " : std::string()) + proof +
                 "'" + folder + "/" + c.sheet + "'");
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "");
    };
    run(plain, "");
    const std::string text = c.text.empty() ? "" : "--proof-text '" + c.text + "' ";
    run(proofed, "--proof '" + (dir / "proof.png") + "' " + text);
    for (const auto& entry : std::filesystem::directory_iterator(plain)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(ReadFile(entry.path().string()) == ReadFile(proofed + "/" + name)) << name;
    }

    ExportSettings s;
    s.face = "DejaVu Sans";
    s.size = "3";
    s.rendering.antialias = c.args.find("antialiased") != std::string::npos;
    SheetPreview sheet;
    ASSERT_TRUE(PrepareSheet(s, c.layout, &sheet).ok());
    const SheetIndex index(sheet.layout, CharSet());
    const SampleLine want = SetSampleLine(
        sheet.glyphs, sheet.layout, index,
        DecodeUtf8(c.text.empty() ? SetText(sheet.glyphs.set(), kProofCharacters) : c.text));
    const std::string file = ReadFile(dir / "proof.png");
    sheet_reference::Image got;
    ASSERT_EQ(sheet_reference::DecodePng(reinterpret_cast<const uint8_t*>(file.data()),
                                         file.size(), &got),
              "");
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels);
    // No ink is white, all ink black, the mark red.
    auto colour = [&](int k) {
      return std::vector<uint8_t>(got.palette.begin() + 3 * k, got.palette.begin() + 3 * k + 3);
    };
    EXPECT_EQ(colour(0), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(colour(kSampleInk), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(colour(kSampleMark), (std::vector<uint8_t>{220, 0, 0}));
  }
  // A text that holds no character, or is not UTF-8, is a bad value.
  for (const char* bad : {"''", "\"$(printf '\\377')\""}) {
    const Result r = Export(std::string("--proof '") + (dir / "p.png") + "' --proof-text " + bad +
                            " '" + (dir / "x.pcx") + "'");
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_EQ(r.err.rfind("glyphgrid-export: --proof-text: ", 0), 0u) << r.err;
  }
}

// A descriptor's sheet is the alpha PNG unless --no-alpha says otherwise, whatever its name
// says of no format; a grid wider or taller than engines take, or a set of many pages, is
// written with a warning.
TEST(ExporterTest, DescriptorsGoWithAlphaPngPagesAndWarnOfLargeGrids) {
  ScratchDir dir;
  struct Case {
    std::string args, sheet;
    int alpha_channel;  // common's alphaChnl: 0 the glyphs, 4 opaque
    std::string warning;
  };
  const Case cases[] = {
      {"-s 2", "a.png", 0, ""},
      {"-s 2 --format png", "noending", 0, ""},
      {"-s 2", "noending", 0, ""},
      {"-s 2 --no-alpha", "b.png", 4, ""},
      {"-s 30", "big.png", 0,
       "glyphgrid-export: warning: the sheet is 4353 x 1825 pixels, larger than the 4096 many "
       "engines take; --layout packed puts the glyphs on pages of at most 4096.\n"},
      {"-s 30 --layout packed", "packed.png", 0, ""},
      // More than 64 pages: written, with how many on one line before them.
      {"-f 'DejaVu Sans' -s 2 --chars 32-126,160-591 --layout packed --texture 32", "many.png", 0,
       "glyphgrid-export: warning: writing 71 pages (1 MB of pixels).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.sheet);
    const Result r = Export(c.args + " --descriptor '" + (dir / "d.fnt") + "' '" + (dir / c.sheet) + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, c.warning);
    EXPECT_EQ(ParseDescriptor(ReadFile(dir / "d.fnt"))[1].Int("alphaChnl"), c.alpha_channel);
    // A sheet of several pages is NAME_0.png, NAME_1.png, ...
    const std::string first = dir / c.sheet;
    const std::string page0 = first.substr(0, first.size() - 4) + "_0.png";
    EXPECT_EQ(ReadFile(std::filesystem::exists(first) ? first : page0).substr(1, 3), "PNG");
  }
  // Without a descriptor nothing changes: no warning, and a name without an ending is PCX.
  const Result plain = Export("-s 30 '" + (dir / "big") + "'");
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(ReadFile(dir / "big")[0], '\x0a');
}

// A pixel height gives cells exactly that tall in both modes, heights between the size's steps
// of 10 among them; the heights the size can say come out as the size's sheets, byte for byte.
TEST(ExporterTest, PixelHeightsGiveCellsOfExactlyThatHeight) {
  ScratchDir dir;
  struct Case {
    std::string font;
    int px;
  };
  const Case cases[] = {{"-f 'DejaVu Sans'", 13}, {"-f 'DejaVu Sans'", 16},
                        {"-y Italic", 24},         {"-f 'Liberation Mono' -y Bold", 7}};
  for (const Case& c : cases) {
    for (const char* mode : {"monochrome", "antialiased"}) {
      SCOPED_TRACE(c.font + " " + mode + " " + std::to_string(c.px));
      const Result r = Export(c.font + " -m " + mode + " --px " + std::to_string(c.px) +
                              " --descriptor '" + (dir / "px.fnt") + "' '" + (dir / "px.png") + "'");
      ASSERT_EQ(r.code, 0) << r.err;
      const std::vector<Entry> entries = ParseDescriptor(ReadFile(dir / "px.fnt"));
      ASSERT_GT(entries.size(), 4u);
      EXPECT_EQ(entries[1].Int("lineHeight"), c.px);
      for (size_t i = 4; i < 4 + 95; ++i) EXPECT_EQ(entries[i].Int("height"), c.px);
    }
  }
  struct Same {
    std::string px, size;
  };
  const Same same[] = {{"--px 120", "-s 12"},
                       {"--px 120 -m antialiased", "-s 12 -m antialiased"},
                       {"--px -20 -f 'DejaVu Serif'", "-s -2 -f 'DejaVu Serif'"}};
  for (const Same& c : same) {
    ASSERT_EQ(Export(c.px + " '" + (dir / "px.pcx") + "'").code, 0) << c.px;
    ASSERT_EQ(Export(c.size + " '" + (dir / "size.pcx") + "'").code, 0) << c.size;
    EXPECT_TRUE(ReadFile(dir / "px.pcx") == ReadFile(dir / "size.pcx")) << c.px;
  }
}

// The C header compiles without a warning as C99 and C++17 with every compiler at hand, and its
// arrays hold the sheet beside it: every pixel, and each glyph as a reader finds it on the sheet
// with the advance the descriptor of the same run gives.
// The descriptor names the sheet as it was named, a link not followed: the same page whether
// or not the link's target exists yet.
TEST(ExporterTest, TheDescriptorNamesTheSheetAsGiven) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "real");
  std::filesystem::create_symlink("real/sheet.png", dir / "link.png");
  for (const char* run : {"first", "second"}) {
    const Result r = Export("-f 'Glyphgrid Fixture' -s 8 --descriptor '" + (dir / "d.fnt") +
                            "' '" + (dir / "link.png") + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "d.fnt").find("\npage id=0 file=\"link.png\"\n"), std::string::npos)
        << run;
  }
}

TEST(ExporterTest, CHeaderCompilesAndHoldsTheSheet) {
  ScratchDir dir;
  const Result r = Export("-f 'DejaVu Sans' -s 5 -m antialiased --no-alpha --c-header '" +
                          (dir / "5-px font.h") + "' --descriptor '" + (dir / "sheet.fnt") +
                          "' '" + (dir / "sheet.png") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string file = ReadFile(dir / "sheet.png");
  sheet_reference::Image sheet;
  ASSERT_EQ(sheet_reference::DecodePng(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                       &sheet),
            "");
  // Included twice, as headers are; prints the sizes, the glyphs and then the pixels.
  std::ofstream(dir / "dump.c") << "#include \"5-px font.h\"\n#include \"5-px font.h\"\n"
      "#include <stdio.h>\n"
      "int main(void) {\n"
      "  int i;\n"
      "  printf(\"%d %d %d %d\\n\", font_5_px_font_width, font_5_px_font_height,\n"
      "         font_5_px_font_first_char, font_5_px_font_glyph_count);\n"
      "  for (i = 0; i < font_5_px_font_glyph_count; ++i) {\n"
      "    const font_5_px_font_glyph* g = &font_5_px_font_glyphs[i];\n"
      "    printf(\"%d %d %d %d %d\\n\", g->x, g->y, g->width, g->height, g->advance);\n"
      "  }\n"
      "  fwrite(font_5_px_font_pixels, 1, sizeof font_5_px_font_pixels, stdout);\n"
      "  return 0;\n"
      "}\n";
  std::string expected = std::to_string(sheet.width) + " " + std::to_string(sheet.height) + " 32 95\n";
  const auto rects = sheet_reference::GlyphRects(sheet, 95);
  const std::vector<Entry> entries = ParseDescriptor(ReadFile(dir / "sheet.fnt"));
  for (int i = 0; i < 95; ++i) {
    const auto& g = rects[static_cast<size_t>(i)];
    expected += std::to_string(g.x) + " " + std::to_string(g.y) + " " + std::to_string(g.width) +
                " " + std::to_string(g.height) + " " +
                std::to_string(entries[4 + static_cast<size_t>(i)].Int("xadvance")) + "\n";
  }
  expected.append(sheet.pixels.begin(), sheet.pixels.end());

  std::vector<std::string> compilers = {"gcc -std=c99 -x c", "g++ -std=c++17 -x c++"};
  if (std::system("command -v clang >/dev/null") == 0) {
    compilers.push_back("clang -std=c99 -x c");
    compilers.push_back("clang++ -std=c++17 -x c++");
  }
  for (const std::string& cc : compilers) {
    SCOPED_TRACE(cc);
    const std::string build = "cd '" + dir.path() + "' && " + cc +
                              " -Wall -Wextra -pedantic -Werror dump.c -o dump 2>errors";
    ASSERT_EQ(std::system(build.c_str()), 0) << ReadFile(dir / "errors");
    EXPECT_EQ(ReadFile(dir / "errors"), "");
    ASSERT_EQ(std::system(("'" + (dir / "dump") + "' >'" + (dir / "dumped") + "'").c_str()), 0);
    EXPECT_TRUE(ReadFile(dir / "dumped") == expected);
  }
}

TEST(ExporterTest, StandardOutputAndFilesHoldTheSameBytesAsTheLibrary) {
  ScratchDir dir;
  const std::string path = dir / "out.pcx";
  ASSERT_EQ(Export("-f 'DejaVu Sans' -s 14 -m antialiased '" + path + "'").code, 0);
  const Result piped = Export("-f 'DejaVu Sans' -s 14 -m antialiased -");
  ASSERT_EQ(piped.code, 0);

  ExportSettings settings;
  settings.face = "DejaVu Sans";
  settings.size = "14";
  settings.rendering.antialias = 1;
  GlyphTable chars;
  ASSERT_TRUE(RunExport(settings, ExportOutputs::Sheet(dir / "library.pcx"), &chars).ok());
  const std::string library = ReadFile(dir / "library.pcx");
  EXPECT_GT(library.size(), 1867u);
  EXPECT_EQ(ReadFile(path), library);
  EXPECT_EQ(piped.out, library);
}

}  // namespace
