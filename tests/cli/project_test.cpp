// Project files: every refusal before anything is rendered, told with the file, line and key;
// a project's fonts the same files as their command lines, written side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exporter_run.h"
#include "project.h"
#include "scratch_dir.h"

using testing_exporter::Quote;
using testing_files::ReadFile;
using testing_files::ScratchDir;

namespace {

// The path is spliced between double quotes in the TOML texts below without escaping, so it must
// hold no quote or backslash. On command lines it goes through Quote instead.
const std::string kFont = GLYPHGRID_FIXTURES "/fonts/glyphgrid-fixture.bdf";

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// path is returned. It makes no folders: a name such as "proj/fonts.toml" needs its folder created
// first.
std::string Write(const ScratchDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir / name;
  std::ofstream(path) << text;
  return path;
}

// A font table of the fixture font writing its sheet (name.pcx unless told), with extra lines
// after the output's, line 4.
std::string FontTable(const std::string& name, const std::string& extra = "",
                      const std::string& sheet = "") {
  return "[[font]]\nname = \"" + name + "\"\nfont-file = \"" + kFont + "\"\noutput = \"" +
         (sheet.empty() ? name + ".pcx" : sheet) + "\"\n" + extra + (extra.empty() ? "" : "\n");
}

// Calls ReadProject directly, without running the exporter, so what is checked is the Status of
// the reader itself.
TEST(ProjectFile, RefusedWithFileLineAndKey) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // after "DIR/fonts.toml:"
  };
  const Case cases[] = {
      {"a key that names no option", FontTable("a", "font-fil = \"x.ttf\""),
       "5: font-fil: no option of the exporter is called so."},
      {"a value the option does not take", FontTable("a", "mode = \"bold\""),
       "5: mode: unknown mode \"bold\": use monochrome, antialiased or grey."},
      {"a value the option refuses, not named twice", FontTable("a", "px = \"big\""),
       "5: px: \"big\" is no height: use a whole number of pixels"},
      {"a value of another kind", FontTable("a", "px = 12.5"),
       "5: px: the value is a text or a whole number."},
      {"a value for an option that takes none", FontTable("a", "alpha = \"yes\""),
       "5: alpha: takes no value: write true, or leave it out."},
      {"an action of the command line", FontTable("a", "list-faces = true"),
       "5: list-faces: an action of the command line, not a setting of a font."},
      {"two fonts writing one sheet",
       FontTable("a") + "[[font]]\nname = \"b\"\nfont-file = \"" + kFont +
           "\"\noutput = \"a.pcx\"\n",
       "8: output: \"DIR/a.pcx\" is written by font \"a\" (line 4) too."},
      {"two fonts writing one side file",
       FontTable("a", "c-header = \"font.h\"") + FontTable("b", "c-header = \"./font.h\""),
       "10: c-header: \"DIR/font.h\" is written by font \"a\" (line 5) too."},
      {"two fonts of one name", FontTable("a") + FontTable("a", "px = 10", "b.pcx"),
       "6: name: another font is called \"a\" (line 1)."},
      {"a font without a name", "[[font]]\nfont-file = \"" + kFont + "\"\n",
       "1: a [[font]] needs a name (name = \"...\")."},
      {"a setting outside every font", "px = 12\n" + FontTable("a"),
       "1: px: a project holds [[font]] tables only; options go inside one."},
      {"a font that writes nothing", "[[font]]\nname = \"a\"\nfont-file = \"" + kFont + "\"\n",
       "1: font \"a\": no output file given; use - for standard output."},
      {"TOML that does not parse", FontTable("a", "px = = 3"), "5: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string path = Write(dir, "fonts.toml", c.text);
    std::vector<ProjectFont> fonts;
    const Status s = ReadProject(path, &fonts);
    ASSERT_FALSE(s.ok());
    std::string want = path + ":" + c.message;
    // The search starts again from the front after each replacement, so the scratch path itself
    // must not hold the letters DIR, or the loop would not end.
    for (size_t at; (at = want.find("DIR")) != std::string::npos;) want.replace(at, 3, dir.path());
    // Compares just the start of the message, which lets a case leave the ending open: "5: "
    // accepts whatever the TOML parser says as long as the line is right. A message shorter than
    // expected fails the comparison.
    EXPECT_EQ(s.message().substr(0, want.size()), want) << s.message();
  }
}

