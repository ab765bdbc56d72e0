/*
 * Turns a captured glyph table, its layout and its metrics into an in-memory LvglFont, then writes
 * that as C source or as LVGL's binary tables. BuildLvglFont has to succeed first: it trims and
 * packs the glyphs, picks the cheaper character maps and kerning form, and checks the field ranges
 * both writers count on. WriteLvglC and WriteLvglBin only read the result, so one font can go to
 * both. What ties the parts together is the glyph id, the index into glyphs: maps, kerning and
 * offsets all count by it, with id 0 reserved and characters starting at 1.
 */
#include "lvglfont.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <new>
#include <unordered_map>

#include "charset.h"
#include "glyphink.h"
#include "lvglrle.h"

namespace {

constexpr char kName[] = "LVGL font";

// What one character map costs LVGL (its lv_font_fmt_txt_cmap_t on a 32-bit processor); a
// sparse map adds two bytes a code.
constexpr int64_t kCmapCost = 20;
// A map's range is 16-bit: codes up to 65534 past its first.
constexpr char32_t kCmapSpan = 0xFFFF;

// The argument finishes the sentence, so callers pass a noun phrase with its own full stop.
Status Refuse(const std::string& why) { return Status::Error("The LVGL font cannot hold " + why); }

// Bits a pixel row packed for LVGL: leftmost pixel in the top bits, rows run on.
void PackPlain(const std::vector<uint8_t>& levels, int bpp, BitWriter* out) {
  // The only padding comes after the last pixel, which lets the next glyph start on a byte. Align
  // also rounds up the writer's bit count, so BuildLvglFont works out the used bits of a plain
  // glyph from its box instead.
  for (const uint8_t v : levels) out->Put(v, bpp);
  out->Align();
}

// The maps of the codes (ascending, glyph ids from 1 in the same order): each run of
// consecutive codes a range of its own, or runs near each other one sparse list, whichever
// costs less in all.
std::vector<LvglCmap> ChooseCmaps(const std::vector<char32_t>& codes) {
  // Both ends are inclusive. The index gives the number of codes before the run, from which glyph
  // ids and list costs are derived.
  struct RunOfCodes {
    char32_t first, last;
    size_t index;  // of the first code
  };
  std::vector<RunOfCodes> runs;
  for (size_t i = 0; i < codes.size(); ++i) {
    // The second test splits a very long run, so that a run holds at most 65535 codes and its
    // length still fits in 16 bits.
    if (!runs.empty() && codes[i] == runs.back().last + 1 &&
        codes[i] - runs.back().first < kCmapSpan)
      runs.back().last = codes[i];
    else
      runs.push_back({codes[i], codes[i], i});
  }
  // A shortest-path search over the runs: the best split of the first j + 1 runs is the best split
  // of some first i runs plus one map over runs i to j.
  const size_t n = runs.size();
  // cost[j]: the least for the first j runs; from[j]: where its last map starts, and whether
  // that map is sparse.
  std::vector<int64_t> cost(n + 1, 0);
  std::vector<size_t> from(n + 1, 0);
  std::vector<bool> sparse(n + 1, false);
  auto before = [&](size_t i) {
    return static_cast<int64_t>(runs[i].index);
  };  // codes before run i
  // The sparse candidates i of the window: cost[i] - 2 * codes before run i, kept increasing.
  std::deque<size_t> window;
  // The earliest run that can share a map with run j. It only moves forward, because the codes
  // ascend.
  size_t lo = 0;
  for (size_t j = 0; j < n; ++j) {
    // For a fixed j, a list starting at run i costs cost[i] - 2 * before(i) plus a constant. An
    // older candidate that is no cheaper than j by this key would also leave the window sooner, so
    // it can be dropped for good. The front is then the cheapest.
    while (!window.empty() &&
           cost[window.back()] - 2 * before(window.back()) >= cost[j] - 2 * before(j))
      window.pop_back();
    // Pushed before the window is trimmed from the front: run j spans less than kCmapSpan by
    // itself, so it survives the trimming and front() has something to return.
    window.push_back(j);
    while (runs[j].last - runs[lo].first >= kCmapSpan) ++lo;
    while (window.front() < lo) window.pop_front();
    const int64_t codes_through = before(j) + (runs[j].last - runs[j].first + 1);
    // The first choice gives run j a dense map of its own, which costs the same however many codes
    // it has.
    cost[j + 1] = cost[j] + kCmapCost;
    from[j + 1] = j;
    const size_t i = window.front();
    // For the codes 0x41 and 0x43, two dense maps cost 40 bytes and one sparse map costs 20 + 2 *
    // 2 = 24, so they share a list. A lone code costs 20 dense against 22 sparse and stays dense.
    // The strict comparison below leaves ties dense.
    const int64_t as_list = cost[i] + kCmapCost + 2 * (codes_through - before(i));
    if (as_list < cost[j + 1]) {
      cost[j + 1] = as_list;
      from[j + 1] = i;
      sparse[j + 1] = true;
    }
  }
  std::vector<LvglCmap> maps;
  // Walks the recorded choices back from the end. from[j] is less than j, so the walk ends, and it
  // yields the maps last to first, hence the reverse afterwards.
  for (size_t j = n; j > 0; j = from[j]) {
    const RunOfCodes& a = runs[from[j]];
    const RunOfCodes& b = runs[j - 1];
    LvglCmap m;
    m.range_start = a.first;
    // Counts the codes spanned, gaps included: 0x41 and 0x43 in one sparse map give 3. The window
    // limit keeps this within 65535.
    m.range_length = b.last - a.first + 1;
    m.glyph_id_start = static_cast<uint32_t>(a.index) + 1;
    m.type = sparse[j] ? kSparseTiny : kFormat0Tiny;
    // The list is in glyph order, so an entry's position added to glyph_id_start is its glyph id.
    // The codes 0x41 and 0x43 give the entries 0 and 2.
    if (sparse[j])
      for (size_t k = a.index; k < b.index + (b.last - b.first + 1); ++k)
        m.unicode_list.push_back(static_cast<uint16_t>(codes[k] - a.first));
    maps.push_back(std::move(m));
  }
  std::reverse(maps.begin(), maps.end());
  return maps;
}

// The pairs (glyph id left, right, 1/16 pixels) as LVGL stores them: one byte a value times
// a scale, as pairs or as classes, whichever is smaller.
LvglKerning ChooseKerning(std::vector<std::pair<std::pair<uint16_t, uint16_t>, int32_t>> pairs,
                          size_t glyph_count) {
  // A scale of 16 means one to one. It is raised only when the largest value would not fit a
  // signed byte, and is rounded up so that this value lands within 127: for 300 it is (4800 + 126)
  // / 127 = 38, and 300 is stored as 126.
  LvglKerning k;
  int32_t most = 0;
  for (const auto& p : pairs) most = std::max(most, std::abs(p.second));
  if (most > 127) k.scale = static_cast<uint32_t>((most * 16 + 126) / 127);
  // The ordered map sorts by left id, then right id. LVGL finds a pair by binary search, so the
  // pair list must be written in this order.
  std::map<std::pair<uint16_t, uint16_t>, int8_t> values;
  for (const auto& p : pairs) {
    // A small value can scale to 0, as 1 does at scale 38, and such a pair is dropped since it
    // would move nothing. When a pair occurs twice, the later nonzero value replaces the earlier
    // one.
    const auto v = static_cast<int32_t>(std::lround(p.second * 16.0 / k.scale));
    if (v != 0) values[p.first] = static_cast<int8_t>(std::clamp(v, -128, 127));
  }
  // With no values stored, empty() holds and the writers leave kerning out.
  if (values.empty()) return k;

  // Classes: glyphs alike on the left (the same values against every right glyph) share a
  // left class, and alike on the right a right class; 0 for none.
  std::map<std::vector<std::pair<uint16_t, int8_t>>, int> rows, columns;
  // For each glyph id, its nonzero values as a left glyph and as a right glyph. They are filled in
  // map order, so glyphs that kern alike get equal lists and can be compared as keys.
  std::vector<std::vector<std::pair<uint16_t, int8_t>>> row(glyph_count), column(glyph_count);
  for (const auto& [ids, v] : values) {
    row[ids.first].push_back({ids.second, v});
    column[ids.second].push_back({ids.first, v});
  }
  std::vector<uint8_t> left(glyph_count, 0), right(glyph_count, 0);
  bool fits = true;
  for (size_t g = 0; g < glyph_count && fits; ++g) {
    if (!row[g].empty()) {
      // For a list already seen, emplace changes nothing and returns the class it has; a new list
      // takes the next number, counting from 1.
      const int c = rows.emplace(row[g], static_cast<int>(rows.size()) + 1).first->second;
      // A class number is stored in one byte. Number 256 would wrap to 0 in the map, but it also
      // clears fits, which ends the loop and sends the font to the pair form.
      fits = c <= 255;
      left[g] = static_cast<uint8_t>(c);
    }
    if (!column[g].empty()) {
      const int c = columns.emplace(column[g], static_cast<int>(columns.size()) + 1).first->second;
      fits = fits && c <= 255;
      right[g] = static_cast<uint8_t>(c);
    }
  }
  const size_t id_bytes = glyph_count > 256 ? 2 : 1;
  // A pair takes two ids and a value: 3 bytes, or 5 with 16-bit ids. For 100 glyphs and 200 pairs
  // that is 600 bytes, while 30 left by 10 right classes take 200 + 300 = 500 and win. A tie keeps
  // the pairs.
  const size_t as_pairs = values.size() * (2 * id_bytes + 1);
  const size_t as_classes = 2 * glyph_count + rows.size() * columns.size();
  if (fits && as_classes < as_pairs) {
    k.classes = true;
    k.left_count = static_cast<int>(rows.size());
    k.right_count = static_cast<int>(columns.size());
    // Class combinations that no pair uses keep the value 0.
    k.class_values.assign(rows.size() * columns.size(), 0);
    // Rows are left classes and columns right classes, both less one: left 2, right 3 of 4 columns
    // is cell 1 * 4 + 3 - 1 = 6. Several pairs may write the same cell, but members of a class
    // have equal lists, so they write the same value.
    for (const auto& [ids, v] : values)
      k.class_values[static_cast<size_t>(left[ids.first] - 1) * columns.size() + right[ids.second] -
                     1] = v;
    k.left_map = std::move(left);
    k.right_map = std::move(right);
  } else {
    for (const auto& [ids, v] : values) {
      k.pair_ids.push_back(ids.first);
      k.pair_ids.push_back(ids.second);
      k.pair_values.push_back(v);
    }
  }
  return k;
}

// lround takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int32_t Rounded(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

int LvglDefaultBits(bool smooth) { return smooth ? 4 : 1; }

// The caller's font is assigned only at the very end, so a refusal or a lack of memory leaves it
// as it was.
Status BuildLvglFont(const GlyphTable& table, const SheetLayout& layout, const FontMetrics& metrics,
                     int bits, bool compress, LvglFont* font) {
  // Trimmed to the pixels that keep a level above 0 at this depth (half ink at one bit).
  const int top = (1 << bits) - 1, full = FullInk(layout);
  std::vector<InkedGlyph> inked;
  // The threshold is half ink divided by the top level, rounded up. If half were 128, it would be
  // (128 + 14) / 15 = 9 at 4 bits and 128 at one bit.
  if (Status s = TrimGlyphs(table, layout, (HalfInk(full) + top - 1) / top, kName, &inked);
      !s.ok())
    return s;
  if (inked.empty()) return Refuse("an empty set of characters.");
  // With the reserved id 0 added, the glyph table then has at most 65535 entries, so the 16-bit
  // casts of ids and of glyph_count further on lose nothing.
  if (inked.size() >= 0xFFFF)
    return Refuse(std::to_string(inked.size()) +
                  " characters: its glyph ids are 16-bit, up "
                  "to 65534 characters; choose fewer.");
  const int scale = table.rendering().scale();
  // The finest advance the metrics hold, capture pixels at 8 to one in Antialiased, in 1/16.
  std::unordered_map<char32_t, int64_t> advance16;
  // Stops at the shorter of the two lists; a glyph without a metrics advance falls back to its
  // whole-pixel one below. An advance of 61 capture pixels at scale 8 becomes 122, which is 7.625
  // pixels.
  for (size_t i = 0; i < layout.glyphs.size() && i < metrics.advances.size(); ++i)
    advance16[layout.glyphs[i].code] = Rounded(metrics.advances[i] * 16.0 / scale);

  // Built in a local so that the early returns below drop a half-made font.
  LvglFont out;
  try {
    out.bpp = bits;
    out.glyphs.resize(inked.size() + 1);
    // The bitmaps plain and compressed after the line XOR, the smaller written. (LVGL also
    // reads them compressed without the XOR, which came out larger on every font tried.)
    std::vector<BitWriter> forms[2] = {std::vector<BitWriter>(inked.size()),
                                       std::vector<BitWriter>(inked.size())};
    // Totals over the whole font, because bitmap_format is one setting for all glyphs and cannot
    // be chosen glyph by glyph.
    size_t form_bytes[2] = {0, 0};
    const bool compressible = compress && (bits == 2 || bits == 4);
    std::vector<uint8_t> levels;
    for (size_t i = 0; i < inked.size(); ++i) {
      const InkedGlyph& in = inked[i];
      LvglGlyph& g = out.glyphs[i + 1];
      g.code = in.code;
      const auto fine = advance16.find(in.code);
      // adv_w is unsigned, so a negative advance is held at 0 instead of wrapping to a huge one.
      g.adv_w = static_cast<uint32_t>(
          std::max<int64_t>(0, fine != advance16.end() ? fine->second : int64_t{in.advance} * 16));
      // A glyph without ink, such as a space, keeps the code and advance set above and leaves its
      // box and bitmap at zero.
      if (in.width == 0 || in.height == 0) continue;
      g.box_w = in.width;
      g.box_h = in.height;
      g.ofs_x = in.x;
      // Converts from rows counted down from the top of the line to a distance up from the base
      // line. With the base at 20 and ink from row 8, 14 rows high, this is 20 - 22 = -2: the box
      // reaches two pixels below.
      g.ofs_y = layout.base - (in.y + in.height);
      levels.resize(in.ink.size());
      for (size_t p = 0; p < in.ink.size(); ++p) levels[p] = InkLevel(in.ink[p], top, full);
      PackPlain(levels, bits, &forms[0][i]);
      if (compressible) CompressGlyph(levels.data(), in.width, in.height, bits, true, &forms[1][i]);
      for (int form = 0; form < 2; ++form) form_bytes[form] += forms[form][i].bytes().size();
    }
    // The compressible test is needed, not just a shortcut: when nothing was compressed,
    // form_bytes[1] is 0 and would otherwise win with empty bitmaps.
    out.bitmap_format = compressible && form_bytes[1] < form_bytes[0] ? 1 : 0;
    const std::vector<BitWriter>& chosen = forms[out.bitmap_format];
    for (size_t i = 0; i < inked.size(); ++i) {
      LvglGlyph& g = out.glyphs[i + 1];
      // Set before the skip, so glyphs without ink also carry an index, the place where the next
      // bitmap will go.
      g.bitmap_index = static_cast<uint32_t>(out.bitmap.size());
      if (!g.box_w) continue;
      const std::vector<uint8_t>& bytes = chosen[i].bytes();
      g.bitmap_bytes = static_cast<uint32_t>(bytes.size());
      // Plain glyphs count only real pixels: 5 x 7 at one bit is 35 bits in 5 bytes. The
      // compressed count is taken after Align, so it includes the zero padding of the last byte.
      g.bitmap_bits = out.bitmap_format ? static_cast<uint32_t>(chosen[i].bits())
                                        : static_cast<uint32_t>(g.box_w * g.box_h * bits);
      out.bitmap.insert(out.bitmap.end(), bytes.begin(), bytes.end());
    }
    // The indices were cut to 32 bits before this test, but a font that passes it had none that
    // lost anything.
    if (out.bitmap.size() > 0xFFFFFFFFu)
      return Refuse("bitmaps of more than 4 GB; choose fewer characters.");
    for (const LvglGlyph& g : out.glyphs) {
      // These are the limits of LVGL's compact glyph description: 20 bits of index, 12 of advance,
      // 8 for each box side and offset. An advance of 256 pixels is 4096 sixteenths and already
      // needs the large form. One such glyph switches the whole font.
      out.large = out.large || g.bitmap_index >= 1u << 20 || g.adv_w >= 1u << 12 || g.box_w > 255 ||
                  g.box_h > 255 || g.ofs_x < -128 || g.ofs_x > 127 || g.ofs_y < -128 ||
                  g.ofs_y > 127;
      if (g.box_w > 0xFFFF || g.box_h > 0xFFFF || g.ofs_x < -32768 || g.ofs_x > 32767 ||
          g.ofs_y < -32768 || g.ofs_y > 32767)
        return Refuse("the glyph of " + CodeName(g.code) +
                      ": its boxes are 16-bit; choose a "
                      "smaller size.");
    }

    std::vector<char32_t> codes;
    codes.reserve(inked.size());
    for (const InkedGlyph& g : inked) codes.push_back(g.code);
    // ChooseCmaps numbers glyphs by position in codes, which has to match the order in out.glyphs;
    // both come from inked, one id later.
    out.cmaps = ChooseCmaps(codes);

    std::unordered_map<char32_t, uint16_t> id;
    for (size_t i = 0; i < codes.size(); ++i) id[codes[i]] = static_cast<uint16_t>(i + 1);
    std::vector<std::pair<std::pair<uint16_t, uint16_t>, int32_t>> pairs;
    for (const gdi::KerningPair& k : metrics.kerning) {
      const auto l = id.find(k.left), r = id.find(k.right);
      // Pairs may name characters that are not in this font; they have no glyph id and are passed
      // over.
      if (l == id.end() || r == id.end()) continue;
      // 1/64 capture pixels in 1/16 sheet pixels.
      const int32_t v = Rounded(k.amount / (4.0 * scale));
      // An amount of -128 at scale 8 gives -128 / 32 = -4, a quarter pixel closer; amounts that
      // round to 0 are left out.
      if (v != 0) pairs.push_back({{l->second, r->second}, v});
    }
    out.kerning = ChooseKerning(std::move(pairs), out.glyphs.size());
  } catch (const std::bad_alloc&) {
    return Status::Error(
        "There is not enough memory to write the LVGL font; choose a smaller size.");
  }

  out.family = metrics.family;
  out.line_height = layout.line_height;
  // The em size can be 0 in the layout, and the line height then stands in for it.
  out.size = layout.size ? layout.size : layout.line_height;
  out.base_line = layout.line_height - layout.base;
  // Without a thickness both underline fields stay 0. Otherwise the values go from 1/64 capture
  // pixels to whole pixels within a signed byte, and the thickness is at least 1, so a line of
  // 0.39 pixels does not round away.
  if (metrics.underline_thickness > 0) {
    out.underline_position =
        std::clamp(Rounded(metrics.underline_position / 64.0 / scale), -128, 127);
    out.underline_thickness =
        std::clamp(Rounded(metrics.underline_thickness / 64.0 / scale), 1, 127);
  }
  *font = std::move(out);
  return Status();
}

namespace {

constexpr int kValuesPerLine = 16;

// A comment's text without anything that would end the comment or hide the line's end.
std::string CommentSafe(const std::string& text) {
  std::string safe;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      safe += '?';
    } else if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
      safe += "* ";
    } else {
      safe += static_cast<char>(c);
    }
  }
  return safe;
}

