// Composition: the sheet's pixels from the glyph table, placed where the layout says. 255 for
// the grid and outside the glyphs, 0 and 254 in Monochrome, the colour ramp in Antialiased.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bitkernels.h"
#include "glyphtable.h"
#include "layout.h"

inline constexpr uint8_t kSheetBlank = 255;  // grid lines and everything outside the glyphs
inline constexpr uint8_t kSheetInk = 254;    // Monochrome ink; 254 so it never reads as blank

// The colour index of a sheet pixel whose 8 x 8 block holds n (1 to 64) ink pixels.
uint8_t RampColor(int n, int16_t mincolor, int16_t maxcolor);

// The colour of each ink count of an 8 x 8 block, 0 to 64: 0 for none, then the ramp.
std::array<uint8_t, 65> SheetRamp(int16_t mincolor, int16_t maxcolor);

// The colour of a sheet pixel whose coverage is v (1 to 255) of 255, on the same range.
uint8_t GreyColor(int v, int16_t mincolor, int16_t maxcolor);

// What the composer maps each capture's value through, for the rendering's glyphs: the ink
// counts' ramp (values 0 to 64), or for coverage (Rendering::grey) each level's colour; in
// Monochrome, a colour glyph's alpha as ink from 128 on.
std::array<uint8_t, 256> SheetColors(const Rendering& rendering);

// A distance field's value v is composed as 255 - v, so that the blank around the glyphs (255)
// reads as far outside and the sheet shows dark glyphs on white like the others; the PNG
// writer turns it back.
inline constexpr uint8_t kFieldInverse = 255;

// One glyph read a sheet row at a time: in Monochrome a row of capture pixels, in Antialiased
// the ink counts of a row of 8 x 8 blocks, as the capture gives them; a distance field's
// values, inverted; coverage through the ramp. Rows known to be blank are not read.
class GlyphReader {
 public:
  GlyphReader() = default;
  GlyphReader(const CCharacter& c, int antialias, const uint8_t* ramp)
      : c_(&c), scale_(antialias ? 8 : 1), ramp_(ramp) {
    width_ = c.GetW() / scale_;
    height_ = c.GetH() / scale_;
  }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // The colour indices of glyph row gy, width() of them.
  void Row(int32_t gy, uint8_t* out) const;

  // Glyph row gy as pieces of a run-length row (Put(value, count) and PutBytes(bytes, count,
  // map), as PcxRow takes them): in Monochrome straight from the capture's bits, in
  // Antialiased and for a field through scratch, which holds a row.
  template <typename Row>
  void PutRow(int32_t gy, Row& out, uint8_t* scratch) const {
    int32_t r0, r1;
    InkRows(gy, &r0, &r1);
    if (c_->HasField()) {
      GlyphReader::Row(gy, scratch);
      out.PutBytes(scratch, width_);
    } else if (c_->HasCoverage()) {
      out.PutBytes(c_->GetCoverageRow(gy), width_, ramp_);
    } else if (r0 >= r1 || width_ == 0) {
      out.Put(0, width_);
    } else if (scale_ == 1) {
      // A copy of its own, which the encoded bytes cannot alias. Words may reach into the
      // next row, up to the end of the capture's buffer.
      Row row = out;
      const uint8_t* bits = c_->GetBits();
      ForEachBitRun(bits + static_cast<size_t>(gy) * c_->GetBW(),
                    bits + static_cast<size_t>(c_->GetH()) * c_->GetBW(), width_,
                    [&row](bool ink, int32_t length) { row.Put(ink ? kSheetInk : 0, length); });
      out = row;
    } else {
      Row row = out;
      const uint8_t* ramp = ramp_;
      if (c_->ForEachBlockCountRun(gy, width_, [&row, ramp](uint8_t count, int32_t length) {
            row.Put(ramp[count], length);
          }))
        out = row;
      else
        out.PutBytes(c_->GetBlockCounts(gy, width_, scratch), width_, ramp_);
    }
  }

 private:
  // The capture rows behind glyph row gy that may hold ink, as [*r0, *r1); empty when none.
  void InkRows(int32_t gy, int32_t* r0, int32_t* r1) const;

