// The effects as text: an outline's width, a colour and a shadow, read as the exporter's
// options and the dialog's fields take them, one rule for both.
#pragma once

#include <string>

#include "rendering.h"
#include "status.h"

// The longest an effect reaches, in pixels: an outline's width, a shadow's offset either way
// and its blur.
inline constexpr int kMaxEffectPixels = 64;

// A width in pixels, fractions allowed ("2", "1.5", "0.25"), from 0 to kMaxEffectPixels, in
// 1/64 pixels; 0 for none.
Status ReadOutlineWidth(const std::string& text, int32_t* width);

// RRGGBB or RRGGBBAA in hexadecimal, either case; six digits are opaque.
Status ReadRgba(const std::string& text, Rgba* color);

// DX,DY[,BLUR] in pixels, fractions allowed: the shadow's offset (right and down, either sign)
// and its blur (0, or left out, for a hard one), into effects, which then has a shadow.
Status ReadShadow(const std::string& text, Effects* effects);

