// The fonts for display libraries as their readers take them, each against the PCX sheet and
// the descriptor of the same run: FreeType reading the BDF and the PCF that bdftopcf makes of
// it, a C program drawing text from the GFX header by the library's rules, a reader of the
// smooth font's layout, and C programs reading the C header's additions. Every header
// compiles without a warning as C99 and C++17.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exporter_run.h"
#include "scratch_dir.h"
#include "sheet_reference.h"

using testing_exporter::Quote;
using testing_files::ReadFile;
using testing_files::ScratchDir;

namespace {

// A glyph's pixels row by row: 0 or 1, or alpha.
using Picture = std::vector<int>;

// A run's sheet and descriptor: each glyph's ink (0 to 64) as the PCX holds it, read with the
// ramp from 1 to 65 in Antialiased, where a pixel is its block's count plus one.
struct Sheet {
  bool antialias = false;
  sheet_reference::Image image;
  std::vector<sheet_reference::Rect> rects;
  std::vector<int> advances;
  int line_height = 0, base = 0;
  std::vector<std::vector<int>> kerning;  // first, second, amount

  int Ink(size_t i, int x, int y) const {
    const auto& r = rects[i];
    const uint8_t v = image.pixels[static_cast<size_t>(r.y + y) * image.width + r.x + x];
    return antialias ? (v ? v - 1 : 0) : (v == 254 ? 64 : 0);
  }
  // Glyph i as a picture of its rectangle, each ink count made a value by of.
  template <typename Of>
  Picture Glyph(size_t i, Of of) const {
    Picture p;
    for (int y = 0; y < rects[i].height; ++y)
      for (int x = 0; x < rects[i].width; ++x) p.push_back(of(Ink(i, x, y)));
    return p;
  }
};

// Drawn by a one-bit format: half ink or more.
int Bit(int n) { return n >= 32 ? 1 : 0; }

// The value of attribute key on a descriptor line, -99999 when absent.
int Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  return at == std::string::npos ? -99999 : std::stoi(line.substr(at + key.size() + 2));
}

// Exports the 95 characters with args, a PCX sheet and (in a run with its PNG, the format
// descriptors go with) its text descriptor into dir, and reads them back.
void ExportSheet(const ScratchDir& dir, const std::string& args, Sheet* sheet) {
  sheet->antialias = args.find("antialiased") != std::string::npos;
  const std::string ramp = sheet->antialias ? " --min-color 1 --max-color 65" : "";
  testing_exporter::Result r = testing_exporter::Run(
      args + ramp + " --descriptor " + Quote(dir / "d.fnt") + " " + Quote(dir / "sheet.png"));
  ASSERT_EQ(r.code, 0) << r.err;
  r = testing_exporter::Run(args + ramp + " " + Quote(dir / "sheet.pcx"));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string file = ReadFile(dir / "sheet.pcx");
  ASSERT_EQ(sheet_reference::DecodePcx(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                       &sheet->image),
            "");
  sheet->rects = sheet_reference::GlyphRects(sheet->image, 95);
  std::istringstream in(ReadFile(dir / "d.fnt"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("common ", 0) == 0) {
      sheet->line_height = Field(line, "lineHeight");
      sheet->base = Field(line, "base");
    } else if (line.rfind("char ", 0) == 0) {
      sheet->advances.push_back(Field(line, "xadvance"));
    } else if (line.rfind("kerning ", 0) == 0) {
      sheet->kerning.push_back({Field(line, "first"), Field(line, "second"), Field(line, "amount")});
    }
  }
  ASSERT_EQ(sheet->advances.size(), 95u);
}

// Puts a bitmap of width x height values, value(x, y), with its top-left corner at (x0, y0) of
// a picture w wide; false when a value other than 0 falls outside it.
template <typename Value>
bool Place(Picture* p, int w, int x0, int y0, int width, int height, Value value) {
  const int h = w ? static_cast<int>(p->size()) / w : 0;
  bool inside = true;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int v = value(x, y);
      if (!v) continue;
      if (x0 + x < 0 || x0 + x >= w || y0 + y < 0 || y0 + y >= h) {
        inside = false;
        continue;
      }
      (*p)[static_cast<size_t>((y0 + y) * w + x0 + x)] |= v;
    }
  return inside;
}

// The compilers a header must build with: gcc as C99 and C++17, and clang when it is here.
std::vector<std::string> Compilers() {
  std::vector<std::string> compilers = {"gcc -std=c99 -x c", "g++ -std=c++17 -x c++"};
  if (std::system("command -v clang >/dev/null") == 0) {
    compilers.push_back("clang -std=c99 -x c");
    compilers.push_back("clang++ -std=c++17 -x c++");
  }
  return compilers;
}

