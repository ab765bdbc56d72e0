/*
 * Checks the two readers of typed integers: ParseIntegerField, which accepts signed 16-bit values
 * with blanks around them, and ReadColorField, which accepts 1 to 254 and reports refusals in
 * words.
 */
#include "intfield.h"

#include <gtest/gtest.h>

namespace {

TEST(IntegerFieldTest, TheDialogRule) {
  struct Case {
    std::string text;
    bool ok;
    int16_t value;
  };
  const Case cases[] = {
      {"12", true, 12},         {"  12\t ", true, 12},    {"+12", true, 12},
      {"007", true, 7},         {"0", true, 0},           {"-5", true, -5},
      {"32767", true, 32767},   {"-32768", true, -32768}, {"32768", false, 0},
      {"-32769", false, 0},     {"", false, 0},           {"   ", false, 0},
      {"-", false, 0},          {"+0", false, 0},         {"12a", false, 0},
      {"1 2", false, 0},        {"a12", false, 0},        {"99999999999999999999", false, 0},
      {std::string(62, ' ') + "12", true, 1},  // only the first 63 characters count
  };
  for (const Case& c : cases) {
    // The expected value is compared only on success; in refused rows the 0 is a filler, and what
    // happens to v is not checked.
    int16_t v = -1;
    EXPECT_EQ(ParseIntegerField(c.text, &v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(IntegerFieldTest, ColourFieldsTakeOneTo254) {
  struct Case {
    const char* text;
    const char* message;  // empty when accepted
  };
  // The message tells which check failed: 255 is an integer outside the range, but 40000 already
  // exceeds 16 bits and so gets the same answer as "5x".
  const Case cases[] = {
      {"1", ""},   {"254", ""},  {" +09 ", ""},
      {"0", "Please enter an integer between 1 and 254."},
      {"255", "Please enter an integer between 1 and 254."},
      {"-3", "Please enter an integer between 1 and 254."},
      {"", "Please enter an integer."},
      {"5x", "Please enter an integer."},
      {"40000", "Please enter an integer."},
  };
  for (const Case& c : cases) {
    int16_t v = 0;
    EXPECT_EQ(ReadColorField(c.text, &v).message(), c.message) << c.text;
  }
}

}  // namespace