template <typename T>
void PutArray(FILE* f, const char* type, const std::string& name, const std::vector<T>& values) {
  // Callers pass only arrays with at least one value, since C has no empty initialised array.
  // Values go through long, which holds each element type used here.
  fprintf(f, "static const %s %s[] = {", type, name.c_str());
  for (size_t i = 0; i < values.size(); ++i)
    fprintf(f, "%s%ld%s", i % kValuesPerLine ? " " : "\n    ", static_cast<long>(values[i]),
            i + 1 == values.size() ? "\n" : ",");
  fputs("};\n\n", f);
}

const char* CmapTypeName(LvglCmapType t) {
  // ChooseCmaps makes only the two tiny types. The last case leaves the switch so that the
  // function has a return value on every path.
  switch (t) {
    case kFormat0Full:
      return "LV_FONT_FMT_TXT_CMAP_FORMAT0_FULL";
    case kSparseFull:
      return "LV_FONT_FMT_TXT_CMAP_SPARSE_FULL";
    case kFormat0Tiny:
      return "LV_FONT_FMT_TXT_CMAP_FORMAT0_TINY";
    case kSparseTiny:
      break;
  }
  return "LV_FONT_FMT_TXT_CMAP_SPARSE_TINY";
}

// The character in a comment: U+0041 "A" for printable ASCII, its code alone otherwise.
void PutCodeComment(FILE* f, char32_t code) {
  fprintf(f, "/* U+%04lX", static_cast<unsigned long>(code));
  // The closing quote also keeps a star from meeting the slash that ends the comment.
  if (code > 32 && code < 127) fprintf(f, " \"%c\"", static_cast<char>(code));
  fputs(" */", f);
}

}  // namespace

