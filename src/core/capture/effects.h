// The effects step: a glyph's fill, its outline and its shadow composited into straight RGBA,
// from the layers gdi draws (CDC::GetCharLayers). CCharacter::GetEffects is its use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rendering.h"

// An 8-bit plane, its top-left at (left, top) from the pen at the line's top.
struct EffectPlane {
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> values;  // width x height, rows top first
  bool empty() const { return width <= 0 || height <= 0; }
  // The value at (x, y) from the pen at the line's top; 0 outside.
  uint8_t At(int32_t x, int32_t y) const {
    x -= left, y -= top;
    return x < 0 || y < 0 || x >= width || y >= height
               ? 0
               : values[static_cast<size_t>(y) * width + x];
  }
};

// The sigma of the Gaussian a shadow's blur radius asks for, in pixels: half the radius, as
// CSS's box-shadow takes a blur radius, so that the blur reaches about the radius.
inline double BlurSigma(int32_t blur) { return blur / 64.0 / 2.0; }

// plane moved right by dx and down by dy and blurred by a Gaussian of BlurSigma(blur), all in
// 1/64 pixels: one pass across and one down (the Gaussian is separable), each a kernel sampled
// at the fraction of a pixel the move leaves, so a move of half a pixel without blur shares
// each value between two pixels. The kernel reaches 3 sigma either side; the result's box
// holds everything it reaches. Throws std::bad_alloc.
EffectPlane ShadowPlane(const EffectPlane& plane, int32_t dx, int32_t dy, int32_t blur);

// The taps of one pass: weights (in 1/16384, adding up to 16384) of the input pixels at
// first, first + 1, ... before each output pixel, for a move of shift (1/64 pixels, 0 to 63)
// and the blur's sigma.
struct BlurKernel {
  int32_t first = 0;
  std::vector<int32_t> weights;
};
BlurKernel MakeBlurKernel(int32_t shift, int32_t blur);

// One glyph's effects composited: the shadow (the grown plane, or the fill without an
// outline, moved and blurred) under the outline (grown) under the fill, each in its colour
// with its coverage as alpha, "over" in straight alpha; or with effects.channels the fill's
// coverage in red, the grown plane's in green, blue 0 and alpha their union. Over the box that
// holds every layer, trimmed to the pixels of any alpha: RGBA 4 bytes a pixel into *rgba,
// empty (a null rgba, a 0 x 0 box) when nothing shows. Throws std::bad_alloc.
struct EffectImage {
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::unique_ptr<uint8_t[]> rgba;
};
EffectImage ComposeEffects(const EffectPlane& fill, const EffectPlane& grown,
                           const Effects& effects, bool mono);
