#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "bitkernels.h"
#include "character.h"

namespace {

// The rightmost column in [lo, hi) that holds ink in any of the rows, or -1. One pass over
// the rows, each read from its right end only down to the rightmost inked byte found so far.
int32_t RightmostInk(const gdi::CharBits& g, int32_t row0, int32_t row1, int32_t lo, int32_t hi) {
  if (lo >= hi || row0 >= row1) return -1;
  const int32_t first = lo / 8, last = (hi - 1) / 8;
  const auto first_mask = static_cast<uint8_t>(0xFF >> (lo % 8));
  const auto last_mask = static_cast<uint8_t>(0xFF << (7 - (hi - 1) % 8));
  auto masked = [&](const uint8_t* row, int32_t i) {
    uint8_t b = row[i];
    if (i == last) b &= last_mask;
    if (i == first) b &= first_mask;
    return b;
  };
  int32_t best = first - 1;  // the rightmost byte with ink so far
  uint8_t ink = 0;           // the union of that byte over the rows read
  for (int32_t r = row0; r < row1; ++r) {
    const uint8_t* row = g.bits + static_cast<size_t>(r) * g.stride;
    int32_t i = last;
    if (i > best && masked(row, i) == 0) {
      // Clear of the two masked bytes, blank stretches go a word at a time.
      i = LastNonZeroByte(row, std::max(best, first), i - 1);
      while (i > best && masked(row, i) == 0) --i;
    }
    if (i > best) {
      best = i;
      ink = masked(row, i);
    } else if (best >= first) {
      ink |= masked(row, best);
    }
  }
  if (best < first) return -1;
  return best * 8 + 7 - std::countr_zero(ink);
}

// The smallest rectangle of a rendering that holds all its ink, in its own columns and rows;
// empty (right <= left) without ink.
struct InkBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
InkBox InkBoxOf(const gdi::CharBits& g) {
  InkBox box{g.width, g.height, 0, 0};
  if (!g.bits) return {};
  const int32_t bytes = (g.width + 7) / 8;
  for (int32_t r = 0; r < g.height; ++r) {
    const uint8_t* row = g.bits + static_cast<size_t>(r) * g.stride;
    int32_t first = 0;
    while (first < bytes && row[first] == 0) ++first;
    if (first == bytes) continue;
    const int32_t last = LastNonZeroByte(row, first, bytes - 1);
    box.left = std::min(box.left, first * 8 + std::countl_zero(row[first]));
    box.right = std::max(box.right, last * 8 + 8 - std::countr_zero(row[last]));
    box.top = std::min(box.top, r);
    box.bottom = r + 1;
  }
  box.right = std::min(box.right, g.width);
  return box.right > box.left ? box : InkBox{};
}

}  // namespace

CCharacter::CCharacter() : w(0), h(0), bw(0), p(nullptr) {}

CCharacter::~CCharacter() { Destroy(); }

void CCharacter::Destroy() {
  Empty();
  std::free(p);
  p = nullptr;
  capacity = dirty_begin = dirty_end = 0;
}

void CCharacter::Empty() {
  w = 0;
  h = 0;
  bw = 0;
  ink_top = ink_bottom = 0;
  origin_x = origin_y = 0;
  std::free(counts);
  counts = nullptr;
  plane.reset();
  coverage = false;
  channels.reset();
  colors.reset();
}

void CCharacter::Restart() {
  Empty();
  failure = Failure::None;
  reason = nullptr;
}

bool CCharacter::Claim(size_t size, size_t keep_begin, size_t keep_end) {
  if (size == 0) {
    Destroy();
    return true;
  }
  if (p && capacity >= size && capacity - size <= size / 8) {
    auto clear = [&](size_t from, size_t to) {
      if (from < to) std::memset(p + from, 0, to - from);
    };
    clear(dirty_begin, std::min(dirty_end, keep_begin));
    clear(std::max(dirty_begin, keep_end), dirty_end);
  } else {
    std::free(p);
    // Fresh memory is 0 already: the blank rows above and below a glyph are never touched.
    p = static_cast<uint8_t*>(std::calloc(size, 1));
    capacity = p ? size : 0;
    if (!p) {
      dirty_begin = dirty_end = 0;
      return false;
    }
  }
  dirty_begin = keep_begin;
  dirty_end = keep_end;
  return true;
}

