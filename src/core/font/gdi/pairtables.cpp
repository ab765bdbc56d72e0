#include "pairtables.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-aat.h>
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace gdi {
namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr unsigned kGlyphIds = 0x10000;  // OpenType glyph ids are 16 bits

// Big-endian reads inside one table; a read past its end marks the table bad, after which
// the pairs it would have given are shaped instead.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint16_t U16(size_t at) const {
    if (at > size_ || size_ - at < 2) {
      bad_ = true;
      return 0;
    }
    return static_cast<uint16_t>(data_[at] << 8 | data_[at + 1]);
  }
  int16_t S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const { return uint32_t{U16(at)} << 16 | U16(at + 2); }
  // Whether length bytes from at lie inside the table; marks it bad when not.
  bool Fits(size_t at, size_t length) const {
    if (at > size_ || length > size_ - at) bad_ = true;
    return !bad_;
  }
  bool bad() const { return bad_; }

 private:
  const uint8_t* data_;
  size_t size_;
  mutable bool bad_ = false;
};

// HarfBuzz's binary search over records sorted by a leading glyph id (or by glyph ranges when
// ranges is set), so that a font that repeats or misorders ids finds the record HarfBuzz does.
bool Search(const Bytes& t, size_t base, unsigned count, size_t stride, uint16_t key, bool ranges,
            unsigned* index) {
  int lo = 0, hi = static_cast<int>(count) - 1;
  while (lo <= hi) {
    const unsigned mid = (static_cast<unsigned>(lo) + static_cast<unsigned>(hi)) / 2;
    const size_t at = base + mid * stride;
    const uint16_t first = t.U16(at), last = ranges ? t.U16(at + 2) : first;
    if (key < first) {
      hi = static_cast<int>(mid) - 1;
    } else if (key > last) {
      lo = static_cast<int>(mid) + 1;
    } else {
      *index = mid;
      return true;
    }
  }
  return false;
}

// The glyph's index in a Coverage table, or -1.
int CoverageIndex(const Bytes& t, size_t at, uint16_t glyph) {
  const unsigned format = t.U16(at), count = t.U16(at + 2);
  unsigned i = 0;
  if (format == 1) {
    if (!t.Fits(at + 4, size_t{count} * 2) || !Search(t, at + 4, count, 2, glyph, false, &i))
      return -1;
    return static_cast<int>(i);
  }
  if (format == 2) {
    if (!t.Fits(at + 4, size_t{count} * 6) || !Search(t, at + 4, count, 6, glyph, true, &i))
      return -1;
    const size_t record = at + 4 + size_t{i} * 6;
    return t.U16(record + 4) + (glyph - t.U16(record));
  }
  return -1;
}

// The glyph's class in a ClassDef table; 0 for glyphs it does not list.
unsigned ClassOf(const Bytes& t, size_t at, uint16_t glyph) {
  const unsigned format = t.U16(at);
  if (format == 1) {
    const unsigned start = t.U16(at + 2), count = t.U16(at + 4);
    return glyph >= start && glyph - start < count ? t.U16(at + 6 + size_t{glyph - start} * 2) : 0;
  }
  if (format == 2) {
    const unsigned count = t.U16(at + 2);
    unsigned i = 0;
    if (!t.Fits(at + 4, size_t{count} * 6) || !Search(t, at + 4, count, 6, glyph, true, &i))
      return 0;
    return t.U16(at + 4 + size_t{i} * 6 + 4);
  }
  return 0;
}

// What a pair's two value records do to the pair's spacing in font units: the first glyph's
// advance and the second glyph's placement.
int32_t PairAmount(const Bytes& t, size_t record, unsigned format1, unsigned format2) {
  int32_t amount = 0;
  if (format1 & 4) amount += t.S16(record + 2 * std::popcount(format1 & 3u));
  if (format2 & 1) amount += t.S16(record + 2 * std::popcount(format1));
  return amount;
}

