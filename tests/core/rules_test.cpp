// The rulebook: every row fired, each side and axis of the layout's options on its own, and the
// outputs that keep every rule.
#include "rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "export.h"

namespace {

// Outputs of the formats named, each with its file (the sheet first), shaped by change.
ExportOutputs Outputs(std::vector<std::pair<const char*, const char*>> files,
                      const std::function<void(ExportOutputs&)>& change = {}) {
  // The order of files matters to the cases: where two outputs clash over a file, the message
  // expected names the later one, as with gfx and c-header both on x.h.
  ExportOutputs outputs;
  for (const auto& [format, path] : files) outputs.files.push_back({FindFormat(format), path});
  // The change runs after the files are in, so it sees the complete outputs. The test keeps the
  // default, an empty function, from being called, which would throw.
  if (change) change(outputs);
  return outputs;
}

// A plain function rather than a lambda, so that cases can pass it as their change and other
// changes can call it as a first step.
void Packed(ExportOutputs& o) { o.layout.kind = LayoutKind::Packed; }

// A packed PNG page with its descriptor, as a distance field needs, shaped by change.
ExportOutputs FieldOutputs(const std::function<void(ExportOutputs&)>& change = {}) {
  // The layout is set before the caller's change, which can therefore still override it. Capturing
  // change by reference is sound because Outputs runs the lambda before it returns.
  return Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}}, [&](ExportOutputs& o) {
    Packed(o);
    if (change) change(o);
  });
}

// One way to break a rule. The rule and message are compared as whole texts, so rewording either
// in the rulebook means changing its cases here as well.
struct Case {
  const char* rule;  // the row's name
  ExportOutputs outputs;
  const char* message;
  // Last and defaulted, so that cases about the outputs alone can leave it out; those are then
  // judged with a plain rendering, without field or effects.
  Rendering rendering{};
};

// An outline of 2 pixels (with channels when asked), or a shadow alone, drawn grey.
Rendering Outlined(bool channels = false, const std::function<void(Rendering&)>& change = {}) {
  Rendering r;
  r.grey = true;
  // Offsets and widths here count 64 to a pixel: 128 is the outline of 2 pixels.
  r.effects.outline = 128;
  r.effects.channels = channels;
  // Applied last, so a case can undo what was set above, as the Antialiased one does with grey.
  if (change) change(r);
  return r;
}
Rendering Shadowed(const std::function<void(Rendering&)>& change = {}) {
  Rendering r;
  r.grey = true;
  r.effects.shadow = true;
  // Both offsets are set at once, which puts the shadow 2 pixels away on each axis by the same
  // scale as the outline.
  r.effects.shadow_dx = r.effects.shadow_dy = 128;
  if (change) change(r);
  return r;
}

// A distance field of kind, as --sdf and --msdf ask for it.
Rendering Field(FieldKind kind, const std::function<void(Rendering&)>& change = {}) {
  // Neither grey nor antialias is turned on, because a field with either of them breaks a rule of
  // its own.
  Rendering r;
  r.field = kind;
  // 8 is even and within 4 to 64, so the range breaks nothing unless a case changes it.
  r.distance_range = 8;
  if (change) change(r);
  return r;
}