// The order of the output matters: each array is defined before the structure that points to it,
// and the font comes last. The symbol prefixes the helper names, so two such fonts can be included
// in one source file.
Status WriteLvglC(const LvglFont& font, const std::string& symbol, const std::string& recipe,
                  FILE* f) {
  const char* s = symbol.c_str();
  fprintf(f, "/* An LVGL font written by Glyphgrid: %s, %d pixels a line, %d bit%s a pixel%s.\n",
          CommentSafe(font.family).c_str(), font.line_height, font.bpp, font.bpp == 1 ? "" : "s",
          font.bitmap_format ? ", compressed" : "");
  if (!recipe.empty()) fprintf(f, " * Made by: %s\n", CommentSafe(recipe).c_str());
  fprintf(f,
          " * For LVGL 8 and 9; declare it where it is used with LV_FONT_DECLARE(%s). */\n\n"
          "#ifdef LV_LVGL_H_INCLUDE_SIMPLE\n#include \"lvgl.h\"\n#else\n#include \"lvgl/lvgl.h\"\n"
          "#endif\n\n",
          s);
  // LVGL draws nothing of a font it cannot read; say so when it is built instead.
  if (font.bitmap_format)
    fprintf(f,
            "#if !LV_USE_FONT_COMPRESSED\n#error \"%s is compressed: set LV_USE_FONT_COMPRESSED "
            "to 1 in lv_conf.h, or write the font with --no-compress\"\n#endif\n\n",
            s);
  if (font.large)
    fprintf(f,
            "#if !LV_FONT_FMT_TXT_LARGE\n#error \"%s needs large glyph descriptions: set "
            "LV_FONT_FMT_TXT_LARGE to 1 in lv_conf.h\"\n#endif\n\n",
            s);
  fputs("#ifndef LV_ATTRIBUTE_LARGE_CONST\n#define LV_ATTRIBUTE_LARGE_CONST\n#endif\n\n", f);

  fprintf(f, "static LV_ATTRIBUTE_LARGE_CONST const uint8_t %s_bitmaps[] = {", s);
  // The separator is written before a glyph instead of after it, because whether another glyph
  // with ink follows is not yet known. If it is still true after the loop, no glyph had a bitmap.
  bool first = true;
  for (size_t id = 1; id < font.glyphs.size(); ++id) {
    const LvglGlyph& g = font.glyphs[id];
    if (!g.bitmap_bytes) continue;
    fputs(first ? "\n    " : ",\n\n    ", f);
    first = false;
    PutCodeComment(f, g.code);
    for (uint32_t b = 0; b < g.bitmap_bytes; ++b)
      fprintf(f, "%s0x%02X%s", b % kValuesPerLine ? " " : "\n    ", font.bitmap[g.bitmap_index + b],
              b + 1 == g.bitmap_bytes ? "" : ",");
  }
  // A C array may not be empty: a font without ink keeps one byte.
  fputs(first ? "\n    0\n};\n\n" : "\n};\n\n", f);

  fprintf(f, "static const lv_font_fmt_txt_glyph_dsc_t %s_glyphs[] = {\n", s);
  // Starts at 0, unlike the bitmaps: LVGL indexes this array by glyph id, so leaving out the
  // reserved entry would shift each character by one.
  for (size_t id = 0; id < font.glyphs.size(); ++id) {
    const LvglGlyph& g = font.glyphs[id];
    fprintf(f,
            "    {.bitmap_index = %lu, .adv_w = %lu, .box_w = %d, .box_h = %d, .ofs_x = %d, "
            ".ofs_y = %d}%s ",
            static_cast<unsigned long>(g.bitmap_index), static_cast<unsigned long>(g.adv_w),
            g.box_w, g.box_h, g.ofs_x, g.ofs_y, id + 1 == font.glyphs.size() ? "" : ",");
    if (id == 0)
      fputs("/* none: LVGL's id 0 */", f);
    else
      PutCodeComment(f, g.code);
    fputc('\n', f);
  }
  fputs("};\n\n", f);

  // The map's index goes into the array name, and the table below builds the same name again;
  // dense maps have no array and point to NULL.
  for (size_t i = 0; i < font.cmaps.size(); ++i)
    if (!font.cmaps[i].unicode_list.empty())
      PutArray(f, "uint16_t", symbol + "_codes_" + std::to_string(i), font.cmaps[i].unicode_list);
  fprintf(f, "static const lv_font_fmt_txt_cmap_t %s_cmaps[] = {\n", s);
  for (size_t i = 0; i < font.cmaps.size(); ++i) {
    const LvglCmap& m = font.cmaps[i];
    const std::string list =
        m.unicode_list.empty() ? "NULL" : symbol + "_codes_" + std::to_string(i);
    fprintf(f,
            "    {.range_start = %lu, .range_length = %lu, .glyph_id_start = %lu, "
            ".unicode_list = %s, .glyph_id_ofs_list = NULL, .list_length = %zu, .type = %s}%s\n",
            static_cast<unsigned long>(m.range_start), static_cast<unsigned long>(m.range_length),
            static_cast<unsigned long>(m.glyph_id_start), list.c_str(), m.unicode_list.size(),
            CmapTypeName(m.type), i + 1 == font.cmaps.size() ? "" : ",");
  }
  fputs("};\n\n", f);

  const LvglKerning& k = font.kerning;
  // Stays NULL when there is no kerning; otherwise it becomes the address of whichever structure
  // is written below.
  std::string kern = "NULL";
  if (!k.empty() && k.classes) {
    PutArray(f, "uint8_t", symbol + "_kern_left", k.left_map);
    PutArray(f, "uint8_t", symbol + "_kern_right", k.right_map);
    PutArray(f, "int8_t", symbol + "_kern_values", k.class_values);
    fprintf(f,
            "static const lv_font_fmt_txt_kern_classes_t %s_kern = {\n"
            "    .class_pair_values = %s_kern_values,\n    .left_class_mapping = %s_kern_left,\n"
            "    .right_class_mapping = %s_kern_right,\n    .left_class_cnt = %d,\n"
            "    .right_class_cnt = %d,\n};\n\n",
            s, s, s, s, k.left_count, k.right_count);
    kern = "&" + symbol + "_kern";
  } else if (!k.empty()) {
    // This limit must agree with the one in ChooseKerning, which priced the ids: up to 256 glyphs
    // the largest id is 255 and fits a byte. The same flag sets glyph_ids_size, which tells LVGL
    // how to read the array.
    const bool wide = font.glyphs.size() > 256;
    PutArray(f, wide ? "uint16_t" : "uint8_t", symbol + "_kern_ids", k.pair_ids);
    PutArray(f, "int8_t", symbol + "_kern_values", k.pair_values);
    fprintf(f,
            "static const lv_font_fmt_txt_kern_pair_t %s_kern = {\n"
            "    .glyph_ids = %s_kern_ids,\n    .values = %s_kern_values,\n"
            "    .pair_cnt = %zu,\n    .glyph_ids_size = %d,\n};\n\n",
            s, s, s, k.pair_values.size(), wide ? 1 : 0);
    kern = "&" + symbol + "_kern";
  }

  // The glyph cache is a field of LVGL 8's structure that version 9 does not have, so its
  // definition and its use are both put under a version test in the written file.
  fprintf(f,
          "#if LVGL_VERSION_MAJOR == 8\nstatic lv_font_fmt_txt_glyph_cache_t %s_cache;\n#endif\n\n"
          "static const lv_font_fmt_txt_dsc_t %s_dsc = {\n"
          "    .glyph_bitmap = %s_bitmaps,\n    .glyph_dsc = %s_glyphs,\n    .cmaps = %s_cmaps,\n"
          "    .kern_dsc = %s,\n    .kern_scale = %lu,\n    .cmap_num = %zu,\n    .bpp = %d,\n"
          "    .kern_classes = %d,\n    .bitmap_format = %d,\n"
          "#if LVGL_VERSION_MAJOR == 8\n    .cache = &%s_cache,\n#endif\n};\n\n",
          s, s, s, s, s, kern.c_str(), static_cast<unsigned long>(k.empty() ? 0 : k.scale),
          font.cmaps.size(), font.bpp, k.classes ? 1 : 0, font.bitmap_format, s);
  fprintf(f,
          "const lv_font_t %s = {\n"
          "    .get_glyph_dsc = lv_font_get_glyph_dsc_fmt_txt,\n"
          "    .get_glyph_bitmap = lv_font_get_bitmap_fmt_txt,\n"
          "    .line_height = %d,\n    .base_line = %d,\n    .subpx = LV_FONT_SUBPX_NONE,\n"
          "    .underline_position = %d,\n    .underline_thickness = %d,\n"
          "    .dsc = &%s_dsc,\n};\n",
          s, font.line_height, font.base_line, font.underline_position, font.underline_thickness,
          s);
  return Status();
}

