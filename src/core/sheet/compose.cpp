/*
 * Draws any range of sheet rows from a table of glyphs and a layout of boxes, as one byte a pixel
 * or as four. SheetComposer first files every glyph with rows on the sheet under the horizontal
 * strips its box touches, so that Compose and Blank visit only the strips their rows cross. Each
 * glyph row then comes from GlyphReader::Row, whose ramp turns counts or coverage into pixel
 * values. RgbaComposer has a SheetComposer draw alpha, spreads that into pixels of the fill colour
 * and copies the colour glyphs over them.
 */
#include "compose.h"

#include <algorithm>
#include <new>

namespace {

// Sheet pixels 0 and 254 for the eight capture pixels of each byte, leftmost first.
constexpr auto kInkBytes = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  // Bit 7 is the leftmost pixel: 0xA0 gives ink, 0, ink and then five zeros.
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) table[b][k] = (b >> (7 - k)) & 1 ? kSheetInk : 0;
  return table;
}();

}  // namespace

uint8_t RampColor(int n, int16_t mincolor, int16_t maxcolor) {
  // 16-bit signed arithmetic, the division truncating toward zero, as the sheet has always had.
  const auto range = static_cast<int16_t>(maxcolor - mincolor);
  // The product fits 16 bits for ranges up to 511 (511 * 64 = 32704). From 255 down to 1, n = 1
  // gives -254 / 64 = -3, hence colour 252.
  const auto scaled = static_cast<int16_t>(range * n);
  const auto value = static_cast<int16_t>(mincolor + scaled / 64);
  return static_cast<uint8_t>(value & 0xFF);
}

std::array<uint8_t, 65> SheetRamp(int16_t mincolor, int16_t maxcolor) {
  std::array<uint8_t, 65> ramp{};
  // Starts at 1 so that a block without ink stays 0 instead of becoming mincolor.
  for (int n = 1; n <= 64; ++n) ramp[n] = RampColor(n, mincolor, maxcolor);
  return ramp;
}

uint8_t GreyColor(int v, int16_t mincolor, int16_t maxcolor) {
  // Worked in int, so the product cannot wrap. From 1 to 255, v = 128 gives 1 + 32512 / 255 = 128,
  // and v = 255 gives maxcolor exactly.
  return static_cast<uint8_t>(mincolor + (maxcolor - mincolor) * v / 255);
}

std::array<uint8_t, 256> SheetColors(const Rendering& rendering) {
  std::array<uint8_t, 256> colors{};
  if (rendering.grey) {
    for (int v = 1; v < 256; ++v) colors[v] = GreyColor(v, rendering.mincolor, rendering.maxcolor);
  } else if (!rendering.antialias) {
    // The only coverage a Monochrome table holds is a colour glyph's alpha: ink from half on.
    for (int v = 128; v < 256; ++v) colors[v] = kSheetInk;
  } else {
    const std::array<uint8_t, 65> ramp = SheetRamp(rendering.mincolor, rendering.maxcolor);
    // An 8 x 8 block counts at most 64 ink pixels, so the entries from 65 on stay 0.
    std::copy(ramp.begin(), ramp.end(), colors.begin());
  }
  return colors;
}

// Intersects the row's capture rows with the inked ones. At scale 8, row 2 covers [16, 24): ink in
// [20, 40) leaves [20, 24), while ink starting at 30 gives r0 = 30 above r1 = 24, which callers
// read as empty.
void GlyphReader::InkRows(int32_t gy, int32_t* r0, int32_t* r1) const {
  *r0 = std::max(gy * scale_, c_->GetInkTop());
  *r1 = std::min(gy * scale_ + scale_, c_->GetInkBottom());
}

void GlyphReader::Row(int32_t gy, uint8_t* out) const {
  int32_t r0, r1;
  InkRows(gy, &r0, &r1);
  // Fields and coverage are tested before the ink rows, which matter only to captures of bits. A
  // field bypasses the ramp.
  if (c_->HasField()) {
    const uint8_t* values = c_->GetFieldRow(gy);
    for (int32_t x = 0; x < width_; ++x) out[x] = static_cast<uint8_t>(kFieldInverse - values[x]);
  } else if (c_->HasCoverage()) {
    const uint8_t* values = c_->GetCoverageRow(gy);
    for (int32_t x = 0; x < width_; ++x) out[x] = ramp_[values[x]];
  } else if (r0 >= r1 || width_ == 0) {
    std::memset(out, 0, static_cast<size_t>(width_));
  } else if (scale_ == 1) {
    const uint8_t* bits = c_->GetBits() + static_cast<size_t>(gy) * c_->GetBW();
    int32_t x = 0;
    // Whole bytes go eight pixels at a time and the rest singly, so nothing is written past
    // width_: a width of 13 is one copy and five single pixels.
    for (; x + 8 <= width_; x += 8) std::memcpy(out + x, kInkBytes[bits[x / 8]].data(), 8);
    for (; x < width_; ++x) out[x] = kInkBytes[bits[x / 8]][x % 8];
  } else {
    // out doubles as room for the counts. Each count is read before its own place is overwritten,
    // so this works even when counts points at out.
    const uint8_t* counts = c_->GetBlockCounts(gy, width_, out);
    for (int32_t x = 0; x < width_; ++x) out[x] = ramp_[counts[x]];
  }
}

