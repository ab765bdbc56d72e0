/*
 * Turns a format's name or a file name's ending into a row of one constant table, and through the
 * row's write pointer into the code that fills an open file. The Write functions share one
 * signature, so a caller hands over a SheetData and a FILE without knowing the format; they pick
 * the fields their writer takes and settle defaults such as the descriptor's form, the symbol and
 * LVGL's depth. The lookups return pointers into the table, which lives as long as the program, or
 * null when no row matches. Row order matters, since the default sheet format is simply the first
 * row.
 */
#include "formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "bdffont.h"
#include "cheader.h"
#include "gfxfont.h"
#include "lvglfont.h"
#include "pcxsheet.h"
#include "pngsheet.h"
#include "proof.h"
#include "vlwfont.h"

namespace {

// Like the other Write functions here, this has the exact signature of FormatWriter, so that its
// address can stand in a row of kFormats.
Status WritePcx(const SheetData& d, FILE* f) { return WritePcxSheet(d.glyphs, d.layout, f); }

Status WritePng(const SheetData& d, FILE* f) {
  return WritePngSheet(d.glyphs, d.layout, d.options.alpha, f, d.options.threads);
}

Status WriteBmFont(const SheetData& d, FILE* f) {
  // An explicit descriptor format wins over the file's ending: "a.XML" gives Xml and "a.fnt" Text,
  // but with the option set the ending is not heeded. The binary form has no ending of its own
  // here, so the option is the only way to it.
  const DescriptorFormat format = d.options.descriptor_format.value_or(
      IsXmlName(d.path)               ? DescriptorFormat::Xml
      : EndsWith(d.path, ".json") ? DescriptorFormat::Json
                                      : DescriptorFormat::Text);
  // A multi-channel page holds the glyphs in red, green and blue, as a grey one does.
  const bool alpha = d.options.alpha && d.layout.field != FieldKind::Msdf;
  const Rendering& rendering = d.glyphs.rendering();
  // The order of the tests decides: effects split over the channels come before baked colour, and
  // baked colour before alpha. A sheet that is both rgba and alpha is therefore described as
  // Baked, and an Msdf one without effects or colour as Grey even when alpha was asked for.
  const PageChannels channels = rendering.effects.any() && rendering.effects.channels
                                    ? PageChannels::Split
                                : rendering.rgba() ? PageChannels::Baked
                                : alpha            ? PageChannels::Alpha
                                                   : PageChannels::Grey;
  return WriteDescriptor(d.layout, d.metrics, d.page_files, format, channels, f);
}

// The prefix of a header's names: --symbol's, else made from its file's name.
std::string Symbol(const SheetData& d) {
  // A symbol given by option is passed on as it stands, so it must be an identifier already; only
  // the name made from the path goes through SymbolOfFileName.
  return d.options.symbol.empty() ? SymbolOfFileName(d.path) : d.options.symbol;
}

// With bits at 0 the header holds the sheet's pixels; 1, 2, 4 or 8 makes it hold the glyphs' own
// bitmaps instead.
Status WriteHeader(const SheetData& d, FILE* f) {
  return WriteCHeader(d.glyphs, d.layout, Symbol(d), f, d.options.bits);
}

// The depth option is not passed on, as the format has one bit a pixel whatever --bits says. The
// symbol names the font itself here, besides being the prefix of its arrays.
Status WriteGfx(const SheetData& d, FILE* f) { return WriteGfxFont(d.glyphs, d.layout, Symbol(d), f); }

Status WriteVlw(const SheetData& d, FILE* f) { return WriteVlwFont(d.glyphs, d.layout, d.metrics, f); }

Status WriteBdf(const SheetData& d, FILE* f) { return WriteBdfFont(d.glyphs, d.layout, d.metrics, f); }

// LVGL's font as the options shape it, for either of its files.
Status BuildLvgl(const SheetData& d, LvglFont* font) {
  // Zero bits means no choice was made, so the depth then follows whether the layout is smooth.
  // Both LVGL writers come through here, which keeps the C file and the binary file the same font
  // under the same options.
  const int bits = d.options.bits ? d.options.bits : LvglDefaultBits(d.layout.smooth());
  return BuildLvglFont(d.glyphs, d.layout, d.metrics, bits, !d.options.no_compress, font);
}

Status WriteLvgl(const SheetData& d, FILE* f) {
  LvglFont font;
  // The font is built whole before f is touched, so a font that cannot be built leaves nothing
  // written.
  if (Status s = BuildLvgl(d, &font); !s.ok()) return s;
  return WriteLvglC(font, Symbol(d), d.options.recipe, f);
}

// The binary form takes neither symbol nor recipe: both belong to the C source only.
Status WriteLvglBinary(const SheetData& d, FILE* f) {
  LvglFont font;
  if (Status s = BuildLvgl(d, &font); !s.ok()) return s;
  return WriteLvglBin(font, f);
}

Status WriteProofPng(const SheetData& d, FILE* f) {
  return WriteProof(d.glyphs, d.layout, d.options.proof_text, f);
}

// Designated initializers must follow the order of FormatInfo's fields, and a field left out keeps
// its default: no needs, no modifier, no depths. Endings not given are null. Keep the PCX row
// first, because DefaultSheetFormat takes row 0, and the sheets before the side files, as Formats
// promises. Depths is a mask of 1 << bits, so the .vlw row's 1u << 8 admits 8 bits alone.
const FormatInfo kFormats[] = {
    {.name = "pcx",
     .role = FormatRole::Sheet,
     .endings = {".pcx"},
     .label = "PCX Files (*.pcx)",
     .help = "",
     .write = WritePcx},
    {.name = "png",
     .role = FormatRole::Sheet,
     .endings = {".png"},
     .label = "PNG Files (*.png)",
     .help = "      --alpha            PNG in white with the ink as alpha, for tinting (the\n"
             "                         default beside a descriptor)\n"
             "      --no-alpha         PNG of grey indices even beside a descriptor\n",
     .write = WritePng,
     .needs = kTakesAlpha,
     .modifier = "alpha"},
    {.name = "descriptor",
     .role = FormatRole::Side,
     .endings = {".fnt", ".xml", ".json"},
     .label = "BMFont Files (*.fnt)",
     .help = "      --descriptor FILE  also a BMFont descriptor; XML when FILE ends in .xml,\n"
             "                         JSON when it ends in .json\n"
             "      --descriptor-format FORMAT\n"
             "                         text (default), xml, binary (BMFont's version 3) or\n"
             "                         json (as the web's BMFont loaders give it)\n",
     .write = WriteBmFont,
     .needs = kNeedsMetrics | kNeedsKerning | kNamesSheet,
     .modifier = "descriptor-format",
     .modifier_takes_value = true,
     .modifier_choices =
         [] {
           // The choices are read from the descriptor flavours themselves, so a flavour added
           // there is offered here without a second list. The lambda captures nothing, which is
           // what lets it convert to the plain function pointer of the field.
           std::vector<std::string> names;
           for (const DescriptorFlavour& f : kDescriptorFlavours) names.emplace_back(f.name);
           return names;
         }},
    {.name = "c-header",
     .role = FormatRole::Side,
     .endings = {".h"},
     .label = "C Header Files (*.h)",
     .help = "      --c-header FILE.h  also the sheet and its glyph table as C arrays\n"
             "      --symbol NAME      the header's or GFX font's prefix of names (default: from\n"
             "                         FILE's name)\n"
             "      --bits N           the C header's glyphs instead of the sheet, at 1, 2, 4 or 8\n"
             "                         bits a pixel, and the LVGL fonts' depth; a .vlw takes 8\n",
     .write = WriteHeader,
     .needs = kNeedsMetrics | kNeedsKerning | kHoldsSheet,
     .modifier = "symbol",
     .modifier_takes_value = true,
     .depths = kAnyDepth},
    {.name = "gfx",
     .role = FormatRole::Side,
     .endings = {".h"},
     .label = "Adafruit GFX Fonts (*.h)",
     .help = "      --gfx FILE.h       also an Adafruit GFX font: one bit a pixel, an antialiased\n"
             "                         pixel of at least half ink drawn\n",
     .write = WriteGfx,
     .needs = kNeedsMetrics | kHoldsInk,
     .modifier = "symbol",
     .modifier_takes_value = true},
    {.name = "vlw",
     .role = FormatRole::Side,
     .endings = {".vlw"},
     .label = "Smooth Fonts (*.vlw)",
     .help = "      --vlw FILE.vlw     also a smooth font (TFT_eSPI, LovyanGFX): 8 bits of alpha\n",
     .write = WriteVlw,
     .needs = kNeedsMetrics | kHoldsInk,
     .depths = 1u << 8},
    {.name = "bdf",
     .role = FormatRole::Side,
     .endings = {".bdf"},
     .label = "BDF Fonts (*.bdf)",
     .help = "      --bdf FILE.bdf     also a BDF font: one bit a pixel, as --gfx\n",
     .write = WriteBdf,
     .needs = kNeedsMetrics},
    {.name = "lvgl",
     .role = FormatRole::Side,
     .endings = {".c"},
     .label = "LVGL Fonts (*.c)",
     .help = "      --lvgl FILE.c      also an LVGL font (lv_font_fmt_txt) for LVGL 8 and 9, its\n"
             "                         glyphs at --bits (default 4 antialiased, 1 monochrome),\n"
             "                         named by --symbol; 2 and 4 bits compressed where smaller\n"
             "                         (LV_USE_FONT_COMPRESSED)\n"
             "      --no-compress      LVGL fonts with plain bitmaps\n",
     .write = WriteLvgl,
     .needs = kNeedsMetrics | kNeedsKerning | kHoldsInk,
     .modifier = "symbol",
     .modifier_takes_value = true,
     .depths = kAnyDepth},
    {.name = "lvgl-bin",
     .role = FormatRole::Side,
     .endings = {".bin"},
     .label = "LVGL Binary Fonts (*.bin)",
     .help = "      --lvgl-bin FILE.bin\n"
             "                         also the same LVGL font in the binary form LVGL loads at\n"
             "                         run time (lv_binfont_create)\n",
     .write = WriteLvglBinary,
     .needs = kNeedsMetrics | kNeedsKerning | kHoldsInk,
     .depths = kAnyDepth},
    // The dialog draws the same line in its sheet view.
    {.name = "proof",
     .role = FormatRole::Side,
     .endings = {".png"},
     .label = nullptr,
     .help = "      --proof FILE.png   also a picture of a line of text set from the font written,\n"
             "                         kerning included\n"
             "      --proof-text TEXT  the proof's line (default: the set's first 40 characters)\n",
     .write = WriteProofPng,
     .needs = kNeedsMetrics | kNeedsKerning,
     .modifier = "proof-text",
     .modifier_takes_value = true},
};

}  // namespace