// The characters of a set by their glyphs, and what the tables say of those glyphs.
struct SetGlyphs {
  std::vector<uint16_t> glyphs;         // distinct glyphs the set draws
  std::vector<uint32_t> first;          // glyph -> its first code's index, or kNone
  std::vector<uint32_t> next;           // code index -> the next code of the same glyph
  std::vector<uint8_t> props;           // glyph -> what lookup flags skip (base 2, ligature 4)
  std::vector<uint32_t> stamp;          // glyph -> scratch mark of the pair search
};

using PairSums = std::unordered_map<uint32_t, int32_t>;  // left << 16 | right -> font units

// Adds one pair-adjustment lookup's amounts among the set's glyphs to sums, as HarfBuzz applies
// it to two glyphs: subtables in turn until one applies, a class-based one applying to every
// right glyph once the left is covered. False when the subtables cannot be read as HarfBuzz
// reads them.
bool AddPairLookup(const Bytes& t, const std::vector<size_t>& subtables, unsigned flags,
                   SetGlyphs& set, PairSums& sums) {
  // Right glyphs of each class-based subtable by their class, made once.
  std::map<size_t, std::vector<std::vector<uint16_t>>> by_class;
  const unsigned skip = flags & 6u;
  uint32_t serial = 0;
  std::fill(set.stamp.begin(), set.stamp.end(), 0);
  auto add = [&](uint16_t left, uint16_t right, int32_t amount) {
    if (amount != 0 && !(set.props[right] & skip)) sums[uint32_t{left} << 16 | right] += amount;
  };
  for (const uint16_t left : set.glyphs) {
    if (set.props[left] & skip) continue;
    ++serial;  // stamp[g] == serial: the right glyph g is settled by an earlier subtable
    for (const size_t sub : subtables) {
      const unsigned format = t.U16(sub);
      const unsigned format1 = t.U16(sub + 4), format2 = t.U16(sub + 6);
      const size_t values = 2 * (std::popcount(format1) + std::popcount(format2));
      const int covered = CoverageIndex(t, sub + t.U16(sub + 2), left);
      if (covered < 0) continue;
      if (format == 1) {
        if (static_cast<unsigned>(covered) >= t.U16(sub + 8)) continue;
        const size_t pair_set = sub + t.U16(sub + 10 + 2 * static_cast<size_t>(covered));
        const unsigned count = t.U16(pair_set);
        const size_t stride = 2 + values;
        if (!t.Fits(pair_set + 2, count * stride)) return false;
        for (unsigned r = 0; r < count; ++r) {
          const uint16_t right = t.U16(pair_set + 2 + r * stride);
          unsigned found = 0;
          if (set.first[right] == kNone || set.stamp[right] == serial ||
              !Search(t, pair_set + 2, count, stride, right, false, &found))
            continue;
          set.stamp[right] = serial;
          add(left, right, PairAmount(t, pair_set + 2 + found * stride + 2, format1, format2));
        }
      } else if (format == 2) {
        const size_t class_def1 = sub + t.U16(sub + 8), class_def2 = sub + t.U16(sub + 10);
        const unsigned count1 = t.U16(sub + 12), count2 = t.U16(sub + 14);
        const unsigned class1 = ClassOf(t, class_def1, left);
        if (class1 >= count1) continue;
        if (!t.Fits(sub + 16, size_t{count1} * count2 * values)) return false;
        auto [it, made] = by_class.try_emplace(sub);
        if (made) {
          it->second.resize(count2);
          for (const uint16_t g : set.glyphs) {
            const unsigned c = ClassOf(t, class_def2, g);
            if (c >= count2) return false;  // HarfBuzz would try the next subtable for it
            it->second[c].push_back(g);
          }
        }
        const size_t row = sub + 16 + size_t{class1} * count2 * values;
        for (unsigned c = 0; c < count2; ++c) {
          const int32_t amount = PairAmount(t, row + c * values, format1, format2);
          if (amount == 0) continue;
          for (const uint16_t right : it->second[c])
            if (set.stamp[right] != serial) add(left, right, amount);
        }
        break;  // it applies to every right glyph
      }
      if (t.bad()) return false;
    }
  }
  return !t.bad();
}