// Built on the first call and kept for the rest of the program, so the reference stays valid. It
// is const: the test that adds the layout cases works on a copy.
const std::vector<Case>& Cases() {
  // BrokenRule reports a single rule, so each case must break the one it names without breaking
  // another that would be reported in its place. That is why the outputs are otherwise complete,
  // for instance with a descriptor beside every packed page that tests something else. Several
  // cases may name one rule, to reach its different conditions or the different options its
  // message can mention.
  static const std::vector<Case> cases = {
      {"--alpha without a PNG sheet",
       Outputs({{"pcx", "x.pcx"}}, [](ExportOutputs& o) { o.options.alpha = true; }),
       "--alpha needs a PNG sheet: name it .png or add --format png."},
      {"--alpha without a PNG sheet",
       Outputs({{"gfx", "x.h"}}, [](ExportOutputs& o) { o.options.alpha = true; }),
       "--alpha needs a PNG sheet: name it .png or add --format png."},
      {"--no-alpha without a PNG sheet",
       Outputs({{"pcx", "x.pcx"}}, [](ExportOutputs& o) { o.options.indexed = true; }),
       "--no-alpha needs a PNG sheet: name it .png or add --format png."},
      {"--descriptor-format without a descriptor",
       Outputs({{"png", "x.png"}},
               [](ExportOutputs& o) { o.options.descriptor_format = DescriptorFormat::Xml; }),
       "--descriptor-format needs --descriptor."},
      {"--symbol without a file whose names it sets",
       Outputs({{"png", "x.png"}, {"vlw", "x.vlw"}},
               [](ExportOutputs& o) { o.options.symbol = "font"; }),
       "--symbol needs --c-header, --gfx or --lvgl."},
      {"--no-compress without an LVGL font",
       Outputs({{"png", "x.png"}, {"gfx", "x.h"}},
               [](ExportOutputs& o) { o.options.no_compress = true; }),
       "--no-compress needs --lvgl or --lvgl-bin."},
      {"--proof-text without a proof",
       Outputs({{"png", "x.png"}}, [](ExportOutputs& o) { o.options.proof_text = "AV"; }),
       "--proof-text needs --proof."},
      {"a file that names the sheet, without one", Outputs({{"descriptor", "x.fnt"}}),
       "--descriptor names the sheet's file: give the sheet's file too."},
      {"a file that names the sheet, with the sheet on standard output",
       Outputs({{"png", "-"}, {"descriptor", "x.fnt"}}),
       "--descriptor names the sheet's file: write the sheet to a file, not to standard output."},
      {"a side file on \"-\" or in another output's file or stream",
       Outputs({{"png", "x.png"}, {"descriptor", "x.png"}}),
       "--descriptor needs a file of its own."},
      {"a side file on \"-\" or in another output's file or stream",
       Outputs({{"gfx", "x.h"}, {"c-header", "x.h"}}), "--c-header needs a file of its own."},
      {"a side file on \"-\" or in another output's file or stream",
       Outputs({{"pcx", "-"}, {"bdf", "/dev/stdout"}}), "--bdf needs a file of its own."},
      {"a side file on \"-\" or in another output's file or stream", Outputs({{"vlw", "-"}}),
       "--vlw needs a file of its own."},
      {"a side file on \"-\" or in another output's file or stream",
       Outputs({{"vlw", "x.vlw"}, {"bdf", "/dev/stdout"}, {"gfx", "/proc/self/fd/1"}}),
       "--gfx needs a file of its own."},
      {"--bits at a depth a format does not take",
       Outputs({{"pcx", "x.pcx"}, {"c-header", "x.h"}, {"vlw", "x.vlw"}},
               [](ExportOutputs& o) { o.options.bits = 4; }),
       "--bits 4: --vlw takes 8 bits a pixel only; write it in a run of its own."},
      {"--bits without a format that takes a depth",
       Outputs({{"pcx", "x.pcx"}, {"gfx", "x.h"}}, [](ExportOutputs& o) { o.options.bits = 1; }),
       "--bits needs --c-header or --vlw or --lvgl or --lvgl-bin."},
      {"a descriptor beside a sheet that is not PNG",
       Outputs({{"pcx", "x.pcx"}, {"descriptor", "x.fnt"}}),
       "--descriptor: engines read BMFont pages as PNG; name the sheet .png or add --format png."},
      {"--alpha and --no-alpha",
       Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}},
               [](ExportOutputs& o) { o.options.alpha = o.options.indexed = true; }),
       "use either --alpha or --no-alpha, not both."},
      {"the packed layout without a descriptor", Outputs({{"png", "x.png"}}, Packed),
       "--layout packed needs --descriptor: only the descriptor tells where each glyph is."},
      {"the packed layout without a descriptor", Outputs({{"gfx", "x.h"}}, Packed),
       "--layout packed needs --descriptor: only the descriptor tells where each glyph is."},
      {"the packed layout with a C header of the sheet",
       Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}, {"c-header", "x.h"}}, Packed),
       "--c-header with --layout packed needs --bits: the header then holds the glyphs, not the "
       "pages."},
      // A field's rows, each with outputs that keep every other.
      {"a distance range that is no range", FieldOutputs(),
       "--distance-range: 5 is no range: use an even number of pixels from 4 to 64.",
       Field(FieldKind::Sdf, [](Rendering& r) { r.distance_range = 5; })},
      {"a distance range that is no range", FieldOutputs(),
       "--distance-range: 66 is no range: use an even number of pixels from 4 to 64.",
       Field(FieldKind::Msdf, [](Rendering& r) { r.distance_range = 66; })},
      {"a distance field in a smooth mode", FieldOutputs(),
       "--sdf draws the field from the outlines at the size asked: leave out --mode grey.",
       Field(FieldKind::Sdf, [](Rendering& r) { r.grey = true; })},
      {"a distance field in a smooth mode", FieldOutputs(),
       "--msdf draws the field from the outlines at the size asked: leave out --mode "
       "antialiased.",
       Field(FieldKind::Msdf, [](Rendering& r) { r.antialias = 1; })},
      {"a distance field with the grid", Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}}),
       "--sdf needs --layout packed: each field is placed by its own box.",
       Field(FieldKind::Sdf)},
      {"a distance field in the binary descriptor",
       FieldOutputs([](ExportOutputs& o) {
         // The binary form is accepted by itself, as the kept outputs further down show, so it is
         // the field that breaks the rule here.
         o.options.descriptor_format = DescriptorFormat::Binary;
       }),
       "--sdf: the binary descriptor has no place for the distance field; write the text, XML "
       "or JSON form.",
       Field(FieldKind::Sdf)},
      {"a multi-channel field on an indexed page",
       FieldOutputs([](ExportOutputs& o) { o.options.indexed = true; }),
       "--msdf writes its three channels as an RGB page: leave out --no-alpha.",
       Field(FieldKind::Msdf)},
      {"a distance field in a side file other than the descriptor",
       Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}, {"vlw", "x.vlw"}}, Packed),
       "--vlw cannot hold a distance field: write it in a run without --sdf.",
       Field(FieldKind::Sdf)},
      {"channels without an outline", FieldOutputs(),
       "--channels puts the glyph and its outline in channels of their own: give --outline too.",
       Shadowed([](Rendering& r) { r.effects.channels = true; })},
      {"channels with a shadow", FieldOutputs(),
       "--channels holds the glyph and its outline, not a shadow, which a shader draws from "
       "them: leave out --shadow.",
       Outlined(true, [](Rendering& r) { r.effects.shadow = true; })},
      {"an outline or a shadow in the Antialiased mode", FieldOutputs(),
       "--outline is drawn from FreeType's coverage at the size asked: use -m grey (the default "
       "with it), or -m monochrome for hard edges, not -m antialiased.",
       Outlined(false, [](Rendering& r) {
         // Outlined turned grey on; it is cleared so that Antialiased is the only mode asked for.
         r.grey = false;
         r.antialias = 1;
       })},
      {"an outline or a shadow with a distance field", FieldOutputs(),
       "use either --shadow or --msdf, not both: a shader draws outlines and shadows from a "
       "field.",
       Shadowed([](Rendering& r) {
         // Shadowed turned grey on, and a field in grey breaks the rule about smooth modes.
         // Clearing it leaves the shadow beside the field as the thing to refuse.
         r.grey = false;
         r.field = FieldKind::Msdf;
       })},
      {"an outline or a shadow with the grid", Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}}),
       "--shadow needs --layout packed: each glyph is placed by its own box, which the effects "
       "grow.",
       Shadowed()},
      {"an outline or a shadow on an indexed page",
       FieldOutputs([](ExportOutputs& o) { o.options.indexed = true; }),
       "--outline bakes its colours into RGBA pages: leave out --no-alpha.", Outlined()},
      {"an outline or a shadow in a side file other than the descriptor",
       Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}, {"lvgl", "x.c"}}, Packed),
       "--lvgl holds each glyph's coverage alone, without an outline's or a shadow's colours: "
       "write it in a run without --outline.",
       Outlined()},
  };
  return cases;
}

