// The exporter's font inputs end to end: degenerate and damaged font files among the installed
// fonts, each with a font configuration of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"

using testing_files::ReadFile;
using testing_files::ScratchDir;
using testing_files::WriteFile;

namespace {

constexpr char kPrefix[] = "glyphgrid-export: ";
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/";

struct Result {
  int code;
  std::string err;
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the exporter with args (already quoted) and, unless empty, the font configuration conf.
Result RunExporter(const std::string& args, const std::string& conf = "") {
  ScratchDir dir;
  const std::string err = dir / "stderr";
  const std::string env = conf.empty() ? "" : "FONTCONFIG_FILE=" + Quote(conf) + " ";
  const int status = std::system(
      (env + GLYPHGRID_EXPORT + " " + args + " >/dev/null 2>" + Quote(err)).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err)};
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
  auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(font[at]) << 8 |
                                 static_cast<uint8_t>(font[at + 1]));
  };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  uint32_t x = 2463534242u;
  for (uint32_t i = 0, tables = u16(4); i < tables; ++i) {
    const size_t entry = 12 + 16 * i;
    if (font.compare(entry, 4, "glyf") != 0) continue;
    for (uint32_t at = u32(entry + 8), end = at + u32(entry + 12); at < end; ++at) {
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
  ASSERT_EQ(RunExporter("-f 'Glyphgrid Zero' -s 8 " + Quote(without), FontsConf(plain, {})).code, 0);
  const Result r = RunExporter("-f 'Glyphgrid Zero' -s 8 " + Quote(with), FontsConf(dir, {dir / "zero"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(with), ReadFile(without));
}

TEST(DegenerateFonts, DamagedGlyphsAreAnErrorThatNamesTheCharacterAndTheFile) {
  const std::string source = std::string(kDejaVu) + "DejaVuSansMono.ttf";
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
    const Result r = RunExporter("-f 'DejaVu Sans Mono' -s 8 -m " + std::string(mode) + " " + Quote(path), conf);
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

}  // namespace