// Builds program.c of dir with cc and the flags warning-free, runs it and gives its output.
std::string BuildAndRun(const ScratchDir& dir, const std::string& cc, const std::string& flags = "") {
  const std::string build = "cd " + Quote(dir.path()) + " && " + cc + " " + flags +
                            " -Wall -Wextra -pedantic -Werror program.c -o program 2>errors";
  EXPECT_EQ(std::system(build.c_str()), 0) << ReadFile(dir / "errors");
  EXPECT_EQ(ReadFile(dir / "errors"), "");
  EXPECT_EQ(std::system((Quote(dir / "program") + " >" + Quote(dir / "output")).c_str()), 0);
  return ReadFile(dir / "output");
}

// The runs each font is read back from: a monospaced face, a bold Antialiased one, the
// fixture's bitmap face.
const std::string kRuns[] = {
    "-f 'DejaVu Sans Mono' -s 2",
    "-f 'DejaVu Sans' -s 2 -y Bold -m antialiased",
    "-f 'Glyphgrid Fixture' -s 8",
};

int Property(FT_Face face, const char* name) {
  BDF_PropertyRec prop{};
  if (FT_Get_BDF_Property(face, name, &prop) != 0) return -99999;
  return prop.type == BDF_PROPERTY_TYPE_CARDINAL ? static_cast<int>(prop.u.cardinal)
                                                 : static_cast<int>(prop.u.integer);
}