// The exporter's run of args in cwd: its status, standard output and standard error.
struct Ran {
  int code;
  std::string out, err;
};
// args is shell text, so callers quote the paths in it. Standard output goes to a scratch folder
// of its own, so that the capture adds no file to the folder under test.
Ran RunIn(const std::string& cwd, const std::string& args) {
  ScratchDir logs;
  const testing_exporter::Result r =
      testing_exporter::Run(args + " >" + Quote(logs / "out"), "cd " + Quote(cwd) + " && exec");
  // The result is built before logs is destroyed, so the captured output is read while its folder
  // still exists.
  return {r.code, ReadFile(logs / "out"), r.err};
}

TEST(ProjectFile, FontsWrittenAsTheirCommandLinesWriteThem) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "proj/out");
  // The three fonts spread the options between them: a sheet with a header, a packed sheet with
  // both kinds of flag, and a font with no sheet at all, whose gfx and lvgl files count as its
  // outputs.
  const std::string project =
      Write(dir, "proj/fonts.toml",
            FontTable("plain", "c-header = \"out/plain.h\"") +
                FontTable("packed",
                          "layout = \"packed\"\ndescriptor = \"out/packed.fnt\"\n"
                          "padding = 1\nchars = \"65-70\"\nno-alpha = true\nalpha = false",
                          "out/packed.png") +
                "[[font]]\nname = \"tall\"\nfont-file = \"" + kFont +
                "\"\npx = 20\nmode = \"antialiased\"\ngfx = \"out/tall.h\"\nsymbol = \"tall\"\n"
                "lvgl = \"out/tall.c\"\n");
  // Run from elsewhere: the outputs are the project folder's.
  Ran r = RunIn(dir.path(), "--project " + Quote(project));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* font : {"plain", "packed", "tall"})
    EXPECT_NE(r.out.find(std::string(font) + ": wrote "), std::string::npos) << r.out;
  // Together with the loop above this means one line for a font, not one for a file: three fonts
  // write six files here.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;

  std::filesystem::create_directories(dir / "lines/out");
  const std::string lines = dir / "lines";
  const std::string font = Quote(kFont);
  // The same settings as command lines, with the same relative output names, run inside the
  // sibling folder. no-alpha = true becomes --no-alpha, while alpha = false has no counterpart
  // here: a flag set to false must act as if left out.
  for (const std::string& args :
       {"--font-file " + font + " --c-header out/plain.h plain.pcx",
        "--font-file " + font + " --layout packed --descriptor out/packed.fnt --padding 1 "
                                "--chars 65-70 --no-alpha out/packed.png",
        "--font-file " + font + " --px 20 --mode antialiased --gfx out/tall.h --symbol tall "
                                "--lvgl out/tall.c"}) {
    const Ran line = RunIn(lines, args);
    ASSERT_EQ(line.code, 0) << args << ": " << line.err;
  }
  // out/tall.c is missing from this list because one of its lines differs by design; it is
  // compared on its own below.
  for (const char* file :
       {"plain.pcx", "out/plain.h", "out/packed.png", "out/packed.fnt", "out/tall.h"}) {
    SCOPED_TRACE(file);
    const std::string made = ReadFile(dir / (std::string("proj/") + file));
    // Two empty texts would compare equal, so the comparison below proves something only once this
    // holds.
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(made, ReadFile(lines + "/" + file));
  }
  // The LVGL font says what remakes it: the project's font, not a command line; else the same.
  const std::string lvgl = ReadFile(dir / "proj/out/tall.c");
  // The project is named without its folder, although the run was given its full path from another
  // folder.
  EXPECT_NE(lvgl.find(" * Made by: glyphgrid-export --project fonts.toml --only tall\n"),
            std::string::npos)
      << lvgl.substr(0, 400);
  // Cuts the whole line, line end included: with the mark at 100 and the next line end at 150 it
  // erases 51 characters. With no line end after the mark, the count wraps to a huge number and
  // erase stops at the end of the text.
  auto without_made_by = [](std::string text) {
    const size_t at = text.find(" * Made by: ");
    return at == std::string::npos ? text : text.erase(at, text.find('\n', at) + 1 - at);
  };
  EXPECT_EQ(without_made_by(lvgl), without_made_by(ReadFile(lines + "/out/tall.c")));
}

