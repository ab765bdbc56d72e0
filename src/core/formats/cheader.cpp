/*
 * Writes a font as the text of a C header, in one of two forms chosen by bits. With bits zero, a
 * SheetComposer draws the sheet band by band; otherwise PackGlyphs packs each glyph's ink into one
 * bit stream beforehand. Both forms send their bytes through ValueLines and then share the
 * metrics, code and kerning tables. The memory checks come before the first write, so an error
 * returned from them leaves f untouched. The symbol prefixes the names in the header and is used
 * as given, so it must already be a usable C identifier.
 */
#include "cheader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "glyphink.h"
#include "compose.h"

namespace {

// Bounds the memory for pixels: a sheet 512 wide needs 32768 bytes at a time, whatever its height.
constexpr int32_t kBandRows = 64;  // rows composed at a time
constexpr int kValuesPerLine = 24;

// The cast is needed because isalnum is undefined for negative values. A locale may count bytes
// above 0x7F as letters, so callers test for ASCII themselves.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Byte values as an array's text: each with a comma, kValuesPerLine a line.
class ValueLines {
 public:
  // The longest text, "255,", is four characters and a terminator, hence the size 5. The stored
  // length leaves the terminator out.
  explicit ValueLines(FILE* f) : f_(f) {
    for (int v = 0; v < 256; ++v) lengths_[v] = static_cast<size_t>(snprintf(values_[v], 5, "%d,", v));
  }
  // A line may stay unfinished between calls, so successive bands run on as one array; only a full
  // line is written to the file.
  void Put(const uint8_t* bytes, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      std::memcpy(text_ + length_, values_[bytes[k]], lengths_[bytes[k]]);
      length_ += lengths_[bytes[k]];
      if (++on_line_ == kValuesPerLine) {
        text_[length_++] = '\n';
        fwrite(text_, 1, length_, f_);
        on_line_ = length_ = 0;
      }
    }
  }
  // Ends the last line.
  void Finish() {
    // Without this call up to 23 values would stay in the buffer. After a full line there is
    // nothing left to write.
    if (length_) {
      text_[length_++] = '\n';
      fwrite(text_, 1, length_, f_);
    }
    on_line_ = length_ = 0;
  }

 private:
  FILE* f_;
  // Each value as its text and a comma, made once.
  char values_[256][5];
  size_t lengths_[256];
  // Room for 24 values of four characters, 96 in all, and the line break.
  char text_[4 * kValuesPerLine + 8];
  size_t on_line_ = 0, length_ = 0;
};

// Each glyph's whole ink (its box in the layout) packed at bits a pixel as the header
// describes it, and where each starts; false without memory.
bool PackGlyphs(const GlyphTable& glyphs, const SheetLayout& layout, int bits,
                std::vector<uint8_t>* packed, std::vector<size_t>* offsets) {
  // At 2 bits a pixel the top level is 3. The bits must divide 8, that is be 1, 2, 4 or 8, or the
  // count below would step past 8 without storing a byte.
  const int top = (1 << bits) - 1, full = FullInk(layout);
  try {
    std::vector<uint8_t> ink;
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
      const GlyphBox& b = layout.glyphs[i];
      // Taken before the glyph's ink is added, so a glyph without ink gets the same offset as the
      // one after it.
      offsets->push_back(packed->size());
      ReadGlyphInk(glyphs.Ink(static_cast<int>(i)), layout.antialias, b.ink_width, b.ink_height,
                   &ink);
      unsigned byte = 0;
      int used = 0;
      for (const uint8_t n : ink) {
        // Earlier pixels move up as later ones come in: levels 1, 0, 2, 3 at 2 bits make 01001011,
        // or 0x4B. Rows are not padded; the stream runs on from one to the next.
        byte = byte << bits | InkLevel(n, top, full);
        if ((used += bits) == 8) {
          packed->push_back(static_cast<uint8_t>(byte));
          byte = 0;
          used = 0;
        }
      }
      // Only a glyph's end is padded, with zeros in the low bits, so each glyph starts on a whole
      // byte. A last single bit of 1 is stored as 0x80.
      if (used) packed->push_back(static_cast<uint8_t>(byte << (8 - used)));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

// Makes a C name from the path's last part: "out/my-font.h" gives "my_font". Without a slash,
// rfind returns npos, and adding 1 wraps to 0, which keeps the whole path.
std::string SymbolOfFileName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  // Only the last extension goes, so "a.b.h" becomes "a_b". A leading dot is not an extension:
  // ".h" becomes "_h".
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  // Works on bytes, so a character of two UTF-8 bytes becomes two underscores.
  for (char& c : name)
    if (!IsIdentifierChar(c) || static_cast<unsigned char>(c) >= 0x80) c = '_';
  // Runs after the replacements, on the final spelling: "2048" becomes "font_2048", "int" becomes
  // "font_int", and an empty name "font_".
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) || IsReservedWord(name))
    name = "font_" + name;
  return name;
}

