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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

// Drawn by Adafruit_GFX's rules for a font: each glyph's bits row after row from its offset,
// the top bit first, rows unpadded, at the cursor plus its offsets with the cursor on the
// baseline; the cursor moves on by the advance. The text is every character of the font.
constexpr char kGfxProgram[] = R"(#include <stdint.h>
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
static unsigned char canvas[HEIGHT][WIDTH];
static int outside = 0;
static void drawPixel(int x, int y) {
  if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) outside = 1;
  else canvas[y][x] = 1;
}
static void drawChar(const GFXfont *font, int x, int y, unsigned char c) {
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
  int x = 0, y, c;
  for (c = FONT.first; c <= FONT.last; c++) {
    drawChar(&FONT, x, BASE, (unsigned char)c);
    x += FONT.glyph[c - FONT.first].xAdvance;
  }
  printf("%u %u %u %d\n", FONT.first, FONT.last, FONT.yAdvance, outside);
  for (y = 0; y < HEIGHT; y++) {
    for (x = 0; x < WIDTH; x++) putchar('0' + canvas[y][x]);
    putchar('\n');
  }
  return 0;
}
)";

TEST(FirmwareFonts, GfxHeaderDrawsTheSheetsGlyphsPlacedByTheirAdvances) {
  for (const std::string& args : kRuns) {
    SCOPED_TRACE(args);
    ScratchDir dir;
    Sheet sheet;
    ASSERT_NO_FATAL_FAILURE(
        ExportSheet(dir, args + " --gfx " + Quote(dir / "f.h") + " --symbol Font7", &sheet));
    std::ofstream(dir / "program.c") << kGfxProgram;
    // The text's width, and room for the last glyph's ink beyond its advance.
    int width = sheet.rects[94].width;
    for (size_t i = 0; i < 95; ++i) width += sheet.advances[i];
    Picture expected(static_cast<size_t>(width * sheet.line_height));
    int pen = 0;
    for (size_t i = 0; i < 95; ++i) {
      const Picture glyph = sheet.Glyph(i, Bit);
      const int w = sheet.rects[i].width;
      EXPECT_TRUE(Place(&expected, width, pen, 0, w, sheet.rects[i].height,
                        [&](int x, int y) { return glyph[static_cast<size_t>(y * w + x)]; }));
      pen += sheet.advances[i];
    }
    std::string text = "32 126 " + std::to_string(sheet.line_height) + " 0\n";
    for (int y = 0; y < sheet.line_height; ++y) {
      for (int x = 0; x < width; ++x) text += static_cast<char>('0' + expected[static_cast<size_t>(y * width + x)]);
      text += '\n';
    }
    const std::string sizes = "-DFONT=Font7 -DWIDTH=" + std::to_string(width) + " -DHEIGHT=" +
                              std::to_string(sheet.line_height) + " -DBASE=" +
                              std::to_string(sheet.base);
    for (const std::string& cc : Compilers()) {
      SCOPED_TRACE(cc);
      EXPECT_TRUE(BuildAndRun(dir, cc, sizes) == text);
    }
    // Where the platform keeps constants in flash, they go there.
    EXPECT_TRUE(BuildAndRun(dir, "gcc -std=c99 -x c",
                            sizes + " '-DPROGMEM=__attribute__((section(\".progmem.data\")))'") == text);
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
      EXPECT_TRUE(Place(&drawn, w, g.dx, sheet.base - g.dy, g.width, g.height, [&](int x, int y) {
        return static_cast<uint8_t>(g.alpha[static_cast<size_t>(y * g.width + x)]);
      }));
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
// descriptor gives; and with --bits each glyph's rectangle packed, unpacked by the rule its
// comment states into the sheet's ink at that depth.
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
    if (c.bits) {
      expected += std::to_string(c.bits) + "\n";
      const int top = (1 << c.bits) - 1;
      for (size_t i = 0; i < 95; ++i) {
        const Picture levels = sheet.Glyph(i, [&](int n) { return (n * top + 32) / 64; });
        for (size_t k = 0; k < levels.size(); ++k)
          expected += std::to_string(levels[k]) +
                      ((k + 1) % static_cast<size_t>(sheet.rects[i].width) ? " " : "\n");
      }
    }
    for (const std::string& cc : Compilers()) {
      SCOPED_TRACE(cc);
      EXPECT_TRUE(BuildAndRun(dir, cc, c.bits ? "-DBITS" : "") == expected);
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
      {"--bits 4 x.pcx", 2, "--bits needs --c-header or --vlw."},
      {"--bits 4 --gfx x.h x.pcx", 2, "--bits needs --c-header or --vlw."},
      {"--bits 4 --c-header x.h --vlw x.vlw x.pcx", 2,
       "--bits 4: --vlw takes 8 bits a pixel only; write it in a run of its own."},
      {"--symbol Font x.pcx", 2, "--symbol needs --c-header or --gfx."},
      {"--gfx - x.pcx", 2, "--gfx needs a file of its own."},
      {"--c-header x.h --gfx x.h x.pcx", 2, "--gfx needs a file of its own."},
      {"--vlw x.pcx x.pcx", 2, "--vlw needs a file of its own."},
      {"--descriptor x.fnt --bdf x.fnt x.pcx", 2, "--bdf needs a file of its own."},
      {"-f 'DejaVu Sans Mono' -s 30 --gfx x.h x.pcx", 1,
       "The Adafruit GFX font cannot hold a line of 300 pixels: its line height is 8-bit, up to "
       "255; choose a smaller size."},
      {"-f 'DejaVu Sans Mono' -s 1 --chars 32-126,0x1F600 --vlw x.vlw x.pcx", 1,
       "The smooth font holds codes up to U+FFFF; leave U+1F600 out of the set."},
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