TEST(ProjectFile, OnlyListAndFailures) {
  ScratchDir dir;
  // The third font's file is the project file itself: it exists but is no font, so the project
  // reads well and the failure comes when that font is drawn. The steps below share this folder
  // and depend on their order, since one.pcx must stay absent until the full run.
  const std::string project = Write(
      dir, "fonts.toml",
      FontTable("one") + FontTable("two", "c-header = \"two.h\"") +
          "[[font]]\nname = \"broken\"\nfont-file = \"fonts.toml\"\noutput = \"broken.pcx\"\n");
  // What each would write, nothing written.
  Ran r = RunIn(dir.path(), "--project fonts.toml --list");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "one: one.pcx\ntwo: two.pcx two.h\nbroken: broken.pcx\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "one.pcx"));

  r = RunIn(dir.path(), "--project fonts.toml --only two");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "two.h"));
  EXPECT_FALSE(std::filesystem::exists(dir / "one.pcx"));

  r = RunIn(dir.path(), "--project fonts.toml --only three");
  // Status 2 means the request was refused before any drawing; the full run below ends with 1,
  // because some fonts were written and one failed.
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "glyphgrid-export: --only: fonts.toml has no font called \"three\"; its fonts "
                   "are one, two, broken.\n");

  // A font that cannot be drawn fails alone, named with its reason; the others are written.
  r = RunIn(dir.path(), "--project fonts.toml");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "one.pcx"));
  EXPECT_FALSE(std::filesystem::exists(dir / "broken.pcx"));
  EXPECT_NE(r.err.find("glyphgrid-export: broken: fonts.toml is not a font file."),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("glyphgrid-export: 1 of 3 fonts were not written: broken\n"),
            std::string::npos)
      << r.err;

  // A bad font anywhere stops the project before any font is drawn.
  std::filesystem::remove(dir / "one.pcx");
  Write(dir, "bad.toml", FontTable("one") + FontTable("two", "mode = \"bold\""));
  r = RunIn(dir.path(), "--project bad.toml");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("glyphgrid-export: bad.toml:9: mode: ", 0), 0u) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "one.pcx"));

  // Font options and a sheet name cannot be mixed with a project, --only and --list-files are
  // refused without one, and the output folder may not be empty.
  for (const char* args : {"--project fonts.toml -s 20", "--project fonts.toml out.pcx",
                           "--only one out.pcx", "--output-dir out --list-files",
                           "--project fonts.toml --output-dir="})
    EXPECT_EQ(RunIn(dir.path(), args).code, 2) << args;
}