// Compares the whole text, case included, so "Int" is not reserved. The search is linear, so words
// can be added in any order.
bool IsReservedWord(const std::string& text) {
  static constexpr std::string_view kWords[] = {
      // C (to C23) and C++ (to C++23) keywords, and the alternative operator spellings.
      "alignas", "alignof", "and", "and_eq", "asm", "atomic_cancel", "atomic_commit",
      "atomic_noexcept", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char",
      "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval",
      "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield",
      "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
      "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
      "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
      "operator", "or", "or_eq", "private", "protected", "public", "reflexpr", "register",
      "reinterpret_cast", "requires", "restrict", "return", "short", "signed", "sizeof",
      "static", "static_assert", "static_cast", "struct", "switch", "synchronized", "template",
      "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
      "typeof", "typeof_unqual", "union", "unsigned", "using", "virtual", "void", "volatile",
      "wchar_t", "while", "xor", "xor_eq", "_Alignas", "_Alignof", "_Atomic", "_BitInt",
      "_Bool", "_Complex", "_Decimal128", "_Decimal32", "_Decimal64", "_Generic", "_Imaginary",
      "_Noreturn", "_Static_assert", "_Thread_local",
      // The standard headers' types, and the null pointer macro.
      "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
      "int_least8_t", "int_least16_t", "int_least32_t", "int_least64_t", "uint_least8_t",
      "uint_least16_t", "uint_least32_t", "uint_least64_t", "int_fast8_t", "int_fast16_t",
      "int_fast32_t", "int_fast64_t", "uint_fast8_t", "uint_fast16_t", "uint_fast32_t",
      "uint_fast64_t", "intptr_t", "uintptr_t", "intmax_t", "uintmax_t", "size_t", "ssize_t",
      "ptrdiff_t", "max_align_t", "nullptr_t", "wint_t", "FILE", "va_list", "NULL",
      // The GFX font's own types, declared before its header is included.
      "GFXglyph", "GFXfont", "PROGMEM"};
  return std::find(std::begin(kWords), std::end(kWords), text) != std::end(kWords);
}

// Tests spelling only, in ASCII: "int" passes here, so a caller choosing a symbol needs
// IsReservedWord as well.
bool IsCIdentifier(const std::string& text) {
  return !text.empty() && !std::isdigit(static_cast<unsigned char>(text[0])) &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x80 && IsIdentifierChar(c);
         });
}