// FreeType opens the font at path, and each glyph's bitmap, placed at the pen on the line's
// top by its bearings, is the sheet's glyph thresholded at half ink, with the same advance.
void ExpectFontHoldsTheSheet(const std::string& path, const Sheet& sheet) {
  SCOPED_TRACE(path);
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0);
  EXPECT_EQ(face->num_glyphs, 95 + (face->num_glyphs > 95 ? 1 : 0));  // PCF adds a default
  ASSERT_EQ(face->num_fixed_sizes, 1);
  EXPECT_EQ(face->available_sizes[0].height, sheet.line_height);
  EXPECT_EQ(Property(face, "PIXEL_SIZE"), sheet.line_height);
  // bdftopcf keeps these in tables of the PCF's own rather than as properties.
  if (path.substr(path.size() - 4) == ".bdf") {
    EXPECT_EQ(Property(face, "FONT_ASCENT"), sheet.base);
    EXPECT_EQ(Property(face, "FONT_DESCENT"), sheet.line_height - sheet.base);
    EXPECT_EQ(Property(face, "DEFAULT_CHAR"), 32);
  }
  ASSERT_EQ(FT_Select_Size(face, 0), 0);
  EXPECT_EQ(face->size->metrics.ascender >> 6, sheet.base);
  EXPECT_EQ(-face->size->metrics.descender >> 6, sheet.line_height - sheet.base);
  for (size_t i = 0; i < 95; ++i) {
    SCOPED_TRACE(i + 32);
    ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(32 + i), FT_LOAD_RENDER | FT_LOAD_MONOCHROME), 0);
    const FT_GlyphSlot g = face->glyph;
    EXPECT_EQ(g->advance.x >> 6, sheet.advances[i]);
    const FT_Bitmap& b = g->bitmap;
    const int w = sheet.rects[i].width;
    Picture drawn(static_cast<size_t>(w * sheet.rects[i].height));
    EXPECT_TRUE(Place(&drawn, w, g->bitmap_left, sheet.base - g->bitmap_top,
                      static_cast<int>(b.width), static_cast<int>(b.rows), [&](int x, int y) {
                        return (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1;
                      }));
    EXPECT_EQ(drawn, sheet.Glyph(i, Bit));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST(FirmwareFonts, BdfAndItsPcfReadByFreeTypeHoldTheSheetsGlyphs) {
  for (const std::string& args : kRuns) {
    SCOPED_TRACE(args);
    ScratchDir dir;
    Sheet sheet;
    ASSERT_NO_FATAL_FAILURE(ExportSheet(dir, args + " --bdf " + Quote(dir / "f.bdf"), &sheet));
    ExpectFontHoldsTheSheet(dir / "f.bdf", sheet);
    ASSERT_EQ(std::system(("bdftopcf -o " + Quote(dir / "f.pcf") + " " + Quote(dir / "f.bdf") +
                           " 2>" + Quote(dir / "errors")).c_str()),
              0)
        << ReadFile(dir / "errors");
    EXPECT_EQ(ReadFile(dir / "errors"), "");
    ExpectFontHoldsTheSheet(dir / "f.pcf", sheet);
  }
}

// The smooth font's layout as its documentation gives it, read back.
struct VlwGlyph {
  int32_t code, height, width, advance, dy, dx, padding;
  std::string alpha;
};
struct Vlw {
  int32_t words[6] = {};
  std::vector<VlwGlyph> glyphs;
  std::string name, postscript;
  int smooth = -1;
};

// Reads a smooth font; an error naming what is missing or left over, else empty.
std::string ReadVlw(const std::string& file, Vlw* font) {
  size_t at = 0;
  auto word = [&](int32_t* out) {
    if (at + 4 > file.size()) return false;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<uint8_t>(file[at++]);
    *out = static_cast<int32_t>(v);
    return true;
  };
  auto name = [&](std::string* out) {
    if (at + 2 > file.size()) return false;
    const size_t length = static_cast<uint8_t>(file[at]) << 8 | static_cast<uint8_t>(file[at + 1]);
    at += 2;
    if (at + length > file.size()) return false;
    *out = file.substr(at, length);
    at += length;
    return true;
  };
  for (int32_t& w : font->words)
    if (!word(&w)) return "short header";
  font->glyphs.resize(static_cast<size_t>(font->words[0]));
  for (VlwGlyph& g : font->glyphs)
    for (int32_t* field : {&g.code, &g.height, &g.width, &g.advance, &g.dy, &g.dx, &g.padding})
      if (!word(field)) return "short glyph table";
  for (VlwGlyph& g : font->glyphs) {
    const size_t size = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
    if (at + size > file.size()) return "short bitmap";
    g.alpha = file.substr(at, size);
    at += size;
  }
  if (!name(&font->name) || !name(&font->postscript) || at + 1 != file.size()) return "bad names";
  font->smooth = file[at];
  return "";
}

TEST(FirmwareFonts, SmoothFontReadBackHoldsTheSheetsGlyphsAsAlpha) {
  for (const std::string& args : kRuns) {
    SCOPED_TRACE(args);
    ScratchDir dir;
    Sheet sheet;
    ASSERT_NO_FATAL_FAILURE(ExportSheet(dir, args + " --vlw " + Quote(dir / "f.vlw"), &sheet));
    Vlw font;
    ASSERT_EQ(ReadVlw(ReadFile(dir / "f.vlw"), &font), "");
    EXPECT_EQ(font.words[0], 95);
    EXPECT_EQ(font.words[1], 11);
    EXPECT_EQ(font.words[2], sheet.line_height);
    EXPECT_EQ(font.words[3], 0);
    EXPECT_EQ(font.words[4], sheet.base);
    EXPECT_EQ(font.words[5], sheet.line_height - sheet.base);
    const bool bold = args.find("Bold") != std::string::npos;
    EXPECT_EQ(font.name, args.substr(4, args.find('\'', 4) - 4));
    EXPECT_EQ(font.postscript.find(' '), std::string::npos);
    EXPECT_EQ(font.postscript.find("-Bold") != std::string::npos, bold);
    EXPECT_EQ(font.smooth, sheet.antialias ? 1 : 0);
    for (size_t i = 0; i < 95; ++i) {
      SCOPED_TRACE(i + 32);
      const VlwGlyph& g = font.glyphs[i];
      EXPECT_EQ(g.code, static_cast<int32_t>(32 + i));
      EXPECT_EQ(g.advance, sheet.advances[i]);
      EXPECT_EQ(g.padding, 0);
      const int w = sheet.rects[i].width;
      Picture drawn(static_cast<size_t>(w * sheet.rects[i].height));
      // The whole ink, of which the cell shows what lies within it.
      Place(&drawn, w, g.dx, sheet.base - g.dy, g.width, g.height, [&](int x, int y) {
        return static_cast<uint8_t>(g.alpha[static_cast<size_t>(y * g.width + x)]);
      });
      // Trimmed to the ink: the box's every edge holds some.
      if (g.width) {
        int top = 0, bottom = 0, left = 0, right = 0;
        for (int x = 0; x < g.width; ++x) {
          top |= g.alpha[static_cast<size_t>(x)];
          bottom |= g.alpha[static_cast<size_t>((g.height - 1) * g.width + x)];
        }
        for (int y = 0; y < g.height; ++y) {
          left |= g.alpha[static_cast<size_t>(y * g.width)];
          right |= g.alpha[static_cast<size_t>(y * g.width + g.width - 1)];
        }
        EXPECT_TRUE(top && bottom && left && right);
      }
      EXPECT_EQ(drawn, sheet.Glyph(i, [](int n) { return (n * 255 + 32) / 64; }));
    }
  }
}

// The C header's lines after the glyphs: the line's height, the baseline and the kerning the
// descriptor gives; and with --bits each glyph's whole ink packed, unpacked by the rule its
// comment states and placed by its offsets: within the cell the sheet's ink at that depth.
constexpr char kHeaderProgram[] = R"(#include "f.h"
#include "f.h"
#include <stdio.h>
int main(void) {
  int i;
  printf("%d %d %d\n", font_line_height, font_base, font_kerning_count);
  for (i = 0; i < font_kerning_count; ++i)
    printf("%lu %lu %d\n", (unsigned long)font_kerning[i].first,
           (unsigned long)font_kerning[i].second, font_kerning[i].amount);
#ifdef BITS
  int x, y;
  printf("%d\n", font_bits);
  for (i = 0; i < font_glyph_count; ++i) {
    const uint8_t *bytes = font_bitmaps + font_offsets[i];
    long k = 0;
    printf("%d %d %d %d %d\n", font_glyphs[i].xoffset, font_glyphs[i].yoffset,
           font_glyphs[i].width, font_glyphs[i].height, font_glyphs[i].advance);
    for (y = 0; y < font_glyphs[i].height; ++y)
      for (x = 0; x < font_glyphs[i].width; ++x, ++k) {
        int shift = 8 - font_bits - (int)(k * font_bits % 8);
        printf("%d%c", (bytes[k * font_bits / 8] >> shift) & ((1 << font_bits) - 1),
               x + 1 == font_glyphs[i].width ? '\n' : ' ');
      }
  }
#endif
  return 0;
}
)";

