// The captures kept as planes: a glyph's distance field as FreeType draws it, a byte a pixel,
// or the multi-channel field with its channels' median beside it; RGBA with its alpha beside.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "character.h"

// Fills a record with bytes per pixel instead of bits: a distance field, or RGBA with its alpha
// copied beside it. GetField and SetColor empty the record first and set size and origin last,
// once the memory is held, so a failure leaves it empty. GetColor draws before it touches the
// record, and passes a colour glyph's pixels on to SetColor.
void CCharacter::GetField(CFont* font, char32_t c, int spread, bool msdf) {
  Restart();
  gdi::CharField f;
  std::vector<uint8_t> pixels;
  const BOOL drawn = Drawn(font, [&](CDC& dc) {
    return msdf ? dc.GetCharMsdf(c, spread, &pixels, &f) : dc.GetCharField(c, spread, &f);
  });
  if (!drawn) {
    failure = f.failure ? Failure::NotDrawn : Failure::NoMemory;
    reason = f.failure;
    return;
  }
  // Drawn but without values means no ink: the record stays empty and failure stays None.
  if (!f.values) return;
  const size_t count = static_cast<size_t>(f.width) * f.height;
  plane.reset(new (std::nothrow) uint8_t[count]);
  if (msdf) channels.reset(new (std::nothrow) uint8_t[3 * count]);
  // HasField looks at plane alone, so a multi-channel field is kept whole or dropped whole.
  if (!plane || (msdf && !channels)) {
    plane.reset();
    channels.reset();
    failure = Failure::NoMemory;
    return;
  }
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* in = f.values + static_cast<size_t>(y) * f.stride;
    uint8_t* out = plane.get() + static_cast<size_t>(y) * f.width;
    if (!msdf) {
      std::memcpy(out, in, static_cast<size_t>(f.width));
      continue;
    }
    const size_t bytes = 3 * static_cast<size_t>(f.width);
    std::memcpy(channels.get() + static_cast<size_t>(y) * bytes, in, bytes);
    // The median of three: 200, 90, 140 gives max(90, min(200, 140)) = 140.
    for (int x = 0; x < f.width; ++x, in += 3)
      out[x] = std::max(std::min(in[0], in[1]), std::min(std::max(in[0], in[1]), in[2]));
  }
  w = f.width;
  h = f.height;
  ink_top = 0;
  ink_bottom = h;
  origin_x = f.x;
  origin_y = f.y;
}

bool CCharacter::SetColor(int32_t width, int32_t height, int32_t left, int32_t top,
                          std::unique_ptr<uint8_t[]> rgba) {
  Restart();
  if (width <= 0 || height <= 0 || !rgba) return true;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  plane.reset(new (std::nothrow) uint8_t[count]);
  if (!plane) {
    failure = Failure::NoMemory;
    return false;
  }
  // Pixel 2's alpha is byte 11. This must precede the move below, which empties rgba.
  for (size_t k = 0; k < count; ++k) plane[k] = rgba[4 * k + 3];
  coverage = true;
  colors = std::move(rgba);
  w = width;
  h = height;
  ink_top = 0;
  ink_bottom = h;
  origin_x = left;
  origin_y = top;
  return true;
}

bool CCharacter::GetColor(CFont* font, char32_t c) {
  gdi::CharColor g;
  const BOOL drawn = Drawn(font, [&](CDC& dc) { return dc.GetCharColor(c, &g); });
  if (!drawn) {
    // Without a usable font the record is left as it was.
    if (!font || !font->IsValid()) return false;
    Fail(g.failure ? Failure::NotDrawn : Failure::NoMemory, g.failure);
    return true;
  }
  if (!g.is_color) return false;
  // Checked here because SetColor sets no upper limit.
  if (g.width > 0x7FFF || g.height > 0x7FFF) {
    Fail(Failure::TooWide);
    return true;
  }
  // The result can be dropped: SetColor records its own failure, and c is a colour glyph either
  // way.
  SetColor(g.width, g.height, g.x, g.y, std::move(g.rgba));
  return true;
}
