// glyphgrid-export: the converter without a screen, for scripts and build pipelines. Its
// options are the rows of options.h; this file reads the command line through them.
#include <fcntl.h>
#include <getopt.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "charset.h"
#include "export.h"
#include "facelist.h"
#include "glyphgrid_version.h"
#include "options.h"
#include "project.h"
#include "progressline.h"

namespace {

// Turns one command line into one export and an exit status. ParseArguments reads every option
// into a Request and checks the values against each other before Run starts any drawing; Run then
// prints the installed faces or hands the request to RunExport and adds warnings. The formats' own
// help and options come from the table that Formats() gives, and a format's row number there links
// its getopt code, its entry in the request's side files and the file finally written. Failures
// end in Fail, which prints one line on standard error and passes the exit code back up to main.
constexpr char kProgram[] = "glyphgrid-export";
constexpr int kExitFailed = 1;
// Kept apart from 1 so that a script can tell a command line to correct from a run that failed;
// the end of the help states both numbers and has to change with them.
constexpr int kExitUsage = 2;

// The message on one line whatever it echoes: a control character that no step escaped (a
// font file's name in FreeType's reason) is escaped here.
int Fail(int code, const std::string& message) {
  // The message is an argument and not the format string, so a percent sign in a file name is
  // printed as it is.
  std::fprintf(stderr, "%s: %s\n", kProgram, Escaped(message).c_str());
  // Handing the code back lets a caller report and leave in a single return statement.
  return code;
}

int UsageError(const std::string& message) { return Fail(kExitUsage, message); }

// Standard output after everything printed to it has been flushed: 0, or the write error.
int FlushedStdout() {
  // Both tests are needed: a write that failed earlier leaves the stream's error mark set, though
  // a later flush with nothing left to write can succeed.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  return Fail(kExitFailed, std::string("Error writing standard output: ") + std::strerror(errno));
}

// A word as a POSIX shell reads it back: itself when plain, else in single quotes.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
    return std::isalnum(c) || std::strchr("_./=,:+-@%", c);
  });
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command line that remakes the outputs, with every file by its name alone: a path's
// folders are this machine's, not the reader's.
std::string Recipe(int argc, char** argv) {
  std::string recipe = kProgram;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    // A long option's value after =, a short option's after its letter.
    size_t start = 0;
    if (word.rfind("--", 0) == 0)
      start = word.find('=') == std::string::npos ? 0 : word.find('=') + 1;
    else if (word.size() > 2 && word[0] == '-')
      start = 2;
    const size_t slash = word.rfind('/');
    if (slash != std::string::npos && slash >= start && slash + 1 < word.size())
      word.erase(start, slash + 1 - start);
    recipe += " " + ShellWord(word);
  }
  return recipe;
}

// getopt_long's table of the rows: a row with a letter returns it, any other 256 + its index;
// ended by a row of zeros.
constexpr int kRowOpt = 256;

const std::vector<option>& Options() {
  static const std::vector<option> options = [] {
    std::vector<option> o;
    const std::span<const OptionRow> rows = OptionRows();
    for (size_t i = 0; i < rows.size(); ++i)
      o.push_back({rows[i].name, rows[i].takes_value ? required_argument : no_argument, nullptr,
                   rows[i].letter ? rows[i].letter : kRowOpt + static_cast<int>(i)});
    o.push_back({nullptr, 0, nullptr, 0});
    return o;
  }();
  return options;
}

// getopt's short options as the rows give them (":f:y:s:m:h"), a leading ':' to tell a
// missing value from an unknown option.
const std::string& ShortOptions() {
  static const std::string letters = [] {
    std::string s = ":";
    for (const OptionRow& row : OptionRows())
      if (row.letter) s += std::string(1, row.letter) + (row.takes_value ? ":" : "");
    return s;
  }();
  return letters;
}

