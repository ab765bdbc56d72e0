#include "cheader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "compose.h"

namespace {

constexpr int32_t kBandRows = 64;  // rows composed at a time
constexpr int kValuesPerLine = 24;

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string SymbolOfFileName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name)
    if (!IsIdentifierChar(c) || static_cast<unsigned char>(c) >= 0x80) c = '_';
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name = "font_" + name;
  return name;
}

bool IsCIdentifier(const std::string& text) {
  return !text.empty() && !std::isdigit(static_cast<unsigned char>(text[0])) &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x80 && IsIdentifierChar(c);
         });
}

Status WriteCHeader(const GlyphTable& glyphs, const SheetLayout& layout, const std::string& symbol,
                    FILE* f) {
  const SheetGeometry& g = layout.sheet;
  const auto ramp = SheetRamp(glyphs.rendering().mincolor, glyphs.rendering().maxcolor);
  const SheetComposer composer(glyphs, layout, ramp.data());
  const auto width = static_cast<size_t>(g.width);
  const int32_t band = std::min(g.height, kBandRows);
  std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[width * band]);
  if (!composer.ok() || !rows)
    return Status::Error("There is not enough memory to write the C header; choose a smaller size.");

  std::string guard = "GLYPHGRID_" + symbol + "_H";
  std::transform(guard.begin(), guard.end(), guard.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const char* s = symbol.c_str();
  bool consecutive = true;
  for (size_t i = 1; i < layout.glyphs.size(); ++i)
    consecutive = consecutive && layout.glyphs[i].code == layout.glyphs[i - 1].code + 1;
  const unsigned long first = layout.glyphs.empty() ? 32 : layout.glyphs[0].code;

  fprintf(f,
          "/* A font sheet written by Glyphgrid: %d x %d pixels, one byte each, 255 on the\n"
          "   grid and outside the glyphs. */\n"
          "#ifndef %s\n#define %s\n\n#include <stdint.h>\n\n",
          g.width, g.height, guard.c_str(), guard.c_str());
  fprintf(f, "enum {\n  %s_width = %d,\n  %s_height = %d,\n  %s_first_char = %lu,\n"
          "  %s_glyph_count = %zu\n};\n\n",
          s, g.width, s, g.height, s, first, s, layout.glyphs.size());
  fprintf(f, "typedef struct {\n  uint16_t x, y, width, height;  /* on the sheet */\n"
          "  int16_t advance;\n} %s_glyph;\n\n", s);
  // Arrays a program does not use are not worth a warning.
  fprintf(f, "#if defined(__GNUC__)\n#define %s_UNUSED __attribute__((unused))\n#else\n"
          "#define %s_UNUSED\n#endif\n\n", s, s);

  fprintf(f, "static const uint8_t %s_pixels[%d * %d] %s_UNUSED = {\n", s, g.width, g.height, s);
  // Each value as its text and a comma, made once.
  char values[256][5];
  size_t lengths[256];
  for (int v = 0; v < 256; ++v) lengths[v] = static_cast<size_t>(snprintf(values[v], 5, "%d,", v));
  char text[4 * kValuesPerLine + 8];
  size_t on_line = 0, length = 0;
  for (int32_t y = 0; y < g.height; y += band) {
    const int32_t count = std::min(band, g.height - y);
    std::memset(rows.get(), 255, width * count);
    composer.Compose(y, y + count, rows.get(), width);
    for (size_t k = 0; k < width * count; ++k) {
      std::memcpy(text + length, values[rows[k]], lengths[rows[k]]);
      length += lengths[rows[k]];
      if (++on_line == kValuesPerLine) {
        text[length++] = '\n';
        fwrite(text, 1, length, f);
        on_line = length = 0;
      }
    }
  }
  if (length) {
    text[length++] = '\n';
    fwrite(text, 1, length, f);
  }
  fputs("};\n\n", f);

  fprintf(f, "static const %s_glyph %s_glyphs[%zu] %s_UNUSED = {\n", s, s, layout.glyphs.size(), s);
  for (const GlyphBox& b : layout.glyphs)
    fprintf(f, "  {%d, %d, %d, %d, %d},  /* %lu */\n", b.x, b.y, b.width, b.height, b.advance,
            static_cast<unsigned long>(b.code));
  fputs("};\n", f);
  if (!consecutive) {
    fprintf(f, "\n/* The character of each glyph. */\nstatic const uint32_t %s_codes[%zu] %s_UNUSED = {\n",
            s, layout.glyphs.size(), s);
    for (const GlyphBox& b : layout.glyphs) fprintf(f, "  %luu,\n", static_cast<unsigned long>(b.code));
    fputs("};\n", f);
  }
  fprintf(f, "\n#undef %s_UNUSED\n\n#endif\n", s);
  return Status();
}
