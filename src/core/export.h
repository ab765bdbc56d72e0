// One export from start to end, as both front ends run it: font, capture, file, sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bmfont.h"
#include "character.h"
#include "charset.h"
#include "layout.h"
#include "sheet.h"
#include "status.h"
#include "workers.h"

// The settings of one export: the three texts as the boxes show them, the mode, the range.
struct ExportSettings {
  std::string face = "Times New Roman";
  std::string style = "Regular";
  std::string size = "12";
  long px = 0;  // the height in pixels (MakeFontDescription), instead of the size; 0 for none
  int16_t outputmode = 0;  // 0 Monochrome, 1 Antialiased
  int16_t mincolor = 1;
  int16_t maxcolor = 254;
  CharSet charset = DefaultCharSet();  // the sheet's characters, in order
  gdi::FontSource source;  // a font file instead of the face text, and the hinting
};

// The sheet's file formats.
enum class SheetFormat { Pcx, Png };

// The format a file name asks for by its ending, .pcx or .png in any letter case; none else.
std::optional<SheetFormat> FormatOfName(const std::string& path);

// What one export writes: the sheet, and what else describes it.
struct ExportOutputs {
  std::string sheet;  // "-" is standard output; empty beside a header: the header alone
  SheetFormat format = SheetFormat::Pcx;
  bool alpha = false;  // PNG: white, with the ink as alpha
  std::string descriptor;  // the BMFont descriptor's path; empty for none
  DescriptorFormat descriptor_format = DescriptorFormat::Text;
  std::string header;  // the C header's path; empty for none
  std::string symbol;  // the header's prefix of names

  // Whether an output describes the sheet, and so needs the font's metrics.
  bool Describes() const { return !descriptor.empty() || !header.empty(); }
};

// Whether a file name ends in suffix (lower case), in any letter case.
bool EndsWith(const std::string& path, std::string_view suffix);

// Whether a file name ends in .xml, in any letter case: the descriptor's XML form.
bool IsXmlName(const std::string& path);

// Captures codes 32 to 126 into chars[code - 32]; an error when a glyph could not be captured
// (too wide for a bitmap, damaged in the font, or no memory), naming the lowest such code,
// the entries after it left empty. threads (1 to kMaxWorkerThreads) draw the glyphs at once;
// 0 takes the default. The table is the same for any number.
Status CaptureCharacters(CFont* font, int antialias, CCharacter* chars, int threads = 0);
// The same for any set: chars[i] captures set[i].
Status CaptureCharacters(CFont* font, const CharSet& set, int antialias, CCharacter* chars,
                         int threads = 0);

// The codes of the set that the font's face has no glyph for, and draws as its missing glyph.
CharSet MissingGlyphs(CFont* font, const CharSet& set);

// Composes the sheet from the captured table and writes it to path through a SheetFile.
Status WriteSheetFile(const std::string& path, const CCharacter* chars, int antialias,
                      int16_t mincolor, int16_t maxcolor);

// Writes every output from the table captured for set, each to a file of its own, and puts
// them in place only when all are complete: all or none. metrics (MeasureFont, with kerning
// for a descriptor) serve the outputs that describe the sheet.
Status WriteOutputs(const ExportOutputs& outputs, const CCharacter* chars, const CharSet& set,
                    int antialias, int16_t mincolor, int16_t maxcolor,
                    const FontMetrics& metrics = FontMetrics());

// The whole export: description, font, capture of every glyph of the set into chars (as many
// entries as the set has), then the file. A set too large for the sheet at the font's size is
// refused before the capture. missing, when given, receives the codes the face lacks.
Status RunExport(const ExportSettings& settings, const ExportOutputs& outputs,
                 CCharacter* chars, CharSet* missing = nullptr);
// The same for the sheet alone, as PCX.
Status RunExport(const ExportSettings& settings, const std::string& path, CCharacter* chars,
                 CharSet* missing = nullptr);