// The row getopt_long returned opt for; null for none.
const OptionRow* RowOf(int opt) {
  const std::span<const OptionRow> rows = OptionRows();
  if (opt >= kRowOpt && opt < kRowOpt + static_cast<int>(rows.size()))
    return &rows[static_cast<size_t>(opt - kRowOpt)];
  for (const OptionRow& row : rows)
    if (row.letter && row.letter == opt) return &row;
  return nullptr;
}

// Why getopt refused word: a long name that abbreviates several options, a value given to an
// option that takes none, or no option at all.
std::string RefusedOption(const std::string& word, int short_option) {
  if (word.rfind("--", 0) != 0)
    return "unknown option -" + Escaped(std::string(1, static_cast<char>(short_option))) + ".";
  const std::string name = word.substr(2, word.find('=') - 2);
  const std::string shown = Escaped(name);
  std::vector<const OptionRow*> candidates;
  for (const OptionRow& row : OptionRows()) {
    if (name == row.name) {
      candidates.assign(1, &row);
      break;
    }
    if (std::strncmp(row.name, name.c_str(), name.size()) == 0) candidates.push_back(&row);
  }
  if (candidates.size() == 1 && !candidates[0]->takes_value)
    return std::string("option --") + candidates[0]->name + " takes no value.";
  if (candidates.size() > 1) {
    std::string list;
    for (size_t i = 0; i < candidates.size(); ++i)
      list += (i == 0                       ? ""
               : i + 1 == candidates.size() ? " or "
                                            : ", ") +
              std::string("--") + candidates[i]->name;
    return "option --" + shown + " is ambiguous: it could be " + list + ".";
  }
  return "unknown option --" + shown + ".";
}

// Reads the command line into request through the rows: -1 to go on, or the exit code to end
// with (help, version, bad usage or value).
int ParseArguments(int argc, char** argv, Request* request) {
  opterr = 0;
  for (int opt;
       (opt = getopt_long(argc, argv, ShortOptions().c_str(), Options().data(), nullptr)) != -1;) {
    if (opt == ':') return UsageError("option " + Escaped(argv[optind - 1]) + " needs a value.");
    const OptionRow* row = RowOf(opt);
    if (!row) return UsageError(RefusedOption(argv[optind - 1], optopt));
    if (!row->command_line_only) ++request->settings_given;
    if (Status s = row->apply(*row, row->takes_value ? optarg : nullptr, request); !s.ok())
      return UsageError(s.message());
    if (request->help) {
      std::fputs(Usage().c_str(), stdout);
      return FlushedStdout();
    }
    if (request->version) {
      std::printf("%s %s\n", kProgram, GLYPHGRID_VERSION);
      return FlushedStdout();
    }
  }
  if (Status s = FinishRequest(std::vector<std::string>(argv + optind, argv + argc), request);
      !s.ok())
    return UsageError(s.message());
  request->outputs.options.recipe = Recipe(argc, argv);
  return -1;
}

// The fonts of the request's project: each, or those --only names; every refusal before any
// is rendered.
int RunProjectFile(const Request& request) {
  std::vector<ProjectFont> fonts;
  if (Status s = ReadProject(request.project, &fonts, request.output_dir); !s.ok())
    return UsageError(s.message());
  // What remakes a font, for the outputs that say it: the project by its name alone, as a
  // command line's files are.
  const std::string project = std::filesystem::path(request.project).filename().string();
  for (ProjectFont& font : fonts)
    font.request.outputs.options.recipe = std::string(kProgram) + " --project " +
                                          ShellWord(project) + " --only " + ShellWord(font.name);
  std::vector<const ProjectFont*> chosen;
  for (const std::string& name : request.only) {
    const auto it = std::find_if(fonts.begin(), fonts.end(),
                                 [&](const ProjectFont& f) { return f.name == name; });
    if (it == fonts.end()) {
      std::string names;
      for (const ProjectFont& f : fonts) names += (names.empty() ? "" : ", ") + f.name;
      return UsageError("--only: " + request.project + " has no font called " + Quoted(name) +
                        "; its fonts are " + names + ".");
    }
    if (std::find(chosen.begin(), chosen.end(), &*it) == chosen.end()) chosen.push_back(&*it);
  }
  if (request.only.empty())
    for (const ProjectFont& f : fonts) chosen.push_back(&f);
  if (request.list) {
    ListProject(chosen, stdout);
    return FlushedStdout();
  }
  if (request.list_files) {
    if (Status s = ListProjectFiles(chosen, stdout); !s.ok()) return UsageError(s.message());
    return FlushedStdout();
  }
  const bool written = RunProject(chosen, kProgram, stdout, stderr);
  if (int code = FlushedStdout(); code != 0) return code;
  return written ? 0 : kExitFailed;
}

