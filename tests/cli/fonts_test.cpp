// The exporter's font inputs end to end: degenerate and damaged font files among the installed
// fonts, each with a font configuration of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "exporter_run.h"
#include "scratch_dir.h"
#include "sfnt_files.h"

using testing_exporter::Quote;
using testing_exporter::Result;
using testing_files::ReadFile;
using testing_files::ScratchDir;
using testing_files::WriteFile;
using testing_fonts::Collection;
using testing_fonts::Get16;
using testing_fonts::Get32;

namespace {

constexpr char kPrefix[] = "glyphgrid-export: ";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Runs the exporter with args (already quoted), with the font configuration conf if given.
Result RunExporter(const std::string& args, const std::string& conf = "") {
  return testing_exporter::Run(args,
                               conf.empty() ? "" : "FONTCONFIG_FILE=" + Quote(conf) + " exec");
}

// The bytes of a sheet exported with the tests' fonts.
std::string Exported(const std::string& args) {
  ScratchDir dir;
  const Result r = RunExporter(args + " " + Quote(dir / "sheet.pcx"));
  EXPECT_EQ(r.code, 0) << args << ": " << r.err;
  return ReadFile(dir / "sheet.pcx");
}

// A font configuration in dir that sees the given font folders and the fixture fonts only.
std::string FontsConf(const ScratchDir& dir, const std::vector<std::string>& folders) {
  std::string conf =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n";
  for (const std::string& folder : folders) conf += "  <dir>" + folder + "</dir>\n";
  conf += "  <dir>" GLYPHGRID_FIXTURES "/fonts</dir>\n  <cachedir>" + (dir / "cache") +
          "</cachedir>\n</fontconfig>\n";
  WriteFile(dir / "fonts.conf", conf);
  return dir / "fonts.conf";
}

// A legal bitmap font whose only strike is 0 pixels tall: nothing can give it a cell.
constexpr char kZeroHeightBdf[] =
    "STARTFONT 2.1\n"
    "FONT -glyphgrid-Glyphgrid Zero-medium-r-normal--0-0-75-75-p-0-iso10646-1\n"
    "SIZE 0 75 75\n"
    "FONTBOUNDINGBOX 1 1 0 0\n"
    "STARTPROPERTIES 6\n"
    "FAMILY_NAME \"Glyphgrid Zero\"\n"
    "PIXEL_SIZE 0\n"
    "FONT_ASCENT 0\n"
    "FONT_DESCENT 0\n"
    "CHARSET_REGISTRY \"ISO10646\"\n"
    "CHARSET_ENCODING \"1\"\n"
    "ENDPROPERTIES\n"
    "CHARS 1\n"
    "STARTCHAR A\n"
    "ENCODING 65\n"
    "SWIDTH 500 0\n"
    "DWIDTH 1 0\n"
    "BBX 1 1 0 0\n"
    "BITMAP\n"
    "80\n"
    "ENDCHAR\n"
    "ENDFONT\n";

// A copy of a TrueType file with its glyph data overwritten by fixed pseudo-random bytes: the
// file loads and maps characters to glyphs, but no glyph with contours can be read.
std::string WithDamagedGlyphs(std::string font) {
  uint32_t x = 2463534242u;
  for (uint32_t i = 0, tables = Get16(font, 4); i < tables; ++i) {
    const size_t entry = 12 + 16 * i;
    if (font.compare(entry, 4, "glyf") != 0) continue;
    for (uint32_t at = Get32(font, entry + 8), end = at + Get32(font, entry + 12); at < end; ++at) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      font[at] = static_cast<char>(x);
    }
  }
  return font;
}

