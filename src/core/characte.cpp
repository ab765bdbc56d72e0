#include <cstdint>
#include <cstring>
#include <new>

#include "character.h"

CCharacter::CCharacter() : w(0), h(0), bw(0), p(nullptr) {}

CCharacter::~CCharacter() { Destroy(); }

void CCharacter::Destroy() {
  w = 0;
  h = 0;
  bw = 0;
  if (p) {
    delete[] p;
    p = nullptr;
  }
}

void CCharacter::Get(CFont* font, char c, int antialias) {
  Destroy();
  failure = Failure::None;

  CDC cdc;
  cdc.CreateCompatibleDC(nullptr);
  CFont* oldfont = cdc.SelectObject(font);

  const char str[2] = {c, 0};
  CSize extent = cdc.GetTextExtent(str, 1);
  int32_t cx = extent.cx, cy = extent.cy;
  if (antialias) {
    cx = (cx + 7) & 0xFFF8;
    cy = (cy + 7) & 0xFFF8;
  }
  // Bitmap dimensions are 16-bit: a doubled advance beyond that can't be drawn.
  if (2 * cx > 0x7FFF || cy > 0x7FFF) {
    cdc.SelectObject(oldfont);
    failure = Failure::TooWide;
    return;
  }

  CBitmap bmp;
  const BOOL made = bmp.CreateCompatibleBitmap(&cdc, 2 * cx, cy);
  CBitmap* oldbmp = cdc.SelectObject(&bmp);

  CRect outline(0, 0, 2 * cx, cy);
  CBrush blackbrush;
  blackbrush.CreateSolidBrush(0);
  cdc.FillRect(&outline, &blackbrush);

  cdc.SetTextColor(0xFFFFFFFF);
  const int oldmode = cdc.SetBkMode(TRANSPARENT);
  const BOOL drawn = cdc.TextOut(0, 0, str, 1);

  cdc.SetBkMode(oldmode);
  cdc.SelectObject(oldbmp);
  cdc.SelectObject(oldfont);

  // A glyph that could not be drawn for lack of memory must not pass for a blank one.
  if (!made || (!drawn && font && font->IsValid())) {
    failure = Failure::NoMemory;
    return;
  }
  BITMAP info{};
  bmp.GetObject(sizeof info, &info);
  w = info.bmWidth;
  h = info.bmHeight;
  bw = info.bmWidthBytes;

  const int32_t size = bw * h;
  if (size > 0) {
    p = new (std::nothrow) uint8_t[size];
    if (!p) {
      w = h = bw = 0;
      failure = Failure::NoMemory;
      return;
    }
    bmp.GetBitmapBits(static_cast<DWORD>(size), p);
  }

  if (static_cast<signed char>(c) > 32) {
    while (w > 1) {
      for (int32_t y = 0; y < h; ++y)
        if (GetPixel(w - 2, y)) goto done;
      --w;
    }
  done:;
  }

  if (antialias) w = (w + 7) & 0xFFF8;
}

bool CCharacter::Set(int32_t width, int32_t height, int32_t bytesPerRow, const uint8_t* bits) {
  Destroy();
  failure = Failure::None;
  const int64_t size = static_cast<int64_t>(bytesPerRow) * height;
  if (width < 0 || height < 0 || bytesPerRow < (width + 7) / 8 || size > INT32_MAX) return false;
  if (size > 0) {
    p = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (!p) {
      failure = Failure::NoMemory;
      return false;
    }
    std::memcpy(p, bits, static_cast<size_t>(size));
  }
  w = width;
  h = height;
  bw = bytesPerRow;
  return true;
}
