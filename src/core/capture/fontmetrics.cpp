/*
 * Collects what the outputs need to know of a font by selecting it into a memory DC and asking it
 * for its cell, style, advances, underline and kerning. A font that gives no LOGFONT yields the
 * default record.
 */
#include "fontmetrics.h"

FontMetrics MeasureFont(CFont* font, const CharSet& set, bool with_kerning, CFont* target,
                        int32_t scale) {
  FontMetrics m;
  LOGFONT lf{};
  if (!font || !font->GetLogFont(&lf)) return m;
  m.em = lf.lfHeight < 0 ? -lf.lfHeight : 0;
  m.family = font->FamilyName();
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont* old = dc.SelectObject(font);
  TEXTMETRIC tm{};
  if (dc.GetTextMetrics(&tm)) {
    m.ascent = tm.tmAscent;
    m.cell_height = tm.tmHeight;
    // Semibold and heavier, where matching counts a face bold and emboldens no further.
    m.bold = tm.tmWeight >= 600;
    m.italic = tm.tmItalic != 0;
  }
  if (target && target->IsValid()) {
    // Whole advances at the target's size, then multiplied: 7 at scale 8 becomes 56.
    m.advances = target->SmoothAdvances(set.data(), set.size(), scale == 1);
    for (int32_t& a : m.advances) a *= scale;
  } else {
    m.advances.reserve(set.size());
    for (const char32_t c : set) m.advances.push_back(dc.GetTextExtent(&c, 1).cx);
  }
  if (old) dc.SelectObject(old);
  font->Underline(&m.underline_position, &m.underline_thickness);
  if (with_kerning) m.kerning = font->KerningPairs(set.data(), set.size());
  return m;
}
