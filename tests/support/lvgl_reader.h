// LVGL's fonts read back as LVGL reads them, written from its documentation: the binary font
// (lv_binfont_loader's tables), the RLE decoder of lv_font_fmt_txt with its line prefilter,
// and a string drawn the way LVGL lays out a label's letters.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace lvgl_reader {

// Both readers, ReadBin and ReadDump, fill this and Draw consumes it. ofs_x runs right from the
// pen to the box's left edge, and ofs_y runs up from the base line to the box's bottom, so a
// negative ofs_y hangs the box below the line. pixels holds one value per byte, row by row, with
// any RLE and prefilter already undone.
struct Glyph {
  uint32_t adv_w = 0;  // 1/16 pixels
  int box_w = 0, box_h = 0, ofs_x = 0, ofs_y = 0;
  std::vector<uint8_t> pixels;  // box_w x box_h, 0 to 2^bpp - 1
};

// base_line counts up from the bottom of the line. Glyphs and kerning pairs are both keyed by code
// point, pairs as (left, right), so fonts read from either source can be compared without their
// glyph ids.
struct Font {
  int bpp = 0, bitmap_format = 0;
  int line_height = 0, base_line = 0, underline_position = 0, underline_thickness = 0;
  std::map<char32_t, Glyph> glyphs;
  std::map<std::pair<char32_t, char32_t>, int> kerning;  // 1/16 pixels, as LVGL scales it
};

// Bits most significant first.
class Bits {
 public:
  Bits(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Bits past the end read as 0 while the position still advances, so a short bitmap yields zeros
  // instead of stopping the decoder.
  uint32_t Get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos_) {
      const size_t byte = pos_ / 8;
      v = v << 1 | (byte < size_ ? (data_[byte] >> (7 - pos_ % 8) & 1) : 0);
    }
    return v;
  }
  int32_t GetSigned(int n) {
    const uint32_t v = Get(n);
    // Two's complement over n bits: with n = 4, 1101 reads as 13, its top bit is set, and filling
    // the bits above gives -3. A field of 0 bits gives 0, and testing n first keeps the shift by n
    // - 1 valid.
    return n && (v >> (n - 1) & 1) ? static_cast<int32_t>(v | ~0u << n) : static_cast<int32_t>(v);
  }
  size_t pos() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A glyph's pixels from its bitmap: plain (format 0), or RLE-coded with each row XORed with
// the row above (1) or not (2). The decoder's states as LVGL's documentation gives them: a
// value read as is; a value equal to the one before starts a run, whose pixels are one bit
// each (1: again, 0: a new value follows); the eleventh repeat is followed by a 6-bit count.
inline std::vector<uint8_t> Decode(const uint8_t* data, size_t size, int w, int h, int bpp,
                                   int format) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  Bits in(data, size);
  if (format == 0) {
    for (uint8_t& p : out) p = static_cast<uint8_t>(in.Get(bpp));
    return out;
  }
  enum { kSingle, kRepeat, kCounter } state = kSingle;
  uint8_t prev = 0;
  int count = 0;
  // prev starts at 0 without having been read, so a glyph opening with a 0 pixel must not count as
  // a repeat.
  bool first = true;
  for (uint8_t& p : out) {
    if (state == kSingle) {
      p = static_cast<uint8_t>(in.Get(bpp));
      // The second equal value is itself stored in full; only the pixels after it are coded as
      // single bits.
      if (!first && p == prev) {
        state = kRepeat;
        count = 0;
      }
      first = false;
      prev = p;
    } else if (state == kRepeat) {
      ++count;
      if (in.Get(1)) {
        p = prev;
        if (count == 11) {
          count = static_cast<int>(in.Get(6));
          // The pixel of the eleventh 1 bit is already set to prev. A count of 3 gives two more
          // repeats and then a new value in the third pixel; a count of 0 means the new value
          // replaces this very pixel.
          if (count) {
            state = kCounter;
          } else {
            p = prev = static_cast<uint8_t>(in.Get(bpp));
            state = kSingle;
          }
        }
      } else {
        p = prev = static_cast<uint8_t>(in.Get(bpp));
        state = kSingle;
      }
    } else {
      p = prev;
      if (--count == 0) {
        p = prev = static_cast<uint8_t>(in.Get(bpp));
        state = kSingle;
      }
    }
  }
  // The first row is stored as it is. Going forward matters: each row is XORed with the one above
  // after that one has been restored.
  if (format == 1)
    for (size_t i = static_cast<size_t>(w); i < out.size(); ++i) out[i] ^= out[i - w];
  return out;
}