TEST(DegenerateFonts, AZeroHeightBitmapFontIsPassedOverForTheNextMatch) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "zero");
  WriteFile(dir / "zero/zero.bdf", kZeroHeightBdf);
  ScratchDir plain;
  const std::string without = dir / "without.pcx", with = dir / "with.pcx";
  // What the name gives where the font is not installed at all.
  const std::string args = "-f 'Glyphgrid Zero' -s 8 ";
  ASSERT_EQ(RunExporter(args + Quote(without), FontsConf(plain, {})).code, 0);
  const Result r = RunExporter(args + Quote(with), FontsConf(dir, {dir / "zero"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(with), ReadFile(without));
}

TEST(DegenerateFonts, DamagedGlyphsAreAnErrorThatNamesTheCharacterAndTheFile) {
  const std::string source = kDejaVu + "DejaVuSansMono.ttf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is not installed";
  ScratchDir dir;
  std::filesystem::create_directory(dir / "damaged");
  const std::string damaged = dir / "damaged/DejaVuSansMono.ttf";
  WriteFile(damaged, WithDamagedGlyphs(ReadFile(source)));
  const std::string conf = FontsConf(dir, {dir / "damaged"});
  for (const char* mode : {"monochrome", "antialiased"}) {
    SCOPED_TRACE(mode);
    const std::string path = dir / "sheet.pcx";
    WriteFile(path, "the old sheet");
    const Result r = RunExporter(
        "-f 'DejaVu Sans Mono' -s 8 -m " + std::string(mode) + " " + Quote(path), conf);
    EXPECT_EQ(r.code, 1);
    // The space has no contours and draws; '!' is the first that cannot. The reason is
    // FreeType's own.
    const std::string expected =
        kPrefix + ("The character '!' could not be drawn from " + damaged + ": ");
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    EXPECT_GT(r.err.size(), expected.size() + 1);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    EXPECT_EQ(ReadFile(path), "the old sheet");
  }
}

TEST(FontFile, DrawsAsTheSameFaceMatchedByFamily) {
  struct Case {
    std::string by_family, by_file;
  };
  const std::string fixture = Quote(GLYPHGRID_FIXTURES "/fonts/glyphgrid-fixture.bdf");
  const std::string mono = Quote(kDejaVu + "DejaVuSansMono.ttf");
  const std::string sans = Quote(kDejaVu + "DejaVuSans.ttf");
  const std::string bold_oblique = Quote(kDejaVu + "DejaVuSans-BoldOblique.ttf");
  const Case cases[] = {
      {"-f 'DejaVu Sans Mono' -s 12", "--font-file " + mono + " -s 12"},
      // The face box's way to a file: a path as the face.
      {"-f 'DejaVu Sans Mono' -s 9 -m antialiased", "-f " + mono + " -s 9 -m antialiased"},
      {"-f 'DejaVu Sans' -y 'Bold Italic' -s 10",
       "--font-file " + bold_oblique + " -y 'Bold Italic' -s 10"},
      // Bold and italic made for a face that has neither, as for the installed one.
      {"-f 'Glyphgrid Fixture' -y 'Bold Italic' -s 8",
       "--font-file " + fixture + " -y 'Bold Italic' -s 8"},
      {"-f 'DejaVu Sans' -s 2 --hinting auto", "--font-file " + sans + " -s 2 --hinting auto"},
  };
  for (const Case& c : cases) {
    const std::string expected = Exported(c.by_family);
    ASSERT_FALSE(expected.empty()) << c.by_family;
    EXPECT_TRUE(Exported(c.by_file) == expected) << c.by_file;
  }
}

// A font file is drawn without the font configuration, which a family needs: with one that
// cannot be read, the file's export (its descriptor too) says nothing, matching a family
// says fontconfig's complaint.
TEST(FontFile, NeedsNoFontConfiguration) {
  ScratchDir dir;
  const std::string missing = dir / "missing-fonts.conf";
  const Result by_file = RunExporter("--font-file " + Quote(kDejaVu + "DejaVuSans.ttf") +
                                         " --descriptor " + Quote(dir / "x.fnt") + " " +
                                         Quote(dir / "x.png"),
                                     missing);
  EXPECT_EQ(by_file.code, 0);
  EXPECT_EQ(by_file.err, "");
  EXPECT_NE(ReadFile(dir / "x.fnt").find("kerning first=65 second=86"), std::string::npos);
  const Result by_family = RunExporter("-f 'DejaVu Sans' " + Quote(dir / "y.png"), missing);
  EXPECT_NE(by_family.err.find("Fontconfig"), std::string::npos) << by_family.err;
}

TEST(FontFile, TheFaceIndexChoosesAFaceOfACollection) {
  ScratchDir dir;
  const std::string ttc = dir / "pair.ttc";
  WriteFile(ttc, Collection({ReadFile(kDejaVu + "DejaVuSans.ttf"),
                             ReadFile(kDejaVu + "DejaVuSerif.ttf")}));
  EXPECT_EQ(Exported("--font-file " + Quote(ttc) + " -s 10"), Exported("-f 'DejaVu Sans' -s 10"));
  EXPECT_EQ(Exported("--font-file " + Quote(ttc) + " --face-index 1 -s 10"),
            Exported("-f 'DejaVu Serif' -s 10"));
  EXPECT_EQ(Exported("-f " + Quote(ttc) + " --face-index 1 -s 10"),
            Exported("-f 'DejaVu Serif' -s 10"));
  const Result r =
      RunExporter("--font-file " + Quote(ttc) + " --face-index 2 " + Quote(dir / "x.pcx"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kPrefix + ttc + " has no face 2: its faces are 0 to 1.\n");
}

const std::string kNotoEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

TEST(FontFile, AFileThatCannotBeUsedIsOneLineAndExitOne) {
  ScratchDir dir;
  WriteFile(dir / "notes.txt", "not a font\n");
  WriteFile(dir / "zero.bdf", kZeroHeightBdf);
  const std::string dejavu = kDejaVu + "DejaVuSans.ttf";
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"--font-file " + Quote(dir / "missing.ttf"), 1,
       "Cannot open the font file " + (dir / "missing.ttf") + ": No such file or directory."},
      {"--font-file " + Quote(dir.path()), 1,
       "Cannot open the font file " + dir.path() + ": Is a directory."},
      {"--font-file " + Quote(dir / "notes.txt"), 1, (dir / "notes.txt") + " is not a font file."},
      {"--font-file " + Quote(dir / "pipe.ttf"), 1,
       "Cannot open the font file " + (dir / "pipe.ttf") +
           ": not a regular file; save the font to a file and name that."},
      {"--font-file " + Quote(dejavu) + " --face-index 1", 1,
       dejavu + " has no face 1: it has one face, 0."},
      {"--font-file " + Quote(dir / "zero.bdf"), 1,
       "The font file " + (dir / "zero.bdf") +
           " cannot be drawn: it has no size of at least one pixel."},
      {"-f '~/'", 1, "Cannot open the font file " + (dir / "home") + "/: Is a directory."},
      {"-f 'DejaVu Sans' --font-file " + Quote(dejavu), 2,
       "use either --face or --font-file, not both."},
      {"--face-index 1", 2,
       "--face-index needs a font file: --font-file, or a face that begins with / or ~/."},
      {"--font-file " + Quote(dejavu) + " --face-index -1", 2,
       "--face-index: \"-1\" is no face index: use a whole number from 0 to 65535."},
      {"--hinting light", 2, "unknown hinting \"light\": use native, auto or none."},
  };
  std::filesystem::create_directory(dir / "home");
  // No writer ever opens it: the exporter must not wait for one.
  ASSERT_EQ(mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string path = dir / "sheet.pcx";
    WriteFile(path, "the old sheet");
    const Result r =
        testing_exporter::Run(c.args + " " + Quote(path), "HOME=" + Quote(dir / "home") + " exec");
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, kPrefix + c.message + "\n");
    EXPECT_EQ(ReadFile(path), "the old sheet");
  }

  // A file the user may not read, where permissions bind.
  const std::string as_user = testing_exporter::Unprivileged();
  if (as_user.empty()) GTEST_SKIP() << "no unprivileged user can run the exporter here";
  chmod(dir.path().c_str(), 0755);
  WriteFile(dir / "secret.ttf", ReadFile(dejavu));
  chmod((dir / "secret.ttf").c_str(), 0);
  const Result r =
      testing_exporter::Run("--font-file " + Quote(dir / "secret.ttf") + " -", as_user);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kPrefix + ("Cannot open the font file " + (dir / "secret.ttf")) +
                       ": Permission denied.\n");
}

