// Outlines and shadows end to end: the descriptor's outline and channel fields in every form,
// each glyph's fill where the plain coverage puts it on an RGBA page, a project's keys, and
// the refusals of values the options do not take.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "exporter_run.h"
#include "png_reference.h"
#include "scratch_dir.h"

using testing_exporter::Quote;
using testing_files::ReadFile;
using testing_files::ScratchDir;

namespace {

// Runs the exporter in a scratch folder with outline, shadow and colour options and judges it by
// its exit code, its message and the files it leaves. The descriptor is read back as numbers
// through one helper or searched as text, and the PNG page is decoded through another. The checks
// build on each other: a plain export gives the positions that an export with effects must keep,
// and a command line gives the bytes that a project must match.
const std::string kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The fields of the text descriptor's first line that starts with tag and, when given, holds
// the word with.
std::map<std::string, int> Fields(const std::string& descriptor, const std::string& tag,
                                  const std::string& with = "") {
  // Gives an empty map when no line matches, and reading an absent field with [] then gives 0, so
  // a caller has to check that the line was found.
  std::istringstream lines(descriptor);
  std::map<std::string, int> fields;
  for (std::string line; std::getline(lines, line);) {
    // The space after tag keeps "char" from matching a line that starts with "chars", and the
    // spaces around with keep "id=33" from matching "id=330". A word that ends its line is
    // therefore not found.
    if (line.rfind(tag + " ", 0) != 0 || (!with.empty() && line.find(" " + with + " ") == std::string::npos))
      continue;
    std::istringstream words(line);
    // Quoted values are skipped, and the later words of a name with spaces have no '=' and drop
    // out too. Of a list such as 1,2 std::stoi keeps the first number; it throws on a value that
    // starts with no number.
    for (std::string word; words >> word;)
      if (const size_t eq = word.find('='); eq != std::string::npos && word[eq + 1] != '"')
        fields[word.substr(0, eq)] = std::stoi(word.substr(eq + 1));
    break;
  }
  return fields;
}

sheet_reference::Image Page(const std::string& path) {
  const std::string file = ReadFile(path);
  sheet_reference::Image image;
  const std::string error = sheet_reference::DecodePng(
      reinterpret_cast<const uint8_t*>(file.data()), file.size(), &image);
  // ASSERT_EQ would not compile in a function that returns a value, so a failed decode is recorded
  // here and the image is returned as the decoder left it.
  EXPECT_EQ(error, "") << path;
  return image;
}

TEST(EffectsExport, DescriptorsSayTheOutlineAndWhatTheChannelsHold) {
  ScratchDir dir;
  const std::string base = "--font-file " + Quote(kBold) + " --px -32 --chars 65-70 --layout packed ";
  struct Case {
    const char* options;
    const char* text;  // info's outline and common's channels as the text form has them
    const char* xml;
    const char* json;
    uint8_t binary_outline;
  };
  // Each '|' parts two fragments that stand in different places of the descriptor and are searched
  // for separately. A width of 1.5 is expected as the whole number 2, and a shadow without an
  // outline leaves the outline and every channel field at 0.
  const Case cases[] = {
      {"--outline 1.5 --shadow 2,2,1 --fill-color ffd700",
       "outline=2|alphaChnl=2 redChnl=0 greenChnl=0 blueChnl=0",
       "outline=\"2\"|alphaChnl=\"2\" redChnl=\"0\" greenChnl=\"0\" blueChnl=\"0\"",
       "\"outline\":2}|\"alphaChnl\":2,\"redChnl\":0,\"greenChnl\":0,\"blueChnl\":0", 2},
      {"--outline 1 --channels", "outline=1|alphaChnl=1 redChnl=0 greenChnl=1 blueChnl=3",
       "outline=\"1\"|alphaChnl=\"1\" redChnl=\"0\" greenChnl=\"1\" blueChnl=\"3\"",
       "\"outline\":1}|\"alphaChnl\":1,\"redChnl\":0,\"greenChnl\":1,\"blueChnl\":3", 1},
      {"--shadow 1,1", "outline=0|alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0",
       "outline=\"0\"|alphaChnl=\"0\" redChnl=\"0\"", "\"outline\":0}|\"alphaChnl\":0,\"redChnl\":0",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    for (const char* form : {"text", "xml", "json", "binary"}) {
      const std::string fnt = dir / (std::string("x.") + form);
      const auto r = testing_exporter::Run(base + c.options + " --descriptor-format " + form +
                                           " --descriptor " + Quote(fnt) + " " +
                                           Quote(dir / "x.png"));
      ASSERT_EQ(r.code, 0) << r.err;
      const std::string written = ReadFile(fnt);
      // The binary form falls through to the JSON text here, which is never used: its branch below
      // ends with continue.
      const std::string want = std::string(form) == "text"  ? c.text
                               : std::string(form) == "xml" ? c.xml
                                                            : c.json;
      if (std::string(form) == "binary") {
        // info: its block's head, size, bits, charset, stretchH, aa, padding, spacing, outline.
        ASSERT_GT(written.size(), 4u + 5 + 13);
        // The 13 bytes before the outline are 2 of size, 1 each of bits and charset, 2 of
        // stretchH, 1 of aa, 4 of padding and 2 of spacing. After 4 bytes of file header and 5 of
        // block head the outline is byte 22, which the length check above keeps in range.
        EXPECT_EQ(static_cast<uint8_t>(written[4 + 5 + 13]), c.binary_outline);
        continue;
      }
      const size_t bar = want.find('|');
      EXPECT_NE(written.find(want.substr(0, bar)), std::string::npos) << form << "\n" << written.substr(0, 400);
      EXPECT_NE(written.find(want.substr(bar + 1)), std::string::npos) << form << "\n" << written.substr(0, 400);
    }
    // Each form's run rewrites the same x.png, so this is the page of the last one, binary.
    const sheet_reference::Image page = Page(dir / "x.png");
    EXPECT_EQ(page.channels, 4);
  }
}

// The fill where -m grey puts the glyph: the same base, line and advances; each box 2 pixels
// larger on every side (or 1, where the stroke's last column is less than half a level), and
// every wholly covered pixel of the plain page the fill's colour.
TEST(EffectsExport, FillStaysWhereTheFontPutsItAndBoxesGrow) {
  ScratchDir dir;
  // Both runs share these arguments, so any difference between their descriptors comes from the
  // effects alone.
  const std::string base =
      "--font-file " + Quote(kBold) + " --px -32 --chars 33-126 --layout packed --spacing 1 ";
  ASSERT_EQ(testing_exporter::Run(base + "-m grey --descriptor " + Quote(dir / "plain.fnt") + " " +
                                  Quote(dir / "plain.png"))
                .code,
            0);
  // The quotes keep the shell from taking '#' as the start of a comment. The outline's colour
  // differs from the fill's in every channel, so a fill drawn out of place shows.
  const auto r = testing_exporter::Run(base + "--outline 2 --fill-color FF8000 --outline-color "
                                              "'#102030' --descriptor " +
                                       Quote(dir / "fx.fnt") + " " + Quote(dir / "fx.png"));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string plain = ReadFile(dir / "plain.fnt"), fx = ReadFile(dir / "fx.fnt");
  EXPECT_EQ(Fields(plain, "common")["base"], Fields(fx, "common")["base"]);
  EXPECT_EQ(Fields(plain, "common")["lineHeight"], Fields(fx, "common")["lineHeight"]);
  const sheet_reference::Image plain_page = Page(dir / "plain.png"), fx_page = Page(dir / "fx.png");
  ASSERT_EQ(fx_page.channels, 4);
  // The plain page may have another number of channels than 4; its last one is read as the
  // coverage, whichever number it has.
  const int plain_channels = plain_page.channels;
  int whole = 0;
  for (int id = 33; id <= 126; ++id) {
    SCOPED_TRACE(id);
    const std::string key = "id=" + std::to_string(id);
    auto p = Fields(plain, "char", key), e = Fields(fx, "char", key);
    // Without this a missing glyph would read as a box of 0 by 0, and the pixel loops would check
    // nothing.
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(e["xadvance"], p["xadvance"]);
    // Rounded out, less an edge the stroke covers by less than half a level.
    const int left = p["xoffset"] - e["xoffset"], top = p["yoffset"] - e["yoffset"];
    const int right = e["xoffset"] + e["width"] - p["xoffset"] - p["width"];
    const int bottom = e["yoffset"] + e["height"] - p["yoffset"] - p["height"];
    for (const int grown : {left, top, right, bottom}) {
      EXPECT_GE(grown, 1);
      EXPECT_LE(grown, 2);
    }
    // With each side at 1 or 2, a sum of 7 or more lets at most one side grow by 1 only.
    EXPECT_EQ(left + top + right + bottom >= 7, true) << left << top << right << bottom;
    for (int y = 0; y < p["height"]; ++y)
      for (int x = 0; x < p["width"]; ++x) {
        const size_t at = (static_cast<size_t>(p["y"] + y) * plain_page.width + p["x"] + x) *
                          static_cast<size_t>(plain_channels);
        // A partly covered pixel need not be purely the fill's colour, so only full coverage is
        // compared.
        if (plain_page.pixels[at + static_cast<size_t>(plain_channels) - 1] != 255) continue;
        ++whole;
        // The larger box starts left columns and top rows earlier, so the plain glyph's pixel 0, 0
        // is found at left, top inside it.
        const size_t to =
            (static_cast<size_t>(e["y"] + y + top) * fx_page.width + e["x"] + x + left) * 4;
        ASSERT_EQ(fx_page.pixels[to], 0xFF);
        ASSERT_EQ(fx_page.pixels[to + 1], 0x80);
        ASSERT_EQ(fx_page.pixels[to + 2], 0x00);
        ASSERT_EQ(fx_page.pixels[to + 3], 0xFF);
      }
  }
  // Guards against a pass in which hardly any pixel was compared.
  EXPECT_GT(whole, 5000);
}

// A project's keys are the options' names; its font is the command line's, byte for byte.
TEST(EffectsExport, ProjectKeysWriteWhatTheCommandLineWrites) {
  ScratchDir dir;
  // The stream is a temporary, closed at the end of this statement, so the project is whole on
  // disk before the exporter reads it. Its outputs are named without a folder and are read back
  // below from the project's own.
  std::ofstream(dir / "fonts.toml")
      << "[[font]]\nname = \"fx\"\nfont-file = \"" << kBold
      << "\"\npx = -24\nchars = \"65-90\"\nlayout = \"packed\"\ndescriptor = \"p.fnt\"\n"
         "outline = \"1.5\"\noutline-color = \"#00FF0080\"\nshadow = \"2,1,1.5\"\n"
         "shadow-color = \"400000\"\nfill-color = \"FFFFFF\"\noutput = \"p.png\"\n";
  const auto project = testing_exporter::Run("--project " + Quote(dir / "fonts.toml"));
  ASSERT_EQ(project.code, 0) << project.err;
  const auto line = testing_exporter::Run(
      "--font-file " + Quote(kBold) +
      " --px -24 --chars 65-90 --layout packed --outline 1.5 --outline-color '#00FF0080' "
      "--shadow 2,1,1.5 --shadow-color 400000 --fill-color FFFFFF --descriptor " +
      Quote(dir / "c.fnt") + " " + Quote(dir / "c.png"));
  ASSERT_EQ(line.code, 0) << line.err;
  EXPECT_EQ(ReadFile(dir / "p.png"), ReadFile(dir / "c.png"));
  std::string p = ReadFile(dir / "p.fnt"), c = ReadFile(dir / "c.fnt");
  // The descriptor names its page's file, the one difference the two runs may have. If the name
  // were absent, find would give npos and replace would throw, failing the test.
  p.replace(p.find("p.png"), 5, "c.png");
  EXPECT_EQ(p, c);
}

TEST(EffectsExport, RefusesWhatTheOptionsDoNotTake) {
  const std::string packed = " --layout packed --descriptor /tmp/x.fnt /tmp/x.png";
  // A message may be only the start of the sentence, since it is searched for within standard
  // error. The cases of bad colours also give a valid --outline, so that the colour itself is what
  // gets refused and not the lack of an outline.
  const struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"--outline 0", "--outline: \"0\" is no width: use pixels from 0.25 to 64, such as 2 or 1.5."},
      {"--outline 2px", "--outline: \"2px\" is no width"},
      {"--shadow 2", "--shadow: \"2\" is no shadow: use DX,DY or DX,DY,BLUR in pixels"},
      {"--shadow 1,1,-1", "--shadow: \"1,1,-1\" is no shadow"},
      {"--outline 1 --fill-color red", "--fill-color: \"red\" is no colour: use RRGGBB or RRGGBBAA"},
      {"--outline 1 --outline-color 12345", "--outline-color: \"12345\" is no colour"},
      {"--shadow-color 000000", "--shadow-color needs --shadow."},
      {"--shadow 1,1 --outline-color 000000", "--outline-color needs --outline."},
      {"--fill-color 000000", "--fill-color needs --outline or --shadow"},
      {"--outline 1 --channels --fill-color 000000", "--channels writes coverage, not colours"},
      {"--outline 1 -m antialiased", "--outline is drawn from FreeType's coverage at the size "
                                     "asked: use -m grey"},
  };
  for (const auto& c : cases) {
    const auto r = testing_exporter::Run(std::string("-f 'DejaVu Sans' ") + c.options + packed);
    // Exit code 2 is that of a refused option, as opposed to 1 for an export that fails at its
    // work.
    EXPECT_EQ(r.code, 2) << c.options;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.options << ": " << r.err;
  }
}

}  // namespace
