// One export from start to end, as both front ends run it: font, capture, file, sheet.
#pragma once

#include <cstdint>
#include <string>

#include "character.h"
#include "sheet.h"
#include "status.h"
#include "workers.h"

// The settings of one export: the three texts as the boxes show them, the mode, the range.
struct ExportSettings {
  std::string face = "Times New Roman";
  std::string style = "Regular";
  std::string size = "12";
  int16_t outputmode = 0;  // 0 Monochrome, 1 Antialiased
  int16_t mincolor = 1;
  int16_t maxcolor = 254;
};

// Captures codes 32 to 126 into chars[code - 32]; an error when a glyph could not be captured
// (too wide for a bitmap, or no memory), naming the lowest such code, the entries after it
// left empty. threads (1 to kMaxWorkerThreads) draw the glyphs at once; 0 takes the default.
// The table is the same for any number.
Status CaptureCharacters(CFont* font, int antialias, CCharacter* chars, int threads = 0);

// Composes the sheet from the captured table and writes it to path through a SheetFile.
Status WriteSheetFile(const std::string& path, const CCharacter* chars, int antialias,
                      int16_t mincolor, int16_t maxcolor);

// The whole export: description, font, capture of all 95 glyphs, then the file.
Status RunExport(const ExportSettings& settings, const std::string& path, CCharacter* chars);
