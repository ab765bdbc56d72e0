// The dialog's integer fields: how a text is read as a number, and the colour range check.
#pragma once

#include <cstdint>
#include <string>

#include "status.h"

inline constexpr char kNotAnInteger[] = "Please enter an integer.";
inline constexpr int16_t kMinColor = 1;
inline constexpr int16_t kMaxColor = 254;

// Blanks and tabs, an optional sign, decimal digits, blanks and tabs; at most the first 63
// characters count; the value fits 16 bits; a zero only when its first character is '0'.
bool ParseIntegerField(const std::string& text, int16_t* value);

// "Please enter an integer between 1 and 254." for the given bounds.
std::string RangeMessage(int low, int high);

// A colour index field: the integer rule, then the range 1 to 254, with the dialog's messages.
Status ReadColorField(const std::string& text, int16_t* value);