TEST(Hinting, EachChoiceDrawsItsOwnGlyphsAndNativeIsTheDefault) {
  // DejaVu Sans at size 1, a cell 10 pixels tall, where hinting decides the shapes.
  const std::string native = Exported("-f 'DejaVu Sans' -s 1 --hinting native");
  const std::string automatic = Exported("-f 'DejaVu Sans' -s 1 --hinting auto");
  const std::string none = Exported("-f 'DejaVu Sans' -s 1 --hinting none");
  EXPECT_EQ(native, Exported("-f 'DejaVu Sans' -s 1"));
  EXPECT_NE(native, automatic);
  EXPECT_NE(native, none);
  EXPECT_NE(automatic, none);
}

}  // namespace

namespace {

// The BDF glyph of code in a BDF's text, from STARTCHAR to ENDCHAR, empty when absent; but
// for its scalable width, which is in thousandths of the first font's size.
std::string BdfGlyph(const std::string& bdf, uint32_t code) {
  const size_t at = bdf.find("\nENCODING " + std::to_string(code) + "\n");
  if (at == std::string::npos) return "";
  const size_t start = bdf.rfind("STARTCHAR", at);
  std::string glyph = bdf.substr(start, bdf.find("ENDCHAR", at) - start);
  const size_t swidth = glyph.find("SWIDTH");
  return glyph.erase(swidth, glyph.find('\n', swidth) + 1 - swidth);
}

// The kerning lines of a text descriptor.
std::string KerningLines(const std::string& fnt) {
  std::string lines;
  for (size_t at = fnt.find("\nkerning "); at != std::string::npos;
       at = fnt.find("\nkerning ", at + 1))
    lines += fnt.substr(at + 1, fnt.find('\n', at + 1) - at);
  return lines;
}

}  // namespace