namespace {

// A glyph's rows are mostly blank or full blocks: a few bytes a row, as CCharacter encodes
// them.
constexpr int32_t kMaxRepeat = 255 - CCharacter::kMaxCount;

// The row's encoding at out (room for n bytes, which it never exceeds); its length.
size_t EncodeCounts(const uint8_t* row, int32_t n, uint8_t* out) {
  if (n > 0) n = LastNonZeroByte(row, -1, n - 1) + 1;
  uint8_t* o = out;
  for (int32_t i = 0; i < n;) {
    const uint8_t v = row[i];
    const int32_t j = EqualBytesEnd(row, i, n);
    *o++ = v;
    for (int32_t more = j - i - 1; more > 0; more -= kMaxRepeat)
      *o++ = static_cast<uint8_t>(CCharacter::kMaxCount + std::min(more, kMaxRepeat));
    i = j;
  }
  return static_cast<size_t>(o - out);
}

// An Antialiased capture's counts block: the offsets of its rows' encodings, one past the
// last included, from the start of the bytes that follow them.
template <typename Byte>
auto CountOffsets(Byte* counts) {
  using Offset = std::conditional_t<std::is_const_v<Byte>, const uint32_t, uint32_t>;
  return reinterpret_cast<Offset*>(counts);
}

}  // namespace

void CCharacter::CountRow(int32_t by, const uint8_t** begin, const uint8_t** end) const {
  const int32_t top = ink_top / 8, bottom = (ink_bottom + 7) / 8;
  *begin = *end = nullptr;
  if (by < top || by >= bottom) return;
  const uint32_t* offsets = CountOffsets(counts);
  const uint8_t* bytes = counts + sizeof(uint32_t) * static_cast<size_t>(bottom - top + 1);
  *begin = bytes + offsets[by - top];
  *end = bytes + offsets[by - top + 1];
}

const uint8_t* CCharacter::GetBlockCounts(int32_t by, int32_t n, uint8_t* scratch) const {
  uint8_t* at = scratch;
  if (ForEachBlockCountRun(by, n, [&at](uint8_t count, int32_t length) {
        std::memset(at, count, static_cast<size_t>(length));
        at += length;
      }))
    return scratch;
  const int32_t r0 = std::max(by * 8, ink_top), r1 = std::min(by * 8 + 8, ink_bottom);
  if (r0 >= r1)
    std::memset(scratch, 0, static_cast<size_t>(n));
  else
    CountBitsPerColumn(p + static_cast<size_t>(r0) * bw, bw, r1 - r0, n, scratch);
  return scratch;
}

namespace {

// Rows padded to an even number of bytes, as the bitmap's are.
constexpr int32_t RowBytes(int32_t width) { return (width + 15) / 16 * 2; }

// The bitmap the character is drawn into, width x height; false when it can't be made.
bool MeasureBitmap(CDC* cdc, char32_t c, int antialias, int32_t* width, int32_t* height) {
  const char32_t str[1] = {c};
  const CSize extent = cdc->GetTextExtent(str, 1);
  // A hinted advance at a pixel or two can be negative: no bitmap, as for an advance of 0.
  int32_t cx = std::max<int32_t>(extent.cx, 0), cy = extent.cy;
  if (antialias) {
    cx = (cx + 7) & 0xFFF8;
    cy = (cy + 7) & 0xFFF8;
  }
  // Bitmap dimensions are 16-bit: a doubled advance beyond that can't be drawn.
  if (2 * cx > 0x7FFF || cy > 0x7FFF) return false;
  *width = 2 * cx;
  *height = cy;
  return true;
}

}  // namespace

// A character's rendering as a capture places it: clipped to the bitmap's columns [x0, x1)
// and rows [y0, y1), trimmed to width, height rows tall.
struct CCharacter::Drawing {
  gdi::CharBits ink;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool inked = false;
  int32_t width = 0, height = 0;

  void Clip(int32_t bitmap_width, int32_t bitmap_height) {
    x0 = std::max(0, ink.x);
    x1 = std::min(bitmap_width, ink.x + ink.width);
    y0 = std::max(0, ink.y);
    y1 = std::min(bitmap_height, ink.y + ink.height);
    inked = ink.bits && x0 < x1 && y0 < y1;
    height = bitmap_height;
  }

  // The bitmap's width, trimmed to its rightmost ink when trim is set.
  void Trim(bool trim, int32_t bitmap_width, int antialias) {
    width = bitmap_width;
    if (trim) {
      // Column bitmap_width - 1 is never examined.
      const int32_t k = inked ? RightmostInk(ink, y0 - ink.y, y1 - ink.y, x0 - ink.x,
                                             std::min(x1, bitmap_width - 1) - ink.x)
                              : -1;
      width = k >= 0 ? ink.x + k + 2 : 1;
    }
    if (antialias) width = (width + 7) & 0xFFF8;
  }