// What the plan of one script does with two glyphs.
struct Plan {
  hb_script_t script = HB_SCRIPT_INVALID;
  bool direct = false;     // its pairs come from the tables, but for special characters
  std::vector<unsigned> gpos;  // its positioning lookups, for sharing sums between plans
  const PairSums* sums = nullptr;
};

// Whether HarfBuzz's default shaper serves the script, which does nothing to two glyphs
// beyond the font's lookups.
bool DefaultShaperScript(hb_script_t script) {
  switch (script) {
    case HB_SCRIPT_INVALID:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_ARMENIAN:
    case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
      return true;
    default:
      return false;
  }
}

bool Strong(hb_script_t s) {
  return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN;
}

// Characters shaping treats otherwise than as one glyph each: marks (composed, attached,
// zeroed), default ignorables (hidden), and the slashes that start fractions.
bool ShapingSpecial(hb_unicode_funcs_t* unicode, char32_t c) {
  switch (hb_unicode_general_category(unicode, c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
    case HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED:
      return true;
    default:
      break;
  }
  return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) ||
         (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x2044 || c == 0x2215 || c == 0x3164 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

const hb_feature_t kFeatures[] = {
    {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    // Not in the shaping: fractions only form around the slashes, which are shaped.
    {HB_TAG('f', 'r', 'a', 'c'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('n', 'u', 'm', 'r'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('d', 'n', 'o', 'm'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};
constexpr unsigned kShapingFeatures = 4;  // the features each pair is shaped with

// Shapes pairs one at a time, as the descriptor's kerning was first defined.
class PairShaper {
 public:
  explicit PairShaper(hb_font_t* font) : font_(font), buffer_(hb_buffer_create()) {}
  ~PairShaper() { hb_buffer_destroy(buffer_); }
  PairShaper(const PairShaper&) = delete;
  PairShaper& operator=(const PairShaper&) = delete;

  // The first glyph's advance growth plus the second's offset, in font units; false when
  // shaping does not leave two glyphs, the first the left character's own.
  bool Amount(char32_t left, char32_t right, hb_codepoint_t left_glyph, hb_position_t advance,
              hb_position_t* amount) {
    const uint32_t text[2] = {left, right};
    hb_buffer_clear_contents(buffer_);
    hb_buffer_add_utf32(buffer_, text, 2, 0, 2);
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer_);
    hb_shape(font_, buffer_, kFeatures, kShapingFeatures);
    unsigned int n = 0;
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &n);
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, nullptr);
    if (n != 2 || info[0].codepoint != left_glyph) return false;
    *amount = pos[0].x_advance - advance + pos[1].x_offset;
    return true;
  }

 private:
  hb_font_t* font_;
  hb_buffer_t* buffer_;
};

struct Found {
  uint32_t left, right;  // code indices
  int32_t amount;        // 1/64 pixels
};

// Whether shaping in the script would apply the kern table beside GPOS (when the chosen
// script and language have no kern feature), as HarfBuzz's plan decides it.
bool KernTableBesideGpos(hb_face_t* face, hb_script_t script, hb_language_t language) {
  hb_blob_t* kern = hb_face_reference_table(face, HB_TAG('k', 'e', 'r', 'n'));
  unsigned length = 0;
  const char* data = hb_blob_get_data(kern, &length);
  // HarfBuzz takes a kern table whose first four bytes are not all 0.
  const bool has_kern = length >= 4 && (data[0] || data[1] || data[2] || data[3]);
  hb_blob_destroy(kern);
  if (!has_kern) return false;
  hb_tag_t script_tags[HB_OT_MAX_TAGS_PER_SCRIPT], language_tags[HB_OT_MAX_TAGS_PER_LANGUAGE];
  unsigned script_count = HB_OT_MAX_TAGS_PER_SCRIPT, language_count = HB_OT_MAX_TAGS_PER_LANGUAGE;
  hb_ot_tags_from_script_and_language(script, language, &script_count, script_tags,
                                      &language_count, language_tags);
  unsigned script_index = 0, language_index = 0, feature_index = 0;
  hb_tag_t chosen = 0;
  hb_ot_layout_table_select_script(face, HB_OT_TAG_GPOS, script_count, script_tags,
                                   &script_index, &chosen);
  hb_ot_layout_script_select_language(face, HB_OT_TAG_GPOS, script_index, language_count,
                                      language_tags, &language_index);
  return !hb_ot_layout_language_find_feature(face, HB_OT_TAG_GPOS, script_index, language_index,
                                             HB_TAG('k', 'e', 'r', 'n'), &feature_index);
}

// The GPOS path: pairs from the pair-adjustment lookups HarfBuzz's plan applies, each pair
// that shaping could treat otherwise (a special character, a glyph some other lookup
// touches, a script with a shaper of its own) shaped as before.
void GposPairs(FT_Face face, hb_face_t* hb_face, const char32_t* codes, size_t count,
               std::vector<Found>* found) {
  const FT_Fixed scale = face->size->metrics.x_scale;
  hb_font_t* font = hb_font_create(hb_face);
  std::unique_ptr<hb_font_t, decltype(&hb_font_destroy)> font_owner(font, hb_font_destroy);
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  hb_language_t language = hb_language_get_default();

  SetGlyphs set;
  set.first.assign(kGlyphIds, kNone);
  set.next.assign(count, kNone);
  set.props.assign(kGlyphIds, 2);
  set.stamp.assign(kGlyphIds, 0);
  std::vector<hb_codepoint_t> glyph(count, 0);
  std::vector<hb_position_t> advance(count, 0);
  std::vector<uint8_t> has(count, 0), special(count, 0);
  std::vector<int> plan_of(count, -1);  // the plan of a pair this code starts, or -1 (common)
  std::vector<Plan> plans;
  int neutral = -1;  // the plan of a pair of two common characters

  auto plan_index = [&](hb_script_t script) {
    for (size_t p = 0; p < plans.size(); ++p)
      if (plans[p].script == script) return static_cast<int>(p);
    plans.push_back(Plan{script, false, {}, nullptr});
    return static_cast<int>(plans.size() - 1);
  };
  for (size_t i = 0; i < count; ++i) {
    hb_codepoint_t g = 0;
    has[i] = hb_font_get_nominal_glyph(font, codes[i], &g) && g < kGlyphIds;
    special[i] = ShapingSpecial(unicode, codes[i]);
    if (!has[i]) {
      // Shaping draws a missing character as the missing glyph unless it decomposes or
      // stands for a space or a hyphen the face has.
      g = 0;
      hb_codepoint_t a = 0, b = 0;
      if (hb_unicode_decompose(unicode, codes[i], &a, &b) || codes[i] == 0x2011 ||
          hb_unicode_general_category(unicode, codes[i]) ==
              HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR)
        special[i] = 1;
    } else {
      advance[i] = hb_font_get_glyph_h_advance(font, g);
    }
    glyph[i] = g;
    if (set.first[g] == kNone) set.glyphs.push_back(static_cast<uint16_t>(g));
    // Codes of one glyph chained (the order of the result is made at the end).
    set.next[i] = set.first[g];
    set.first[g] = static_cast<uint32_t>(i);
    if (const hb_script_t s = hb_unicode_script(unicode, codes[i]); Strong(s))
      plan_of[i] = plan_index(s);
  }
  neutral = plan_index(HB_SCRIPT_INVALID);

  const bool glyph_classes = hb_ot_layout_has_glyph_classes(hb_face);
  for (const uint16_t g : set.glyphs) {
    const hb_ot_layout_glyph_class_t c =
        glyph_classes ? hb_ot_layout_get_glyph_class(hb_face, g) : HB_OT_LAYOUT_GLYPH_CLASS_BASE_GLYPH;
    set.props[g] = c == HB_OT_LAYOUT_GLYPH_CLASS_BASE_GLYPH  ? 2
                   : c == HB_OT_LAYOUT_GLYPH_CLASS_LIGATURE ? 4
                   : c == HB_OT_LAYOUT_GLYPH_CLASS_MARK     ? 8
                                                            : 0;
  }
  for (size_t i = 0; i < count; ++i)
    if (set.props[glyph[i]] == 8) special[i] = 1;  // marks lose their advance

  // AAT tables take over substitution, positioning or tracking: shape everything.
  const bool aat = hb_aat_layout_has_substitution(hb_face) ||
                   hb_aat_layout_has_positioning(hb_face) || hb_aat_layout_has_tracking(hb_face);

  hb_blob_t* blob = hb_face_reference_table(hb_face, HB_OT_TAG_GPOS);
  std::unique_ptr<hb_blob_t, decltype(&hb_blob_destroy)> blob_owner(blob, hb_blob_destroy);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  const Bytes gpos(reinterpret_cast<const uint8_t*>(data), length);
  const size_t lookup_list = gpos.U16(8);
  const unsigned lookups = gpos.U16(lookup_list);

  std::vector<uint8_t> touched(kGlyphIds, 0);  // glyphs a lookup other than pair kerning affects
  // Owned so that memory running out in the vectors below leaves none of them behind.
  using Set = std::unique_ptr<hb_set_t, decltype(&hb_set_destroy)>;
  const Set seen_gsub_owner(hb_set_create(), hb_set_destroy);
  const Set seen_gpos_owner(hb_set_create(), hb_set_destroy);
  const Set glyphs_owner(hb_set_create(), hb_set_destroy);
  const Set lookup_set_owner(hb_set_create(), hb_set_destroy);
  hb_set_t* seen_gsub = seen_gsub_owner.get();
  hb_set_t* seen_gpos = seen_gpos_owner.get();
  hb_set_t* glyphs = glyphs_owner.get();
  hb_set_t* lookup_set = lookup_set_owner.get();
  auto mark_touched = [&](hb_tag_t table, unsigned lookup) {
    hb_set_clear(glyphs);
    hb_ot_layout_lookup_collect_glyphs(hb_face, table, lookup, nullptr, glyphs, nullptr, nullptr);
    for (const uint16_t g : set.glyphs)
      if (hb_set_has(glyphs, g)) touched[g] = 1;
  };
  std::vector<std::unique_ptr<PairSums>> all_sums;
  for (Plan& plan : plans) {
    plan.direct = !aat && DefaultShaperScript(plan.script) &&
                  !KernTableBesideGpos(hb_face, plan.script, language);
    if (!plan.direct) continue;
    hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
    props.direction = HB_DIRECTION_LTR;
    props.script = plan.script;
    props.language = language;
    // Substitutions as shaping applies them (fractions aside), positioning likewise.
    hb_shape_plan_t* shaping = hb_shape_plan_create_cached(hb_face, &props, kFeatures,
                                                           std::size(kFeatures), nullptr);
    hb_set_clear(lookup_set);
    hb_ot_shape_plan_collect_lookups(shaping, HB_OT_TAG_GSUB, lookup_set);
    hb_shape_plan_destroy(shaping);
    for (hb_codepoint_t l = HB_SET_VALUE_INVALID; hb_set_next(lookup_set, &l);)
      if (!hb_set_has(seen_gsub, l)) {
        hb_set_add(seen_gsub, l);
        mark_touched(HB_OT_TAG_GSUB, l);
      }
    shaping = hb_shape_plan_create_cached(hb_face, &props, kFeatures, kShapingFeatures, nullptr);
    hb_set_clear(lookup_set);
    hb_ot_shape_plan_collect_lookups(shaping, HB_OT_TAG_GPOS, lookup_set);
    hb_shape_plan_destroy(shaping);

    for (hb_codepoint_t l = HB_SET_VALUE_INVALID; hb_set_next(lookup_set, &l);)
      plan.gpos.push_back(l);
    for (const Plan& other : plans) {
      if (&other == &plan) break;
      if (other.direct && other.gpos == plan.gpos) plan.sums = other.sums;
    }
    if (plan.sums) continue;
    all_sums.push_back(std::make_unique<PairSums>());
    PairSums& sums = *all_sums.back();
    plan.sums = &sums;
    for (const unsigned l : plan.gpos) {
      if (l >= lookups) {
        plan.direct = false;
        break;
      }
      const size_t lookup = lookup_list + gpos.U16(lookup_list + 2 + 2 * size_t{l});
      const unsigned type = gpos.U16(lookup), flags = gpos.U16(lookup + 2);
      const unsigned subtable_count = gpos.U16(lookup + 4);
      std::vector<size_t> subtables;
      bool other = false;
      for (unsigned s = 0; s < subtable_count; ++s) {
        size_t sub = lookup + gpos.U16(lookup + 6 + 2 * size_t{s});
        unsigned sub_type = type;
        if (type == 9) {  // extension: the real subtable further on
          sub_type = gpos.U16(sub + 2);
          sub += gpos.U32(sub + 4);
        }
        if (sub_type == 2) {
          subtables.push_back(sub);
        } else if (sub_type >= 4 && sub_type <= 6) {
          // Mark attachment moves only the glyphs of its mark coverage.
          const size_t coverage = sub + gpos.U16(sub + 2);
          for (const uint16_t g : set.glyphs)
            if (CoverageIndex(gpos, coverage, g) >= 0) touched[g] = 1;
        } else {
          other = true;
        }
      }
      if (other && !hb_set_has(seen_gpos, l)) {
        hb_set_add(seen_gpos, l);
        mark_touched(HB_OT_TAG_GPOS, l);
      }
      // A lookup of pairs and other kinds at once is left to shaping.
      const bool pairs = subtables.size() == subtable_count;
      if (gpos.bad() || (!pairs && !subtables.empty()) ||
          (pairs && !AddPairLookup(gpos, subtables, flags, set, sums))) {
        plan.direct = false;
        break;
      }
    }
  }
  for (size_t i = 0; i < count; ++i)
    if (touched[glyph[i]]) special[i] = 1;

  auto pair_plan = [&](size_t i, size_t j) {
    return plan_of[i] >= 0 ? plan_of[i] : plan_of[j] >= 0 ? plan_of[j] : neutral;
  };
  // From the tables: every pair of a direct plan whose characters are not special.
  for (size_t p = 0; p < plans.size(); ++p) {
    if (!plans[p].direct) continue;
    for (const auto& [key, units] : *plans[p].sums) {
      const FT_Pos amount = FT_MulFix(units, scale);
      if (amount == 0) continue;
      for (uint32_t i = set.first[key >> 16]; i != kNone; i = set.next[i]) {
        if (special[i] || !has[i]) continue;
        for (uint32_t j = set.first[key & 0xFFFF]; j != kNone; j = set.next[j])
          if (!special[j] && pair_plan(i, j) == static_cast<int>(p))
            found->push_back({i, j, static_cast<int32_t>(amount)});
      }
    }
  }
  // Shaped: the rest.
  PairShaper shaper(font);
  auto shape = [&](size_t i, size_t j) {
    hb_position_t units = 0;
    if (!shaper.Amount(codes[i], codes[j], glyph[i], advance[i], &units)) return;
    if (const FT_Pos amount = FT_MulFix(units, scale); amount != 0)
      found->push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j),
                        static_cast<int32_t>(amount)});
  };
  const bool all_direct =
      std::all_of(plans.begin(), plans.end(), [](const Plan& p) { return p.direct; });
  std::vector<size_t> specials;
  for (size_t j = 0; j < count; ++j)
    if (special[j]) specials.push_back(j);
  for (size_t i = 0; i < count; ++i) {
    if (!has[i]) continue;  // shaping never kerns a character the face lacks
    if (special[i] || !all_direct) {
      for (size_t j = 0; j < count; ++j)
        if (special[i] || special[j] || !plans[static_cast<size_t>(pair_plan(i, j))].direct)
          shape(i, j);
    } else {
      for (const size_t j : specials) shape(i, j);
    }
  }
}

// The kern table's path: FreeType's reading of it, asked only for the pairs its format-0
// subtables list among the set's glyphs.
void KernTablePairs(FT_Face face, const char32_t* codes, size_t count, std::vector<Found>* found) {
  std::vector<FT_UInt> glyphs(count);
  for (size_t i = 0; i < count; ++i) glyphs[i] = FT_Get_Char_Index(face, codes[i]);
  auto add = [&](size_t i, size_t j) {
    FT_Vector kern{};
    if (FT_Get_Kerning(face, glyphs[i], glyphs[j], FT_KERNING_UNSCALED, &kern) != 0) return;
    if (const FT_Pos amount = FT_MulFix(kern.x, face->size->metrics.x_scale); amount != 0)
      found->push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j),
                        static_cast<int32_t>(amount)});
  };
  FT_ULong length = 0;
  std::vector<uint8_t> table;
  if (FT_IS_SFNT(face) && FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) == 0 &&
      length > 0) {
    table.resize(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) table.clear();
  }
  const Bytes kern(table.data(), table.size());
  if (table.empty() || kern.U16(0) != 0) {
    // Kerning from elsewhere (a metrics file, another format): every pair asked.
    for (size_t i = 0; i < count; ++i)
      for (size_t j = 0; j < count; ++j)
        if (glyphs[i] && glyphs[j]) add(i, j);
    return;
  }
  std::vector<uint32_t> first(kGlyphIds, kNone), next(count, kNone);
  for (size_t i = count; i-- > 0;)
    if (glyphs[i] && glyphs[i] < kGlyphIds) {
      next[i] = first[glyphs[i]];
      first[glyphs[i]] = static_cast<uint32_t>(i);
    }
  // Pairs a subtable lists, each asked once; FreeType decides how subtables combine.
  std::vector<uint32_t> listed;
  size_t at = 4;
  for (unsigned t = kern.U16(2); t > 0 && kern.Fits(at, 14); --t) {
    const unsigned sub_length = kern.U16(at + 2), coverage = kern.U16(at + 4);
    if ((coverage & ~8u) == 1) {
      const size_t pairs = std::min<size_t>(kern.U16(at + 6), (table.size() - at - 14) / 6);
      for (size_t k = 0; k < pairs; ++k) {
        const uint16_t left = kern.U16(at + 14 + 6 * k), right = kern.U16(at + 16 + 6 * k);
        if (first[left] != kNone && first[right] != kNone)
          listed.push_back(uint32_t{left} << 16 | right);
      }
    }
    if (sub_length < 14) break;
    at += sub_length;
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  for (const uint32_t key : listed)
    for (uint32_t i = first[key >> 16]; i != kNone; i = next[i])
      for (uint32_t j = first[key & 0xFFFF]; j != kNone; j = next[j]) add(i, j);
}