// Each side of the padding, each axis of the spacing and of the page, alone, with the grid.
void AddLayoutCases(std::vector<Case>* cases) {
  // Adds a case whose PNG and descriptor are in order and whose layout kind is left at its
  // default, so the one option that set changes is all there is to refuse. Only the layout is
  // handed to set.
  const auto grid = [&](const char* rule, const char* message,
                        const std::function<void(LayoutOptions&)>& set) {
    cases->push_back({rule,
                      Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}},
                              [&](ExportOutputs& o) { set(o.layout); }),
                      message});
  };
  // The four cases share a rule and a message but set one side each: a rule that forgot, say, the
  // left side would pass the other three and fail on that one.
  const char* padded = "padding on any side with the grid";
  const char* padding = "--padding needs --layout packed.";
  grid(padded, padding, [](LayoutOptions& l) { l.padding.top = 1; });
  grid(padded, padding, [](LayoutOptions& l) { l.padding.right = 1; });
  grid(padded, padding, [](LayoutOptions& l) { l.padding.bottom = 1; });
  grid(padded, padding, [](LayoutOptions& l) { l.padding.left = 1; });
  const char* spaced = "spacing on either axis with the grid";
  const char* spacing = "--spacing needs --layout packed.";
  grid(spaced, spacing, [](LayoutOptions& l) { l.spacing.horizontal = 1; });
  grid(spaced, spacing, [](LayoutOptions& l) { l.spacing.vertical = 1; });
  const char* paged = "a page size on either axis with the grid";
  const char* texture = "--texture needs --layout packed.";
  // The other axis keeps its default, so a rule looking at the width alone would miss the next
  // case.
  grid(paged, texture, [](LayoutOptions& l) { l.largest_page.width = 1024; });
  grid(paged, texture, [](LayoutOptions& l) { l.largest_page.height = 1024; });
}

