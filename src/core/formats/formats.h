// The table of formats: every file an export can write, as one row each. The exporter's
// options, choices and help, the dialog's Save As types and the bash completion read it, so a
// new format is its writer's file and a row here.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bmfont.h"
#include "fontmetrics.h"
#include "glyphtable.h"
#include "layout.h"
#include "status.h"

// What an export may say of its outputs beyond their names.
struct FormatOptions {
  bool alpha = false;  // a PNG sheet in white with the ink as alpha
  bool indexed = false;  // a PNG sheet of grey indices even beside a descriptor
  std::optional<DescriptorFormat> descriptor_format;  // unset: by the descriptor's ending
  std::string symbol;  // the C header's and GFX font's prefix of names; empty: from the file's name
  int bits = 0;  // the grey depth of a format that takes one (1, 2, 4 or 8); 0: its default
  bool no_compress = false;  // LVGL's fonts with plain bitmaps even where compressing pays
  // The command that remakes the outputs, for those that say it (LVGL's C font); empty: none.
  std::string recipe;
  int threads = 0;  // the threads a writer may share its work among; 0: its own choice
  std::string proof_text;  // the proof's line, UTF-8; empty for the set's own characters
};

// What a writer reads: the table, its layout and metrics, all measured already.
struct SheetData {
  const GlyphTable& glyphs;
  const SheetLayout& layout;
  const FontMetrics& metrics;
  const FormatOptions& options;
  std::string path;       // the file written, as given
  std::vector<std::string> page_files;  // the sheet's pages as the folder of path sees them
};

using FormatWriter = Status (*)(const SheetData& data, FILE* f);

enum class FormatRole {
  Sheet,  // the sheet's image: the exporter's operand, one of them at most
  Side,   // a file that describes the sheet, named by an option of its own
};

enum FormatNeeds : unsigned {
  kNeedsMetrics = 1,  // the font's advances and ascent
  kNeedsKerning = 2,  // and its kerning pairs
  kNamesSheet = 4,    // refers to the sheet's file by name, so it needs one
  kHoldsSheet = 8,    // holds the sheet's pixels itself, so it may be written alone
  kTakesAlpha = 16,   // a sheet that can be written in white with the ink as alpha
  kHoldsInk = 32,     // holds each glyph's whole ink itself, wherever the sheet's cell ends
};

// The depths of --bits: 1, 2, 4 and 8 bits a pixel.
inline constexpr unsigned kAnyDepth = 1u << 1 | 1u << 2 | 1u << 4 | 1u << 8;

struct FormatInfo {
  const char* name;  // a sheet: the word --format takes; a side file: its option, without --
  FormatRole role;
  const char* endings[3];  // lower case, the first for Save As; null after the last
  const char* label;       // the Save As type; null for a file the dialog does not offer
  const char* help;        // a side file's lines of --help: its option and those that shape it
  FormatWriter write;
  unsigned needs = 0;
  // The option that shapes the format (alpha, descriptor-format, symbol; without --) and
  // whether it takes a value; null for a format without one. The refusal of it without the
  // format is a rule of the rulebook (pipeline/rules.h), as every rule is.
  const char* modifier = nullptr;
  bool modifier_takes_value = false;
  // The words the modifier takes when it takes one of a few; null when its value is free.
  std::vector<std::string> (*modifier_choices)() = nullptr;
  // The grey depths --bits may give it, as a mask of 1 << bits; 0 when it takes none.
  unsigned depths = 0;
};

// Every format, sheets first, in the order the exporter's help and Save As list them.
std::span<const FormatInfo> Formats();

// The format called name; null for none.
const FormatInfo* FindFormat(std::string_view name);

// The sheet format a file name asks for by its ending, in any letter case; null for none.
const FormatInfo* SheetFormatOfName(const std::string& path);

// The sheet format written when nothing names one: PCX.
const FormatInfo* DefaultSheetFormat();

// Whether a file name ends in suffix (lower case), in any letter case.
bool EndsWith(const std::string& path, std::string_view suffix);

// Whether a file name ends in one of the format's endings.
bool HasEnding(const FormatInfo& format, const std::string& path);

// Whether a file name ends in .xml, in any letter case: the descriptor's XML form.
bool IsXmlName(const std::string& path);