namespace {

// Little-endian words, as LVGL's loader reads the tables into its structures.
void Put16(std::vector<uint8_t>* out, int64_t v) {
  // The casts keep the low bytes, so negative values come out in two's complement: -5 is written
  // as FB FF.
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, int64_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, (v >> 16) & 0xFFFF);
}

// A table: its length (the whole table, padded to 4 bytes), its tag, then body.
void PutTable(FILE* f, const char* tag, std::vector<uint8_t> body) {
  while (body.size() % 4) body.push_back(0);
  // The length is taken after padding and includes these 8 bytes: a body of 10 is padded to 12 and
  // the length is 20. The tag must have four characters; its terminator is not copied.
  std::vector<uint8_t> head;
  Put32(&head, static_cast<int64_t>(body.size() + 8));
  head.insert(head.end(), tag, tag + 4);
  fwrite(head.data(), 1, head.size(), f);
  fwrite(body.data(), 1, body.size(), f);
}

// The bits that hold every value of the range, as unsigned, or as two's complement when it
// has negatives.
int BitsFor(int64_t lo, int64_t hi) {
  // At least 1, even for the range 0 to 0. The range 0 to 255 needs 8 bits, while -3 to 12 needs
  // 5, since 4 signed bits end at 7.
  int bits = 1;
  if (lo < 0) {
    while (lo < -(int64_t{1} << (bits - 1)) || hi >= (int64_t{1} << (bits - 1))) ++bits;
  } else {
    while (hi >= (int64_t{1} << bits)) ++bits;
  }
  return bits;
}

}  // namespace