TEST(FirmwareFonts, CHeaderGainsTheLineAndKerningAndPacksGlyphsAtAnyDepth) {
  struct HeaderCase {
    std::string args;
    int bits;
  };
  const HeaderCase cases[] = {
      {"-f 'DejaVu Sans' -s 3", 0},
      {"-f 'DejaVu Sans' -s 2 -m antialiased", 1},
      {"-f 'DejaVu Sans' -s 2 -m antialiased", 2},
      {"-f 'DejaVu Sans' -s 2 -m antialiased", 4},
      {"-f 'DejaVu Sans Mono' -s 2 -m antialiased", 8},
      {"-f 'Glyphgrid Fixture' -s 8", 1},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.args + " bits " + std::to_string(c.bits));
    ScratchDir dir;
    Sheet sheet;
    const std::string bits = c.bits ? " --bits " + std::to_string(c.bits) : "";
    ASSERT_NO_FATAL_FAILURE(ExportSheet(dir, c.args + bits + " --c-header " + Quote(dir / "font.h"), &sheet));
    std::filesystem::rename(dir / "font.h", dir / "f.h");
    std::ofstream(dir / "program.c") << kHeaderProgram;
    std::string expected = std::to_string(sheet.line_height) + " " + std::to_string(sheet.base) +
                           " " + std::to_string(sheet.kerning.size()) + "\n";
    for (const auto& k : sheet.kerning)
      expected += std::to_string(k[0]) + " " + std::to_string(k[1]) + " " + std::to_string(k[2]) + "\n";
    if (c.args.find("'DejaVu Sans'") != std::string::npos) {
      EXPECT_NE(expected.find("\n65 86 -"), std::string::npos);  // AV kerns closer
    }
    if (c.bits) expected += std::to_string(c.bits) + "\n";
    for (const std::string& cc : Compilers()) {
      SCOPED_TRACE(cc);
      std::istringstream out(BuildAndRun(dir, cc, c.bits ? "-DBITS" : ""));
      std::string text;
      for (std::string line; text.size() < expected.size() && std::getline(out, line);)
        text += line + "\n";
      EXPECT_TRUE(text == expected);
      if (!c.bits) continue;
      const int top = (1 << c.bits) - 1;
      for (size_t i = 0; i < 95; ++i) {
        SCOPED_TRACE(i + 32);
        int x0 = 0, y0 = 0, width = 0, height = 0, advance = 0;
        ASSERT_TRUE(out >> x0 >> y0 >> width >> height >> advance);
        EXPECT_EQ(advance, sheet.advances[i]);
        std::vector<int> levels(static_cast<size_t>(width * height));
        for (int& v : levels) ASSERT_TRUE(out >> v);
        const int w = sheet.rects[i].width;
        Picture drawn(static_cast<size_t>(w * sheet.rects[i].height));
        Place(&drawn, w, x0, y0, width, height,
              [&](int x, int y) { return levels[static_cast<size_t>(y * width + x)]; });
        EXPECT_EQ(drawn, sheet.Glyph(i, [&](int n) { return (n * top + 32) / 64; }));
      }
    }
  }
}

TEST(FirmwareFonts, OptionsThatCannotBeMetExitTwoAndFormatLimitsOne) {
  struct ErrorCase {
    std::string args;
    int code;
    std::string message;
  };
  const ErrorCase cases[] = {
      {"--bits 3 --c-header x.h x.pcx", 2, "--bits: \"3\" is no depth: use 1, 2, 4 or 8."},
      {"--bits 4 x.pcx", 2, "--bits needs --c-header or --vlw or --lvgl or --lvgl-bin."},
      {"--bits 4 --gfx x.h x.pcx", 2, "--bits needs --c-header or --vlw or --lvgl or --lvgl-bin."},
      {"--bits 4 --c-header x.h --vlw x.vlw x.pcx", 2,
       "--bits 4: --vlw takes 8 bits a pixel only; write it in a run of its own."},
      {"--symbol Font x.pcx", 2, "--symbol needs --c-header, --gfx or --lvgl."},
      {"--no-compress --gfx x.h x.pcx", 2, "--no-compress needs --lvgl or --lvgl-bin."},
      {"--gfx - x.pcx", 2, "--gfx needs a file of its own."},
      {"--c-header x.h --gfx x.h x.pcx", 2, "--gfx needs a file of its own."},
      {"--vlw x.pcx x.pcx", 2, "--vlw needs a file of its own."},
      {"--descriptor x.fnt --bdf x.fnt x.pcx", 2, "--bdf needs a file of its own."},
      {"-f 'DejaVu Sans Mono' -s 30 --gfx x.h x.pcx", 1,
       "The Adafruit GFX font cannot hold a line of 300 pixels: its line height is 8-bit, up to "
       "255; choose a smaller size."},
      {"-f 'DejaVu Sans Mono' -s 1 --chars 32-126,0x1F600 --vlw x.vlw x.pcx", 1,
       "The smooth font holds codes up to U+FFFF; leave U+1F600 out of the set."},
      {"-f 'DejaVu Sans' --px 500 --chars 65-70 -m antialiased --vlw x.vlw x.pcx", 1,
       "The smooth font cannot hold the glyph of U+0041, 288 pixels wide: its widths are 8-bit, "
       "up to 255; choose a smaller size."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    const testing_exporter::Result r = testing_exporter::Run(c.args, "cd " + Quote(dir.path()) + " &&");
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, "glyphgrid-export: " + c.message + "\n");
    EXPECT_EQ(dir.Count(), 0u);  // all or none
  }
}

}  // namespace

