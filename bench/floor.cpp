// FreeType's own floor as a process of its own, to pair with a whole exporter run: opens the
// font file, sizes it to the cell, and loads and renders the characters FIRST to LAST one-bit
// and hinted, each into a buffer of its own that lives until all are drawn, as a table of
// captures must; with grey, with FreeType's 256-level antialiasing instead (-m grey's floor).
// Usage: glyphgrid_floor FONT_FILE CELL_HEIGHT FIRST LAST [grey]
#include "floor_size.h"

#include FT_GLYPH_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const bool grey = argc == 6 && std::strcmp(argv[5], "grey") == 0;
  if (argc != 5 && !grey) {
    std::fprintf(stderr, "usage: glyphgrid_floor FONT_FILE CELL_HEIGHT FIRST LAST [grey]\n");
    return 2;
  }
  const int height = std::atoi(argv[2]);
  const long first = std::strtol(argv[3], nullptr, 0), last = std::strtol(argv[4], nullptr, 0);
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0 ||
      SizeFaceToCell(face, height) != 0) {
    std::fprintf(stderr, "glyphgrid_floor: cannot open %s at %d pixels\n", argv[1], height);
    return 1;
  }
  std::vector<FT_Glyph> glyphs;
  unsigned long ink = 0;
  for (long c = first; c <= last; ++c) {
    FT_Glyph g = nullptr;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(c)),
                      grey ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO) != 0 ||
        FT_Get_Glyph(face->glyph, &g) != 0)
      continue;
    if (FT_Glyph_To_Bitmap(&g, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, nullptr, 1) == 0) {
      const FT_Bitmap& b = reinterpret_cast<FT_BitmapGlyph>(g)->bitmap;
      if (b.buffer && b.rows) ink += b.buffer[0];  // read, so that no rendering is left out
    }
    glyphs.push_back(g);
  }
  for (FT_Glyph g : glyphs) FT_Done_Glyph(g);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ink == 0xFFFFFFFFu ? 1 : 0;
}
