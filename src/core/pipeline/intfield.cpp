/*
 * Reads an integer from text in one left-to-right scan, then applies the colour range; both
 * readers write *value only on success, so a refused text leaves the caller's number untouched.
 */
#include "intfield.h"

bool ParseIntegerField(const std::string& full, int16_t* value) {
  // Characters past the 63rd are dropped before parsing, so they cannot make a text invalid.
  const std::string text = full.substr(0, 63);
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t first = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long number = 0;
  const size_t digits = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + (text[i] - '0');
    if (number > 32768) number = 32769;  // past either end; keeps the sum small
  }
  if (i == digits) return false;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i != text.size()) return false;
  // Negating before the range check lets -32768 through while +32768 fails; the capped 32769 fails
  // with either sign.
  if (negative) number = -number;
  if (number < -32768 || number > 32767) return false;
  // "+0" and "-0" fail here, "00" passes.
  if (number == 0 && text[first] != '0') return false;
  *value = static_cast<int16_t>(number);
  return true;
}

std::string RangeMessage(int low, int high) {
  return "Please enter an integer between " + std::to_string(low) + " and " +
         std::to_string(high) + ".";
}

Status ReadColorField(const std::string& text, int16_t* value) {
  int16_t v = 0;
  if (!ParseIntegerField(text, &v)) return Status::Error(kNotAnInteger);
  if (v < kMinColor || v > kMaxColor) return Status::Error(RangeMessage(kMinColor, kMaxColor));
  *value = v;
  return Status();
}
