// The distance-field capture: a glyph's field as FreeType draws it, kept a byte a pixel.
#include <cstring>
#include <new>

#include "character.h"

void CCharacter::GetField(CFont* font, char32_t c, int spread) {
  Empty();
  failure = Failure::None;
  reason = nullptr;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont* old = dc.SelectObject(font);
  gdi::CharField f;
  const BOOL drawn = dc.GetCharField(c, spread, &f);
  dc.SelectObject(old);
  if (!drawn) {
    failure = f.failure ? Failure::NotDrawn : Failure::NoMemory;
    reason = f.failure;
    return;
  }
  if (!f.values) return;
  field.reset(new (std::nothrow) uint8_t[static_cast<size_t>(f.width) * f.height]);
  if (!field) {
    failure = Failure::NoMemory;
    return;
  }
  for (int y = 0; y < f.height; ++y)
    std::memcpy(field.get() + static_cast<size_t>(y) * f.width,
                f.values + static_cast<size_t>(y) * f.stride, static_cast<size_t>(f.width));
  w = f.width;
  h = f.height;
  ink_top = 0;
  ink_bottom = h;
  origin_x = f.x;
  origin_y = f.y;
}
