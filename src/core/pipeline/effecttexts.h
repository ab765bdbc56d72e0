// The effects as text: an outline's width, a colour and a shadow, read as the exporter's
// options and the dialog's fields take them, one rule for both.
#pragma once

#include <string>

#include "rendering.h"
#include "status.h"

// How far the effects reach, in pixels: an outline's width (the thinnest a stroke can be
// drawn, up to the longest), a shadow's move either way and its blur.
inline constexpr double kMinOutlinePixels = 0.25;
inline constexpr int kMaxOutlinePixels = 64;
inline constexpr int kMaxShadowMovePixels = 256;
inline constexpr int kMaxShadowBlurPixels = 64;

// A width in pixels, fractions allowed ("2", "1.5"), 0 for none, else from kMinOutlinePixels
// to kMaxOutlinePixels, in 1/64 pixels.
Status ReadOutlineWidth(const std::string& text, int32_t* width);

// RRGGBB or RRGGBBAA in hexadecimal, either case, a # before it or not; six digits are opaque.
Status ReadRgba(const std::string& text, Rgba* color);

// DX,DY[,BLUR] in pixels, fractions allowed: the shadow's move right and down (either sign, up
// to kMaxShadowMovePixels) and its blur (up to kMaxShadowBlurPixels; 0, or left out, for a
// hard one), into effects, which then has a shadow.
Status ReadShadow(const std::string& text, Effects* effects);