  const uint8_t* Row(int32_t r) const {
    return ink.bits + static_cast<size_t>(r - ink.y) * ink.stride;
  }

  // Bitmap row r as a stored row of row_bytes bytes: the rendering's row moved to its column,
  // the ink outside the bitmap cut off.
  void Place(int32_t r, uint8_t* dst, int32_t row_bytes) const {
    ShiftBitsRight(dst, row_bytes, Row(r), ink.stride,
                   ink.bits + static_cast<size_t>(ink.height) * ink.stride, ink.x, x0, x1);
  }

  // The 8 x 8 block counts of bitmap rows [r0, r1) of its first n blocks, as if placed.
  void CountBlocks(int32_t r0, int32_t r1, int32_t n, uint8_t* out) const {
    CountShiftedBitsPerColumn(Row(r0), ink.stride, r1 - r0, ink.stride, ink.x, x0, x1, n, out);
  }
};

// The capture as the platform made it: the character drawn white on black at the top-left of
// a one-bit bitmap 2 cx wide and cy high, its bits copied, its width trimmed to the rightmost
// ink of columns 0 to 2 cx - 2 plus 2 (or 1 without ink), the space untrimmed. The bitmap is
// never made: the character's rendering is read in place, and only what the sheet needs is
// kept: in Monochrome the bytes of the trimmed rows, in Antialiased the 8 x 8 block counts.
void CCharacter::Get(CFont* font, char c, int antialias) {
  // A signed char, as the 8-bit code has always been compared: codes above 127 are untrimmed.
  Capture(font, static_cast<unsigned char>(c), static_cast<signed char>(c) > 32, antialias);
}

void CCharacter::Get(CFont* font, char32_t c, int antialias) { Capture(font, c, c > 32, antialias); }

void CCharacter::GetInk(CFont* font, char32_t c, int antialias) {
  Capture(font, c, false, antialias, true);
}

void CCharacter::Get(CFont* font, char32_t c, int antialias, CCharacter* ink) {
  Capture(font, c, c > 32, antialias, false, ink);
}

void CCharacter::Fail(Failure why, const char* text) {
  Destroy();
  failure = why;
  reason = text;
}

void CCharacter::Capture(CFont* font, char32_t c, bool trim, int antialias, bool whole_ink,
                         CCharacter* ink) {
  Restart();
  if (ink) ink->Restart();

  // Measure, and draw.
  int32_t width = 0, height = 0;
  bool fits = false;
  Drawing d;
  TEXTMETRIC tm{};  // the baseline, for the whole ink's blocks
  const bool drawn = Drawn(font, [&](CDC& dc) {
    fits = MeasureBitmap(&dc, c, antialias, &width, &height);
    const bool bits = fits && dc.GetCharBits(c, &d.ink);
    if (whole_ink || ink) dc.GetTextMetrics(&tm);
    return bits;
  });
  if (!fits) {
    Fail(Failure::TooWide);
    if (ink) ink->Fail(Failure::TooWide);
    return;
  }
  // A bitmap of a negative size can't be made; one of no size is empty, and so is the record.
  const bool made = (width >= 0 && height >= 0) || width == 0 || height == 0;
  // A glyph that could not be drawn, for lack of memory or as damaged, must not pass for a
  // blank one.
  if (!made || (!drawn && font && font->IsValid())) {
    const Failure why = d.ink.failure ? Failure::NotDrawn : Failure::NoMemory;
    Fail(why, d.ink.failure);
    if (ink) ink->Fail(why, d.ink.failure);
    return;
  }
  if (whole_ink || ink) {
    CCharacter& to = ink ? *ink : *this;
    // The rows of blocks are at most 32767 pixels wide, as the other captures' bitmaps.
    if (d.ink.width > 0x7FFF - 7 || d.ink.height > 0x7FFF - 7)
      to.Fail(Failure::TooWide);
    else if (!to.PlaceInk(d, antialias, tm.tmAscent))
      to.failure = Failure::NoMemory;
    if (whole_ink) return;
  }
  if (width == 0 || height == 0) {
    Destroy();
    return;
  }

  // Trim, and place.
  d.Clip(width, height);
  d.Trim(trim, width, antialias);
  if (!(antialias ? PlaceBlocks(d) : PlaceRows(d))) failure = Failure::NoMemory;
}