// Little-endian, taken from the highest byte down: 34 12 gives 0x1234. Bytes past the end of the
// file count as 0.
inline uint32_t Le(const std::vector<uint8_t>& f, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | (at + i < f.size() ? f[at + i] : 0);
  return v;
}
inline int32_t Le16s(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<int16_t>(Le(f, at, 2));
}

// The binary font: head, cmap, loca, glyf and, when the head counts four tables, kern.
inline bool ReadBin(const std::vector<uint8_t>& f, Font* font, std::string* why) {
  // Gives a table's length, or 0 if the tag does not match. The length includes the 8 bytes of
  // length and tag, so adding it to the table's start leads to the next one.
  auto table = [&](size_t at, const char* tag) -> size_t {
    if (at + 8 > f.size() || std::memcmp(&f[at + 4], tag, 4) != 0) return 0;
    return Le(f, at, 4);
  };
  const size_t head_len = table(0, "head");
  if (head_len < 48) return *why = "no head table", false;
  const size_t h = 8;
  const int tables = static_cast<int>(Le(f, h + 4, 2));
  const int ascent = static_cast<int>(Le(f, h + 8, 2)), descent = Le16s(f, h + 10);
  const uint32_t default_advance = Le(f, h + 22, 2), kern_scale = Le(f, h + 24, 2);
  const int loc_format = f[h + 26], id_format = f[h + 27], adv_format = f[h + 28];
  font->bpp = f[h + 29];
  const int xy_bits = f[h + 30], wh_bits = f[h + 31], adv_bits = f[h + 32];
  font->bitmap_format = f[h + 33];
  font->underline_position = Le16s(f, h + 36);
  font->underline_thickness = static_cast<int>(Le(f, h + 38, 2));
  // Descent is negative below the base line: ascent 64 and descent -16 give a line height of 80
  // and a base line of 16.
  font->line_height = ascent - descent;
  font->base_line = -descent;

  const size_t cmap = head_len, cmap_len = table(cmap, "cmap");
  if (!cmap_len) return *why = "no cmap table", false;
  const size_t loca = cmap + cmap_len, loca_len = table(loca, "loca");
  if (!loca_len) return *why = "no loca table", false;
  const size_t glyf = loca + loca_len, glyf_len = table(glyf, "glyf");
  if (!glyf_len) return *why = "no glyf table", false;
  const uint32_t count = Le(f, loca + 8, 4);
  std::vector<uint32_t> offsets(count);
  for (uint32_t i = 0; i < count; ++i)
    offsets[i] = loc_format ? Le(f, loca + 12 + 4 * i, 4) : Le(f, loca + 12 + 2 * i, 2);

  std::vector<Glyph> by_id(count);
  // Id 0 stays an empty glyph. The others end where the next one begins, the last at the end of
  // the table; offsets count from the start of glyf, its header included.
  for (uint32_t id = 1; id < count; ++id) {
    const size_t at = glyf + offsets[id];
    const size_t end = glyf + (id + 1 < count ? offsets[id + 1] : glyf_len);
    if (end > f.size() || at > end) return *why = "a glyph beyond its table", false;
    Bits b(&f[at], end - at);
    Glyph& g = by_id[id];
    // With no advance bits, all glyphs share the default advance. A zero adv_format means whole
    // pixels, brought here to sixteenths.
    g.adv_w = (adv_bits ? b.Get(adv_bits) : default_advance) * (adv_format ? 1 : 16);
    g.ofs_x = b.GetSigned(xy_bits);
    g.ofs_y = b.GetSigned(xy_bits);
    g.box_w = static_cast<int>(b.Get(wh_bits));
    g.box_h = static_cast<int>(b.Get(wh_bits));
    // The bitmap follows the fields bit for bit.
    std::vector<uint8_t> bitmap;
    while (b.pos() < (end - at) * 8) bitmap.push_back(static_cast<uint8_t>(b.Get(8)));
    // The fields can end inside a byte, so the bitmap was repacked to start on a byte boundary, as
    // Decode expects; the last byte is filled up with 0 bits.
    g.pixels =
        Decode(bitmap.data(), bitmap.size(), g.box_w, g.box_h, font->bpp, font->bitmap_format);
  }

  // The kern table names glyphs by id, so this leads back from id to code point. An id mapped from
  // several codes keeps the last.
  std::vector<char32_t> code_of(count, 0);
  const uint32_t maps = Le(f, cmap + 8, 4);
  for (uint32_t m = 0; m < maps; ++m) {
    const size_t s = cmap + 12 + 16 * m;
    const uint32_t data = Le(f, s, 4), start = Le(f, s + 4, 4), length = Le(f, s + 8, 2);
    const uint32_t id0 = Le(f, s + 10, 2), entries = Le(f, s + 12, 2);
    const int type = f[s + 14];
    // Types 0 and 2 cover every code of a range; types 1 and 3 list their codes as offsets from
    // start. Ids run on from id0 in types 2 and 3, while 0 and 1 store an offset for each.
    for (uint32_t k = 0; k < (type == 2 || type == 0 ? length : entries); ++k) {
      uint32_t code = start + k, id = id0 + k;
      if (type == 0) id = id0 + f[cmap + data + k];
      if (type == 1 || type == 3) code = start + Le(f, cmap + data + 2 * k, 2);
      if (type == 1) id = id0 + Le(f, cmap + data + 2 * entries + 2 * k, 2);
      if (id >= count) return *why = "a map to a glyph beyond the glyphs", false;
      // In type 0 an id offset of 0 marks a code without a glyph, except in the first slot, where
      // it is the range's own first glyph.
      if (type == 0 && f[cmap + data + k] == 0 && k) continue;
      code_of[id] = code;
      font->glyphs[code] = by_id[id];
    }
  }

  if (tables >= 4) {
    const size_t kern = glyf + glyf_len;
    if (!table(kern, "kern")) return *why = "no kern table", false;
    const int format = f[kern + 8];
    // The scale has four fractional bits: a value of -8 at scale 32 becomes -16, one whole pixel
    // closer. Zero values are not stored, so a missing pair means no kerning.
    auto put = [&](uint32_t l, uint32_t r, int8_t v) {
      if (l < count && r < count && v)
        font->kerning[{code_of[l], code_of[r]}] = v * static_cast<int>(kern_scale) / 16;
    };
    if (format == 0) {
      const uint32_t pairs = Le(f, kern + 12, 4);
      const int size = id_format ? 2 : 1;
      // All id pairs come first, then one signed byte per pair: three pairs of one-byte ids take 6
      // bytes, and the values start at kern + 22.
      const size_t ids = kern + 16, values = ids + 2 * size * pairs;
      for (uint32_t p = 0; p < pairs; ++p)
        put(Le(f, ids + 2 * size * p, size), Le(f, ids + 2 * size * p + size, size),
            static_cast<int8_t>(f[values + p]));
    } else if (format == 3) {
      const uint32_t length = Le(f, kern + 12, 2), rows = f[kern + 14], cols = f[kern + 15];
      const size_t left = kern + 16, right = left + length, values = right + length;
      // Each glyph has a left and a right class, 0 meaning none, and the values form a matrix by
      // rows. Left class 2 and right class 3 with 5 columns pick value (2 - 1) * 5 + 3 - 1 = 7.
      for (uint32_t l = 0; l < length; ++l)
        for (uint32_t r = 0; r < length; ++r)
          if (f[left + l] && f[right + r])
            put(l, r, static_cast<int8_t>(f[values + (f[left + l] - 1) * cols + f[right + r] - 1]));
      (void)rows;
    } else {
      return *why = "an unknown kern format", false;
    }
  }
  return true;
}