namespace {

// A glyph as a reader draws it with the pen at (0, 0) on the baseline, y down: its advance and
// the pixels it sets.
struct Drawn {
  int advance = 0;
  std::set<std::pair<int, int>> pixels;
  bool operator==(const Drawn&) const = default;
};
using DrawnFont = std::map<uint32_t, Drawn>;

// FreeType's own rendering of each code at the em size px: one-bit (FT_LOAD_TARGET_MONO) with
// the hinted advances of that rendering, or grey (the default target) drawn where it is half
// ink or more, with the hinted advances of a grey rendering.
DrawnFont RenderedByFreeType(const std::string& file, int px, const std::vector<uint32_t>& codes,
                             bool grey) {
  DrawnFont font;
  FT_Library lib = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
  EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)), 0);
  for (const uint32_t c : codes) {
    EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER | (grey ? 0 : FT_LOAD_TARGET_MONO)), 0);
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    Drawn& d = font[c];
    d.advance = static_cast<int>((g->advance.x + 32) >> 6);
    for (unsigned y = 0; y < b.rows; ++y)
      for (unsigned x = 0; x < b.width; ++x) {
        const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
        const bool ink = grey ? row[x] >= 128 : (row[x / 8] >> (7 - x % 8)) & 1;
        if (ink) d.pixels.insert({g->bitmap_left + static_cast<int>(x), static_cast<int>(y) - g->bitmap_top});
      }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return font;
}

// The BDF as FreeType reads it: each glyph's one-bit bitmap at its bearings.
DrawnFont ReadByFreeType(const std::string& path, const std::vector<uint32_t>& codes) {
  DrawnFont font;
  FT_Library lib = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0) << path;
  if (!face) return font;
  EXPECT_EQ(FT_Select_Size(face, 0), 0);
  for (const uint32_t c : codes) {
    EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_MONOCHROME), 0);
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    Drawn& d = font[c];
    d.advance = static_cast<int>(g->advance.x >> 6);
    for (unsigned y = 0; y < b.rows; ++y)
      for (unsigned x = 0; x < b.width; ++x)
        if ((b.buffer[static_cast<ptrdiff_t>(y) * b.pitch + x / 8] >> (7 - x % 8)) & 1)
          d.pixels.insert({g->bitmap_left + static_cast<int>(x), static_cast<int>(y) - g->bitmap_top});
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return font;
}

// The smooth font as TFT_eSPI's loader and drawGlyph take it: height, width and advance cut to
// 8 bits, the left offset to 8 signed bits, the top one to 16; a glyph's top row at the line's
// top plus the header's ascent less its top offset, its left column at the pen plus its left
// offset; drawn where the alpha is half or more.
DrawnFont ReadAsTftEspi(const Vlw& vlw) {
  DrawnFont font;
  for (const VlwGlyph& g : vlw.glyphs) {
    const auto height = static_cast<uint8_t>(g.height), width = static_cast<uint8_t>(g.width);
    const auto dy = static_cast<int16_t>(g.dy);
    const auto dx = static_cast<int8_t>(g.dx);
    Drawn& d = font[static_cast<uint16_t>(g.code)];
    d.advance = static_cast<uint8_t>(g.advance);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (static_cast<uint8_t>(g.alpha[static_cast<size_t>(y * width + x)]) >= 128)
          d.pixels.insert({dx + x, y - dy});  // the baseline at the line's top plus the ascent
  }
  return font;
}

