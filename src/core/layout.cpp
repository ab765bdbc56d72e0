/*
 * Measures a font through GDI and places its captured glyphs on a grid. MeasureFont gathers
 * advances in the order of the set, in capture pixels; LayoutSheet matches them to glyphs by index
 * and scales them to the sheet, so both need the same set.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>

FontMetrics MeasureFont(CFont* font, const CharSet& set, bool with_kerning) {
  FontMetrics m;
  LOGFONT lf{};
  if (!font || !font->GetLogFont(&lf)) return m;
  m.bold = lf.lfWeight > 550;
  m.italic = lf.lfItalic != 0;
  m.family = font->FamilyName();
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont* old = dc.SelectObject(font);
  TEXTMETRIC tm{};
  if (dc.GetTextMetrics(&tm)) m.ascent = tm.tmAscent;
  m.advances.reserve(set.size());
  for (const char32_t c : set) m.advances.push_back(dc.GetTextExtent(&c, 1).cx);
  // GDI cannot properly delete a font that is still selected into a device context.
  if (old) dc.SelectObject(old);
  if (with_kerning) m.kerning = font->KerningPairs(set.data(), set.size());
  return m;
}

int32_t AtSheetScale(int64_t capture_pixels, int antialias) {
  // Halves round away from zero: 20 capture pixels become 2.5, then 3.
  return antialias ? static_cast<int32_t>(std::lround(static_cast<double>(capture_pixels) / 8))
                   : static_cast<int32_t>(capture_pixels);
}

Status LayoutSheet(const CCharacter* chars, const CharSet& set, int antialias,
                   const FontMetrics& metrics, SheetLayout* layout) {
  SheetLayout l;
  const int count = static_cast<int>(set.size());
  // The result is built in a local, so a failure here leaves the caller's layout unchanged.
  if (Status s = MeasureSheet(chars, antialias, &l.sheet, count); !s.ok()) return s;
  const int32_t scale = antialias ? 8 : 1;
  l.antialias = antialias;
  l.base = AtSheetScale(metrics.ascent, antialias);
  l.glyphs.resize(set.size());
  for (int i = 0; i < count; ++i) {
    GlyphBox& g = l.glyphs[static_cast<size_t>(i)];
    g.code = set[static_cast<size_t>(i)];
    // The 1 skips the cell's first pixel column: with cells 10 wide, column 2 starts at 21.
    g.x = (i % kSheetColumns) * l.sheet.cell_width + 1;
    g.y = (i / kSheetColumns) * l.sheet.cell_height + 1;
    g.width = chars[i].GetW() / scale;
    g.height = chars[i].GetH() / scale;
    if (static_cast<size_t>(i) < metrics.advances.size())
      g.advance = AtSheetScale(metrics.advances[static_cast<size_t>(i)], antialias);
    l.line_height = std::max(l.line_height, g.height);
  }
  for (const gdi::KerningPair& k : metrics.kerning) {
    // Both divisions precede the single rounding: antialiased, 1024 gives 2, while 200 gives 0.39
    // and the pair is dropped.
    const auto amount = static_cast<int32_t>(
        std::lround(static_cast<double>(k.amount) / 64 / scale));
    if (amount != 0) l.kerning.push_back({k.left, k.right, amount});
  }
  *layout = std::move(l);
  return Status();
}