std::span<const FormatInfo> Formats() { return kFormats; }

// The match is exact and minds letter case, unlike the matching of endings. The pointer stays
// valid for the whole run and must not be freed.
const FormatInfo* FindFormat(std::string_view name) {
  for (const FormatInfo& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}

const FormatInfo* DefaultSheetFormat() { return &kFormats[0]; }

// Compares backwards from the last character. The size test has to come first: std::equal gets no
// end for path, so a path shorter than suffix would be read past its beginning.
bool EndsWith(const std::string& path, std::string_view suffix) {
  return path.size() >= suffix.size() &&
         std::equal(suffix.rbegin(), suffix.rend(), path.rbegin(), [](char a, char b) {
           // Only the path's letter is lowered, so a suffix with a capital in it would match
           // nothing. The cast is needed because std::tolower is undefined for negative values,
           // which bytes of UTF-8 are where char is signed.
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

bool HasEnding(const FormatInfo& format, const std::string& path) {
  // The loop runs over all the array's places and skips null ones, so a row that fills all three,
  // as the descriptor's does, needs no null at its end.
  for (const char* ending : format.endings)
    if (ending && EndsWith(path, ending)) return true;
  return false;
}

// The role is tested as well as the ending, since side files share this table: "font.h" gives null
// rather than the C header, and "a.png" gives the PNG sheet, not the proof.
const FormatInfo* SheetFormatOfName(const std::string& path) {
  for (const FormatInfo& f : kFormats)
    if (f.role == FormatRole::Sheet && HasEnding(f, path)) return &f;
  return nullptr;
}

bool IsXmlName(const std::string& path) { return EndsWith(path, ".xml"); }
