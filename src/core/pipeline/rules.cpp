/*
 * Decides whether the outputs and the way of drawing can go together, and words the refusal when
 * they cannot. The rules are rows of one constant table, and BrokenRule runs their tests from the
 * top until one returns true. That test has left in its Parts the texts for its message's {}
 * marks, in their order, and Filled puts them in. The functions before the table are questions
 * that rows share, or tests too long to stand inside a row. Row order matters: it picks the
 * refusal when several rules are broken, and some later rows count on earlier ones having passed.
 */
#include "rules.h"

#include <cstring>
#include <utility>

#include "sheetfile.h"

namespace {

using Parts = std::vector<std::string>;

// This works because a format's name is also its option's name: "lvgl" gives "--lvgl".
std::string OptionOf(const FormatInfo& format) { return std::string("--") + format.name; }

// The format's kTakesAlpha bit decides, not the file's ending. With no sheet at all the answer is
// false, so the rows for --alpha and --no-alpha refuse that case too. Like the other tests here,
// it needs every file's format to be set.
bool PngSheet(const ExportOutputs& o) {
  const OutputFile* sheet = o.sheet();
  return sheet && (sheet->format->needs & kTakesAlpha);
}

// The first side file whose format needs all of needs; null for none.
const OutputFile* SideNeeding(const ExportOutputs& o, unsigned needs) {
  for (const OutputFile& file : o.files)
    if (file.format->role == FormatRole::Side && (file.format->needs & needs) == needs)
      return &file;
  return nullptr;
}

// Whether a file is written whose format the option modifier shapes; several may share one.
bool WritesModifier(const ExportOutputs& o, const char* modifier) {
  // The modifier is tested for null first, since strcmp must not be given a null pointer.
  for (const OutputFile& file : o.files)
    if (file.format->modifier && std::strcmp(file.format->modifier, modifier) == 0) return true;
  return false;
}

bool Packed(const ExportOutputs& o) { return o.layout.kind == LayoutKind::Packed; }

bool Field(const Rendering& r) { return r.field != FieldKind::None; }
// The option an outline or a shadow was asked for by, which the effects' refusals name.
std::string EffectOption(const Rendering& r) {
  // Ask only once effects.any() is known to hold, as the rows do: anything without an outline
  // comes out as "--shadow". With both effects the outline is the one named.
  return r.effects.outline > 0 ? "--outline" : "--shadow";
}
// Ask only when Field(r) holds, since a rendering without a field would also come out as "--sdf".
std::string FieldOption(const Rendering& r) {
  return r.field == FieldKind::Msdf ? "--msdf" : "--sdf";
}
// True, with the one part named: for rows whose message names one option.
bool Named(std::string part, Parts* parts) {
  *parts = {std::move(part)};
  // The constant true lets a row end its && chain with Named, so the part is set only after every
  // condition before it has held.
  return true;
}

// A side file on "-", which is the sheet's, or one that would meet the sheet or an earlier
// side file in one file or stream, however either is spelt: standard output by any name ("-",
// /dev/stdout, /proc/self/fd/1, the file it goes to) is one stream, which two outputs would
// interleave, and one file by any name ("./", "sub/..", a link, a hard link) one file.
bool SharedFile(const ExportOutputs& o, const Rendering&, Parts* parts) {
  for (const OutputFile& file : o.files) {
    if (file.format->role != FormatRole::Side) continue;
    // A side file on "-" is refused even when no sheet is written.
    bool shared = file.path == "-";
    // The sheet counts wherever it stands in the list, another side file only when it comes
    // earlier. Comparing addresses gives that order because both files are elements of one vector.
    // So when two side files share a place, the later one is named, and not both.
    for (const OutputFile& other : o.files)
      if (&other != &file && (other.format->role == FormatRole::Sheet || &other < &file) &&
          SamePlace(other.path, file.path))
        shared = true;
    if (shared) {
      *parts = {OptionOf(*file.format)};
      return true;
    }
  }
  return false;
}

// --bits for a format that takes depths, but not this one.
bool DepthNotTaken(const ExportOutputs& o, const Rendering&, Parts* parts) {
  // depths is a set of bits, with bit d standing for d bits a pixel. A format taking 1, 2 and 4
  // has 2 + 4 + 16 = 22; asked for 8, 22 & 256 is 0 and the list reads "1, 2, 4". The shift is
  // defined only for bits from 0 to 31, and 0 means that no depth was asked for.
  const int bits = o.options.bits;
  if (!bits) return false;
  for (const OutputFile& file : o.files) {
    const unsigned depths = file.format->depths;
    // A format with no depths at all ignores --bits and is passed over, so it can stand beside one
    // that takes the depth.
    if (!depths || (depths & 1u << bits)) continue;
    std::string taken;
    for (int d = 1; d <= 8; ++d)
      if (depths & 1u << d) taken += (taken.empty() ? "" : ", ") + std::to_string(d);
    *parts = {"--bits " + std::to_string(bits), OptionOf(*file.format), taken};
    return true;
  }
  return false;
}

// One file that takes depths is enough to pass; whether it takes this depth is DepthNotTaken's
// question. The message's list is built from Formats(), so a new format with depths appears in it
// without a change here.
bool DepthWithoutTaker(const ExportOutputs& o, const Rendering&, Parts* parts) {
  if (!o.options.bits) return false;
  for (const OutputFile& file : o.files)
    if (file.format->depths) return false;
  std::string takers;
  for (const FormatInfo& format : Formats())
    if (format.depths) takers += (takers.empty() ? "" : " or ") + OptionOf(format);
  *parts = {takers};
  return true;
}

// Padding, spacing and the page size are the packed layout's alone: any side or axis set
// with the grid is refused.
bool GridPadded(const ExportOutputs& o, const Rendering&, Parts*) {
  const PackPadding& p = o.layout.padding;
  return !Packed(o) && (p.top || p.right || p.bottom || p.left);
}

bool GridSpaced(const ExportOutputs& o, const Rendering&, Parts*) {
  return !Packed(o) && (o.layout.spacing.horizontal || o.layout.spacing.vertical);
}

bool GridPaged(const ExportOutputs& o, const Rendering&, Parts*) {
  // The comparison is with a fresh LayoutOptions, so it follows a change of the default. A page
  // size equal to the default passes with the grid, as it cannot be told from one not given.
  const PackSize page = LayoutOptions().largest_page;
  return !Packed(o) &&
         (o.layout.largest_page.width != page.width || o.layout.largest_page.height != page.height);
}

const OutputRule kRules[] = {
    {"--alpha without a PNG sheet", "--alpha needs a PNG sheet: name it .png or add --format png.",
     [](const ExportOutputs& o, const Rendering&, Parts*) { return o.options.alpha && !PngSheet(o); }},
    {"--no-alpha without a PNG sheet",
     "--no-alpha needs a PNG sheet: name it .png or add --format png.",
     [](const ExportOutputs& o, const Rendering&, Parts*) { return o.options.indexed && !PngSheet(o); }},
    {"--descriptor-format without a descriptor", "--descriptor-format needs --descriptor.",
     [](const ExportOutputs& o, const Rendering&, Parts*) {
       // has_value asks whether a form was chosen at all, whichever it is.
       return o.options.descriptor_format.has_value() && !WritesModifier(o, "descriptor-format");
     }},
    {"--symbol without a file whose names it sets", "--symbol needs --c-header, --gfx or --lvgl.",
     [](const ExportOutputs& o, const Rendering&, Parts*) {
       return !o.options.symbol.empty() && !WritesModifier(o, "symbol");
     }},
    {"--proof-text without a proof", "--proof-text needs --proof.",
     [](const ExportOutputs& o, const Rendering&, Parts*) {
       return !o.options.proof_text.empty() && !WritesModifier(o, "proof-text");
     }},
    {"a file that names the sheet, without one",
     "{} names the sheet's file: give the sheet's file too.",
     [](const ExportOutputs& o, const Rendering&, Parts* parts) {
       const OutputFile* file = SideNeeding(o, kNamesSheet);
       if (!file || o.sheet()) return false;
       *parts = {OptionOf(*file->format)};
       return true;
     }},
    {"a file that names the sheet, with the sheet on standard output",
     "{} names the sheet's file: write the sheet to a file, not to standard output.",
     [](const ExportOutputs& o, const Rendering&, Parts* parts) {
       const OutputFile* file = SideNeeding(o, kNamesSheet);
       // The missing sheet is tested before its path is read; that case has already been refused
       // by the row above.
       if (!file || !o.sheet() || o.sheet()->path != "-") return false;
       *parts = {OptionOf(*file->format)};
       return true;
     }},
    {"a side file on \"-\" or in another output's file or stream", "{} needs a file of its own.",
     SharedFile},
    {"--no-compress without an LVGL font", "--no-compress needs --lvgl or --lvgl-bin.",
     [](const ExportOutputs& o, const Rendering&, Parts*) {
       return o.options.no_compress && !o.Find("lvgl") && !o.Find("lvgl-bin");
     }},
    {"--bits at a depth a format does not take",
     "{}: {} takes {} bits a pixel only; write it in a run of its own.", DepthNotTaken},
    {"--bits without a format that takes a depth", "--bits needs {}.", DepthWithoutTaker},
    {"a descriptor beside a sheet that is not PNG",
     "--descriptor: engines read BMFont pages as PNG; name the sheet .png or add --format png.",
     [](const ExportOutputs& o, const Rendering&, Parts*) {
       // Without a sheet this row stays silent, because PngSheet alone would be false there and
       // give a message about the wrong thing.
       return o.Find("descriptor") && o.sheet() && !PngSheet(o);
     }},
    {"--alpha and --no-alpha", "use either --alpha or --no-alpha, not both.",
     [](const ExportOutputs& o, const Rendering&, Parts*) { return o.options.alpha && o.options.indexed; }},
    {"the packed layout without a descriptor",
     "--layout packed needs --descriptor: only the descriptor tells where each glyph is.",
     [](const ExportOutputs& o, const Rendering&, Parts*) { return Packed(o) && !o.Find("descriptor"); }},
    // The sheet's form holds one sheet; the glyphs' form is the same in either layout.
    {"the packed layout with a C header of the sheet",
     "--c-header with --layout packed needs --bits: the header then holds the glyphs, not the "
     "pages.",
     [](const ExportOutputs& o, const Rendering&, Parts*) {
       // Any depth other than 0 lets the header through, since it then holds the glyphs.
       return Packed(o) && o.Find("c-header") && !o.options.bits;
     }},
    {"padding on any side with the grid", "--padding needs --layout packed.", GridPadded},
    {"spacing on either axis with the grid", "--spacing needs --layout packed.", GridSpaced},
    {"a page size on either axis with the grid", "--texture needs --layout packed.", GridPaged},
    // A distance field: its range, the mode that draws it, and the outputs that can hold it
    // (its descriptor is the packed layout's, asked for above).
    {"a distance range that is no range",
     "--distance-range: {} is no range: use an even number of pixels from 4 to 64.",
     [](const ExportOutputs&, const Rendering& r, Parts* parts) {
       const int range = r.distance_range;
       // The range is looked at only when a field is drawn. It has to be even because it is twice
       // a whole spread: 8 stands for a spread of 4. So 4 and 64 pass, while 2, 5 and 66 are
       // refused.
       if (!Field(r) || (range >= kMinDistanceRange && range <= kMaxDistanceRange && range % 2 == 0))
         return false;
       *parts = {std::to_string(range)};
       return true;
     }},
    {"a distance field in a smooth mode",
     "{} draws the field from the outlines at the size asked: leave out --mode {}.",
     [](const ExportOutputs&, const Rendering& r, Parts* parts) {
       if (!Field(r) || !r.smooth()) return false;
       *parts = {FieldOption(r), r.grey ? "grey" : "antialiased"};
       return true;
     }},
    {"a distance field with the grid",
     "{} needs --layout packed: each field is placed by its own box.",
     [](const ExportOutputs& o, const Rendering& r, Parts* parts) {
       return Field(r) && !Packed(o) && Named(FieldOption(r), parts);
     }},
    {"a distance field in the binary descriptor",
     "{}: the binary descriptor has no place for the distance field; write the text, XML or JSON "
     "form.",
     [](const ExportOutputs& o, const Rendering& r, Parts* parts) {
       // An optional without a value equals no form, so a descriptor whose form was not given
       // passes this row.
       return Field(r) && o.options.descriptor_format == DescriptorFormat::Binary &&
              Named(FieldOption(r), parts);
     }},
    {"a multi-channel field on an indexed page",
     "--msdf writes its three channels as an RGB page: leave out --no-alpha.",
     [](const ExportOutputs& o, const Rendering& r, Parts*) {
       return r.field == FieldKind::Msdf && o.options.indexed;
     }},
    {"a distance field in a side file other than the descriptor",
     "{} cannot hold a distance field: write it in a run without {}.",
     [](const ExportOutputs& o, const Rendering& r, Parts* parts) {
       // Formats are compared by address, so each file's format must point to the very row that
       // FindFormat returns, not to a copy. The first side file that is not the descriptor is the
       // one named.
       if (!Field(r)) return false;
       for (const OutputFile& file : o.files)
         if (file.format->role == FormatRole::Side && file.format != FindFormat("descriptor")) {
           *parts = {OptionOf(*file.format), FieldOption(r)};
           return true;
         }
       return false;
     }},
    // Outlines and shadows: their colours baked into RGBA pages, placed by the packed layout
    // (whose descriptor is asked for above) from the coverage FreeType draws.
    {"channels without an outline",
     "--channels puts the glyph and its outline in channels of their own: give --outline too.",
     [](const ExportOutputs&, const Rendering& r, Parts*) {
       return r.effects.channels && r.effects.outline <= 0;
     }},
    {"channels with a shadow",
     "--channels holds the glyph and its outline, not a shadow, which a shader draws from "
     "them: leave out --shadow.",
     [](const ExportOutputs&, const Rendering& r, Parts*) {
       return r.effects.channels && r.effects.shadow;
     }},
    {"an outline or a shadow in the Antialiased mode",
     "{} is drawn from FreeType's coverage at the size asked: use -m grey (the default with "
     "it), or -m monochrome for hard edges, not -m antialiased.",
     [](const ExportOutputs&, const Rendering& r, Parts* parts) {
       // Named stands last in the chain, so EffectOption is asked only when there is an effect to
       // name.
       return r.effects.any() && r.antialias && Named(EffectOption(r), parts);
     }},
    {"an outline or a shadow with a distance field",
     "use either {} or {}, not both: a shader draws outlines and shadows from a field.",
     [](const ExportOutputs&, const Rendering& r, Parts* parts) {
       // The parts follow the order of the marks: an outline with a multi-channel field reads "use
       // either --outline or --msdf, not both".
       if (!r.effects.any() || !Field(r)) return false;
       *parts = {EffectOption(r), FieldOption(r)};
       return true;
     }},
    {"an outline or a shadow with the grid",
     "{} needs --layout packed: each glyph is placed by its own box, which the effects grow.",
     [](const ExportOutputs& o, const Rendering& r, Parts* parts) {
       return r.effects.any() && !Packed(o) && Named(EffectOption(r), parts);
     }},
    {"an outline or a shadow on an indexed page",
     "{} bakes its colours into RGBA pages: leave out --no-alpha.",
     [](const ExportOutputs& o, const Rendering& r, Parts* parts) {
       return r.effects.any() && o.options.indexed && Named(EffectOption(r), parts);
     }},
    {"an outline or a shadow in a side file other than the descriptor",
     "{} holds each glyph's coverage alone, without an outline's or a shadow's colours: write "
     "it in a run without {}.",
     [](const ExportOutputs& o, const Rendering& r, Parts* parts) {
       // A run that gets this far with an effect has the packed layout and no distance field, as
       // the rows above refuse the rest. The descriptor is let through because it only places the
       // glyphs on the pages.
       if (!r.effects.any()) return false;
       for (const OutputFile& file : o.files)
         if (file.format->role == FormatRole::Side && file.format != FindFormat("descriptor")) {
           *parts = {OptionOf(*file.format), EffectOption(r)};
           return true;
         }
       return false;
     }},
};

// message with each {} replaced by the next of parts.
std::string Filled(const char* message, const Parts& parts) {
  std::string text = message;
  size_t at = 0;
  for (const std::string& part : parts) {
    // The search goes on after the inserted text, so a "{}" inside a part is not taken for a mark.
    // Parts beyond the last mark are dropped, and marks beyond the last part stay in the text, so
    // a row's test must supply as many as its message has.
    if ((at = text.find("{}", at)) == std::string::npos) break;
    text.replace(at, 2, part);
    at += part.size();
  }
  return text;
}

}  // namespace

// The span looks into the static table, so it stays valid for the whole run and copies nothing.
std::span<const OutputRule> OutputRules() { return kRules; }

// Returns null when every rule holds, and then leaves message as it was. Otherwise message must
// point to a string, and the result points into the static table, so the caller does not own it.
const OutputRule* BrokenRule(const ExportOutputs& outputs, const Rendering& rendering,
                             std::string* message) {
  for (const OutputRule& rule : kRules) {
    // Made anew for each rule, so that no text from one row can reach another's message.
    Parts parts;
    if (!rule.broken(outputs, rendering, &parts)) continue;
    *message = Filled(rule.message, parts);
    return &rule;
  }
  return nullptr;
}