// What a project's writer writes the reader takes back word for word, whatever the texts hold;
// what the option rows refuse is not written.
TEST(ProjectFile, WrittenAsReadBack) {
  ScratchDir dir;
  const std::string path = dir / "one.toml";
  // Values that a careless round trip would change: quotes, a line end and a backslash in style, a
  // leading zero that TOML does not allow in an integer, and "-0", which would lose its sign if
  // read as a number.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"font-file", kFont}, {"style", "it's \"odd\"\n\\"}, {"px", "-16"}, {"size", "012"},
      {"min-color", "0"}, {"max-color", "-0"}, {"alpha", "true"}};
  ASSERT_TRUE(WriteProject(path, "a \"b\"", keys).ok());
  std::vector<ProjectFont> fonts;
  // This font names no output, which the default reading refuses; reading for settings must accept
  // it.
  const Status read = ReadProject(path, &fonts, "", ProjectUse::Settings);
  ASSERT_TRUE(read.ok()) << read.message() << "\n" << ReadFile(path);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].name, "a \"b\"");
  EXPECT_EQ(fonts[0].settings,
            (std::vector<std::string>{"font-file=" + kFont, "style=it's \"odd\"\n\\", "px=-16",
                                      "size=012", "min-color=0", "max-color=-0", "alpha=true"}));
  // The line ends on both sides pin the whole line, so the number is written bare, without quotes.
  EXPECT_NE(ReadFile(path).find("\npx = -16\n"), std::string::npos) << ReadFile(path);

  for (const auto& [key, word] : std::vector<std::pair<std::string, std::string>>{
           {"mode", "bold"}, {"output", "x.pcx"}, {"list", "true"}, {"no-such", "1"}}) {
    // A file named after the key keeps the cases apart, so none can find a file left by another.
    const std::string refused = dir / (key + ".toml");
    EXPECT_FALSE(WriteProject(refused, "a", {{key, word}}).ok()) << key;
    EXPECT_FALSE(std::filesystem::exists(refused)) << key;
  }
}

// A build tree's view of a project: its files read from the project's folder, its outputs
// under the folder the build chose, and the listing a build system reads them from.
TEST(ProjectFile, OutputFolderAndListing) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "p/sub");
  std::filesystem::create_directories(dir / "out/sub");
  Write(dir, "p/chars.txt", "AB");
  Write(dir, "p/fonts.toml",
        FontTable("one", "chars-file = \"chars.txt\"\nc-header = \"sub/one.h\"\nalpha = false") +
            FontTable("two", "", "-") + "[[font]]\nname = \"three\"\nface = \"" + kFont +
            "\"\noutput = \"three.pcx\"\n");
  Ran r = RunIn(dir.path(), "--project p/fonts.toml --output-dir out --list-files");
  ASSERT_EQ(r.code, 0) << r.err;
  // The in and out lines hold paths usable from the folder of the run, while the set lines keep
  // the project's own words: p/chars.txt against chars.txt. Font two writes to standard output, so
  // it has no out line, and font three's face is a file path, so it is listed as an input.
  EXPECT_EQ(r.out, "font\tone\nin\t" + kFont + "\nin\tp/chars.txt\nout\tout/one.pcx\n"
                   "out\tout/sub/one.h\nset\tfont-file=" + kFont + "\nset\toutput=one.pcx\n"
                   "set\tchars-file=chars.txt\nset\tc-header=sub/one.h\nset\talpha=false\n"
                   "font\ttwo\nin\t" + kFont + "\nset\tfont-file=" + kFont + "\nset\toutput=-\n"
                   "font\tthree\nin\t" + kFont + "\nout\tout/three.pcx\nset\tface=" + kFont +
                   "\nset\toutput=three.pcx\n");

  r = RunIn(dir.path(), "--project p/fonts.toml --output-dir out --only one");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/one.pcx"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/sub/one.h"));
  EXPECT_FALSE(std::filesystem::exists(dir / "p/one.pcx"));

  // A name the listing's lines cannot hold is refused, nothing listed.
  Write(dir, "tab.toml", FontTable("a\tb"));
  // TOML allows a tab inside a quoted text, so the file parses and the refusal comes from the
  // listing, whose fields are separated by tabs.
  r = RunIn(dir.path(), "--project tab.toml --list-files");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("holds a tab or a line end"), std::string::npos) << r.err;
}

}  // namespace