void CCharacter::GetCoverage(CFont* font, char32_t c, bool trim, bool whole_ink,
                             CCharacter* ink) {
  Restart();
  if (ink) ink->Restart();
  int32_t width = 0, height = 0;
  bool fits = false;
  gdi::CharCoverage g;
  const bool drawn = Drawn(font, [&](CDC& dc) {
    fits = whole_ink || MeasureBitmap(&dc, c, 0, &width, &height);
    return fits && dc.GetCharCoverage(c, &g);
  });
  auto fail = [&](Failure why, const char* text) {
    for (CCharacter* to : {this, ink})
      if (to) to->Fail(why, text);
  };
  if (!fits || g.width > 0x7FFF || g.height > 0x7FFF) return fail(Failure::TooWide, nullptr);
  if (!drawn && font && font->IsValid())
    return fail(g.failure ? Failure::NotDrawn : Failure::NoMemory, g.failure);
  // The plane of a w x h record whose rows [ink_top, ink_bottom) take the rendering's rows
  // from its column x and row y on; false without memory.
  auto place = [&g](CCharacter* to, int32_t pw, int32_t ph, int32_t x, int32_t y) {
    // Cleared first only where the rendering's rows leave some of it.
    const size_t size = static_cast<size_t>(pw) * ph;
    const bool covered = x == 0 && y == 0 && pw == g.width && ph == g.height;
    to->plane.reset(covered ? new (std::nothrow) uint8_t[size]
                            : new (std::nothrow) uint8_t[size]());
    if (!to->plane) {
      to->failure = Failure::NoMemory;
      return;
    }
    to->coverage = true;
    to->w = pw;
    to->h = ph;
    const int32_t x0 = std::max(0, -x), x1 = std::min(pw, g.width - x);
    to->ink_top = std::max(0, -y);
    to->ink_bottom = std::min(ph, g.height - y);
    if (x0 >= x1 || to->ink_top >= to->ink_bottom) {
      to->ink_top = to->ink_bottom = 0;
      return;
    }
    for (int32_t r = to->ink_top; r < to->ink_bottom; ++r)
      std::memcpy(to->plane.get() + static_cast<size_t>(r) * pw + x0,
                  g.values + static_cast<size_t>(r + y) * g.stride + x + x0,
                  static_cast<size_t>(x1 - x0));
  };
  if ((whole_ink || ink) && g.values) {
    CCharacter* to = ink ? ink : this;
    place(to, g.width, g.height, 0, 0);
    to->ink_top = 0;
    to->ink_bottom = to->plane ? g.height : 0;
    to->origin_x = g.x;
    to->origin_y = g.y;
  }
  if (whole_ink || width == 0 || height == 0) return;
  // The cell as Get captures it: trimmed to the rightmost covered column left of the bitmap's
  // last, plus 2, or 1 without any.
  int32_t trimmed = width;
  if (trim) {
    int32_t k = -1;
    if (g.values)
      for (int32_t r = std::max(0, g.y); r < std::min(height, g.y + g.height); ++r) {
        const uint8_t* row = g.values + static_cast<size_t>(r - g.y) * g.stride;
        for (int32_t x = std::min(width - 1, g.x + g.width) - 1; x > k && x >= g.x; --x)
          if (x >= 0 && row[x - g.x]) {
            k = x;
            break;
          }
      }
    trimmed = k >= 0 ? k + 2 : 1;
  }
  place(this, trimmed, height, -g.x, -g.y);
}

bool CCharacter::PlaceRows(const Drawing& d) {
  // Only the inked rows are written; the blank ones are left as the memory came, or as the
  // last capture left them, cleared. The space keeps its rows whole.
  const int32_t rowbytes = RowBytes(d.width);
  const auto size = static_cast<size_t>(rowbytes) * d.height;
  const size_t ink_begin = d.inked ? static_cast<size_t>(d.y0) * rowbytes : 0;
  const size_t ink_end = d.inked ? static_cast<size_t>(d.y1) * rowbytes : 0;
  if (!Claim(size, ink_begin, ink_end)) return false;
  w = d.width;
  h = d.height;
  bw = rowbytes;
  if (!d.inked) return true;
  ink_top = d.y0;
  ink_bottom = d.y1;
  for (int32_t r = d.y0; r < d.y1; ++r) d.Place(r, p + static_cast<size_t>(r) * bw, bw);
  return true;
}