// The pairs in the codes' order.
std::vector<KerningPair> InOrder(std::vector<Found>& found, const char32_t* codes) {
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.left != b.left ? a.left < b.left : a.right < b.right;
  });
  std::vector<KerningPair> pairs;
  pairs.reserve(found.size());
  for (const Found& f : found) pairs.push_back({codes[f.left], codes[f.right], f.amount});
  return pairs;
}

}  // namespace

std::vector<KerningPair> FacePairKerning(FT_Face face, const char32_t* codes, size_t count) {
  if (!FT_IS_SCALABLE(face)) return {};
  std::vector<Found> found;
  const std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> hb_face(
      hb_ft_face_create_referenced(face), hb_face_destroy);
  if (hb_ot_layout_has_positioning(hb_face.get()))
    GposPairs(face, hb_face.get(), codes, count, &found);
  else if (FT_HAS_KERNING(face))
    KernTablePairs(face, codes, count, &found);
  return InOrder(found, codes);
}

std::vector<KerningPair> KernTableKerning(FT_Face face, const char32_t* codes, size_t count) {
  std::vector<Found> found;
  if (FT_IS_SCALABLE(face) && FT_HAS_KERNING(face)) KernTablePairs(face, codes, count, &found);
  return InOrder(found, codes);
}

}  // namespace gdi
