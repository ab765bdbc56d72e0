/*
 * Turns the text of an outline width, a colour or a shadow into the numbers the renderer takes, or
 * into an error that quotes the text and says what is accepted. Lengths go through one parser in
 * integer arithmetic, so the locale has no say in the decimal point. Each reader checks its whole
 * text before it stores anything, so a refused text leaves the caller's value as it was.
 */
#include "effecttexts.h"

#include <cstdlib>
#include <vector>

namespace {

// A decimal number of pixels up to most, signed when allowed, in 1/64 pixels rounded to the
// nearest: digits with at most one point, nothing else.
bool ReadLength(const std::string& text, bool sign, int most, int32_t* length) {
  size_t i = 0;
  bool negative = false;
  if (sign && i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t whole = 0;
  int64_t fraction = 0, scale = 1;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (!point) {
        // Checked at each digit, so a long row of digits is refused before whole can overflow.
        whole = whole * 10 + (c - '0');
        if (whole > most) return false;
      } else if (scale < 1'000'000) {
        // Six places are more than 1/64 can tell apart.
        fraction = fraction * 10 + (c - '0');
        scale *= 10;
      }
    } else {
      return false;
    }
  }
  // Refuses an empty text, a lone sign and a lone point; "5." and ".5" pass.
  if (!digits) return false;
  // Adding half the divisor rounds to nearest: 1.5 has fraction 5 and scale 10, so 64 + 650 / 20 =
  // 96.
  const int64_t sixty_fourths = whole * 64 + (fraction * 64 * 2 + scale) / (2 * scale);
  // The whole part alone let 64.5 through for a most of 64; its 4128 exceeds 4096 here.
  if (sixty_fourths > int64_t{most} * 64) return false;
  *length = static_cast<int32_t>(negative ? -sixty_fourths : sixty_fourths);
  return true;
}

// Empty parts are kept, so "2,2," gives three and ReadLength refuses the last.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : text)
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  return parts;
}

}  // namespace

Status ReadOutlineWidth(const std::string& text, int32_t* width) {
  int32_t w = 0;
  // The minimum is compared after rounding, as 16 sixty-fourths; 0.001 rounds to 0 and counts as
  // none.
  if (!ReadLength(text, false, kMaxOutlinePixels, &w) ||
      (w > 0 && w < static_cast<int32_t>(kMinOutlinePixels * 64)))
    return Status::Error(Quoted(text) + " is no width: give the outline's width in pixels from " +
                         "0.25 to " + std::to_string(kMaxOutlinePixels) +
                         ", fractions allowed (1.5), or 0 for none.");
  *width = w;
  return Status();
}

Status ReadRgba(const std::string& text, Rgba* color) {
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  const bool hex = (digits.size() == 6 || digits.size() == 8) &&
                   digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!hex)
    return Status::Error(Quoted(text) + " is no colour: give RRGGBB, or RRGGBBAA with its alpha, "
                         "in hexadecimal (FF8000, 00000080).");
  // The check above matters because strtoul itself would take blanks, a sign or 0x. Six digits
  // move up to make room for the alpha: FF8000 becomes FF8000FF.
  const auto value = static_cast<Rgba>(std::strtoul(digits.c_str(), nullptr, 16));
  *color = digits.size() == 6 ? value << 8 | 0xFF : value;
  return Status();
}

Status ReadShadow(const std::string& text, Effects* effects) {
  const std::vector<std::string> parts = Split(text, ',');
  int32_t n[3] = {0, 0, 0};
  bool ok = parts.size() == 2 || parts.size() == 3;
  // Only the two moves may carry a sign. A blur left out keeps its 0.
  for (size_t i = 0; ok && i < parts.size(); ++i)
    ok = ReadLength(parts[i], i < 2, i < 2 ? kMaxShadowMovePixels : kMaxShadowBlurPixels, &n[i]);
  if (!ok)
    return Status::Error(Quoted(text) + " is no shadow: give its move right and down and its "
                         "blur as DX,DY or DX,DY,BLUR in pixels, fractions allowed (2,2,1.5), "
                         "the move up to " + std::to_string(kMaxShadowMovePixels) +
                         " either way and the blur up to " +
                         std::to_string(kMaxShadowBlurPixels) + ".");
  effects->shadow = true;
  effects->shadow_dx = n[0];
  effects->shadow_dy = n[1];
  effects->shadow_blur = n[2];
  return Status();
}