bool CCharacter::PlaceBlocks(const Drawing& d) {
  // A block row at a time, counted in the rendering: the supersampled bits never outlive it.
  // Only the block rows that hold ink are kept. A row is at most 4095 blocks, as the bitmap is
  // at most 32767 pixels wide.
  Destroy();
  const int32_t blocks = d.width / 8;
  if (d.inked) {
    const int32_t top = d.y0 / 8, bottom = (d.y1 + 7) / 8;
    const size_t head = sizeof(uint32_t) * static_cast<size_t>(bottom - top + 1);
    // Grown as the rows' encodings come, and cut to their size at the end.
    size_t size = head, room = head + static_cast<size_t>(bottom - top) * 8;
    counts = static_cast<uint8_t*>(std::malloc(room));
    if (!counts) return false;
    uint8_t row[0x7FFF / 8];
    for (int32_t by = top; by < bottom; ++by) {
      const int32_t r0 = std::max(d.y0, by * 8), r1 = std::min(d.y1, by * 8 + 8);
      d.CountBlocks(r0, r1, blocks, row);
      if (room - size < static_cast<size_t>(blocks)) {
        room = std::max(2 * room, size + static_cast<size_t>(blocks));
        auto* grown = static_cast<uint8_t*>(std::realloc(counts, room));
        if (!grown) {
          std::free(counts);
          counts = nullptr;
          return false;
        }
        counts = grown;
      }
      CountOffsets(counts)[by - top] = static_cast<uint32_t>(size - head);
      size += EncodeCounts(row, blocks, counts + size);
    }
    CountOffsets(counts)[bottom - top] = static_cast<uint32_t>(size - head);
    if (auto* cut = static_cast<uint8_t*>(std::realloc(counts, size))) counts = cut;
    ink_top = d.y0;
    ink_bottom = d.y1;
  }
  w = d.width;
  h = d.height;
  return true;
}

bool CCharacter::PlaceInk(const Drawing& d, int antialias, int32_t baseline) {
  Destroy();
  const InkBox box = InkBoxOf(d.ink);
  if (box.right <= box.left) return true;
  const int32_t m = antialias ? 8 : 1;
  auto down = [m](int32_t v) { return v >= 0 ? v / m * m : -((-v + m - 1) / m * m); };
  auto up = [m](int32_t v) { return (v + m - 1) / m * m; };
  // The rendering moved so that the box's top-left, rounded down to the grid, is (0, 0); the
  // blank columns and rows around the ink fall outside and are clipped. The grid's columns
  // start at the pen, its rows at the baseline, where a line's glyphs meet.
  const int32_t x = down(d.ink.x + box.left), y = baseline + down(d.ink.y + box.top - baseline);
  Drawing e = d;
  e.ink.x -= x;
  e.ink.y -= y;
  const int32_t width = up(d.ink.x + box.right - x);
  e.Clip(width, up(d.ink.y + box.bottom - y));
  e.Trim(false, width, antialias);
  const bool placed = antialias ? PlaceBlocks(e) : PlaceRows(e);
  origin_x = x;
  origin_y = y;
  return placed;
}

void CCharacter::Swap(CCharacter& other) {
  std::swap(w, other.w);
  std::swap(h, other.h);
  std::swap(bw, other.bw);
  std::swap(p, other.p);
  std::swap(failure, other.failure);
  std::swap(reason, other.reason);
  std::swap(ink_top, other.ink_top);
  std::swap(ink_bottom, other.ink_bottom);
  std::swap(origin_x, other.origin_x);
  std::swap(origin_y, other.origin_y);
  std::swap(capacity, other.capacity);
  std::swap(dirty_begin, other.dirty_begin);
  std::swap(dirty_end, other.dirty_end);
  std::swap(counts, other.counts);
  std::swap(plane, other.plane);
  std::swap(coverage, other.coverage);
  std::swap(channels, other.channels);
  std::swap(colors, other.colors);
}

bool CCharacter::Set(int32_t width, int32_t height, int32_t bytesPerRow, const uint8_t* bits) {
  Restart();
  const int64_t size = static_cast<int64_t>(bytesPerRow) * height;
  if (width < 0 || height < 0 || bytesPerRow < (width + 7) / 8 || size > INT32_MAX) {
    Destroy();
    return false;
  }
  if (!Claim(static_cast<size_t>(size), 0, static_cast<size_t>(size))) {
    failure = Failure::NoMemory;
    return false;
  }
  if (size > 0) std::memcpy(p, bits, static_cast<size_t>(size));
  w = width;
  h = height;
  bw = bytesPerRow;
  // The blank rows at the top and the bottom, whatever their padding holds otherwise.
  auto blank = [&](int32_t y) {
    const uint8_t* row = p + static_cast<size_t>(y) * bw;
    for (int32_t i = 0; i < bw; ++i)
      if (row[i]) return false;
    return true;
  };
  ink_top = 0;
  ink_bottom = h;
  while (ink_top < ink_bottom && blank(ink_top)) ++ink_top;
  while (ink_bottom > ink_top && blank(ink_bottom - 1)) --ink_bottom;
  if (ink_top == ink_bottom) ink_top = ink_bottom = 0;
  return true;
}