// Of several fonts each character comes from the first that is given it and has it, as that
// font alone draws it (BDF glyphs are placed from the base line, which the fonts share); one
// that no font given it has is told missing. The options after a further font are its own.
TEST(SeveralFonts, EachCharacterFromTheFirstFontGivenItThatHasIt) {
  const std::string dejavu = kDejaVu + "DejaVuSans.ttf";
  const std::string serif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
  const std::string icons = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
  for (const std::string& file : {dejavu, serif, icons})
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
  ScratchDir dir;
  auto bdf = [&](const std::string& fonts, const std::string& name, Result* r = nullptr) {
    const Result run = RunExporter(fonts + " --px -16 --bdf " + Quote(dir / name));
    EXPECT_EQ(run.code, 0) << fonts << ": " << run.err;
    if (r) *r = run;
    return ReadFile(dir / name);
  };
  const std::string alone_dejavu = bdf("--font-file " + Quote(dejavu) + " --chars 65-66", "d.bdf");
  const std::string alone_icons = bdf("-f " + Quote(icons) + " --chars 0xF015", "i.bdf");
  // DejaVu lacks U+F015 and is passed over for it; B is given to the icons alone, which lack it.
  Result r;
  const std::string merged = bdf("--font-file " + Quote(dejavu) + " --chars 65,0xF015 -f " +
                                     Quote(icons) + " --chars 0xF015,66",
                                 "m.bdf", &r);
  EXPECT_EQ(r.err, std::string(kPrefix) +
                       "warning: the fonts lack 1 of the 3 characters, drawn as the missing "
                       "glyph of the first font given each: U+0042\n");
  EXPECT_EQ(BdfGlyph(merged, 65), BdfGlyph(alone_dejavu, 65));
  EXPECT_EQ(BdfGlyph(merged, 0xF015), BdfGlyph(alone_icons, 0xF015));
  EXPECT_NE(BdfGlyph(merged, 66), BdfGlyph(alone_dejavu, 66));
  // The first font given a character that has it draws it, though a later one has it too.
  const std::string alone_serif = bdf("--font-file " + Quote(serif) + " --chars 65-66", "s.bdf");
  const std::string both = bdf("--font-file " + Quote(dejavu) + " --chars 65 --font-file " +
                                   Quote(serif) + " --chars 65-66",
                               "b.bdf");
  EXPECT_EQ(BdfGlyph(both, 65), BdfGlyph(alone_dejavu, 65));
  EXPECT_EQ(BdfGlyph(both, 66), BdfGlyph(alone_serif, 66));
  // One font alone stores a glyph under another code, and no longer under its own.
  const std::string remapped = bdf("-f " + Quote(icons) + " --chars '0xF015=>0xE000'", "r.bdf");
  const std::string icon = BdfGlyph(alone_icons, 0xF015), moved = BdfGlyph(remapped, 0xE000);
  ASSERT_NE(moved, "");
  EXPECT_EQ(moved.substr(moved.find("DWIDTH")), icon.substr(icon.find("DWIDTH")));
  EXPECT_EQ(BdfGlyph(remapped, 0xF015), "");

  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  const Case refused[] = {
      {"--font-file " + Quote(dejavu) + " --font-file " + Quote(icons), 2,
       "the font " + icons + " is given no characters: follow it with --chars or --chars-file."},
      {"--font-file " + Quote(dejavu) + " --font-file " + Quote(icons) +
           " --chars 65 --face-index 1",
       1, icons + " has no face 1: it has one face, 0."},
      {"--font-file " + Quote(dejavu) + " --chars-file " + Quote(dir / "d.bdf") +
           " --font-file " + Quote(icons) + " --chars 65 --chars-file " + Quote(dir / "d.bdf"),
       2, "use either --chars or --chars-file, not both."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args);
    const Result bad = RunExporter(c.args + " " + Quote(dir / "sheet.pcx"));
    EXPECT_EQ(bad.code, c.code);
    EXPECT_EQ(bad.err, kPrefix + c.message + "\n");
  }
}

