// A line of text set from a sheet as an engine sets it from the descriptor: each character's
// glyph at the pen plus its offsets, the pen moved by its advance and by the kerning of each
// pair. The dialog's sample line and the exporter's proof draw it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "charset.h"
#include "glyphtable.h"
#include "layout.h"

// The pixel values of a sample image: 0 (no ink) to kSampleInk (all ink), and the marks.
inline constexpr uint8_t kSampleInk = 250;
inline constexpr uint8_t kSampleMark = 252;  // a character missing from the set or the face

struct SampleGlyph {
  char32_t code = 0;
  int index = -1;        // into the layout's glyphs; -1 for a character not in the set
  int32_t pen = 0;       // the pen's place before it, kerning applied
  bool missing = false;  // not in the set, or the face lacks it
};

struct SampleLine {
  int32_t width = 0;   // the image's, from the leftmost ink to the last pen
  int32_t height = 0;  // the line's height
  int32_t origin = 0;  // the pen's 0 in the image, right of any ink left of the first pen
  std::vector<SampleGlyph> glyphs;
  std::vector<uint8_t> pixels;  // width * height, rows top first
  // For RGBA pages (Rendering::rgba), the glyphs as those pages hold them, each drawn over the
  // ones before as an engine blends them: red, green, blue and straight alpha, four bytes a
  // pixel; else empty. The marks are in pixels only.
  std::vector<uint8_t> rgba;
};

// The characters of UTF-8 text, bytes that are not UTF-8 each as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// Looks glyphs and kerning pairs up by code in a layout; missing are the codes the face lacks.
class SheetIndex {
 public:
  SheetIndex(const SheetLayout& layout, const CharSet& missing);
  // The glyph of code in the layout, or -1.
  int Find(char32_t code) const;
  // The kerning of the pair at the sheet's scale, 0 for none.
  int32_t Kerning(char32_t first, char32_t second) const;
  bool Missing(char32_t code) const;
  // The glyph of page whose box holds x, y, or -1.
  int At(int page, int32_t x, int32_t y) const;

 private:
  const SheetLayout& layout_;
  std::unordered_map<char32_t, int> glyphs_;
  std::unordered_map<uint64_t, int32_t> kerning_;
  std::unordered_map<char32_t, bool> missing_;
};

// A sample line holds at most this many pixels; the characters past them are left out.
inline constexpr int64_t kMaxSamplePixels = 16 << 20;

// Sets text with the sheet's glyphs; a character not in the set takes a marked box half the
// line's height wide, and one the face lacks is underlined with the mark.
SampleLine SetSampleLine(const GlyphTable& glyphs, const SheetLayout& layout,
                         const SheetIndex& index, const std::u32string& text);

// The set's own characters as UTF-8, the first max of them, controls left out.
std::string SetText(const CharSet& set, size_t max);

// A character as UTF-8.
std::string Utf8(char32_t c);

// Whether a character is drawn as text: not a control.
bool Printable(char32_t c);