// Keeps a pointer to the layout's boxes, so the layout must outlive the composer and its glyph
// vector must not be resized.
SheetComposer::SheetComposer(const GlyphTable& glyphs, const SheetLayout& layout,
                             const uint8_t* ramp)
    : width_(layout.sheet.width), height_(layout.sheet.height), boxes_(layout.glyphs.data()) {
  const size_t count = std::min(layout.glyphs.size(), static_cast<size_t>(glyphs.size()));
  // The vectors' allocations are the one place a failure surfaces as an exception; it goes no
  // further than this.
  try {
    readers_.resize(count);
    strips_.resize(static_cast<size_t>(std::max(0, height_ + kStripRows - 1) / kStripRows));
    std::vector<int> order(count);
    for (size_t i = 0; i < count; ++i) {
      readers_[i] = GlyphReader(glyphs[static_cast<int>(i)], layout.antialias, ramp);
      order[i] = static_cast<int>(i);
      widest_ = std::max(widest_, readers_[i].width());
    }
    // Every strip inherits this order, so where boxes overlap the one further right is drawn last,
    // whichever rows are asked for. Boxes with equal x keep their table order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return boxes_[a].x < boxes_[b].x; });
    for (const int i : order) {
      const GlyphBox& box = boxes_[i];
      if (box.height <= 0 || box.width < 0) continue;
      const int32_t first = std::max(0, box.y) / kStripRows;
      const int32_t last = std::min(height_, box.y + box.height) - 1;
      // last is the box's last row on the sheet. It is negative for a box wholly above the sheet,
      // and division truncating toward zero could then file it under strip 0; hence the second
      // test.
      for (int32_t s = first; s <= last / kStripRows && last >= 0; ++s)
        strips_[static_cast<size_t>(s)].push_back(i);
    }
    // Set only once all the tables are built. Blank and Compose index strips_, which a failed
    // allocation leaves empty.
    ok_ = true;
  } catch (const std::bad_alloc&) {
    readers_.clear();
    strips_.clear();
  }
}

SheetComposer::~SheetComposer() = default;

// Judges by boxes, not ink: a glyph's empty rows still count as occupied. The range is clipped to
// the sheet, and an empty one is blank.
bool SheetComposer::Blank(int32_t y0, int32_t y1) const {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_);
  for (int32_t s = y0 / kStripRows; y0 < y1 && s * kStripRows < y1; ++s)
    for (const int i : strips_[static_cast<size_t>(s)]) {
      const GlyphBox& box = boxes_[static_cast<size_t>(i)];
      if (box.y < y1 && box.y + box.height > y0) return false;
    }
  return true;
}

void SheetComposer::Compose(int32_t y0, int32_t y1, uint8_t* out, size_t stride) const {
  if (y0 >= y1) return;
  for (int32_t s = y0 / kStripRows; s * kStripRows < y1; ++s) {
    // Clipping to the strip draws each row of a glyph once, though the glyph is listed in every
    // strip it touches.
    const int32_t s0 = std::max(y0, s * kStripRows), s1 = std::min(y1, (s + 1) * kStripRows);
    for (const int i : strips_[static_cast<size_t>(s)]) {
      const GlyphBox& box = boxes_[static_cast<size_t>(i)];
      const int32_t from = std::max(s0, box.y), to = std::min(s1, box.y + box.height);
      for (int32_t y = from; y < to; ++y)
        readers_[static_cast<size_t>(i)].Row(
            y - box.y, out + static_cast<size_t>(y - y0) * stride + static_cast<size_t>(box.x));
    }
  }
}

