// The one export both programs run: request, checks, font, capture, layout, every output,
// all committed or none.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "charset.h"
#include "fontmetrics.h"
#include "formats.h"
#include "gdi.h"
#include "glyphtable.h"
#include "layout.h"
#include "rendering.h"
#include "status.h"

// A font after the first of an export, with characters of its own: drawn at the first font's
// size and hinting, on its base line.
struct MoreFont {
  gdi::FontSource source;  // its file and face; the hinting is the first font's
  CharSet charset;         // the codes it is given, as stored
  CharSet drawn;           // the font's code each is drawn from (remapped); empty: itself
};

// The font and how it is drawn: the three texts as the boxes show them, the rendering, the
// characters, and a font file instead of the face text with the hinting.
struct ExportSettings {
  std::string face = "Times New Roman";
  std::string style = "Regular";
  std::string size = "12";
  long px = 0;  // the height in pixels (MakeFontDescription), instead of the size; 0 for none
  Rendering rendering;
  CharSet charset = DefaultCharSet();  // the sheet's characters, in order
  gdi::FontSource source;
  // The font's code each character of charset is drawn from, where codes are remapped
  // (ParseCharSet's "=>"); empty: each is drawn as itself.
  CharSet drawn;
  // Further fonts: each character comes from the first font (this one first) that is given it
  // and has it, else from the first that is given it, as that face's missing glyph. The sheet
  // holds charset, then each further font's codes not stored before, in order. The first font
  // sets the line's height and base; kerning is only between glyphs of one font.
  std::vector<MoreFont> fonts;
  // Followed and stopped from another thread, when given: a cancel ends the export with the
  // error kCancelled before any file is put in place, leaving none behind.
  Progress* progress = nullptr;
  // The threads the capture draws on; 0 for its own choice, one a processor up to what it gains
  // from. Many exports side by side take one each.
  int threads = 0;
};

// One file of an export: its format's row and its name ("-" is standard output).
struct OutputFile {
  const FormatInfo* format = nullptr;
  std::string path;
};

// The size of a sheet's pages: how many, and their pixels at a byte each, as the PCX and the
// indexed PNG hold them before compression.
struct SheetSize {
  size_t pages = 0;
  uint64_t bytes = 0;
};

// Beyond these a set is large enough to ask about before it is written.
inline constexpr size_t kLargeSetPages = 64;
inline constexpr uint64_t kLargeSetBytes = uint64_t{1} << 30;
inline bool IsLargeSet(const SheetSize& size) {
  return size.pages > kLargeSetPages || size.bytes > kLargeSetBytes;
}
// "2,988 pages (750 MB of pixels)", for the question and the warning.
std::string DescribeSheetSize(const SheetSize& size);
// "2,988": a count with its thousands grouped, as people read counts.
std::string GroupedCount(long long n);

// What one export writes: its files, the sheet (if any) first, and their options.
struct ExportOutputs {
  std::vector<OutputFile> files;
  FormatOptions options;
  // Whether a place that cannot be written is refused before the capture; the dialog, which
  // reports a file it could not open only after capturing, as it always has, turns it off.
  bool check_places_first = true;
  LayoutOptions layout;  // where the glyphs go on the sheet
  // Called, when given, once the layout is known and before any file is opened, for a sheet
  // that IsLargeSet: false stops the export with kCancelled. The dialog asks, the exporter
  // warns.
  std::function<bool(const SheetSize&)> confirm_large;

  // The sheet alone, in format (PCX when null).
  static ExportOutputs Sheet(std::string path, const FormatInfo* format = nullptr);
  // The file of the format called name; null when there is none.
  const OutputFile* Find(std::string_view name) const;
  // The sheet's file; null when none is written.
  const OutputFile* sheet() const;
  // Whether any output needs all of needs (FormatNeeds).
  bool Needs(unsigned needs) const;
};

// The one check of what an export writes and how it is drawn, before any work: the
// rulebook's rows (rules.h) in order, the first broken one's refusal. The messages are the
// exporter's, naming its options.
Status CheckOutputs(const ExportOutputs& outputs, const Rendering& rendering = Rendering());

// The distance ranges a field may have: twice the spreads FreeType's renderers take.
inline constexpr int kMinDistanceRange = 4;
inline constexpr int kMaxDistanceRange = 64;

// The name of page i of n of the sheet named path: path itself for one page, else with "_i"
// before its ending (sheet.png: sheet_0.png, sheet_1.png, ...).
std::string PagePath(const std::string& path, size_t i, size_t n);

// Writes every output from the captured table, each to a file of its own, and puts them in
// place only when all are complete: all or none. metrics (MeasureFont, with kerning for a
// format that needs it) serve the outputs that describe the sheet. The layout is made once
// here, and an oversized sheet refused before any file is touched. progress, when given,
// counts the files (a sheet's every page) as they are written, and stops them.
Status WriteOutputs(const ExportOutputs& outputs, const GlyphTable& glyphs,
                    const FontMetrics& metrics, Progress* progress = nullptr,
                    std::vector<std::string>* warnings = nullptr);

// The message of an export that ran out of memory where no step had a sentence of its own.
inline constexpr char kOutOfMemory[] =
    "Out of memory: there is not enough memory for this export; choose a smaller size or fewer "
    "characters.";

// The whole export: the checks, the font, the capture of every character of the set into
// glyphs (made to hold the set), the layout and the files. A set too large for the sheet at
// the font's size is refused before the capture. missing, when given, receives the codes the
// face lacks. Memory that runs out where no step says so gives kOutOfMemory. warnings, when
// given, receives what went wrong without failing the export (an old file that could not be
// removed once the new one was in place), a sentence each.
Status RunExport(const ExportSettings& settings, const ExportOutputs& outputs,
                 GlyphTable* glyphs, CharSet* missing = nullptr,
                 std::vector<std::string>* warnings = nullptr);

// The sheet's pixels as the PCX and the indexed PNG hold them, one colour index (grey level)
// a pixel, rows top first: what the dialog shows before anything is written.
struct SheetImage {
  int32_t width = 0;
  int32_t height = 0;
  int pages = 0;  // a packed layout's pages, one below the other
  std::vector<uint8_t> pixels;
  // For RGBA pages (Rendering::rgba), the same pixels as the PNG page holds them: red, green,
  // blue and straight alpha, four bytes a pixel; else empty.
  std::vector<uint8_t> rgba;
};

// What a viewer of the sheet holds: the export's capture, the font's metrics with its kerning
// and the layout, from which pages are composed one at a time as they are looked at.
struct SheetPreview {
  GlyphTable glyphs;
  FontMetrics metrics;
  SheetLayout layout;
  std::array<uint8_t, 256> ramp{};  // SheetColors' of the capture
  CharSet missing;  // the codes the face lacks
};

// The export's font, capture and layout into preview; the same refusals, and
// settings.progress followed as by RunExport (Placing once the characters are drawn).
Status PrepareSheet(const ExportSettings& settings, const LayoutOptions& layout,
                    SheetPreview* preview);

// Rows [y0, y1) of page p of the prepared sheet (the page's height at most) composed into
// image, as the file of that page holds them.
Status ComposeSheetPage(const SheetPreview& preview, int page, int32_t y0, int32_t y1,
                        SheetImage* image);

// The export's font and capture into glyphs, then every page composed in memory one below the
// other instead of written: what a set of few pages looks like whole.
Status ComposeSheetImage(const ExportSettings& settings, const LayoutOptions& layout,
                         GlyphTable* glyphs, SheetImage* image);
