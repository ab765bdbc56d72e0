// The exporter as a user runs it: exit codes, exact messages, and its sheets read back by an
// independent reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "export.h"
#include "scratch_dir.h"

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

std::string RunChecker(const std::string& script, const std::string& args);

std::string CheckSheet(const std::string& path, const std::string& mode) {
  return RunChecker("check_sheet.py", "'" + path + "' " + mode);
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
      {"-m grey x.pcx", "glyphgrid-export: unknown mode \"grey\": use monochrome or antialiased."},
      {"-s 410 -m antialiased x.pcx",
       "glyphgrid-export: --size: The size is too large for Antialiased output: use a size "
       "from -409 to 409."},
      {"--bogus x.pcx", "glyphgrid-export: unknown option --bogus."},
      {"x.pcx -f", "glyphgrid-export: option -f needs a value."},
      {"--m x x.pcx",
       "glyphgrid-export: option --m is ambiguous: it could be --mode, --min-color or --max-color."},
      {"--list-faces=1", "glyphgrid-export: option --list-faces takes no value."},
      {"''", "glyphgrid-export: the output file name is empty; give a name, or - for standard output."},
      {"--chars 32-126,,160 x.pcx",
       "glyphgrid-export: --chars: The set has an empty item; remove the extra comma."},
      {"--chars-file /no/such.txt x.pcx",
       "glyphgrid-export: --chars-file: Cannot read /no/such.txt: No such file or directory."},
      {"--chars 65 --chars-file /no/such.txt x.pcx",
       "glyphgrid-export: use either --chars or --chars-file, not both."},
      {"--format gif x", "glyphgrid-export: unknown format \"gif\": use pcx or png."},
      {"--format png x.PCX", "glyphgrid-export: --format contradicts the ending of x.PCX."},
      {"--alpha x.pcx",
       "glyphgrid-export: --alpha needs a PNG sheet: name it .png or add --format png."},
  };
  for (const Case& c : cases) {
    const Result r = Export(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line) << c.args;
  }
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

  for (const char* args : {"--help", "--version"}) {
    r = Export(args, "/dev/full");
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.err, "glyphgrid-export: Error writing standard output: No space left on device\n");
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

TEST(ExporterTest, StandardOutputAndFilesHoldTheSameBytesAsTheLibrary) {
  ScratchDir dir;
  const std::string path = dir / "out.pcx";
  ASSERT_EQ(Export("-f 'DejaVu Sans' -s 14 -m antialiased '" + path + "'").code, 0);
  const Result piped = Export("-f 'DejaVu Sans' -s 14 -m antialiased -");
  ASSERT_EQ(piped.code, 0);

  ExportSettings settings;
  settings.face = "DejaVu Sans";
  settings.size = "14";
  settings.outputmode = 1;
  auto chars = std::make_unique<CCharacter[]>(kCharCount);
  ASSERT_TRUE(RunExport(settings, dir / "library.pcx", chars.get()).ok());
  const std::string library = ReadFile(dir / "library.pcx");
  EXPECT_GT(library.size(), 1867u);
  EXPECT_EQ(ReadFile(path), library);
  EXPECT_EQ(piped.out, library);
}

}  // namespace
