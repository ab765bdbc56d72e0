/*
 * Turns option names and their values into a filled Request, and prints the help text from the
 * same table of rows. A row pairs a name with help and a handler; ApplyOption finds the row, and
 * its handler checks the value and stores it in the Request. Order matters while options are
 * applied, because a second font file starts a further font that takes the character and face
 * options after it. Once the last option is in, FinishRequest judges the combinations, picks the
 * sheet's format and lists the output files. Rows for side files and their modifiers are built
 * from the format table, so help, lookup and refusals follow that table.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "charset.h"
#include "cheader.h"
#include "fontdesc.h"
#include "intfield.h"

namespace {

constexpr char kUsageHead[] =
    "Usage: glyphgrid-export [OPTIONS] OUTPUT.pcx     (\"-\" writes to standard output)\n"
    "       glyphgrid-export [OPTIONS] --gfx FILE.h ...  (side files alone, no sheet)\n"
    "Renders the 95 printable ASCII characters of a font, or another set, into a PCX\n"
    "or PNG font sheet, and if asked a BMFont descriptor, a C header and fonts for\n"
    "display libraries (Adafruit GFX, smooth .vlw, BDF) of it. The C header and the\n"
    "display fonts may also be written alone, with no OUTPUT.\n"
    "\n";
constexpr char kUsageTail[] =
    "\n"
    "Exit status: 0 written, 1 could not render or write, 2 bad usage or value.\n";

// "a, b or c" of the words.
std::string Alternatives(const std::vector<std::string>& words) {
  std::string list;
  // The first word is tested before the last, so a single word stands without "or". Three words
  // get no separator, then ", ", then " or "; an empty list gives an empty string.
  for (size_t i = 0; i < words.size(); ++i)
    list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  return list;
}

// The words --format takes: the sheet formats of the table.
std::vector<std::string> SheetFormatNames() {
  std::vector<std::string> names;
  // Reading the table here keeps the help line of --format and its refusal in step with the
  // formats that can really be chosen.
  for (const FormatInfo& f : Formats())
    if (f.role == FormatRole::Sheet) names.emplace_back(f.name);
  return names;
}

// The value that word names among choices; false, and out left alone, when it names none.
template <typename T>
bool Choose(const char* word, std::initializer_list<std::pair<const char*, T>> choices,
            std::optional<T>* out) {
  // The comparison is exact, so case counts and abbreviations are refused. Callers make the
  // refusal themselves, since just they know the option's name.
  for (const auto& [name, value] : choices) {
    if (std::strcmp(word, name) == 0) {
      *out = value;
      return true;
    }
  }
  return false;
}

// A whole decimal number from low to high, or nothing.
std::optional<long> WholeNumber(const char* text, long low, long high) {
  // strtol stops at the first character it cannot use, so "12px" leaves end at the p and is
  // refused, and a text of blanks leaves end at its start. Leading blanks and a plus sign are
  // accepted, as strtol accepts them.
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
  // make a good number look out of range.
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  // The empty text needs its own test: there end points at the terminating zero, just as after a
  // complete number.
  if (!*text || *end || errno || n < low || n > high) return std::nullopt;
  return n;
}

// A decimal number of pixels from low to high, fractions allowed, in 1/64 pixels rounded to
// the nearest; nothing for another text.
std::optional<int32_t> Pixels64(const char* text, double low, double high) {
  // Works in 1/64 pixels so that fractions survive in an integer: 1.5 becomes 96 and 0.25 becomes
  // 16. The callers' limits reach 256 at most, which is 16384, far inside int32_t.
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  // The range test is written as a negation so that NaN, which fails both comparisons, is refused
  // too. strtod also reads hexadecimal, infinity and NaN; their letters are refused by strpbrk,
  // while an exponent such as 1e1 still passes as 10.
  if (!*text || *end || errno || !(v >= low && v <= high) || std::strpbrk(text, "xXpPnNiI"))
    return std::nullopt;
  return static_cast<int32_t>(std::lround(v * 64));
}

// RRGGBB or RRGGBBAA in hexadecimal, # before it or not; opaque without its alpha.
std::optional<Rgba> ColorValue(const char* text) {
  // One # is skipped and no more; a second one fails the digit test below.
  if (*text == '#') ++text;
  const size_t n = std::strlen(text);
  // Checking length and digits first leaves strtoul nothing to refuse: signs, blanks and an 0x
  // prefix are out, and eight digits fill 32 bits without overflow.
  if ((n != 6 && n != 8) || std::strspn(text, "0123456789abcdefABCDEF") != n) return std::nullopt;
  const auto v = static_cast<Rgba>(std::strtoul(text, nullptr, 16));
  // Red sits in the highest byte and alpha in the lowest. FFD700 is shifted to FFD70000 and gets
  // FF as its alpha, giving FFD700FF; eight digits are already in that order.
  return n == 6 ? v << 8 | 0xFFu : v;
}

// One of the effects' colours into its field, noting that it was given.
template <Rgba Effects::*Field, bool Request::*Given>
Status ApplyEffectColor(const OptionRow& row, const char* value, Request* r) {
  // The field and its flag are template arguments because a row holds a plain function pointer,
  // which cannot carry captured state. Each colour option is thus its own instance of this
  // function.
  const std::optional<Rgba> color = ColorValue(value);
  if (!color)
    return Status::Error(std::string("--") + row.name + ": " + Quoted(value) +
                         " is no colour: use RRGGBB or RRGGBBAA in hexadecimal, such as "
                         "FFD700 or #00000080.");
  r->settings.rendering.effects.*Field = *color;
  // The colours have defaults, so the value alone cannot tell whether the option was used.
  // FinishRequest reads the flag to refuse a colour whose outline or shadow is not asked for.
  r->*Given = true;
  return Status();
}

using Apply = Status (*)(const OptionRow& row, const char* value, Request* request);

// Whether the first font is a font file already, so that another file starts a further font.
bool FirstFontIsFile(const Request& r) {
  // The first font's file can stand in either of two places: source.file from --font-file, or the
  // face text when --face was given a path. Both options ask here, so they can be mixed and still
  // start further fonts alike.
  return !r.settings.source.file.empty() ||
         (r.face_given && !FaceTextFile(r.settings.face).empty());
}

// Starts a further font drawn from file: the options after it that say which characters and
// which face are its own.
void StartFont(std::string file, Request* r) {
  // fonts and font_charset_options grow together, so index k means the same font in both.
  // ApplyCharSet takes the back of each and FinishRequest walks them side by side; adding to one
  // alone would break both.
  MoreFont font;
  font.source.file = std::move(file);
  r->settings.fonts.push_back(std::move(font));
  r->font_charset_options.emplace_back();
}

Status ApplyCharSet(const OptionRow& row, const char* value, Request* r) {
  // Serves both --chars and --chars-file, and tells them apart by the row's name.
  const std::string name = std::string("--") + row.name;
  // The last font started has them.
  const bool more = !r->settings.fonts.empty();
  // Remembers which of the two options this font has had, empty while it has had neither. With
  // fonts a and b given in turn, a --chars after b touches b's entry and leaves a's as it was.
  std::string& option = more ? r->font_charset_options.back() : r->charset_option;
  CharSet& set = more ? r->settings.fonts.back().charset : r->settings.charset;
  CharSet& drawn = more ? r->settings.fonts.back().drawn : r->settings.drawn;
  // Repeating the same option is allowed and the later set replaces the earlier one; just the mix
  // of the two is refused, for each font on its own.
  if (!option.empty() && option != name)
    return Status::Error("use either --chars or --chars-file, not both.");
  option = name;
  // drawn belongs to the set read by --chars, where FROM=>TO draws one code and stores it under
  // another. It is emptied first so that nothing of an earlier set stays beside the new one.
  drawn.clear();
  const Status s =
      name == "--chars" ? ParseCharSet(value, &set, &drawn) : ReadCharSetFile(value, &set);
  if (!s.ok()) return Status::Error(name + ": " + s.message());
  return Status();
}

// A value of the packed layout's, read by Read into its field; the refusal names the option.
template <typename T, Status (*Read)(const std::string&, T*), T LayoutOptions::*Field>
Status ApplyLayoutValue(const OptionRow& row, const char* value, Request* r) {
  // The reader is a template argument and writes straight into the layout's field, so padding,
  // spacing and page size share this code and differ just in parser and target.
  if (Status s = Read(value, &(r->outputs.layout.*Field)); !s.ok())
    return Status::Error(std::string("--") + row.name + ": " + s.message());
  return Status();
}

Status ApplySideFile(const OptionRow& row, const char* value, Request* r) {
  // The slot is the format's position in the table, found by subtracting pointers, so row.format
  // must point into Formats() itself and not at a copy. A repeated option replaces the path, and
  // an empty path counts as not given, because FinishRequest skips empty slots.
  r->side_files[static_cast<size_t>(row.format - Formats().data())] = value;
  return Status();
}

Status ApplySymbol(const OptionRow&, const char* value, Request* r) {
  // The shape is tested before the reserved words, so that 9pt is told about its first digit while
  // a word such as int, well formed but taken, gets the other message.
  if (!IsCIdentifier(value))
    return Status::Error(std::string("--symbol: ") + Quoted(value) +
                         " is not a C identifier; use letters, digits and _, not a digit first.");
  if (IsReservedWord(value))
    return Status::Error(std::string("--symbol: ") + Quoted(value) +
                         " is a C or C++ keyword or standard name, which no compiler takes for "
                         "the font's; choose another.");
  r->outputs.options.symbol = value;
  return Status();
}

Status ApplyProofText(const OptionRow&, const char* value, Request* r) {
  if (!*value) return Status::Error("--proof-text: the text is empty; give the line to draw.");
  // UTF-8, as --chars-file reads it.
  CharSet characters;
  // The parsed characters are thrown away; the call is made for its error, so that text that
  // cannot be read is refused while the option is still known. The text is stored as it was given.
  if (Status s = CharSetFromText(value, &characters); !s.ok())
    return Status::Error("--proof-text: " + s.message());
  r->outputs.options.proof_text = value;
  return Status();
}

Status ApplyDescriptorFormat(const OptionRow& row, const char* value, Request* r) {
  // The names are matched exactly against the flavour table. The refusal lists the choices of the
  // row's own format, which is set because this handler is reached through a row made for a
  // format.
  const auto flavour =
      std::find_if(std::begin(kDescriptorFlavours), std::end(kDescriptorFlavours),
                   [&](const DescriptorFlavour& f) { return std::strcmp(f.name, value) == 0; });
  if (flavour == std::end(kDescriptorFlavours))
    return Status::Error(std::string("unknown descriptor format ") + Quoted(value) + ": use " +
                         Alternatives(row.format->modifier_choices()) + ".");
  r->outputs.options.descriptor_format = flavour->format;
  return Status();
}

// What the modifier of a format's row does; every modifier of the table has one.
Apply ModifierApply(std::string_view modifier) {
  // The names here must cover the modifiers of the format table. A new modifier needs a branch of
  // its own, since its row would otherwise hold a null handler and ApplyOption calls handlers
  // without testing them.
  if (modifier == "alpha")
    return [](const OptionRow&, const char*, Request* r) {
      r->outputs.options.alpha = true;
      return Status();
    };
  if (modifier == "symbol") return ApplySymbol;
  if (modifier == "descriptor-format") return ApplyDescriptorFormat;
  if (modifier == "proof-text") return ApplyProofText;
  return nullptr;
}

// The options before the formats' own, in the order they are matched.
const OptionRow kLeadingRows[] = {
    {"face", 'f', true,
     "  -f, --face NAME        font face (default \"Times New Roman\"); a path that begins\n"
     "                         with / or ~/ is a font file\n",
     [](const OptionRow&, const char* value, Request* r) {
       // A font file after the first font's file is a further font.
       if (std::string file = FaceTextFile(value); !file.empty() && FirstFontIsFile(*r)) {
         // Returns without touching face or face_given, so --font-file a.ttf followed by -f /b.ttf
         // gives two fonts and does not meet FinishRequest's refusal of --face beside --font-file.
         StartFont(std::move(file), r);
         return Status();
       }
       // Reached by a family name, or by a path while the first font is not yet a file. A later
       // name replaces an earlier one.
       r->settings.face = value;
       r->face_given = true;
       return Status();
     }},
    {"style", 'y', true,
     "  -y, --style TEXT       Regular, Italic, Bold or Bold Italic (default \"Regular\")\n",
     [](const OptionRow&, const char* value, Request* r) {
       r->settings.style = value;
       return Status();
     }},
    {"size", 's', true,
     "  -s, --size TEXT        size; the font is 10 x size pixels tall (default \"12\")\n",
     [](const OptionRow&, const char* value, Request* r) {
       // Kept as text and checked in FinishRequest, when it is known whether --px was used. The
       // flag is needed because size has a default, which must not count as a clash with --px.
       r->settings.size = value;
       r->size_given = true;
       return Status();
     }},
    {"px", 0, true,
     "      --px N             instead of a size, the font's cell N pixels tall; a\n"
     "                         negative N is the height of its characters\n",
     [](const OptionRow&, const char* value, Request* r) {
       // The limits are those of a signed 16-bit number, and 0 is cut out separately because it is
       // neither a cell height nor, negated, a character height.
       const std::optional<long> px = WholeNumber(value, INT16_MIN, INT16_MAX);
       if (!px || *px == 0)
         return Status::Error(std::string("--px: ") + Quoted(value) +
                              " is no height: use a whole number of pixels from 1 to 32767, or "
                              "a negative one for the height of the characters.");
       r->settings.px = *px;
       return Status();
     }},
    {"mode", 'm', true,
     "  -m, --mode MODE        monochrome (default), antialiased (8 x 8 blocks counted) or\n"
     "                         grey (FreeType's own 256-level antialiasing at the size)\n",
     [](const OptionRow&, const char* value, Request* r) {
       std::optional<int16_t> mode;
       if (!Choose<int16_t>(value, {{"monochrome", 0}, {"antialiased", 1}, {"grey", 2}}, &mode))
         return Status::Error(std::string("unknown mode ") + Quoted(value) +
                              ": use monochrome, antialiased or grey.");
       // Both switches are written each time, so a later -m fully replaces an earlier one:
       // monochrome gives 0 and false, antialiased 1 and false, grey 0 and true.
       r->settings.rendering.antialias = *mode == 1 ? 1 : 0;
       r->settings.rendering.grey = *mode == 2;
       // Lets FinishRequest tell a chosen monochrome from the default one; with an outline or
       // shadow the default turns to grey, the chosen one stays.
       r->mode_given = true;
       return Status();
     }},
    {"min-color", 0, true,
     "      --min-color N      antialiased and grey ramp start, 1 to 254 (default 1)\n",
     [](const OptionRow&, const char* value, Request* r) {
       // Stored as text, like the maximum, and read in FinishRequest, so that the order of
       // checking does not depend on the order of typing.
       r->mincolor = value;
       return Status();
     }},
    {"max-color", 0, true,
     "      --max-color N      antialiased and grey ramp end, 1 to 254 (default 254)\n",
     [](const OptionRow&, const char* value, Request* r) {
       r->maxcolor = value;
       return Status();
     }},
    {"project", 0, true,
     "      --project FILE     export every font of a project file (TOML: [[font]] tables\n"
     "                         of these options' long names), side by side\n",
     [](const OptionRow&, const char* value, Request* r) {
       // The true that closes this row marks it as command_line_only, for which ApplyOption
       // returns an error instead of calling the handler.
       r->project = value;
       return Status();
     },
     nullptr, true},
    {"only", 0, true,
     "      --only NAME        with --project, only the font of that name (may repeat)\n",
     [](const OptionRow&, const char* value, Request* r) {
       // Names gather in the order given and are not compared with anything here; a repeated name
       // is kept twice.
       r->only.emplace_back(value);
       return Status();
     },
     nullptr, true},
    {"list", 0, false,
     "      --list             with --project, print what each font would write, and stop\n",
     [](const OptionRow&, const char*, Request* r) {
       r->list = true;
       return Status();
     },
     nullptr, true},
    {"list-files", 0, false,
     "      --list-files       with --project, print each font's files read and written and\n"
     "                         its keys, tab-separated, one a line, for build systems; and stop\n",
     [](const OptionRow&, const char*, Request* r) {
       r->list_files = true;
       return Status();
     },
     nullptr, true},
    {"output-dir", 0, true,
     "      --output-dir DIR   with --project, write the fonts' files under DIR instead of\n"
     "                         the project's folder (a build tree); files read stay its own\n",
     [](const OptionRow&, const char* value, Request* r) {
       // FinishRequest takes an empty output_dir to mean that the option was not given, so an
       // empty name has to be refused here or it would be silently ignored.
       if (!*value) return Status::Error("--output-dir: the folder's name is empty.");
       r->output_dir = value;
       return Status();
     },
     nullptr, true},
    {"list-faces", 0, false,
     "      --list-faces       print the installed font families, one a line\n",
     [](const OptionRow&, const char*, Request* r) {
       r->list_faces = true;
       return Status();
     },
     nullptr, true},
    {"chars", 0, true,
     "      --chars SET        the characters instead of 32-126: code points and ranges,\n"
     "                         decimal or 0x hex, such as 32-126,160-255,0x20AC; 16 a row;\n"
     "                         FROM=>TO stores a glyph under another code (0xF005=>0xE000,\n"
     "                         0xF000-0xF00F=>0xE000)\n",
     ApplyCharSet},
    {"chars-file", 0, true,
     "      --chars-file FILE  the characters instead of 32-126: every distinct character\n"
     "                         of a UTF-8 text, in order, line ends left out\n",
     ApplyCharSet},
    {"layout", 0, true,
     "      --layout LAYOUT    grid (default), or packed: each glyph's ink box on\n"
     "                         power-of-two pages, for engines (needs --descriptor)\n",
     [](const OptionRow&, const char* value, Request* r) {
       std::optional<LayoutKind> kind;
       if (!Choose(value, {{"grid", LayoutKind::Grid}, {"packed", LayoutKind::Packed}}, &kind))
         return Status::Error("unknown layout " + Quoted(value) + ": use grid or packed.");
       r->outputs.layout.kind = *kind;
       return Status();
     }},
    {"padding", 0, true,
     "      --padding T,R,B,L  packed: pixels around each glyph (or one number for all)\n",
     ApplyLayoutValue<PackPadding, ReadPadding, &LayoutOptions::padding>},
    {"spacing", 0, true,
     "      --spacing H,V      packed: pixels between glyphs (or one number for both)\n",
     ApplyLayoutValue<PackSpacing, ReadSpacing, &LayoutOptions::spacing>},
    {"texture", 0, true,
     "      --texture W[xH]    packed: the largest page, powers of two (default 4096);\n"
     "                         further pages NAME_0.png, NAME_1.png, ... when one is full\n",
     ApplyLayoutValue<PackSize, ReadPageSize, &LayoutOptions::largest_page>},
    {"sdf", 0, false,
     "      --sdf              packed: each glyph's signed distance field instead of its\n"
     "                         ink, for engines that scale text (needs --descriptor)\n",
     [](const OptionRow&, const char*, Request* r) {
       // The field holds one kind, so without this test the later option would quietly replace the
       // earlier. --msdf makes the mirrored test, which catches the pair in either order;
       // repeating the same option is harmless.
       if (r->settings.rendering.field == FieldKind::Msdf)
         return Status::Error("use either --sdf or --msdf, not both.");
       r->settings.rendering.field = FieldKind::Sdf;
       return Status();
     }},
    {"msdf", 0, false,
     "      --msdf             packed: each glyph's multi-channel distance field, whose\n"
     "                         corners stay sharp when scaled (needs --descriptor)\n",
     [](const OptionRow&, const char*, Request* r) {
       if (r->settings.rendering.field == FieldKind::Sdf)
         return Status::Error("use either --sdf or --msdf, not both.");
       r->settings.rendering.field = FieldKind::Msdf;
       return Status();
     }},
    {"distance-range", 0, true,
     "      --distance-range N the field's range across the outline in pixels, even, 4\n"
     "                         to 64 (default 4); half of it borders each glyph\n",
     [](const OptionRow&, const char* value, Request* r) {
       const std::optional<long> range = WholeNumber(value, kMinDistanceRange, kMaxDistanceRange);
       // Half of the range lies on each glyph's border, so it must divide evenly: 4 gives 2 whole
       // pixels, while 5 would give 2.5 and is refused.
       if (!range || *range % 2)
         return Status::Error(std::string("--distance-range: ") + Quoted(value) +
                              " is no range: use an even number of pixels from 4 to 64.");
       r->settings.rendering.distance_range = static_cast<int>(*range);
       // The range has a default, so this flag is what lets FinishRequest refuse the option when
       // no distance field is asked for.
       r->range_given = true;
       return Status();
     }},
    {"outline", 0, true,
     "      --outline W        packed: an outline W pixels wide (fractions allowed, 0.25 to\n"
     "                         64) round each glyph, stroked by FreeType, baked into RGBA\n"
     "                         pages under the fill; grey edges unless -m monochrome\n",
     [](const OptionRow&, const char* value, Request* r) {
       // The smallest width becomes 16 in 1/64 pixels, so a given outline is above 0.
       // FinishRequest relies on that when it takes 0 or less to mean no outline.
       const std::optional<int32_t> width = Pixels64(value, 0.25, 64);
       if (!width)
         return Status::Error(std::string("--outline: ") + Quoted(value) +
                              " is no width: use pixels from 0.25 to 64, such as 2 or 1.5.");
       r->settings.rendering.effects.outline = *width;
       return Status();
     }},
    {"fill-color", 0, true,
     "      --fill-color C     with --outline or --shadow, the glyphs' colour, RRGGBB or\n"
     "                         RRGGBBAA (# optional; default FFFFFF)\n",
     ApplyEffectColor<&Effects::fill, &Request::fill_color_given>},
    {"outline-color", 0, true,
     "      --outline-color C  the outline's colour (default 000000)\n",
     ApplyEffectColor<&Effects::outline_color, &Request::outline_color_given>},
    {"shadow", 0, true,
     "      --shadow DX,DY[,BLUR]  packed: a shadow of glyph and outline under them, moved\n"
     "                         DX right and DY down and blurred by a Gaussian of radius\n"
     "                         BLUR (sigma BLUR / 2), in pixels, fractions allowed\n",
     [](const OptionRow&, const char* value, Request* r) {
       // Starts with one empty part and adds one at each comma, so empty parts are kept and not
       // skipped: "2,2," makes three parts, and the empty last one is refused by Pixels64.
       std::vector<std::string> parts(1);
       for (const char* at = value; *at; ++at)
         if (*at == ',')
           parts.emplace_back();
         else
           parts.back() += *at;
       // dx and dy start with no value and blur with 0. A wrong number of parts therefore leaves
       // dx empty and falls into the same refusal as a bad number, while two parts alone pass with
       // no blur. 1.5,1.5,2 becomes 96, 96 and 128.
       std::optional<int32_t> dx, dy, blur = 0;
       if (parts.size() == 2 || parts.size() == 3) {
         dx = Pixels64(parts[0].c_str(), -256, 256);
         dy = Pixels64(parts[1].c_str(), -256, 256);
         if (parts.size() == 3) blur = Pixels64(parts[2].c_str(), 0, 64);
       }
       if (!dx || !dy || !blur)
         return Status::Error(std::string("--shadow: ") + Quoted(value) +
                              " is no shadow: use DX,DY or DX,DY,BLUR in pixels, the move "
                              "-256 to 256 and the blur 0 to 64, such as 2,2 or 1.5,1.5,2.");
       Effects& fx = r->settings.rendering.effects;
       // A flag of its own is needed because a move of 0,0 is a valid shadow, so the numbers
       // cannot tell whether one was asked for.
       fx.shadow = true;
       fx.shadow_dx = *dx;
       fx.shadow_dy = *dy;
       fx.shadow_blur = *blur;
       return Status();
     }},
    {"shadow-color", 0, true,
     "      --shadow-color C   the shadow's colour (default 000000)\n",
     ApplyEffectColor<&Effects::shadow_color, &Request::shadow_color_given>},
    {"channels", 0, false,
     "      --channels         with --outline, for shaders: the glyph's coverage in red,\n"
     "                         the outlined glyph's in green and alpha, instead of colours\n",
     [](const OptionRow&, const char*, Request* r) {
       r->settings.rendering.effects.channels = true;
       return Status();
     }},
    {"format", 0, true, "",  // its line names the sheet formats: made with the rows
     [](const OptionRow&, const char* value, Request* r) {
       const FormatInfo* format = FindFormat(value);
       // FindFormat may also find a format that is not a sheet, so the role is tested as well.
       if (!format || format->role != FormatRole::Sheet)
         return Status::Error(std::string("unknown format ") + Quoted(value) + ": use " +
                              Alternatives(SheetFormatNames()) + ".");
       // Stored as a pointer into the format table, which lets FinishRequest compare it by address
       // with the format found from the file's name.
       r->format = format;
       return Status();
     }},
};

// The options after the formats' own.
const OptionRow kTrailingRows[] = {
    {"bits", 0, true, "",  // told with --c-header, whose glyphs it sets
     [](const OptionRow&, const char* value, Request* r) {
       std::optional<int> bits;
       // Compared as words and not as numbers, so 04 or +4 is refused although WholeNumber would
       // take it.
       if (!Choose<int>(value, {{"1", 1}, {"2", 2}, {"4", 4}, {"8", 8}}, &bits))
         return Status::Error(std::string("--bits: ") + Quoted(value) +
                              " is no depth: use 1, 2, 4 or 8.");
       r->outputs.options.bits = *bits;
       return Status();
     }},
    {"no-compress", 0, false, "",  // told with --lvgl, whose bitmaps it leaves plain
     [](const OptionRow&, const char*, Request* r) {
       r->outputs.options.no_compress = true;
       return Status();
     }},
    {"font-file", 0, true,
     "      --font-file PATH   draw with this font file instead of a face: TrueType,\n"
     "                         OpenType, Type 1, BDF or PCF; a second one (or -f PATH)\n"
     "                         starts another font, and the --chars, --chars-file and\n"
     "                         --face-index after it are its own: each character comes\n"
     "                         from the first font given it that has it\n",
     [](const OptionRow&, const char* value, Request* r) {
       // An empty path would mean no file, and the default face would be drawn unasked.
       if (!*value)
         return Status::Error("--font-file: the file name is empty; give a font file's path.");
       // The first file fills the first font's source and a later one starts a further font: with
       // a.ttf then b.ttf, a.ttf is in source.file and b.ttf in fonts[0].
       if (FirstFontIsFile(*r))
         StartFont(value, r);
       else
         r->settings.source.file = value;
       return Status();
     }},
    {"face-index", 0, true,
     "      --face-index N     which face of the font file, for collections (default 0)\n",
     [](const OptionRow&, const char* value, Request* r) {
       const std::optional<long> index = WholeNumber(value, 0, 0xFFFF);
       if (!index)
         return Status::Error(std::string("--face-index: ") + Quoted(value) +
                              " is no face index: use a whole number from 0 to 65535.");
       // The index belongs to the font started last. The given flag is left unset in this case,
       // because a further font always has a file and FinishRequest needs the flag just to check
       // that the first font has one.
       if (!r->settings.fonts.empty()) {
         r->settings.fonts.back().source.face_index = static_cast<int>(*index);
         return Status();
       }
       r->settings.source.face_index = static_cast<int>(*index);
       r->face_index_given = true;
       return Status();
     }},
    {"hinting", 0, true,
     "      --hinting MODE     native (the font's own instructions, default), auto\n"
     "                         (FreeType's autohinter) or none\n",
     [](const OptionRow&, const char* value, Request* r) {
       std::optional<gdi::Hinting> hinting;
       if (!Choose(value,
                   {{"native", gdi::Hinting::Native},
                    {"auto", gdi::Hinting::Auto},
                    {"none", gdi::Hinting::None}},
                   &hinting))
         return Status::Error(std::string("unknown hinting ") + Quoted(value) +
                              ": use native, auto or none.");
       r->settings.source.hinting = *hinting;
       return Status();
     }},
    {"help", 'h', false, "  -h, --help             show this help\n",
     [](const OptionRow&, const char*, Request* r) {
       r->help = true;
       return Status();
     },
     nullptr, true},
    {"version", 0, false, "      --version          show the version\n",
     [](const OptionRow&, const char*, Request* r) {
       r->version = true;
       return Status();
     },
     nullptr, true},
};

// The rows in --help's order; null where the formats' rows go, in the table's order.
const char* const kHelpOrder[] = {
    "face", "font-file", "face-index", "style", "size", "px", "mode", "hinting", "min-color",
    "max-color", "chars", "chars-file", "layout", "padding", "spacing", "texture", "sdf",
    "msdf", "distance-range", "outline", "fill-color", "outline-color", "shadow",
    "shadow-color", "channels", "format",
    nullptr, "project", "only", "list", "list-files", "output-dir", "list-faces", "help", "version",
};

// Builds the table at the first call and keeps it unchanged afterwards. FindOption and OptionRows
// hand out addresses into it, which stay valid for the rest of the program because the vector is
// static and never grows again.
const std::vector<OptionRow>& AllRows() {
  // Static and made before the rows, because the --format row keeps a bare pointer to its
  // characters.
  static const std::string format_help = "      --format FORMAT    " +
                                         Alternatives(SheetFormatNames()) +
                                         ", for an output name without either ending\n";
  static const std::vector<OptionRow> rows = [] {
    std::vector<OptionRow> t(std::begin(kLeadingRows), std::end(kLeadingRows));
    // Relies on --format being the last of the leading rows; a row added after it there would
    // receive this help text instead.
    t.back().help = format_help.c_str();
    // Searches the rows gathered so far. The trailing rows are not among them yet, so their names
    // must not be used by a modifier.
    const auto known = [&](const char* name) {
      return std::any_of(t.begin(), t.end(),
                         [&](const OptionRow& o) { return std::strcmp(o.name, name) == 0; });
    };
    // Taken by reference because the rows keep the address of f, and ApplySideFile and
    // FinishRequest turn such addresses back into table positions.
    for (const FormatInfo& f : Formats()) {
      // The format's lines go with the first of its rows.
      const size_t first = t.size();
      if (f.role == FormatRole::Side) t.push_back({f.name, 0, true, "", ApplySideFile, &f});
      // Formats that share a modifier share its option, named once.
      if (f.modifier && !known(f.modifier))
        t.push_back({f.modifier, 0, f.modifier_takes_value, "", ModifierApply(f.modifier), &f});
      // Beside --alpha goes a --no-alpha, added once however many formats share the modifier.
      if (f.modifier && std::string_view(f.modifier) == "alpha" && !known("no-alpha"))
        t.push_back({"no-alpha", 0, false, "",
                     [](const OptionRow&, const char*, Request* r) {
                       // Sets a flag of its own and does not clear alpha, so giving both options
                       // leaves both marks for later checks to see.
                       r->outputs.options.indexed = true;
                       return Status();
                     },
                     &f});
      // The format's other rows keep an empty help, so Usage prints the block once. A sheet format
      // whose modifier an earlier format already brought adds no row; the test then keeps t[first]
      // from reaching past the end.
      if (t.size() > first) t[first].help = f.help;
    }
    t.insert(t.end(), std::begin(kTrailingRows), std::end(kTrailingRows));
    return t;
  }();
  return rows;
}

}  // namespace

std::span<const OptionRow> OptionRows() { return AllRows(); }

// Takes the long name without its dashes and matches it exactly; one-letter forms are not looked
// at. The result is null for an unknown name.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : AllRows())
    if (name == row.name) return &row;
  return nullptr;
}

Status ApplyOption(std::string_view name, const char* value, Request* request) {
  const OptionRow* row = FindOption(name);
  if (!row) return Status::Error("unknown option --" + Escaped(name) + ".");
  if (row->command_line_only)
    return Status::Error(std::string("--") + row->name + " is for the command line only.");
  // A handler whose option takes a value never sees null: a missing value arrives as an empty
  // text, which --px for one refuses with its own message. An option without a value gets null
  // whatever the caller passed.
  return row->apply(*row, row->takes_value ? (value ? value : "") : nullptr, request);
}

// Follows kHelpOrder and not the table's order. A row without a format that is missing from that
// list is not printed, which suits --bits and --no-compress, whose help is told with other
// options.
std::string Usage() {
  std::string usage = kUsageHead;
  for (const char* name : kHelpOrder) {
    if (name) {
      // The result of FindOption is used without a test, so each name in kHelpOrder must be the
      // exact name of a row.
      usage += FindOption(name)->help;
      continue;
    }
    for (const OptionRow& row : AllRows())
      if (row.format) usage += row.help;
  }
  return usage + kUsageTail;
}

// Must run once, after the last option: it appends to outputs.files, so a second run would list
// the files twice. The first failed check is returned, and the request may be partly changed by
// then.
Status FinishRequest(const std::vector<std::string>& operands, Request* request) {
  ExportSettings& settings = request->settings;
  if (request->project.empty()) {
    const char* needs = request->list                  ? "--list"
                        : request->list_files          ? "--list-files"
                        : !request->output_dir.empty() ? "--output-dir"
                        : !request->only.empty()       ? "--only"
                                                       : nullptr;
    // The options are tried in a fixed order, so with both --list and --only given and no project,
    // --list is the one named.
    if (needs) return Status::Error(std::string(needs) + " needs --project, whose fonts it names.");
  }
  if (!request->project.empty()) {
    // settings_given is not raised by the handlers here; it must be counted by whoever applies the
    // options.
    if (request->settings_given > 0 || !operands.empty())
      return Status::Error("--project takes each font's options and files from the project; "
                           "give no other option or output file.");
    // Leaves before the output checks, so outputs stays empty for a project; its fonts bring their
    // own files.
    return Status();
  }
  // Returns before fonts, sizes and colours are checked, so other settings given beside it have no
  // effect on the answer.
  if (request->list_faces) {
    if (!operands.empty()) return Status::Error("--list-faces takes no output file.");
    return Status();
  }
  if (request->size_given && settings.px)
    return Status::Error("use either --size or --px, not both.");
  // What arrives here is a family name beside a font file. Two paths do not, because the handlers
  // turn the second into a further font.
  if (request->face_given && !settings.source.file.empty())
    return Status::Error("use either --face or --font-file, not both.");
  // A face typed as a font file's path is a font file as --font-file is, collections too.
  if (request->face_index_given && settings.source.file.empty() &&
      FaceTextFile(settings.face).empty())
    return Status::Error("--face-index needs a font file: --font-file, or a face that begins with "
                         "/ or ~/.");
  // A further font draws only what it is given.
  for (size_t k = 0; k < settings.fonts.size(); ++k)
    if (request->font_charset_options[k].empty())
      return Status::Error("the font " + Escaped(settings.fonts[k].source.file) +
                           " is given no characters: follow it with --chars or --chars-file.");
  ExportOutputs& outputs = request->outputs;
  // An empty path means the side file was not asked for, as in the loop that lists them below.
  const bool side_files = std::any_of(request->side_files.begin(), request->side_files.end(),
                                      [](const std::string& path) { return !path.empty(); });
  // Side files alone need no sheet; the files that name one are refused by the rulebook.
  if (operands.empty() && !side_files)
    return Status::Error("no output file given; use - for standard output.");
  if (operands.size() > 1) return Status::Error("only one output file can be given.");
  if (!operands.empty()) {
    const std::string& sheet = operands[0];
    if (sheet.empty())
      return Status::Error("the output file name is empty; give a name, or - for standard output.");
    // The name's ending decides; --format speaks for names without one, standard output among
    // them.
    const FormatInfo* format = request->format;
    // For a name with a known ending --format may repeat that format but not contradict it. For
    // "-" the format given counts, and without one the choice falls to the default below.
    if (const FormatInfo* named = SheetFormatOfName(sheet)) {
      if (format && format != named)
        return Status::Error("--format contradicts the ending of " + Escaped(sheet) + ".");
      format = named;
    }
    // Beside a descriptor a sheet whose name says no format is PNG, the format engines read.
    const bool descriptor =
        !request->side_files[static_cast<size_t>(FindFormat("descriptor") - Formats().data())]
             .empty();
    // Reached without a format when neither the name nor --format gave one; both earlier choices
    // take precedence over the descriptor's wish for PNG.
    if (!format) format = descriptor ? FindFormat("png") : DefaultSheetFormat();
    // The sheet goes in first, so it leads the list whenever there is one.
    outputs.files.push_back({format, sheet});
  } else if (request->format) {
    return Status::Error("--format names the sheet's format: give the sheet's file too.");
  }
  // Side files follow in the table's order, not in the order they were typed. The slots of sheet
  // formats stay empty, since ApplySideFile is attached to side formats alone.
  for (size_t row = 0; row < Formats().size(); ++row)
    if (!request->side_files[row].empty())
      outputs.files.push_back({&Formats()[row], request->side_files[row]});
  // The flag is tested and not the range itself, which holds its default even when no field is
  // drawn.
  if (request->range_given && settings.rendering.field == FieldKind::None)
    return Status::Error("--distance-range needs --sdf or --msdf.");
  Effects& effects = settings.rendering.effects;
  // These checks wait until here so that --outline-color may be typed before --outline.
  if (request->outline_color_given && effects.outline <= 0)
    return Status::Error("--outline-color needs --outline.");
  if (request->shadow_color_given && !effects.shadow)
    return Status::Error("--shadow-color needs --shadow.");
  if (request->fill_color_given && !effects.any())
    return Status::Error("--fill-color needs --outline or --shadow: a page without them holds "
                         "the glyphs' coverage, which an engine colours.");
  // In this mode the channels carry coverage, which leaves no place for a fill or outline colour
  // to show; refusing them avoids options that would silently do nothing.
  if (effects.channels && (request->fill_color_given || request->outline_color_given))
    return Status::Error("--channels writes coverage, not colours, which a shader gives: leave "
                         "out --fill-color and --outline-color.");
  // Effects are drawn from FreeType's coverage unless a mode is asked for.
  if (effects.any() && !request->mode_given && settings.rendering.field == FieldKind::None)
    settings.rendering.grey = true;
  // Comes after the file list is complete and the grey default is set, because it judges the two
  // together.
  if (Status s = CheckOutputs(outputs, settings.rendering); !s.ok()) return s;

  // The maximum is checked before the minimum, as the dialog does.
  if (Status s = ReadColorField(request->maxcolor, &settings.rendering.maxcolor); !s.ok())
    return Status::Error("--max-color: " + s.message());
  if (Status s = ReadColorField(request->mincolor, &settings.rendering.mincolor); !s.ok())
    return Status::Error("--min-color: " + s.message());

  // A size whose height does not fit is a bad value, told before any work.
  if (Status s = CheckSizeTexts(settings.size, settings.px, settings.rendering.antialias > 0);
      !s.ok())
    return Status::Error((settings.px ? "--px: " : "--size: ") + s.message());
  return Status();
}