// Adafruit_GFX's drawChar for every glyph of a font named FONT, the cursor at (0, 0): each
// glyph's code, advance and the pixels it sets.
constexpr char kGfxPixelsProgram[] = R"(#include <stdint.h>
#include <stdio.h>
typedef struct {
  uint16_t bitmapOffset;
  uint8_t width, height, xAdvance;
  int8_t xOffset, yOffset;
} GFXglyph;
typedef struct {
  uint8_t *bitmap;
  GFXglyph *glyph;
  uint16_t first, last;
  uint8_t yAdvance;
} GFXfont;
#include "f.h"
#include "f.h"
static void drawPixel(int x, int y) { printf("%d %d\n", x, y); }
static void drawChar(const GFXfont *font, int x, int y, uint16_t c) {
  const GFXglyph *glyph = &font->glyph[c - font->first];
  const uint8_t *bitmap = font->bitmap;
  unsigned bo = glyph->bitmapOffset;
  uint8_t bits = 0, bit = 0;
  int xx, yy;
  for (yy = 0; yy < glyph->height; yy++) {
    for (xx = 0; xx < glyph->width; xx++) {
      if (!(bit++ & 7)) bits = bitmap[bo++];
      if (bits & 0x80) drawPixel(x + glyph->xOffset + xx, y + glyph->yOffset + yy);
      bits <<= 1;
    }
  }
}
int main(void) {
  unsigned c;
  printf("font %u %u %u\n", FONT.first, FONT.last, FONT.yAdvance);
  for (c = FONT.first; c <= FONT.last; c++) {
    printf("glyph %u %u\n", c, FONT.glyph[c - FONT.first].xAdvance);
    drawChar(&FONT, 0, 0, (uint16_t)c);
  }
  return 0;
}
)";

// The GFX header of dir (f.h) drawn by that program. Adafruit's converter places a glyph one
// row below FreeType's baseline (yOffset = 1 - top), and so does ours: the rows are taken one
// up, to the baseline the other readers share.
// The program is built by cc with flags, and its first line (the font's first and last codes
// and line height) goes to fields when given.
DrawnFont ReadAsAdafruitGfx(const ScratchDir& dir, const std::string& cc = "gcc -std=c99 -x c",
                            const std::string& flags = "", std::string* fields = nullptr) {
  DrawnFont font;
  std::ofstream(dir / "program.c") << kGfxPixelsProgram;
  std::istringstream out(BuildAndRun(dir, cc, "-DFONT=Font " + flags));
  Drawn* d = nullptr;
  for (std::string line; std::getline(out, line);) {
    std::istringstream in(line);
    if (line.rfind("font ", 0) == 0) {
      if (fields) *fields = line.substr(5);
    } else if (line.rfind("glyph ", 0) == 0) {
      std::string word;
      uint32_t code = 0;
      in >> word >> code;
      d = &font[code];
      in >> d->advance;
    } else if (d) {
      int x = 0, y = 0;
      in >> x >> y;
      d->pixels.insert({x, y - 1});
    }
  }
  return font;
}

// The C header's glyphs at one bit a pixel (--bits 1, named font, f.h of dir) as the program
// above unpacks them, each bitmap at its offsets from the pen at the line's top.
DrawnFont ReadCHeaderGlyphs(const ScratchDir& dir, const std::vector<uint32_t>& codes) {
  DrawnFont font;
  std::ofstream(dir / "program.c") << kHeaderProgram;
  std::istringstream out(BuildAndRun(dir, "gcc -std=c99 -x c", "-DBITS"));
  int line_height = 0, base = 0, pairs = 0, bits = 0;
  out >> line_height >> base >> pairs;
  for (int k = 0; k < 3 * pairs; ++k) out >> bits;
  out >> bits;
  EXPECT_EQ(bits, 1);
  for (const uint32_t c : codes) {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    Drawn& d = font[c];
    if (!(out >> x0 >> y0 >> width >> height >> d.advance)) break;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int v = 0;
        out >> v;
        if (v) d.pixels.insert({x0 + x, y0 + y - base});
      }
  }
  return font;
}

std::string CodeOf(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// How far a reader's glyphs are from FreeType's: the pixels set by one and not the other, and
// the advances that differ, over the codes.
struct Distance {
  int pixels = 0;
  int far = 0;  // of those, the ones with no pixel of the other glyph beside them
  int advances = 0;
  std::string first;  // the first glyph that differs, for the message
};
Distance Compare(const DrawnFont& oracle, const DrawnFont& got, const std::vector<uint32_t>& codes) {
  Distance d;
  for (const uint32_t c : codes) {
    const auto o = oracle.find(c), g = got.find(c);
    if (g == got.end()) {
      d.advances++;
      d.pixels += static_cast<int>(o->second.pixels.size());
      continue;
    }
    std::vector<std::pair<int, int>> off;
    std::set_symmetric_difference(o->second.pixels.begin(), o->second.pixels.end(),
                                  g->second.pixels.begin(), g->second.pixels.end(),
                                  std::back_inserter(off));
    const bool advance = o->second.advance != g->second.advance;
    d.pixels += static_cast<int>(off.size());
    for (const auto& [x, y] : off) {
      const auto& other = o->second.pixels.count({x, y}) ? g->second.pixels : o->second.pixels;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || other.count({x + dx, y + dy});
      d.far += near ? 0 : 1;
    }
    d.advances += advance ? 1 : 0;
    if ((advance || !off.empty()) && d.first.empty())
      d.first = CodeOf(c) + ": advance " + std::to_string(g->second.advance) + " for " +
                std::to_string(o->second.advance) + ", " + std::to_string(off.size()) +
                " pixels off";
  }
  return d;
}

}  // namespace

