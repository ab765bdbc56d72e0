// The exporter's option rows applied by name, as a file of options would apply them, and the
// help that tells every row.
#include "options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Each row pairs an option and its value with a predicate that looks for the option's effect in
// the Request, so a name wired to the wrong field fails even though ApplyOption reports success.
TEST(OptionRows, ApplyByNameAsTheCommandLineDoes) {
  struct Case {
    const char* name;
    // Null for an option that takes no value, such as alpha or sdf.
    const char* value;
    std::function<bool(const Request&)> applied;
  };
  // The values are picked so that the parsing shows: 65-70 includes both ends and gives 6
  // characters, the fourth number of padding is the left side, and 1024x512 has its height second.
  // For face and distance-range the flag that records the option as given must be set too.
  const Case cases[] = {
      {"face", "DejaVu Sans",
       [](const Request& r) { return r.settings.face == "DejaVu Sans" && r.face_given; }},
      {"px", "-16", [](const Request& r) { return r.settings.px == -16; }},
      {"mode", "antialiased", [](const Request& r) { return r.settings.rendering.antialias == 1; }},
      {"hinting", "none",
       [](const Request& r) { return r.settings.source.hinting == gdi::Hinting::None; }},
      {"chars", "65-70", [](const Request& r) { return r.settings.charset.size() == 6; }},
      {"layout", "packed",
       [](const Request& r) { return r.outputs.layout.kind == LayoutKind::Packed; }},
      {"padding", "0,0,0,1", [](const Request& r) { return r.outputs.layout.padding.left == 1; }},
      {"texture", "1024x512",
       [](const Request& r) { return r.outputs.layout.largest_page.height == 512; }},
      {"gfx", "f.h",
       [](const Request& r) {
         // side_files runs parallel to Formats(), so a format's slot is the distance of its entry
         // from the start of that table. This needs FindFormat to return a pointer into the same
         // table.
         return r.side_files[static_cast<size_t>(FindFormat("gfx") - Formats().data())] == "f.h";
       }},
      {"symbol", "font", [](const Request& r) { return r.outputs.options.symbol == "font"; }},
      {"descriptor-format", "binary",
       [](const Request& r) {
         return r.outputs.options.descriptor_format == DescriptorFormat::Binary;
       }},
      {"alpha", nullptr, [](const Request& r) { return r.outputs.options.alpha; }},
      {"no-alpha", nullptr, [](const Request& r) { return r.outputs.options.indexed; }},
      {"bits", "4", [](const Request& r) { return r.outputs.options.bits == 4; }},
      {"format", "png", [](const Request& r) { return r.format == FindFormat("png"); }},
      {"sdf", nullptr,
       [](const Request& r) { return r.settings.rendering.field == FieldKind::Sdf; }},
      {"distance-range", "8",
       [](const Request& r) { return r.settings.rendering.distance_range == 8 && r.range_given; }},
  };
  for (const Case& c : cases) {
    // A fresh Request for each row, so that nothing set by an earlier option can satisfy a later
    // check.
    Request request;
    const Status s = ApplyOption(c.name, c.value, &request);
    EXPECT_TRUE(s.ok()) << c.name << ": " << s.message();
    EXPECT_TRUE(c.applied(request)) << c.name;
  }
}

TEST(OptionRows, RefusalsAreTheCommandLinesMessages) {
  struct Case {
    const char* name;
    const char* value;
    // The whole text, compared exactly, without the program name and newline that the exporter
    // puts around it on stderr.
    const char* message;
  };
  const Case cases[] = {
      {"px", "0",
       "--px: \"0\" is no height: use a whole number of pixels from 1 to 32767, or a negative "
       "one for the height of the characters."},
      {"descriptor-format", "yaml",
       "unknown descriptor format \"yaml\": use text, xml, binary or json."},
      {"distance-range", "5",
       "--distance-range: \"5\" is no range: use an even number of pixels from 4 to 64."},
      {"symbol", "9lives",
       "--symbol: \"9lives\" is not a C identifier; use letters, digits and _, not a digit "
       "first."},
      {"face-index", "-1",
       "--face-index: \"-1\" is no face index: use a whole number from 0 to 65535."},
      // Names are whole: an abbreviation is the command line's alone.
      {"sty", "Bold", "unknown option --sty."},
      {"list-faces", nullptr, "--list-faces is for the command line only."},
  };
  for (const Case& c : cases) {
    Request request;
    EXPECT_EQ(ApplyOption(c.name, c.value, &request).message(), c.message) << c.name;
  }
}

// Each row does something, and is told in the help, by its own lines or by those of the row
// it goes with (a format's modifier by the format's).
TEST(OptionRows, EveryRowAppliesAndIsToldInTheHelpOnce) {
  const std::string usage = Usage();
  for (const OptionRow& row : OptionRows()) {
    EXPECT_NE(row.apply, nullptr) << row.name;
    const std::string option = std::string("--") + row.name;
    bool told = false;
    // A hit counts only when a space or newline follows it: --chars is also found within
    // --chars-file, where the next character is a hyphen, and the search then moves on. The size
    // check keeps the index inside the text.
    for (size_t at = usage.find(option); at != std::string::npos && !told;
         at = usage.find(option, at + 1))
      told = at + option.size() < usage.size() &&
             (usage[at + option.size()] == ' ' || usage[at + option.size()] == '\n');
    EXPECT_TRUE(told) << row.name;
    // A row with empty help must skip these checks: an empty string is found at every position, so
    // the search for a second copy would always succeed.
    if (*row.help) {
      const size_t at = usage.find(row.help);
      EXPECT_NE(at, std::string::npos) << row.name;
      // If the help was not found at all, at + 1 wraps to 0 and this search fails again, so only
      // the check above reports it.
      EXPECT_EQ(usage.find(row.help, at + 1), std::string::npos) << row.name;
    }
  }
}

}  // namespace
