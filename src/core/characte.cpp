#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bitwords.h"
#include "character.h"

namespace {

// Sixteen bytes at once, on whatever vector unit the target has.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// Byte i of a glyph row, 0 outside it.
inline uint8_t ByteAt(const uint8_t* row, int32_t bytes, int32_t i) {
  return i >= 0 && i < bytes ? row[i] : 0;
}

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
      --i;
      // Blank stretches eight bytes at a time, clear of the two masked bytes.
      for (uint64_t word; i - 7 > best && i - 7 > first; i -= 8) {
        std::memcpy(&word, row + i - 7, sizeof word);
        if (word) break;
      }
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

// Writes one stored row of n bytes: columns [x0, x1) from the glyph row src (bytes long, in
// a buffer that ends at end), whose column 0 lies at column gx, and 0 bits everywhere else.
void PlaceRow(uint8_t* dst, int32_t n, const uint8_t* src, int32_t bytes, const uint8_t* end,
              int32_t gx, int32_t x0, int32_t x1) {
  const int32_t b0 = x0 / 8, b1 = std::min(n, (x1 + 7) / 8);
  if (b0 >= b1) {
    std::memset(dst, 0, static_cast<size_t>(n));
    return;
  }
  if (b0 > 0) std::memset(dst, 0, static_cast<size_t>(b0));
  // Stored byte i holds glyph bytes k = i - q and k - 1, shifted right by r bits.
  const int32_t q = gx >> 3, r = gx & 7;
  auto byte_at = [&](int32_t i) {
    const int32_t k = i - q;
    const unsigned pair = (ByteAt(src, bytes, k - 1) << 8) | ByteAt(src, bytes, k);
    return static_cast<uint8_t>(pair >> r);
  };
  int32_t i = b0;
  for (; i < b1 && i - q - 1 < 0; ++i) dst[i] = byte_at(i);
  // Sixteen, then eight bytes at a time. They may reach past the glyph's row into the next,
  // or past b1: those bits lie at or right of x1, and are cleared below.
  for (; i < b1 && i + 16 <= n && end - (src + (i - q)) >= 16; i += 16) {
    Bytes16 cur, before;
    std::memcpy(&cur, src + (i - q), sizeof cur);
    std::memcpy(&before, src + (i - q) - 1, sizeof before);
    const Bytes16 v = r ? (cur >> r) | (before << (8 - r)) : cur;
    std::memcpy(dst + i, &v, sizeof v);
  }
  for (; i < b1 && i + 8 <= n && end - (src + (i - q)) >= 8; i += 8) {
    const uint8_t* k = src + (i - q);
    const uint64_t v = r ? (LoadBits(k) >> r) | (static_cast<uint64_t>(k[-1]) << (64 - r)) : LoadBits(k);
    StoreBits(dst + i, v);
  }
  for (; i < b1; ++i) dst[i] = byte_at(i);
  dst[b0] &= static_cast<uint8_t>(0xFF >> (x0 % 8));
  if ((x1 - 1) / 8 < n) dst[(x1 - 1) / 8] &= static_cast<uint8_t>(0xFF << (7 - (x1 - 1) % 8));
  if (n > b1) std::memset(dst + b1, 0, static_cast<size_t>(n - b1));
}

// Each byte of v replaced by the number of its 1 bits.
inline uint64_t CountBitsPerByte(uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555ULL;
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  return (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
}

// The ink counts of the first n 8 x 8 blocks of rows rows (at most 8, one after another,
// bw bytes each), block k being byte k of every row: sixteen or eight blocks at a time.
void CountBlocks(const uint8_t* rows, int32_t bw, int32_t nrows, int32_t n, uint8_t* out) {
  auto add = [](uint64_t sum, uint64_t v) {  // at most 64 a byte, so no carry between bytes
    // Blank and solid words are the most.
    return v == 0 ? sum : sum + (v == ~uint64_t{0} ? 0x0808080808080808ULL : CountBitsPerByte(v));
  };
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    Bytes16 sum = {};
    for (int32_t r = 0; r < nrows; ++r) {
      Bytes16 v;
      std::memcpy(&v, rows + static_cast<size_t>(r) * bw + k, sizeof v);
      v -= (v >> 1) & 0x55;
      v = (v & 0x33) + ((v >> 2) & 0x33);
      sum += (v + (v >> 4)) & 0x0F;
    }
    std::memcpy(out + k, &sum, sizeof sum);
  }
  for (; k + 8 <= n; k += 8) {
    uint64_t sum = 0;
    for (int32_t r = 0; r < nrows; ++r) {
      uint64_t v;
      std::memcpy(&v, rows + static_cast<size_t>(r) * bw + k, sizeof v);
      sum = add(sum, v);
    }
    std::memcpy(out + k, &sum, sizeof sum);
  }
  if (k < n) {
    uint64_t sum = 0;
    for (int32_t r = 0; r < nrows; ++r) {
      uint64_t v = 0;
      std::memcpy(&v, rows + static_cast<size_t>(r) * bw + k, static_cast<size_t>(n - k));
      sum = add(sum, v);
    }
    std::memcpy(out + k, &sum, static_cast<size_t>(n - k));
  }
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
  delete[] counts;
  counts = nullptr;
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

const uint8_t* CCharacter::GetBlockCounts(int32_t by, int32_t n, uint8_t* scratch) const {
  if (counts && n <= w / 8) return counts + static_cast<size_t>(by) * (w / 8);
  const int32_t r0 = std::max(by * 8, ink_top), r1 = std::min(by * 8 + 8, ink_bottom);
  if (r0 >= r1)
    std::memset(scratch, 0, static_cast<size_t>(n));
  else
    CountBlocks(p + static_cast<size_t>(r0) * bw, bw, r1 - r0, n, scratch);
  return scratch;
}

// The capture as the platform made it: the character drawn white on black at the top-left of
// a one-bit bitmap 2 cx wide and cy high, its bits copied, its width trimmed to the rightmost
// ink of columns 0 to 2 cx - 2 plus 2 (or 1 without ink), the space untrimmed. The bitmap is
// never made: the character's rendering is read in place, the trimmed width found from its
// rows, and only the bytes of the trimmed rows are stored, the inked ones written once and
// the blank ones left as the memory came (or as the last capture left them, cleared).
void CCharacter::Get(CFont* font, char c, int antialias) {
  // A signed char, as the 8-bit code has always been compared: codes above 127 are untrimmed.
  Capture(font, static_cast<unsigned char>(c), static_cast<signed char>(c) > 32, antialias);
}

void CCharacter::Get(CFont* font, char32_t c, int antialias) { Capture(font, c, c > 32, antialias); }

void CCharacter::Capture(CFont* font, char32_t c, bool trim, int antialias) {
  Empty();
  failure = Failure::None;
  reason = nullptr;

  CDC cdc;
  cdc.CreateCompatibleDC(nullptr);
  CFont* oldfont = cdc.SelectObject(font);

  const char32_t str[1] = {c};
  CSize extent = cdc.GetTextExtent(str, 1);
  int32_t cx = extent.cx, cy = extent.cy;
  if (antialias) {
    cx = (cx + 7) & 0xFFF8;
    cy = (cy + 7) & 0xFFF8;
  }
  // Bitmap dimensions are 16-bit: a doubled advance beyond that can't be drawn.
  if (2 * cx > 0x7FFF || cy > 0x7FFF) {
    cdc.SelectObject(oldfont);
    Destroy();
    failure = Failure::TooWide;
    return;
  }
  const int32_t width = 2 * cx, height = cy;

  gdi::CharBits ink;
  const BOOL drawn = cdc.GetCharBits(c, &ink);
  cdc.SelectObject(oldfont);

  // A bitmap of a negative size can't be made; one of no size is empty, and so is the record.
  const bool made = (width >= 0 && height >= 0) || width == 0 || height == 0;
  // A glyph that could not be drawn, for lack of memory or as damaged, must not pass for a
  // blank one.
  if (!made || (!drawn && font && font->IsValid())) {
    Destroy();
    failure = ink.failure ? Failure::NotDrawn : Failure::NoMemory;
    reason = ink.failure;
    return;
  }
  if (width == 0 || height == 0) {
    Destroy();
    return;
  }

  // The ink clipped to the bitmap, in bitmap columns and rows.
  const int32_t x0 = std::max(0, ink.x), x1 = std::min(width, ink.x + ink.width);
  const int32_t y0 = std::max(0, ink.y), y1 = std::min(height, ink.y + ink.height);
  const bool inked = ink.bits && x0 < x1 && y0 < y1;

  int32_t trimmed = width;
  if (trim) {
    // Column width - 1 is never examined.
    const int32_t k = inked ? RightmostInk(ink, y0 - ink.y, y1 - ink.y, x0 - ink.x,
                                           std::min(x1, width - 1) - ink.x)
                            : -1;
    trimmed = k >= 0 ? ink.x + k + 2 : 1;
  }
  if (antialias) trimmed = (trimmed + 7) & 0xFFF8;

  // Rows padded to an even number of bytes, as the bitmap's are; the space keeps them whole.
  const int32_t rowbytes = (trimmed + 15) / 16 * 2;
  const auto size = static_cast<size_t>(rowbytes) * height;
  const size_t ink_begin = inked ? static_cast<size_t>(y0) * rowbytes : 0;
  const size_t ink_end = inked ? static_cast<size_t>(y1) * rowbytes : 0;
  if (!Claim(size, ink_begin, ink_end)) {
    failure = Failure::NoMemory;
    return;
  }
  w = trimmed;
  h = height;
  bw = rowbytes;
  if (!inked) return;
  ink_top = y0;
  ink_bottom = y1;

  // Antialiased: the blocks are counted a block row at a time, right after its rows are
  // written, while they are at hand. Without memory for the counts they are counted later.
  const int32_t blocks = w / 8;
  if (antialias) counts = new (std::nothrow) uint8_t[static_cast<size_t>(blocks) * (h / 8)];
  if (counts) {
    std::memset(counts, 0, static_cast<size_t>(y0 / 8) * blocks);
    const int32_t below = (y1 + 7) / 8;
    std::memset(counts + static_cast<size_t>(below) * blocks, 0,
                static_cast<size_t>(h / 8 - below) * blocks);
  }
  const uint8_t* rendered_end = ink.bits + static_cast<size_t>(ink.height) * ink.stride;
  for (int32_t y = y0; y < y1;) {
    const int32_t next = std::min(y1, (y / 8 + 1) * 8);
    for (int32_t r = y; r < next; ++r)
      PlaceRow(p + static_cast<size_t>(r) * bw, bw,
               ink.bits + static_cast<size_t>(r - ink.y) * ink.stride, ink.stride, rendered_end,
               ink.x, x0, x1);
    if (counts)
      CountBlocks(p + static_cast<size_t>(y) * bw, bw, next - y, blocks,
                  counts + static_cast<size_t>(y / 8) * blocks);
    y = next;
  }
}

bool CCharacter::Set(int32_t width, int32_t height, int32_t bytesPerRow, const uint8_t* bits) {
  Empty();
  failure = Failure::None;
  reason = nullptr;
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
