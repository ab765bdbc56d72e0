// LVGL's fonts: the text font that LVGL compiles in (lv_font_fmt_txt, a C file) and the binary
// font it loads at run time, both made from one description of the glyphs as LVGL holds them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fontmetrics.h"
#include "glyphtable.h"
#include "layout.h"
#include "status.h"

struct LvglGlyph {
  char32_t code = 0;
  uint32_t adv_w = 0;  // 1/16 pixels
  int32_t box_w = 0, box_h = 0;
  int32_t ofs_x = 0, ofs_y = 0;  // the box's left from the pen, its bottom above the base line
  uint32_t bitmap_index = 0;     // into the byte-aligned bitmaps
  uint32_t bitmap_bytes = 0;
  uint32_t bitmap_bits = 0;  // of them used: the packed pixels, or the compressed stream
};

enum LvglCmapType : uint8_t {
  kFormat0Full = 0,
  kSparseFull = 1,
  kFormat0Tiny = 2,
  kSparseTiny = 3
};

struct LvglCmap {
  uint32_t range_start = 0;
  uint32_t range_length = 0;
  uint32_t glyph_id_start = 0;
  LvglCmapType type = kFormat0Tiny;
  std::vector<uint16_t> unicode_list;  // sparse: the codes less range_start
};

struct LvglKerning {
  bool classes = false;
  uint32_t scale = 16;  // 12.4: a value times scale / 16 is 1/16 pixels
  // Pairs: glyph ids, left and right, sorted, and a value each.
  std::vector<uint16_t> pair_ids;
  std::vector<int8_t> pair_values;
  // Classes: each glyph id's left and right class (0: none), and left x right values.
  std::vector<uint8_t> left_map, right_map;
  int left_count = 0, right_count = 0;
  std::vector<int8_t> class_values;
  bool empty() const { return pair_values.empty() && class_values.empty(); }
};

struct LvglFont {
  std::string family;
  int bpp = 4;
  int bitmap_format = 0;          // 0 plain, 1 compressed after the line prefilter
  std::vector<LvglGlyph> glyphs;  // id 0 is LVGL's reserved empty glyph
  std::vector<uint8_t> bitmap;
  std::vector<LvglCmap> cmaps;
  LvglKerning kerning;
  int32_t size = 0;                        // the em in pixels, else the line height
  int32_t line_height = 0, base_line = 0;  // base line above the line's bottom
  int32_t underline_position = 0, underline_thickness = 0;
  bool large = false;  // needs LVGL's large glyph descriptions (LV_FONT_FMT_TXT_LARGE)
};

// What --lvgl and --lvgl-bin default to: 4 bits a pixel for an antialiased capture, 1 for a
// monochrome one, which has no greys to keep.
int LvglDefaultBits(bool smooth);

// The font of the table at bits a pixel (1, 2, 4 or 8), its bitmaps compressed where LVGL can
// decode them (2 and 4 bits) and compress allows it and they come out smaller.
Status BuildLvglFont(const GlyphTable& table, const SheetLayout& layout, const FontMetrics& metrics,
                     int bits, bool compress, LvglFont* font);

// The C file: symbol is its lv_font_t; recipe, when not empty, the command that remakes it.
Status WriteLvglC(const LvglFont& font, const std::string& symbol, const std::string& recipe,
                  FILE* f);

// The binary font (head, cmap, loca, glyf and kern tables), as LVGL's loader reads it.
Status WriteLvglBin(const LvglFont& font, FILE* f);