// The text tests/lvgl/dump.c prints of a compiled C font, its bitmaps decoded.
inline bool ReadDump(const std::string& text, Font* font, std::string* why) {
  std::istringstream in(text);
  std::string word;
  // The font line has to come before the glyph lines, since Decode needs its bpp and bitmap
  // format.
  while (in >> word) {
    if (word == "font") {
      in >> font->line_height >> font->base_line >> font->underline_position >>
          font->underline_thickness >> font->bpp >> font->bitmap_format;
    } else if (word == "glyph") {
      uint32_t code;
      size_t bytes;
      Glyph g;
      in >> code >> g.adv_w >> g.box_w >> g.box_h >> g.ofs_x >> g.ofs_y >> bytes;
      std::vector<uint8_t> bitmap(bytes);
      for (uint8_t& b : bitmap) {
        // Read as a number through unsigned, because a stream would take a uint8_t as a single
        // character. The switch back to decimal serves the fields that follow.
        unsigned v;
        in >> std::hex >> v >> std::dec;
        b = static_cast<uint8_t>(v);
      }
      g.pixels =
          Decode(bitmap.data(), bitmap.size(), g.box_w, g.box_h, font->bpp, font->bitmap_format);
      font->glyphs[code] = std::move(g);
    } else if (word == "kern") {
      uint32_t l, r;
      int v;
      in >> l >> r >> v;
      font->kerning[{l, r}] = v;
    } else {
      return *why = "unknown line " + word, false;
    }
  }
  return static_cast<bool>(in.eof());
}