// Kerning pairs are only between glyphs of one font: A and V kern in DejaVu Sans and in
// Liberation Serif, but not the one's A with the other's V; each font keeps its own pairs.
TEST(SeveralFonts, KerningOnlyBetweenGlyphsOfOneFont) {
  const std::string dejavu = kDejaVu + "DejaVuSans.ttf";
  const std::string serif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
  for (const std::string& file : {dejavu, serif})
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
  auto kerning = [](const std::string& fonts) {
    ScratchDir dir;
    const Result r = RunExporter(fonts + " --px -32 --descriptor " + Quote(dir / "d.fnt") + " " +
                                 Quote(dir / "s.png"));
    EXPECT_EQ(r.code, 0) << r.err;
    return KerningLines(ReadFile(dir / "d.fnt"));
  };
  const std::string own = kerning("--font-file " + Quote(dejavu) + " --chars 65,86");
  EXPECT_NE(own, "");
  EXPECT_EQ(kerning("--font-file " + Quote(dejavu) + " --chars 65,86 --font-file " +
                    Quote(serif) + " --chars 86"),
            own);
  EXPECT_EQ(kerning("--font-file " + Quote(dejavu) + " --chars 65 --font-file " + Quote(serif) +
                    " --chars 86"),
            kerning("--font-file " + Quote(dejavu) + " --chars 65") +
                kerning("--font-file " + Quote(serif) + " --chars 86"));
}
