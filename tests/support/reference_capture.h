// A capture made step by step through the drawing context, as the capture is described: the
// bitmap twice the advance wide, the character drawn into it, the whole bitmap copied, the
// width trimmed column by column. Tests and fuzzers hold the fast capture against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "character.h"
#include "gdi.h"

namespace reference {

struct Capture {
  bool too_wide = false;  // twice the advance does not fit 16 bits; nothing captured
  int32_t w = 0, h = 0, bw = 0;
  std::vector<uint8_t> bits;
  int Pixel(int32_t x, int32_t y) const { return (bits[y * bw + x / 8] & (0x80 >> (x % 8))) != 0; }
  // The ink pixels of 8 x 8 block (bx, by), counted one by one.
  int BlockCount(int32_t bx, int32_t by) const {
    int n = 0;
    for (int32_t dy = 0; dy < 8; ++dy)
      for (int32_t dx = 0; dx < 8; ++dx) n += Pixel(bx * 8 + dx, by * 8 + dy);
    return n;
  }
};

inline Capture CaptureByTheSteps(CFont* font, char c, int antialias) {
  Capture r;
  CDC cdc;
  cdc.CreateCompatibleDC(nullptr);
  CFont* oldfont = cdc.SelectObject(font);
  const char str[2] = {c, 0};
  const CSize extent = cdc.GetTextExtent(str, 1);
  int16_t cx = extent.cx, cy = extent.cy;
  if (antialias) {
    cx = static_cast<int16_t>((cx + 7) & 0xFFF8);
    cy = static_cast<int16_t>((cy + 7) & 0xFFF8);
  }
  if (2 * cx > 0x7FFF) {
    r.too_wide = true;
    cdc.SelectObject(oldfont);
    return r;
  }
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&cdc, 2 * cx, cy);
  CBitmap* oldbmp = cdc.SelectObject(&bmp);
  CRect outline(0, 0, 2 * cx, cy);
  CBrush blackbrush;
  blackbrush.CreateSolidBrush(0);
  cdc.FillRect(&outline, &blackbrush);
  cdc.SetTextColor(0xFFFFFFFF);
  const int oldmode = cdc.SetBkMode(TRANSPARENT);
  cdc.TextOut(0, 0, str, 1);
  cdc.SetBkMode(oldmode);
  cdc.SelectObject(oldbmp);
  cdc.SelectObject(oldfont);

  BITMAP info{};
  bmp.GetObject(sizeof info, &info);
  r.w = info.bmWidth;
  r.h = info.bmHeight;
  r.bw = info.bmWidthBytes;
  r.bits.resize(static_cast<size_t>(r.bw) * r.h);
  if (!r.bits.empty()) bmp.GetBitmapBits(static_cast<DWORD>(r.bits.size()), r.bits.data());
  if (static_cast<signed char>(c) > 32) {
    bool inked = false;
    while (r.w > 1 && !inked) {
      for (int32_t y = 0; y < r.h && !inked; ++y) inked = r.Pixel(r.w - 2, y);
      if (!inked) --r.w;
    }
  }
  if (antialias) r.w = (r.w + 7) & 0xFFF8;
  return r;
}

// The first 8 x 8 block whose count in an Antialiased capture differs from the reference's,
// as "x,y", or empty when none does.
inline std::string FirstBlockDifference(const CCharacter& got, const Capture& want) {
  std::vector<uint8_t> scratch(static_cast<size_t>(want.w / 8));
  for (int32_t by = 0; by < want.h / 8; ++by) {
    const uint8_t* counts = got.GetBlockCounts(by, want.w / 8, scratch.data());
    for (int32_t bx = 0; bx < want.w / 8; ++bx)
      if (counts[bx] != want.BlockCount(bx, by)) return std::to_string(bx) + "," + std::to_string(by);
  }
  return "";
}

}  // namespace reference