// text drawn as an LVGL label draws it: each letter's advance and kerning to the next rounded
// to a whole pixel, its box placed from the pen and the base line; 8-bit coverage.
inline std::vector<uint8_t> Draw(const Font& font, const std::u32string& text, int* width) {
  int w = 0;
  std::vector<int> pens;
  for (size_t i = 0; i < text.size(); ++i) {
    // Letters without a glyph get a pen too, keeping pens in step with text; they add no advance.
    pens.push_back(w);
    const auto g = font.glyphs.find(text[i]);
    if (g == font.glyphs.end()) continue;
    int adv = static_cast<int>(g->second.adv_w);
    if (i + 1 < text.size()) {
      const auto k = font.kerning.find({text[i], text[i + 1]});
      if (k != font.kerning.end()) adv += k->second;
    }
    // Kerning is added before rounding, so each letter rounds once: 104 sixteenths, 6.5 pixels,
    // become 7, and 100 become 6.
    w += (adv + 8) >> 4;
  }
  w += font.line_height;  // room for ink past the last advance
  std::vector<uint8_t> image(static_cast<size_t>(w) * font.line_height, 0);
  const int top = (1 << font.bpp) - 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto it = font.glyphs.find(text[i]);
    if (it == font.glyphs.end()) continue;
    const Glyph& g = it->second;
    const int y0 = font.line_height - font.base_line - g.box_h - g.ofs_y;
    for (int y = 0; y < g.box_h; ++y)
      for (int x = 0; x < g.box_w; ++x) {
        const int px = pens[i] + g.ofs_x + x, py = y0 + y;
        if (px < 0 || px >= w || py < 0 || py >= font.line_height) continue;
        uint8_t& d = image[static_cast<size_t>(py) * w + px];
        // Boxes of neighbouring letters may overlap; their coverage adds up and stops at 255
        // instead of wrapping. At 4 bpp a pixel of 8 becomes 8 * 255 / 15 = 136.
        d = static_cast<uint8_t>(
            std::min(255, d + g.pixels[static_cast<size_t>(y) * g.box_w + x] * 255 / top));
      }
  }
  *width = w;
  return image;
}

}  // namespace lvgl_reader