// Does what the request asks: the face list, a project, or the export.
int Run(const Request& request) {
  if (!request.project.empty()) return RunProjectFile(request);
  if (request.list_faces) {
    for (const std::string& face : ListFaces()) std::printf("%s\n", face.c_str());
    return FlushedStdout();
  }
  GlyphTable chars;
  CharSet missing;
  Progress progress;
  ExportSettings settings = request.settings;
  settings.progress = &progress;
  std::vector<std::string> warnings;
  // A large set is written, and said with the warnings once the progress line is gone.
  ExportOutputs outputs = request.outputs;
  outputs.confirm_large = [&warnings](const SheetSize& size) {
    warnings.push_back("writing " + DescribeSheetSize(size) + ".");
    return true;
  };
  Status s;
  {
    const ProgressLine line(
        [&progress] { return std::string(kProgram) + ": " + DescribeProgress(progress); });
    s = RunExport(settings, outputs, &chars, &missing, &warnings);
  }  // the line erased before anything else is said
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, warning.c_str());
  if (!s.ok()) return Fail(kExitFailed, s.Explained());
  // Many engines refuse textures larger than 4096 pixels; the grid grows past that at size 30.
  SheetGeometry grid;
  if (request.outputs.Find("descriptor") && request.outputs.layout.kind == LayoutKind::Grid &&
      MeasureSheet(chars, &grid).ok() && (grid.width > 4096 || grid.height > 4096))
    std::fprintf(stderr,
                 "%s: warning: the sheet is %d x %d pixels, larger than the 4096 many "
                 "engines take; --layout packed puts the glyphs on pages of at most 4096.\n",
                 kProgram, grid.width, grid.height);
  // Only for a set asked for, so that the default export says what it always has.
  if (!request.charset_option.empty() && !missing.empty())
    std::fprintf(stderr,
                 "%s: warning: the %s %zu of the %zu characters, drawn as %s: %s\n",
                 kProgram, request.settings.fonts.empty() ? "face lacks" : "fonts lack",
                 missing.size(), static_cast<size_t>(chars.size()),
                 request.settings.fonts.empty() ? "its missing glyph"
                                                : "the missing glyph of the first font given each",
                 DescribeCodes(missing).c_str());
  return 0;
}

// Gives each of the descriptors 0 to 2 that is closed a stand-in that takes no writes, so that
// no file opened later takes its number and is then written as a standard stream.
void ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDONLY) != fd) return;
}

}  // namespace

int main(int argc, char** argv) {
  ReserveStandardDescriptors();
  // Each worker thread's heap is made writable 2 MB at a time rather than a few pages (each
  // step an mprotect, which holds up every other thread's page faults): a capture of
  // thousands of glyphs grows each heap by megabytes. Only pages written are ever memory.
  mallopt(M_TOP_PAD, 2 << 20);
  try {
    Request request;
    if (int code = ParseArguments(argc, argv, &request); code >= 0) return code;
    return Run(request);
  } catch (const std::bad_alloc&) {
    return Fail(kExitFailed, kOutOfMemory);
  }
}
