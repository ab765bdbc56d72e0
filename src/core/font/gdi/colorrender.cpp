// Colour glyphs at the size asked: a strike's bitmap (CBDT/CBLC, sbix) scaled from the strike
// the face was sized to, or COLR layers as FreeType blends them; straight RGBA for the capture.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "fontsystem.h"

namespace gdi {

namespace {

// One output pixel's share of the input pixels along an axis: from first, one weight each.
struct Taps {
  int first = 0;
  std::vector<float> weights;
};

// The area filter along an axis of n input pixels onto m output ones, output pixel o covering
// input [(o - offset) / scale, (o + 1 - offset) / scale): each input pixel weighed by the
// length of its overlap with it, times scale, so that the weights of a pixel wholly inside
// add up to 1 and the transparent beyond the bitmap's edges weighs nothing.
std::vector<Taps> AreaTaps(int n, int m, double scale, double offset) {
  std::vector<Taps> taps(static_cast<size_t>(m));
  for (int o = 0; o < m; ++o) {
    const double lo = (o - offset) / scale, hi = (o + 1 - offset) / scale;
    const int i0 = std::max(0, static_cast<int>(std::floor(lo)));
    const int i1 = std::min(n, static_cast<int>(std::ceil(hi)));
    Taps& t = taps[static_cast<size_t>(o)];
    t.first = i0;
    for (int i = i0; i < i1; ++i)
      t.weights.push_back(static_cast<float>((std::min(hi, i + 1.0) - std::max(lo, double(i))) * scale));
  }
  return taps;
}

}  // namespace

bool ScaleColorGlyph(const FT_GlyphSlotRec_* slot, double scale, ScaledColor* out) {
  *out = ScaledColor{};
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.pitch < 0 || scale <= 0) return false;
  if (bm.width == 0 || bm.rows == 0) return true;
  // The strike's box scaled about the pen on the baseline, rounded out to whole pixels; the
  // bitmap keeps its fractional place inside.
  const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  const double x0 = slot->bitmap_left * scale, x1 = (slot->bitmap_left + w) * scale;
  const double y0 = -slot->bitmap_top * scale, y1 = (h - slot->bitmap_top) * scale;
  const int left = static_cast<int>(std::floor(x0)), right = static_cast<int>(std::ceil(x1));
  const int top = static_cast<int>(std::floor(y0)), bottom = static_cast<int>(std::ceil(y1));
  const int ow = right - left, oh = bottom - top;
  if (ow > 0x7FFF || oh > 0x7FFF) return false;
  // FreeType's colour bitmaps are premultiplied, so the four channels are filtered alike: an
  // area filter, whose weights are all positive, so that no colour overshoots its alpha and
  // no ringing shows around an outline. Across first, into rows of floats, then down.
  try {
    const std::vector<Taps> across = AreaTaps(w, ow, scale, x0 - left);
    const std::vector<Taps> down = AreaTaps(h, oh, scale, y0 - top);
    std::vector<float> rows(static_cast<size_t>(h) * ow * 4, 0.0f);
    for (int y = 0; y < h; ++y) {
      const uint8_t* in = bm.buffer + static_cast<size_t>(y) * bm.pitch;
      float* row = rows.data() + static_cast<size_t>(y) * ow * 4;
      for (int o = 0; o < ow; ++o) {
        const Taps& t = across[static_cast<size_t>(o)];
        float sum[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < t.weights.size(); ++k)
          for (int ch = 0; ch < 4; ++ch)
            sum[ch] += t.weights[k] * in[(static_cast<size_t>(t.first) + k) * 4 + ch];
        std::copy(sum, sum + 4, row + static_cast<size_t>(o) * 4);
      }
    }
    out->bgra.assign(static_cast<size_t>(ow) * oh * 4, 0);
    std::vector<float> sum(static_cast<size_t>(ow) * 4);
    for (int o = 0; o < oh; ++o) {
      const Taps& t = down[static_cast<size_t>(o)];
      std::fill(sum.begin(), sum.end(), 0.0f);
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const float* row = rows.data() + (static_cast<size_t>(t.first) + k) * ow * 4;
        for (size_t j = 0; j < sum.size(); ++j) sum[j] += t.weights[k] * row[j];
      }
      uint8_t* dst = out->bgra.data() + static_cast<size_t>(o) * ow * 4;
      for (size_t j = 0; j < sum.size(); ++j)
        dst[j] = static_cast<uint8_t>(std::clamp(std::lround(sum[j]), 0L, 255L));
    }
  } catch (const std::bad_alloc&) {
    out->bgra.clear();
    return false;
  }
  out->width = ow;
  out->rows = oh;
  out->left = left;
  out->top = -top;
  return true;
}

