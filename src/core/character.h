// One captured glyph: a character drawn in a font into a one-bit bitmap, trimmed on the right.
#pragma once

#include <cstdint>

#include "gdi.h"

class CCharacter : public CObject {
 public:
  // Why a capture holds nothing although the character has a size.
  enum class Failure { None, TooWide, NoMemory };

  CCharacter();
  ~CCharacter() override;
  CCharacter(const CCharacter&) = delete;
  CCharacter& operator=(const CCharacter&) = delete;

  // Replaces the record by character c drawn in font; antialias rounds sizes to multiples of 8.
  void Get(CFont* font, char c, int antialias);

  // Replaces the record by a copy of the given rows (width w, height h, bw bytes a row);
  // for building tables without a font. False, and an empty record, without memory.
  bool Set(int32_t width, int32_t height, int32_t bytesPerRow, const uint8_t* bits);

  int32_t GetW() const { return w; }
  int32_t GetH() const { return h; }
  // 1 for ink at (x, y), else 0; the caller keeps 0 <= x < GetW() and 0 <= y < GetH().
  int GetPixel(int32_t x, int32_t y) const { return (p[y * bw + x / 8] & (0x80 >> (x % 8))) != 0; }

  // Rows as stored, for readers that take whole bytes: row y starts at GetBits() + y * GetBW().
  // A capture keeps only the bytes its trimmed width needs, rows padded to an even count.
  const uint8_t* GetBits() const { return p; }
  int32_t GetBW() const { return bw; }
  // Every row outside [GetInkTop(), GetInkBottom()) is all 0 bits, padding included, so that
  // readers of whole rows can pass over the blank rows above and below a glyph unread.
  int32_t GetInkTop() const { return ink_top; }
  int32_t GetInkBottom() const { return ink_bottom; }
  // Set when the last capture could not be made; the record is then empty.
  Failure GetFailure() const { return failure; }

 private:
  void Destroy();

  int32_t w;
  int32_t h;
  int32_t bw;
  uint8_t* p;
  Failure failure = Failure::None;
  int32_t ink_top = 0;
  int32_t ink_bottom = 0;
};