// Each reader draws the glyphs FreeType draws: the GFX font by Adafruit_GFX's drawChar, the
// smooth font as TFT_eSPI loads and draws it, the BDF as FreeType opens it, the C header's
// glyphs as a C program unpacks them, against FreeType's own rendering of the font file at
// that size, glyph by glyph at the pen, as a string is drawn with the pen moved by the
// advances. Ink left of the pen, above the ascent and below the descent is kept, alike on the
// grid and packed. Monochrome: not a pixel or an advance off. Antialiased, where the ink comes
// from 8 x 8 blocks of a rendering eight times larger and hinted at that size, the advances
// are FreeType's for a grey rendering and every reader draws the same pixels; how far they
// are from FreeType's grey rendering thresholded at half is printed as a table.
TEST(FirmwareFonts, SideFontsDrawWhatFreeTypeDrawsInEitherLayout) {
  const std::string fonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
                               "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf"};
  struct Set {
    const char* chars;
    uint32_t first, last;
  };
  const Set sets[] = {{"32-126", 32, 126}, {"0x1EA0-0x1EF9", 0x1EA0, 0x1EF9}};
  for (const std::string& file : fonts)
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
  std::string table = "case | GFX pixels off (far), advances off | vlw | BDF | C header\n";
  for (const std::string& file : fonts) {
    for (const int px : {16, 24})
      for (const Set& set : sets)
        for (const bool antialias : {false, true}) {
          std::vector<uint32_t> codes;
          for (uint32_t c = set.first; c <= set.last; ++c) codes.push_back(c);
          const DrawnFont oracle = RenderedByFreeType(file, px, codes, antialias);
          std::string files[2];
          for (const bool packed : {false, true}) {
            const std::string name = std::filesystem::path(file).stem().string() + " px -" +
                                     std::to_string(px) + " " + set.chars +
                                     (antialias ? " antialiased" : " monochrome") +
                                     (packed ? " packed" : " grid");
            SCOPED_TRACE(name);
            ScratchDir dir;
            const std::string sheet =
                packed ? " --layout packed --descriptor " + Quote(dir / "d.fnt") + " " +
                             Quote(dir / "s.png")
                       : " " + Quote(dir / "s.pcx");
            const testing_exporter::Result r = testing_exporter::Run(
                "--font-file " + Quote(file) + " --px -" + std::to_string(px) + " --chars " +
                set.chars + (antialias ? " -m antialiased" : "") + " --symbol Font --gfx " +
                Quote(dir / "f.h") + " --vlw " + Quote(dir / "f.vlw") + " --bdf " +
                Quote(dir / "f.bdf") + sheet);
            ASSERT_EQ(r.code, 0) << r.err;
            // The C header's glyphs in a run of their own, as --bits shapes no other file.
            ScratchDir header;
            const testing_exporter::Result h = testing_exporter::Run(
                "--font-file " + Quote(file) + " --px -" + std::to_string(px) + " --chars " +
                set.chars + (antialias ? " -m antialiased" : "") + " --bits 1 --symbol font " +
                "--c-header " + Quote(header / "f.h") +
                (packed ? " --layout packed --descriptor " + Quote(header / "d.fnt") + " " +
                              Quote(header / "s.png")
                        : " " + Quote(header / "s.pcx")));
            ASSERT_EQ(h.code, 0) << h.err;
            Vlw vlw;
            ASSERT_EQ(ReadVlw(ReadFile(dir / "f.vlw"), &vlw), "");
            const DrawnFont gfx_font = ReadAsAdafruitGfx(dir), vlw_font = ReadAsTftEspi(vlw),
                            bdf_font = ReadByFreeType(dir / "f.bdf", codes),
                            header_font = ReadCHeaderGlyphs(header, codes);
            // TFT_eSPI moves the pen over a space by a width of its own guessing.
            std::vector<uint32_t> drawn = codes;
            drawn.erase(std::remove(drawn.begin(), drawn.end(), 32u), drawn.end());
            const Distance gfx = Compare(oracle, gfx_font, codes);
            const Distance smooth = Compare(oracle, vlw_font, drawn);
            const Distance bdf = Compare(oracle, bdf_font, codes);
            const Distance c_header = Compare(oracle, header_font, codes);
            for (const Distance* d : {&gfx, &smooth, &bdf, &c_header}) {
              EXPECT_EQ(d->advances, 0) << d->first;
              if (!antialias) {
                EXPECT_EQ(d->pixels, 0) << d->first;
              }
            }
            for (const auto& [other, among] : {std::pair{&vlw_font, &drawn},
                                               std::pair{&bdf_font, &codes},
                                               std::pair{&header_font, &codes}}) {
              const Distance d = Compare(gfx_font, *other, *among);
              EXPECT_EQ(d.pixels + d.advances, 0) << d.first;
            }
            table += name;
            for (const Distance* d : {&gfx, &smooth, &bdf, &c_header})
              table += " | " + std::to_string(d->pixels) + " (" + std::to_string(d->far) +
                       " far), " + std::to_string(d->advances);
            table += "\n";
            // The C header's glyphs and all after them; before them the sheet's size.
            const std::string glyphs = ReadFile(header / "f.h");
            files[packed] = ReadFile(dir / "f.h") + ReadFile(dir / "f.vlw") +
                            ReadFile(dir / "f.bdf") + glyphs.substr(glyphs.find("typedef struct"));
          }
          // The same glyphs whichever the layout: the same files.
          EXPECT_TRUE(files[0] == files[1]) << file << " px " << px << " " << set.chars;
        }
  }
  std::printf("%s", table.c_str());
}