Status WriteLvglBin(const LvglFont& font, FILE* f) {
  // The format has one field width for the whole font, so the extremes over all glyphs are needed
  // before the first glyph is packed. They start at 0, so the empty glyph 0 does not affect them.
  int64_t adv = 0, wh = 0, xy_lo = 0, xy_hi = 0, min_y = 0, max_y = 0;
  for (const LvglGlyph& g : font.glyphs) {
    adv = std::max<int64_t>(adv, g.adv_w);
    wh = std::max<int64_t>(wh, std::max(g.box_w, g.box_h));
    xy_lo = std::min<int64_t>(xy_lo, std::min(g.ofs_x, g.ofs_y));
    xy_hi = std::max<int64_t>(xy_hi, std::max(g.ofs_x, g.ofs_y));
    // Glyphs without ink have no vertical extent to count.
    if (g.box_h) {
      min_y = std::min<int64_t>(min_y, g.ofs_y);
      max_y = std::max<int64_t>(max_y, g.ofs_y + g.box_h);
    }
  }
  // Advances in whole pixels where they all are, and none at all where they are all one.
  bool whole = true, one = true;
  // Glyph 0 is left out, as its advance of 0 would spoil the test for a shared advance. Glyph 1
  // exists because BuildLvglFont refuses an empty font.
  for (size_t id = 1; id < font.glyphs.size(); ++id) {
    whole = whole && font.glyphs[id].adv_w % 16 == 0;
    one = one && font.glyphs[id].adv_w == font.glyphs[1].adv_w;
  }
  const uint32_t adv_unit = whole ? 16 : 1;
  // With one shared advance the field has 0 bits and Put writes nothing. A widest advance of 192
  // is stored as 12 in 4 bits if all are whole pixels, while 196 needs 8 bits in sixteenths.
  const int adv_bits = one ? 0 : BitsFor(0, adv / adv_unit), wh_bits = BitsFor(0, wh);
  // Passing at least -1 forces the signed width even when no offset is negative; otherwise the top
  // bit of a large offset would be read as its sign.
  const int xy_bits = BitsFor(xy_lo < 0 ? xy_lo : -1, xy_hi);  // signed
  const bool wide_ids = font.glyphs.size() > 256;

  std::vector<uint8_t> glyf;
  std::vector<uint32_t> loca;
  loca.push_back(8);  // id 0: no data, as the loader gives it none
  for (size_t id = 1; id < font.glyphs.size(); ++id) {
    const LvglGlyph& g = font.glyphs[id];
    // Taken before the glyph is appended. Offsets count from the table's start, so they include
    // the 8 bytes of length and tag that PutTable adds.
    loca.push_back(static_cast<uint32_t>(glyf.size() + 8));
    BitWriter w;
    w.Put(g.adv_w / adv_unit, adv_bits);
    // Put takes the low xy_bits bits, which keeps the two's complement form: -2 in 4 bits is 1110.
    w.Put(static_cast<uint32_t>(g.ofs_x), xy_bits);
    w.Put(static_cast<uint32_t>(g.ofs_y), xy_bits);
    w.Put(static_cast<uint32_t>(g.box_w), wh_bits);
    w.Put(static_cast<uint32_t>(g.box_h), wh_bits);
    // The bitmap follows the fields directly, usually in the middle of a byte, so it is copied bit
    // by bit. Bit 10, for instance, comes from byte 1 shifted right by 5.
    for (uint32_t b = 0; b < g.bitmap_bits; ++b)
      w.Put(font.bitmap[g.bitmap_index + b / 8] >> (7 - b % 8) & 1, 1);
    w.Align();
    glyf.insert(glyf.end(), w.bytes().begin(), w.bytes().end());
  }
  // Tested before the first table is written, so a refusal puts nothing into the file.
  if (glyf.size() + 8 > 0xFFFFFFFFu) return Refuse("glyph data of more than 4 GB.");
  const bool long_offsets = glyf.size() + 8 > 0xFFFF;

  const LvglKerning& k = font.kerning;
  std::vector<uint8_t> head;
  Put32(&head, 1);  // version
  // Counts the tables after this one: cmap, loca and glyf, plus kern under the same condition that
  // writes it at the end.
  Put16(&head, k.empty() ? 3 : 4);
  Put16(&head, font.size);                          // which LVGL's font manager matches
  Put16(&head, font.line_height - font.base_line);  // ascent
  Put16(&head, -font.base_line);                    // descent
  Put16(&head, font.line_height - font.base_line);
  Put16(&head, -font.base_line);
  Put16(&head, 0);  // line gap
  Put16(&head, min_y);
  Put16(&head, max_y);
  // In the same unit as the glyph fields, whole pixels or sixteenths, as the advance format byte
  // below states. It is 0 when glyphs carry their own.
  Put16(&head, one ? font.glyphs[1].adv_w / adv_unit : 0);  // the advance shared by all
  Put16(&head, k.empty() ? 0 : k.scale);
  head.push_back(long_offsets ? 1 : 0);
  head.push_back(wide_ids ? 1 : 0);
  head.push_back(whole ? 0 : 1);  // advances in whole or 1/16 pixels
  head.push_back(static_cast<uint8_t>(font.bpp));
  head.push_back(static_cast<uint8_t>(xy_bits));
  head.push_back(static_cast<uint8_t>(wh_bits));
  head.push_back(static_cast<uint8_t>(adv_bits));
  head.push_back(static_cast<uint8_t>(font.bitmap_format));
  head.push_back(0);  // no subpixels
  head.push_back(0);
  Put16(&head, font.underline_position);
  Put16(&head, font.underline_thickness);
  PutTable(f, "head", std::move(head));

  // Map headers, then each sparse map's codes from offsets counted from the table's start.
  std::vector<uint8_t> cmap;
  Put32(&cmap, static_cast<int64_t>(font.cmaps.size()));
  std::vector<uint8_t> data;
  // 8 bytes of length and tag, 4 of map count and 16 for each header; with two maps the lists
  // start at 44. A change to the header fields below must change the 16 too.
  const size_t data_start = 8 + 4 + 16 * font.cmaps.size();
  for (const LvglCmap& m : font.cmaps) {
    Put32(&cmap, m.unicode_list.empty() ? 0 : static_cast<int64_t>(data_start + data.size()));
    Put32(&cmap, m.range_start);
    Put16(&cmap, m.range_length);
    Put16(&cmap, m.glyph_id_start);
    Put16(&cmap, static_cast<int64_t>(m.unicode_list.size()));
    cmap.push_back(m.type);
    cmap.push_back(0);
    // Padding each list to 4 bytes keeps the next one's offset aligned.
    for (const uint16_t c : m.unicode_list) Put16(&data, c);
    while (data.size() % 4) data.push_back(0);
  }
  cmap.insert(cmap.end(), data.begin(), data.end());
  PutTable(f, "cmap", std::move(cmap));

  std::vector<uint8_t> offsets;
  Put32(&offsets, static_cast<int64_t>(loca.size()));
  // The entry width must match the offset flag already written in head.
  for (const uint32_t o : loca) long_offsets ? Put32(&offsets, o) : Put16(&offsets, o);
  PutTable(f, "loca", std::move(offsets));
  PutTable(f, "glyf", std::move(glyf));

  if (!k.empty()) {
    std::vector<uint8_t> kern = {static_cast<uint8_t>(k.classes ? 3 : 0), 0, 0, 0};
    if (k.classes) {
      // One length serves both maps, as each has an entry for every glyph id, 0 included.
      Put16(&kern, static_cast<int64_t>(k.left_map.size()));
      // The counts fit a byte because ChooseKerning gives up classes beyond 255.
      kern.push_back(static_cast<uint8_t>(k.left_count));
      kern.push_back(static_cast<uint8_t>(k.right_count));
      kern.insert(kern.end(), k.left_map.begin(), k.left_map.end());
      kern.insert(kern.end(), k.right_map.begin(), k.right_map.end());
      for (const int8_t v : k.class_values) kern.push_back(static_cast<uint8_t>(v));
    } else {
      Put32(&kern, static_cast<int64_t>(k.pair_values.size()));
      // The id width follows the flag in head, since this table does not state it.
      for (const uint16_t id : k.pair_ids)
        wide_ids ? Put16(&kern, id) : kern.push_back(static_cast<uint8_t>(id));
      for (const int8_t v : k.pair_values) kern.push_back(static_cast<uint8_t>(v));
    }
    PutTable(f, "kern", std::move(kern));
  }
  return Status();
}