// Works in both directions: first each case must fire the rule it names, then each rule in the
// book must be named by a case. A new rule therefore fails this test until a case is written for
// it.
TEST(RulebookTest, EveryRuleIsFiredAndTellsItsMessage) {
  std::vector<Case> cases = Cases();
  AddLayoutCases(&cases);
  for (const Case& c : cases) {
    std::string message;
    const OutputRule* rule = BrokenRule(c.outputs, c.rendering, &message);
    // An ASSERT, since the next line reads the rule's name through this pointer.
    ASSERT_NE(rule, nullptr) << c.rule;
    // Compares the characters, not the pointers: the name in the case and the one in the rulebook
    // are separate strings.
    EXPECT_STREQ(rule->name, c.rule);
    EXPECT_EQ(message, c.message) << c.rule;
    // CheckOutputs must refuse with the same words as BrokenRule, so that a caller of either gets
    // one message.
    EXPECT_EQ(CheckOutputs(c.outputs, c.rendering).message(), c.message) << c.rule;
  }
  // A row with no case is a rule nothing shows to hold.
  for (const OutputRule& rule : OutputRules()) {
    size_t fired = 0;
    // Adds 1 for each case of the same name: "--alpha without a PNG sheet" has two cases and
    // counts 2, and a rule left at 0 is reported. The count goes by name only and relies on the
    // loop above for proof that the cases really fire.
    for (const Case& c : cases) fired += std::string(c.rule) == rule.name;
    EXPECT_GT(fired, 0u) << "no case fires \"" << rule.name << "\"";
  }
}

// The counterpart to the cases above: combinations close to the refused ones that must go through,
// so that a rule made too strict is noticed.
TEST(RulebookTest, OutputsThatKeepEveryRulePass) {
  const ExportOutputs kept[] = {
      Outputs({{"pcx", "x.pcx"}}),
      // Side files alone, one of them on standard output by a name of its own.
      Outputs({{"gfx", "x.h"}, {"vlw", "x.vlw"}, {"bdf", "/dev/stdout"}, {"c-header", "y.h"}}),
      Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}},
              [](ExportOutputs& o) {
                // Binary descriptors and indexed pages are refused only together with a field or
                // effects, and this rendering has neither.
                o.options.descriptor_format = DescriptorFormat::Binary;
                o.options.indexed = true;
              }),
      Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}, {"gfx", "x.h"}},
              [](ExportOutputs& o) {
                // Settings like those AddLayoutCases shows refused with the grid, allowed here by
                // the packed layout. Padding and spacing are again set on one side and one axis,
                // while the page differs in width and height.
                Packed(o);
                o.layout.padding = {0, 0, 0, 1};
                o.layout.spacing = {0, 1};
                o.layout.largest_page = {1024, 512};
              }),
      Outputs({{"c-header", "x.h"}},
              [](ExportOutputs& o) {
                // The C header alone satisfies both options: it takes a depth and it holds names
                // that a symbol sets.
                o.options.bits = 2;
                o.options.symbol = "font";
              }),
      Outputs({{"vlw", "x.vlw"}}, [](ExportOutputs& o) { o.options.bits = 8; }),
      Outputs({{"png", "x.png"}, {"descriptor", "x.fnt"}, {"c-header", "x.h"}},
              [](ExportOutputs& o) {
                Packed(o);
                // The depth is what lets the C header stand beside packed pages; without it the
                // same three files are one of the refused cases.
                o.options.bits = 1;
              }),
  };
  for (const ExportOutputs& outputs : kept) {
    std::string message;
    // An EXPECT, so one refusal does not hide the next; the message written by the broken rule
    // tells which rule it was.
    EXPECT_EQ(BrokenRule(outputs, Rendering(), &message), nullptr) << message;
  }
  // Each field with the outputs it needs, at the ends of its range.
  for (const Rendering& field :
       {Field(FieldKind::Sdf, [](Rendering& r) { r.distance_range = 4; }),
        Field(FieldKind::Msdf, [](Rendering& r) { r.distance_range = 64; })}) {
    // 4 and 64 are the limits themselves and must pass, where the cases above refuse 5 for being
    // odd and 66 for being too large.
    std::string message;
    EXPECT_EQ(BrokenRule(FieldOutputs(), field, &message), nullptr) << message;
  }
  // Effects on the packed page with its descriptor, hard-edged too, and split into channels.
  for (const Rendering& effects :
       {Outlined(), Outlined(true), Shadowed(), Shadowed([](Rendering& r) { r.grey = false; })}) {
    // The last of these has neither grey nor antialias set, so it shows that effects do not depend
    // on a smooth mode.
    std::string message;
    EXPECT_EQ(BrokenRule(FieldOutputs(), effects, &message), nullptr) << message;
  }
}

}  // namespace