namespace {

// Premultiplied BGRA rows to straight RGBA.
void StraightRgba(const uint8_t* bgra, int width, int rows, int pitch, uint8_t* rgba) {
  for (int y = 0; y < rows; ++y) {
    const uint8_t* in = bgra + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x, in += 4, rgba += 4) {
      const int a = in[3];
      if (a == 0) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        continue;
      }
      auto straight = [a](int v) { return static_cast<uint8_t>(std::min(255, (v * 255 + a / 2) / a)); };
      rgba[0] = straight(in[2]);
      rgba[1] = straight(in[1]);
      rgba[2] = straight(in[0]);
      rgba[3] = static_cast<uint8_t>(a);
    }
  }
}

}  // namespace

bool Font::RenderColor(char32_t c, CharColor* color) {
  *color = CharColor{};
  const ColorGlyphs kind = Colors();
  if (kind == ColorGlyphs::None) return true;
  FT_GlyphSlot slot = LoadForColor(c);
  if (!slot) {
    color->failure = Failure();
    return false;
  }
  const bool has_glyph = HasGlyph(c);
  if (kind == ColorGlyphs::Layers) {
    // FreeType blends a glyph's COLR layers into a BGRA bitmap when it was loaded with
    // FT_LOAD_COLOR; a glyph without layers comes out grey, and is no colour glyph.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return true;
    if (const FT_Error error = FT_Render_Glyph(slot, static_cast<FT_Render_Mode>(GreyRenderMode()));
        error != 0) {
      if (has_glyph || FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory)
        color->failure = FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory ? nullptr
                                                                       : FreeTypeErrorText(error);
      return false;
    }
  }
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.pitch < 0) return true;
  color->is_color = true;
  ScaledColor scaled;
  const uint8_t* pixels = bm.buffer;
  int width = static_cast<int>(bm.width), rows = static_cast<int>(bm.rows), pitch = bm.pitch;
  int left = slot->bitmap_left, top = slot->bitmap_top;
  if (kind == ColorGlyphs::Bitmaps) {
    if (!ScaleColorGlyph(slot, ColorScale(), &scaled)) return false;
    pixels = scaled.bgra.data();
    width = scaled.width;
    rows = scaled.rows;
    pitch = 4 * width;
    left = scaled.left;
    top = scaled.top;
  }
  if (width <= 0 || rows <= 0) return true;
  color->rgba.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * rows * 4]);
  if (!color->rgba) return false;
  StraightRgba(pixels, width, rows, pitch, color->rgba.get());
  color->width = width;
  color->height = rows;
  color->x = left;
  color->y = ascent() - top;
  return true;
}

}  // namespace gdi

gdi::ColorGlyphs CFont::ColorKind() const {
  return font_ ? font_->Colors() : gdi::ColorGlyphs::None;
}

BOOL CDC::GetCharColor(char32_t c, gdi::CharColor* color) {
  if (!color) return FALSE;
  *color = gdi::CharColor{};
  if (!font_ || !font_->IsValid()) return FALSE;
  return font_->impl()->RenderColor(c, color) ? TRUE : FALSE;
}