RgbaComposer::RgbaComposer(const GlyphTable& glyphs, const SheetLayout& layout)
    : glyphs_(glyphs),
      ramp_([&] {
        // Ink counts of 64 and coverage of 255 as alpha; Monochrome's ink is 254 either way.
        std::array<uint8_t, 256> ramp{};
        const bool grey = glyphs.rendering().grey;
        // Scales counts with rounding: 32 gives (8160 + 32) / 64 = 128 and 64 gives 255. The min
        // keeps larger values at 255.
        for (int v = 0; v < 256; ++v)
          ramp[v] = static_cast<uint8_t>(grey ? v : (std::min(v, 64) * 255 + 32) / 64);
        return ramp;
      }()),
      alpha_(glyphs, layout, ramp_.data()) {
  const Rendering& r = glyphs.rendering();
  // Composed without a ramp, Monochrome ink is kSheetInk: opaque.
  for (int v = 0; v < 256; ++v) alpha_of_[v] = static_cast<uint8_t>(v);
  if (!r.smooth()) {
    alpha_of_.fill(0);
    alpha_of_[kSheetInk] = 255;
  }
  const Rgba fill = r.effects.fill;
  // The fill is packed with red in the top byte and alpha in the lowest: 0xFF800040 is 255, 128, 0
  // at alpha 64.
  fill_[0] = static_cast<uint8_t>(fill >> 24);
  fill_[1] = static_cast<uint8_t>(fill >> 16);
  fill_[2] = static_cast<uint8_t>(fill >> 8);
  fill_alpha_ = static_cast<int>(fill & 0xFF);
  // Outlined or shadowed, every glyph is: its colours cover whatever its ink would compose.
  all_color_ = true;
  const size_t count = std::min(layout.glyphs.size(), static_cast<size_t>(glyphs.size()));
  for (size_t i = 0; i < count && all_color_; ++i) {
    const GlyphBox& box = layout.glyphs[i];
    // One glyph without colour in a box that has an area is enough to require the ink pass. Empty
    // boxes draw nothing and do not count.
    all_color_ = glyphs[static_cast<int>(i)].HasColor() || box.width <= 0 || box.height <= 0;
  }
}

void RgbaComposer::Compose(int32_t y0, int32_t y1, uint8_t* out, size_t stride) const {
  if (y0 >= y1) return;
  const int32_t w = width();
  const auto rows = static_cast<size_t>(y1 - y0);
  if (all_color_)
    for (size_t r = 0; r < rows; ++r) std::memset(out + r * stride, 0, 4 * static_cast<size_t>(w));
  else
    ComposeInk(y0, y1, out, stride);
  // The glyphs in colour over their ink.
  for (int32_t s = y0 / SheetComposer::kStripRows; s * SheetComposer::kStripRows < y1; ++s) {
    const int32_t s0 = std::max(y0, s * SheetComposer::kStripRows);
    const int32_t s1 = std::min(y1, (s + 1) * SheetComposer::kStripRows);
    for (const int i : alpha_.Strip(s)) {
      const CCharacter& c = glyphs_[i];
      if (!c.HasColor()) continue;
      const GlyphBox& box = alpha_.Box(i);
      const int32_t from = std::max(s0, box.y);
      // Bounded by the strip, the box and the glyph's own rows, as n below is by the box, the
      // glyph and the sheet's right edge, so the copy stays inside both buffers.
      const int32_t to = std::min({s1, box.y + box.height, box.y + c.GetH()});
      const int32_t n = std::min({box.width, c.GetW(), w - box.x});
      if (n <= 0 || box.x < 0) continue;
      for (int32_t y = from; y < to; ++y)
        std::memcpy(out + static_cast<size_t>(y - y0) * stride + 4 * static_cast<size_t>(box.x),
                    c.GetColorRow(y - box.y), 4 * static_cast<size_t>(n));
    }
  }
}

void RgbaComposer::ComposeInk(int32_t y0, int32_t y1, uint8_t* out, size_t stride) const {
  const int32_t w = width();
  const auto rows = static_cast<size_t>(y1 - y0);
  // Each row's alpha composed into its last quarter, then spread to whole pixels from the
  // left: pixel x's four bytes end at or before alpha x + 1, which has not been read yet.
  for (size_t r = 0; r < rows; ++r) std::memset(out + r * stride + 3 * static_cast<size_t>(w), 0, static_cast<size_t>(w));
  alpha_.Compose(y0, y1, out + 3 * static_cast<size_t>(w), stride);
  for (size_t r = 0; r < rows; ++r) {
    uint8_t* row = out + r * stride;
    const uint8_t* alpha = row + 3 * static_cast<size_t>(w);
    // With w = 4 the alphas sit in bytes 12 to 15. Pixel 2 fills bytes 8 to 11, and pixel 3
    // overwrites 12 to 15 only after its alpha at 15 is read. Going right to left would destroy
    // alphas still needed.
    for (int32_t x = 0; x < w; ++x) {
      // Rounded to nearest: 128 under a fill alpha of 128 gives 16511 / 255 = 64, and a fill alpha
      // of 255 changes nothing.
      const int a = (alpha_of_[alpha[x]] * fill_alpha_ + 127) / 255;
      uint8_t* px = row + 4 * static_cast<size_t>(x);
      if (a == 0) {
        std::memset(px, 0, 4);
      } else {
        px[0] = fill_[0];
        px[1] = fill_[1];
        px[2] = fill_[2];
        px[3] = static_cast<uint8_t>(a);
      }
    }
  }
}