  const CCharacter* c_ = nullptr;
  int32_t scale_ = 1;
  const uint8_t* ramp_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// The sheet's rows composed on demand from the table where the layout places each glyph, for
// every writer of pixels. Any number of threads may compose rows of one composer at once.
class SheetComposer {
 public:
  // glyphs, layout and ramp (SheetColors' 256 values; for ink counts 65 do) must outlive the
  // composer.
  SheetComposer(const GlyphTable& glyphs, const SheetLayout& layout, const uint8_t* ramp);
  ~SheetComposer();
  SheetComposer(const SheetComposer&) = delete;
  SheetComposer& operator=(const SheetComposer&) = delete;
  // False when the memory for its tables could not be had.
  bool ok() const { return ok_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // The widest glyph: the scratch PutRow needs.
  int32_t widest() const { return widest_; }

  // Composes rows [y0, y1) at out, row y at out + (y - y0) * stride, width() bytes each, the
  // caller having set them to 255: only the glyph rectangles are written.
  void Compose(int32_t y0, int32_t y1, uint8_t* out, size_t stride) const;

  // The glyphs that reach into rows [s * kStripRows, (s + 1) * kStripRows), left to right.
  static constexpr int32_t kStripRows = 32;
  const std::vector<int>& Strip(int32_t s) const { return strips_[static_cast<size_t>(s)]; }
  const GlyphBox& Box(int i) const { return boxes_[static_cast<size_t>(i)]; }

  // Whether no glyph reaches into rows [y0, y1): each of them is all blank (255).
  bool Blank(int32_t y0, int32_t y1) const;

  // Sheet row y, width() pixels, as pieces of a run-length row (see GlyphReader::PutRow),
  // left to right; scratch holds widest() bytes.
  template <typename Row>
  void PutRow(int32_t y, Row& row, uint8_t* scratch) const {
    int32_t x = 0;
    for (const int i : strips_[static_cast<size_t>(y / kStripRows)]) {
      const GlyphBox& box = boxes_[static_cast<size_t>(i)];
      if (y < box.y || y >= box.y + box.height) continue;
      row.Put(kSheetBlank, box.x - x);
      readers_[static_cast<size_t>(i)].PutRow(y - box.y, row, scratch);
      x = box.x + box.width;
    }
    row.Put(kSheetBlank, width_ - x);
  }

 private:
  // Each strip of kStripRows rows lists the glyphs that reach into it, left to right, so a
  // row visits only the glyphs near it, whatever the layout.
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t widest_ = 0;
  bool ok_ = false;
  const GlyphBox* boxes_ = nullptr;
  std::vector<GlyphReader> readers_;
  std::vector<std::vector<int>> strips_;
};

// An RGBA page's rows (Rendering::rgba), straight alpha, 0, 0, 0, 0 outside the glyphs: a glyph
// that holds its colours (CCharacter::HasColor) as it is, any other in the effects' fill colour
// with its ink as alpha (Monochrome's opaque, Antialiased's n x 255 / 64, coverage's own).
// Any number of threads may compose rows of one composer at once.
class RgbaComposer {
 public:
  // glyphs and layout must outlive the composer.
  RgbaComposer(const GlyphTable& glyphs, const SheetLayout& layout);
  bool ok() const { return alpha_.ok(); }
  int32_t width() const { return alpha_.width(); }
  int32_t height() const { return alpha_.height(); }

  // Composes rows [y0, y1) at out, row y at out + (y - y0) * stride, 4 x width() bytes each,
  // all of them written.
  void Compose(int32_t y0, int32_t y1, uint8_t* out, size_t stride) const;
  // Whether no glyph reaches into rows [y0, y1): each of them is all transparent black (0).
  bool Blank(int32_t y0, int32_t y1) const { return alpha_.Blank(y0, y1); }

 private:
  // Rows [y0, y1) of every glyph's ink in the fill colour, as Compose takes them.
  void ComposeInk(int32_t y0, int32_t y1, uint8_t* out, size_t stride) const;

  const GlyphTable& glyphs_;
  std::array<uint8_t, 256> ramp_{};   // each capture value's alpha, for the composer
  std::array<uint8_t, 256> alpha_of_{};  // each composed value's alpha
  SheetComposer alpha_;
  uint8_t fill_[3] = {};
  int fill_alpha_ = 255;
  bool all_color_ = false;  // every glyph that shows is in colour: no ink to compose
};
