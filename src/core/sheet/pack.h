// Rectangles packed onto pages by stb_rect_pack's skyline packer, as BMFont lays out a font's
// glyphs: each box grown by the padding, boxes kept apart by the spacing, pages a power of two
// each way and no larger than the largest page asked for, a further page when one is full.
// The packer neither rotates boxes nor looks for the best order of pages; each page is the
// smallest power-of-two rectangle that the boxes it took fit in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "status.h"

struct PackSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Around each box, inside its rectangle (BMFont's padding: up, right, down, left).
struct PackPadding {
  int32_t top = 0, right = 0, bottom = 0, left = 0;
};

// Between rectangles, outside them (BMFont's spacing).
struct PackSpacing {
  int32_t horizontal = 0, vertical = 0;
};

struct PackPlace {
  int32_t page = 0;
  int32_t x = 0;  // the padded rectangle's top-left; the box is padding.left, padding.top in
  int32_t y = 0;
};

struct PackedPages {
  std::vector<PackPlace> places;  // one per box; a box of no size sits at (0, 0) of page 0
  std::vector<PackSize> pages;    // at least one
};

// The most padding or spacing a side takes: BMFont's binary form holds each in a byte.
inline constexpr int32_t kMaxPackGap = 255;
// The largest page each way: BMFont's binary form holds a page's size in 16 bits.
inline constexpr int32_t kMaxPageSize = 32768;

// Readers of the texts the packed layout is asked for with, each an error saying what to write
// instead. Padding: "T,R,B,L" (BMFont's order: up, right, down, left), or one number for all
// four. Spacing: "H,V", or one number for both. A page: "W" (square) or "WxH", powers of two.
Status ReadPadding(const std::string& text, PackPadding* padding);
Status ReadSpacing(const std::string& text, PackSpacing* spacing);
Status ReadPageSize(const std::string& text, PackSize* size);

// Whether n is a power of two (1, 2, 4, ...).
bool IsPowerOfTwo(int64_t n);

// Packs the boxes onto pages of at most largest (powers of two each way). An error when a box
// with its padding is larger than the largest page. The same boxes always give the same pages.
Status PackBoxes(const std::vector<PackSize>& boxes, const PackPadding& padding,
                 const PackSpacing& spacing, PackSize largest, PackedPages* packed);
