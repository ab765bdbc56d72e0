// One captured glyph: a character drawn in a font into a one-bit bitmap, trimmed on the right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gdi.h"
#include "rendering.h"

class CCharacter : public CObject {
 public:
  // Why a capture holds nothing although the character has a size.
  enum class Failure { None, TooWide, NoMemory, NotDrawn };

  CCharacter();
  ~CCharacter() override;
  CCharacter(const CCharacter&) = delete;
  CCharacter& operator=(const CCharacter&) = delete;

  // Replaces the record by character c drawn in font; antialias rounds sizes to multiples of 8.
  // The 8-bit form draws code 0 to 255 and trims only codes 33 to 127; the other draws a code
  // point and trims every code above the space.
  void Get(CFont* font, char c, int antialias);
  void Get(CFont* font, char32_t c, int antialias);

  // Replaces the record by the whole ink of code point c, for layouts that place each glyph
  // by its ink box: column 0 is the ink's left edge and row 0 its top edge, GetLeft() and
  // GetTop() their place from the pen at the cell's top-left, the record as wide and tall as
  // the ink reaches, however far left of the pen or beyond the advance. With antialias the
  // edges are rounded out to multiples of 8 from the pen across and from the baseline down,
  // so that the 8 x 8 blocks fall on the grid of the pen on the baseline, as a line of text
  // places them. A character without ink leaves an empty record.
  void GetInk(CFont* font, char32_t c, int antialias);
  // Get's capture of code point c, and from the same rendering GetInk's into *ink: the grid's
  // cell and the whole ink that the side formats hold, for the cost of one rendering.
  void Get(CFont* font, char32_t c, int antialias, CCharacter* ink);
  // Replaces the record by the signed distance field of code point c (CDC::GetCharField):
  // spread pixels either side of the outline, 8 bits a pixel, placed as GetInk places the ink,
  // the border included. A character without ink leaves an empty record. With msdf the
  // multi-channel field (CDC::GetCharMsdf), its channels' median as the field.
  void GetField(CFont* font, char32_t c, int spread, bool msdf = false);
  // Replaces the record by code point c's coverage by FreeType's antialiasing
  // (CDC::GetCharCoverage), 0 to 255 a pixel: with whole_ink the rasteriser's box placed as
  // GetInk places the ink, else as Get's cell (trimmed on the right when trim is set); from
  // the same rendering the whole ink into *ink too, when given.
  void GetCoverage(CFont* font, char32_t c, bool trim, bool whole_ink, CCharacter* ink = nullptr);
  // Replaces the record by code point c with its effects (capture/effects.h): the fill, the
  // outline and the shadow composited into RGBA, kept as SetColor keeps it and placed as
  // GetInk places the ink; with mono the fill and outline hard-edged, as the one-bit
  // rendering draws. A character without ink leaves an empty record.
  void GetEffects(CFont* font, char32_t c, const Effects& effects, bool mono);
  // Whether the record holds a field, and its row y (GetW() values, 128 on the outline).
  bool HasField() const { return plane != nullptr && !coverage; }
  const uint8_t* GetFieldRow(int32_t y) const { return PlaneRow(y); }
  // Whether the record holds coverage (GetCoverage), and its row y (GetW() values).
  bool HasCoverage() const { return plane != nullptr && coverage; }
  const uint8_t* GetCoverageRow(int32_t y) const { return PlaneRow(y); }
  // A multi-channel field's row y: GetW() pixels of red, green and blue; null for any other.
  const uint8_t* GetChannelRow(int32_t y) const {
    return channels ? channels.get() + static_cast<size_t>(y) * w * 3 : nullptr;
  }
  // Replaces the record by width x height pixels of straight RGBA, 4 bytes a pixel in rows of
  // 4 x width, its top-left at left, top from the pen at the line's top (as GetInk places the
  // ink): a colour glyph, or a glyph with its effects. Its alpha is kept as its coverage too,
  // which every reader of 8 bits (the composer, the formats of coverage alone) takes. False,
  // and a record failed for memory, when the coverage cannot be had.
  bool SetColor(int32_t width, int32_t height, int32_t left, int32_t top,
                std::unique_ptr<uint8_t[]> rgba);
  // Replaces the record by code point c in its colours (CDC::GetCharColor, kept as SetColor
  // keeps them) and true, when c is a colour glyph of font; false, the record left for another
  // capture, when it is none. A colour glyph that could not be drawn is a failed record.
  bool GetColor(CFont* font, char32_t c);
  // Whether the record holds RGBA pixels (SetColor), and their row y (GetW() pixels of red,
  // green, blue and alpha).
  bool HasColor() const { return colors != nullptr; }
  const uint8_t* GetColorRow(int32_t y) const {
    return colors.get() + static_cast<size_t>(y) * w * 4;
  }
  int32_t GetLeft() const { return origin_x; }
  int32_t GetTop() const { return origin_y; }

  // Exchanges the records of this character and other, their memory with them.
  void Swap(CCharacter& other);

  // Replaces the record by a copy of the given rows (width w, height h, bw bytes a row);
  // for building tables without a font. False, and an empty record, without memory.
  bool Set(int32_t width, int32_t height, int32_t bytesPerRow, const uint8_t* bits);

  int32_t GetW() const { return w; }
  int32_t GetH() const { return h; }
  // 1 for ink at (x, y), else 0; the caller keeps 0 <= x < GetW() and 0 <= y < GetH().
  int GetPixel(int32_t x, int32_t y) const { return (p[y * bw + x / 8] & (0x80 >> (x % 8))) != 0; }