Status WriteCHeader(const GlyphTable& glyphs, const SheetLayout& layout, const std::string& symbol,
                    FILE* f, int bits) {
  const SheetGeometry& g = layout.sheet;
  const char* no_memory = "There is not enough memory to write the C header; choose a smaller size.";
  std::vector<uint8_t> packed;
  std::vector<size_t> offsets;
  // Packing is finished before any output because the array's size is printed ahead of its values.
  if (bits && !PackGlyphs(glyphs, layout, bits, &packed, &offsets)) return Status::Error(no_memory);
  // The sheet's pixels, composed a band at a time, unless the glyphs are packed instead.
  const auto ramp = SheetColors(glyphs.rendering());
  // Declared after the ramp whose data it is given, so it is destroyed first.
  std::unique_ptr<SheetComposer> composer;
  if (!bits) composer.reset(new (std::nothrow) SheetComposer(glyphs, layout, ramp.data()));
  const auto width = static_cast<size_t>(g.width);
  // In the packed form this is 0 and the buffer below has no elements; new still returns a
  // non-null pointer for it, so the one memory check serves both forms.
  const int32_t band = bits ? 0 : std::min(g.height, kBandRows);
  std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[width * band]);
  if ((!bits && (!composer || !composer->ok())) || !rows) return Status::Error(no_memory);

  std::string guard = "GLYPHGRID_" + symbol + "_H";
  std::transform(guard.begin(), guard.end(), guard.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const char* s = symbol.c_str();
  // When codes run without gaps, as 32, 33, 34, a glyph's index is its code less first_char, and
  // no code table is needed. One glyph or none counts as consecutive.
  bool consecutive = true;
  for (size_t i = 1; i < layout.glyphs.size(); ++i)
    consecutive = consecutive && layout.glyphs[i].code == layout.glyphs[i - 1].code + 1;
  const unsigned long first = layout.glyphs.empty() ? 32 : layout.glyphs[0].code;

  if (bits)
    fprintf(f,
            "/* A font written by Glyphgrid: its glyphs' whole ink at %d bits a pixel, 0 for no\n"
            "   ink, %d for all ink; the sheet they were laid out on is %d x %d pixels. */\n",
            bits, (1 << bits) - 1, g.width, g.height);
  else
    fprintf(f,
            "/* A font sheet written by Glyphgrid: %d x %d pixels, one byte each, 255 on the\n"
            "   grid and outside the glyphs. */\n",
            g.width, g.height);
  fprintf(f, "#ifndef %s\n#define %s\n\n#include <stdint.h>\n\n", guard.c_str(), guard.c_str());
  fprintf(f, "enum {\n  %s_width = %d,\n  %s_height = %d,\n  %s_first_char = %lu,\n"
          "  %s_glyph_count = %zu\n};\n\n",
          s, g.width, s, g.height, s, first, s, layout.glyphs.size());
  if (bits)
    fprintf(f, "typedef struct {\n  uint16_t width, height;  /* of the bitmap */\n"
            "  int16_t xoffset, yoffset;  /* its top-left from the pen at the top of the line */\n"
            "  int16_t advance;\n} %s_glyph;\n\n", s);
  else
    fprintf(f, "typedef struct {\n  uint16_t x, y, width, height;  /* on the sheet */\n"
            "  int16_t advance;\n} %s_glyph;\n\n", s);
  // Arrays a program does not use are not worth a warning.
  fprintf(f, "#if defined(__GNUC__)\n#define %s_UNUSED __attribute__((unused))\n#else\n"
          "#define %s_UNUSED\n#endif\n\n", s, s);

  ValueLines values(f);
  if (bits) {
    // A C array may not be empty: glyphs without pixels keep one byte.
    if (packed.empty()) packed.push_back(0);
    fprintf(f, "enum { %s_bits = %d };\n\n", s, bits);
    fprintf(f, "/* Each glyph's bitmap, row by row, the leftmost pixel in the top bits. */\n"
            "static const uint8_t %s_bitmaps[%zu] %s_UNUSED = {\n", s, packed.size(), s);
    values.Put(packed.data(), packed.size());
  } else {
    fprintf(f, "static const uint8_t %s_pixels[%d * %d] %s_UNUSED = {\n", s, g.width, g.height, s);
    // A sheet 150 high is composed in bands of 64, 64 and 22 rows.
    for (int32_t y = 0; y < g.height; y += band) {
      const int32_t count = std::min(band, g.height - y);
      // The buffer still holds the band before, so it is reset to 255, the value the header
      // promises outside the glyphs.
      std::memset(rows.get(), 255, width * count);
      composer->Compose(y, y + count, rows.get(), width);
      values.Put(rows.get(), width * count);
    }
  }
  // Must come before the closing brace, or the last values would land outside the array.
  values.Finish();
  fputs("};\n\n", f);

  fprintf(f, "static const %s_glyph %s_glyphs[%zu] %s_UNUSED = {\n", s, s, layout.glyphs.size(), s);
  for (const GlyphBox& b : layout.glyphs)
    if (bits)
      fprintf(f, "  {%d, %d, %d, %d, %d},  /* %lu */\n", b.ink_width, b.ink_height, b.ink_x,
              b.ink_y, b.advance, static_cast<unsigned long>(b.code));
    else
      fprintf(f, "  {%d, %d, %d, %d, %d},  /* %lu */\n", b.x, b.y, b.width, b.height, b.advance,
              static_cast<unsigned long>(b.code));
  fputs("};\n", f);
  // Holds the codes in the order of the glyph array, so one index serves both.
  if (!consecutive) {
    fprintf(f, "\n/* The character of each glyph. */\nstatic const uint32_t %s_codes[%zu] %s_UNUSED = {\n",
            s, layout.glyphs.size(), s);
    for (const GlyphBox& b : layout.glyphs) fprintf(f, "  %luu,\n", static_cast<unsigned long>(b.code));
    fputs("};\n", f);
  }
  // No end is stored, as a glyph's size follows from its box: 5 x 7 at 2 bits is 70 bits, so 9
  // bytes.
  if (bits) {
    fprintf(f, "\n/* Where each glyph starts in %s_bitmaps. */\nstatic const uint32_t %s_offsets[%zu] %s_UNUSED = {\n",
            s, s, offsets.size(), s);
    for (const size_t o : offsets) fprintf(f, "  %zuu,\n", o);
    fputs("};\n", f);
  }

  fprintf(f, "\nenum {\n  %s_line_height = %d,\n  %s_base = %d,  /* from the top of a line to its baseline */\n"
          "  %s_kerning_count = %zu\n};\n\n",
          s, layout.line_height, s, layout.base, s, layout.kerning.size());
  fprintf(f, "typedef struct {\n  uint32_t first, second;\n"
          "  int16_t amount;  /* added to the advance of first when second follows */\n"
          "} %s_kerning_pair;\n\n", s);
  // A C array may not be empty: without pairs it holds one of nothing, and the count is 0.
  fprintf(f, "static const %s_kerning_pair %s_kerning[%zu] %s_UNUSED = {\n", s, s,
          std::max<size_t>(layout.kerning.size(), 1), s);
  for (const KerningAmount& k : layout.kerning)
    fprintf(f, "  {%luu, %luu, %d},\n", static_cast<unsigned long>(k.first),
            static_cast<unsigned long>(k.second), k.amount);
  if (layout.kerning.empty()) fputs("  {0u, 0u, 0},\n", f);
  fputs("};\n", f);
  // Ends the helper macro's life after the last array that uses it, so it does not reach the
  // including program.
  fprintf(f, "\n#undef %s_UNUSED\n\n#endif\n", s);
  return Status();
}
