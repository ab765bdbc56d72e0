// Colour-field texts through the dialog's integer rule and the colour range, checked against a
// straightforward reading of the rule written here independently of the core.
//
// Input: the field's text, as it stands.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "intfield.h"

namespace {

[[noreturn]] void Fail(const std::string& text, const char* what) {
  std::fprintf(stderr, "fuzz_color_field: %s for \"%s\"\n", what, text.c_str());
  std::abort();
}

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// The rule: the first 63 characters; blanks and tabs; an optional sign and at least one digit;
// only blanks and tabs after; -32768 to 32767; zero only when written with a leading digit 0.
bool Reference(const std::string& full, long* value) {
  const std::string text = full.size() > 63 ? full.substr(0, 63) : full;
  size_t i = 0;
  while (i < text.size() && Blank(text[i])) ++i;
  const size_t start = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  while (i < text.size() && Digit(text[i])) digits.push_back(text[i++]);
  while (i < text.size() && Blank(text[i])) ++i;
  if (digits.empty() || i != text.size()) return false;
  // Leading zeros carry no value; more than five significant digits never fit.
  const size_t first = digits.find_first_not_of('0');
  const std::string significant = first == std::string::npos ? "" : digits.substr(first);
  if (significant.size() > 5) return false;
  long n = significant.empty() ? 0 : std::stol(significant);
  if (negative) n = -n;
  if (n < -32768 || n > 32767) return false;
  if (n == 0 && text[start] != '0') return false;
  *value = n;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  long expected = 0;
  const bool integer = Reference(text, &expected);

  int16_t parsed = 4321;
  const bool ok = ParseIntegerField(text, &parsed);
  if (ok != integer) Fail(text, ok ? "accepted a text that is no integer" : "refused an integer");
  if (ok && parsed != expected) Fail(text, "read the wrong value");
  if (!ok && parsed != 4321) Fail(text, "changed the value of a refused text");

  int16_t color = 4321;
  const Status s = ReadColorField(text, &color);
  if (!integer) {
    if (s.message() != "Please enter an integer.") Fail(text, "not the integer message");
  } else if (expected < 1 || expected > 254) {
    if (s.message() != "Please enter an integer between 1 and 254.")
      Fail(text, "not the range message");
  } else {
    if (!s.ok()) Fail(text, "refused a colour index in range");
    if (color != expected) Fail(text, "read the wrong colour index");
  }
  if (!s.ok() && color != 4321) Fail(text, "changed the colour of a refused text");
  return 0;
}