  // Rows as stored, for readers that take whole bytes: row y starts at GetBits() + y * GetBW().
  // A capture keeps only the bytes its trimmed width needs, rows padded to an even count. An
  // Antialiased capture keeps no bits, only its block counts: GetBits() is null, GetBW() 0 and
  // GetPixel must not be called.
  const uint8_t* GetBits() const { return p; }
  int32_t GetBW() const { return bw; }
  // Every row outside [GetInkTop(), GetInkBottom()) is all 0 bits, padding included, so that
  // readers of whole rows can pass over the blank rows above and below a glyph unread.
  int32_t GetInkTop() const { return ink_top; }
  int32_t GetInkBottom() const { return ink_bottom; }
  // Set when the last capture could not be made; the record is then empty.
  Failure GetFailure() const { return failure; }
  // For NotDrawn: the rasteriser's reason (static text), else null.
  const char* GetFailureReason() const { return reason; }
  // The ink counts (0 to 64) of the first n 8 x 8 blocks of block row by (capture rows 8 by to
  // 8 by + 7), block k being byte k of each row; n blocks must lie within the rows. They come
  // from those an Antialiased capture counted, or else are counted into scratch (n bytes).
  const uint8_t* GetBlockCounts(int32_t by, int32_t n, uint8_t* scratch) const;
  // The same n counts as runs, left to right: run(count, length) for each stretch of equal
  // counts, the lengths adding up to n. False, and nothing run, for a capture that keeps no
  // counts (Monochrome, or made by Set), whose readers take GetBlockCounts instead.
  template <typename Run>
  bool ForEachBlockCountRun(int32_t by, int32_t n, const Run& run) const;
  // A kept row's encoding: a byte up to kMaxCount is a block of that count, and one above it
  // repeats the block before (byte - kMaxCount) more times; the blocks after the last are 0.
  static constexpr uint8_t kMaxCount = 64;

 private:
  // What draw(dc) gives, on a context with font selected, the old font selected back after:
  // the one way each capture measures and draws.
  template <typename Draw>
  static auto Drawn(CFont* font, const Draw& draw) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(font);
    const auto result = draw(dc);
    dc.SelectObject(old);
    return result;
  }
  void Capture(CFont* font, char32_t c, bool trim, int antialias, bool whole_ink = false,
               CCharacter* ink = nullptr);
  // Records that nothing could be captured, and why.
  void Fail(Failure why, const char* text = nullptr);
  void Destroy();
  // Empties the record but keeps its block for the next capture.
  void Empty();
  // Empties the record for a new capture, which has not failed yet.
  void Restart();
  // Makes p a block of size bytes that are 0 outside [keep_begin, keep_end), which the caller
  // then fills: the block of the last capture when it fits closely, with the bytes it had
  // inked cleared, else a new one. False without memory.
  bool Claim(size_t size, size_t keep_begin, size_t keep_end);
  struct Drawing;
  // The drawing as trimmed rows of bits (Monochrome) or as block counts (Antialiased); false
  // without memory.
  bool PlaceRows(const Drawing& d);
  bool PlaceBlocks(const Drawing& d);
  // The whole ink of the drawing, its origin at the ink's top-left; false without memory.
  bool PlaceInk(const Drawing& d, int antialias, int32_t baseline);
  // Block row by's encoded counts as [*begin, *end), empty outside the kept rows.
  void CountRow(int32_t by, const uint8_t** begin, const uint8_t** end) const;

  int32_t w;
  int32_t h;
  int32_t bw;
  uint8_t* p;
  Failure failure = Failure::None;
  const char* reason = nullptr;
  int32_t ink_top = 0;
  int32_t ink_bottom = 0;
  int32_t origin_x = 0;  // GetInk: column 0's place from the pen, row 0's from the cell's top
  int32_t origin_y = 0;
  size_t capacity = 0;     // bytes in p's block
  size_t dirty_begin = 0;  // the bytes of the block that may be other than 0
  size_t dirty_end = 0;
  // Block counts of an Antialiased capture, GetW() / 8 a row, for the block rows from
  // GetInkTop() / 8 to the one that holds row GetInkBottom() - 1: each row encoded in runs,
  // behind the offsets of the rows' encodings.
  uint8_t* counts = nullptr;
  // The distance field of GetField (a multi-channel one's median) or the coverage of
  // GetCoverage, GetW() x GetH() values; null for any other capture.
  std::unique_ptr<uint8_t[]> plane;
  bool coverage = false;  // plane holds coverage, not a field
  const uint8_t* PlaneRow(int32_t y) const { return plane.get() + static_cast<size_t>(y) * w; }
  std::unique_ptr<uint8_t[]> channels;  // a multi-channel field's, 3 x GetW() x GetH()
  std::unique_ptr<uint8_t[]> colors;    // SetColor's RGBA, 4 x GetW() x GetH()
};

template <typename Run>
bool CCharacter::ForEachBlockCountRun(int32_t by, int32_t n, const Run& run) const {
  if (!counts) return false;
  const uint8_t *in, *end;
  CountRow(by, &in, &end);
  int32_t x = 0;
  while (in < end && x < n) {
    const uint8_t count = *in++;
    int32_t length = 1;
    while (in < end && *in > kMaxCount) length += *in++ - kMaxCount;
    length = length < n - x ? length : n - x;
    run(count, length);
    x += length;
  }
  if (x < n) run(uint8_t{0}, n - x);
  return true;
}
