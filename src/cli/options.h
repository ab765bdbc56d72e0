// The exporter's options as a table, as the formats are: one row an option, with its help and
// what it does to the request. The command line applies its words through the rows, and any
// other source of `name = value` pairs (a project file) can apply them through the same rows.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export.h"
#include "status.h"

// What the options ask for, before it is finished into an export.
struct Request {
  ExportSettings settings;
  std::string mincolor = "1", maxcolor = "254";
  bool list_faces = false;
  std::string project;             // --project: the fonts come from this file
  std::vector<std::string> only;   // --only: the project's fonts of these names
  bool list = false;               // --list: what the project's fonts would write
  bool list_files = false;         // --list-files: the same, for a build system to read
  std::string output_dir;          // --output-dir: the project's outputs under this folder
  int settings_given = 0;          // options applied that set an export (no action, no project)
  bool help = false;                   // print the help and stop
  bool version = false;                // print the version and stop
  std::string charset_option;          // the option that gave the set, if any
  // For each further font (settings.fonts), the option that gave its set, empty for none yet.
  std::vector<std::string> font_charset_options;
  const FormatInfo* format = nullptr;  // --format
  std::vector<std::string> side_files = std::vector<std::string>(Formats().size());  // by row
  ExportOutputs outputs;
  bool face_given = false;
  bool face_index_given = false;
  bool size_given = false;
  bool range_given = false;
  bool mode_given = false;
  // The effects' colours given, which need the effect they colour.
  bool fill_color_given = false;
  bool outline_color_given = false;
  bool shadow_color_given = false;
};

struct OptionRow {
  const char* name;  // the long name, without --
  char letter;       // the short one; 0 for none
  bool takes_value;
  const char* help;  // its lines of --help; empty when another row's lines tell of it
  // Applies the option, with value when it takes one (else null), to request; a usage error
  // naming the option when the value is refused.
  Status (*apply)(const OptionRow& row, const char* value, Request* request);
  const FormatInfo* format = nullptr;  // the format an option of the format table is of
  bool command_line_only = false;      // an action (help, version, the face list), no setting
};

// Every option, in the order abbreviations are matched and told: the fixed ones, each
// format's between --format and --bits in the table of formats' order.
std::span<const OptionRow> OptionRows();

// The row of the option called name exactly; null for none.
const OptionRow* FindOption(std::string_view name);

// Applies the option called name to request as the command line does, value null for an
// option that takes none; an error for a name that is no option or an action of the command
// line's.
Status ApplyOption(std::string_view name, const char* value, Request* request);

// The help: every row's lines, in the order --help lists them, between its head and tail.
std::string Usage();

// Completes request after its options with the words that are no option: the sheet's file, one
// at most, none for side files alone. The options checked against each other and against the
// outputs, the colours and the size read; a usage error when they do not go together.
Status FinishRequest(const std::vector<std::string>& operands, Request* request);