// Within each glyph's cell the GFX font draws the sheet's glyph thresholded at half ink, with
// the descriptor's advance, built warning-free by every compiler, with PROGMEM or without.
TEST(FirmwareFonts, GfxHeaderDrawsTheSheetsGlyphsWithTheirAdvances) {
  for (const std::string& args : kRuns) {
    SCOPED_TRACE(args);
    ScratchDir dir;
    Sheet sheet;
    ASSERT_NO_FATAL_FAILURE(
        ExportSheet(dir, args + " --gfx " + Quote(dir / "f.h") + " --symbol Font", &sheet));
    std::vector<std::pair<std::string, std::string>> builds;
    for (const std::string& cc : Compilers()) builds.push_back({cc, ""});
    // Where the platform keeps constants in flash, they go there.
    builds.push_back({"gcc -std=c99 -x c", "'-DPROGMEM=__attribute__((section(\".progmem.data\")))'"});
    DrawnFont first;
    for (const auto& [cc, flags] : builds) {
      SCOPED_TRACE(cc + " " + flags);
      std::string fields;
      const DrawnFont font = ReadAsAdafruitGfx(dir, cc, flags, &fields);
      EXPECT_EQ(fields, "32 126 " + std::to_string(sheet.line_height));
      if (first.empty()) first = font;
      EXPECT_TRUE(font == first);
    }
    ASSERT_EQ(first.size(), 95u);
    for (size_t i = 0; i < 95; ++i) {
      SCOPED_TRACE(i + 32);
      const Drawn& d = first[static_cast<uint32_t>(32 + i)];
      EXPECT_EQ(d.advance, sheet.advances[i]);
      const int w = sheet.rects[i].width;
      Picture drawn(static_cast<size_t>(w * sheet.rects[i].height));
      for (const auto& [x, y] : d.pixels)
        Place(&drawn, w, x, y + sheet.base, 1, 1, [](int, int) { return 1; });
      EXPECT_EQ(drawn, sheet.Glyph(i, Bit));
    }
  }
}

// A text font merged with an icon font, the icons remapped to the codes after ASCII so that the
// GFX font's one range holds them: each reader draws every glyph as FreeType draws it from its
// own font, on the first font's baseline (both at the em size asked), not a pixel or an advance
// off, in either layout; the line is the text font's alone.
TEST(FirmwareFonts, MergedFontsDrawEachGlyphFromItsOwnFontOnTheFirstsBaseline) {
  const std::string text = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string icons = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
  for (const std::string& file : {text, icons})
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
  std::vector<uint32_t> ascii, icon_codes, stored;
  for (uint32_t c = 32; c <= 126; ++c) ascii.push_back(c);
  for (uint32_t c = 0xF000; c <= 0xF00E; ++c) icon_codes.push_back(c);
  DrawnFont oracle = RenderedByFreeType(text, 16, ascii, false);
  const DrawnFont drawn_icons = RenderedByFreeType(icons, 16, icon_codes, false);
  for (uint32_t i = 0; i < icon_codes.size(); ++i) oracle[127 + i] = drawn_icons.at(icon_codes[i]);
  for (uint32_t c = 32; c <= 141; ++c) stored.push_back(c);
  // The line of the text font alone.
  ScratchDir alone;
  ASSERT_EQ(testing_exporter::Run("--font-file " + Quote(text) + " --px -16 --symbol Font --gfx " +
                                  Quote(alone / "f.h"))
                .code,
            0);
  std::string alone_fields;
  ReadAsAdafruitGfx(alone, "gcc -std=c99 -x c", "", &alone_fields);
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "grid");
    ScratchDir dir;
    const testing_exporter::Result r = testing_exporter::Run(
        "--font-file " + Quote(text) + " --px -16 --chars 32-126 --font-file " + Quote(icons) +
        " --chars '0xF000-0xF00E=>127' --symbol Font --gfx " + Quote(dir / "f.h") + " --bdf " +
        Quote(dir / "f.bdf") +
        (packed ? " --layout packed --descriptor " + Quote(dir / "d.fnt") + " " +
                      Quote(dir / "s.png")
                : " " + Quote(dir / "s.pcx")));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string fields;
    const DrawnFont gfx = ReadAsAdafruitGfx(dir, "gcc -std=c99 -x c", "", &fields);
    EXPECT_EQ(fields, "32 141 " + alone_fields.substr(alone_fields.rfind(' ') + 1));
    for (const DrawnFont& font : {gfx, ReadByFreeType(dir / "f.bdf", stored)}) {
      const Distance d = Compare(oracle, font, stored);
      EXPECT_EQ(d.pixels + d.advances, 0) << d.first;
    }
  }
}
