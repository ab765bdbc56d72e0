// glyphgrid-export: the converter without a screen, for scripts and build pipelines.
#include <fcntl.h>
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charset.h"
#include "cheader.h"
#include "export.h"
#include "facelist.h"
#include "fontdesc.h"
#include "glyphgrid_version.h"
#include "intfield.h"

namespace {

constexpr char kProgram[] = "glyphgrid-export";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsageHead[] =
    "Usage: glyphgrid-export [OPTIONS] OUTPUT.pcx     (\"-\" writes to standard output)\n"
    "Renders the 95 printable ASCII characters of a font, or another set, into a PCX\n"
    "or PNG font sheet, and if asked a BMFont descriptor, a C header and fonts for\n"
    "display libraries (Adafruit GFX, smooth .vlw, BDF) of it.\n"
    "\n"
    "  -f, --face NAME        font face (default \"Times New Roman\"); a path that begins\n"
    "                         with / or ~/ is a font file\n"
    "      --font-file PATH   draw with this font file instead of a face: TrueType,\n"
    "                         OpenType, Type 1, BDF or PCF\n"
    "      --face-index N     which face of the font file, for collections (default 0)\n"
    "  -y, --style TEXT       Regular, Italic, Bold or Bold Italic (default \"Regular\")\n"
    "  -s, --size TEXT        size; the font is 10 x size pixels tall (default \"12\")\n"
    "      --px N             instead of a size, the font's cell N pixels tall; a\n"
    "                         negative N is the height of its characters\n"
    "  -m, --mode MODE        monochrome (default) or antialiased\n"
    "      --hinting MODE     native (the font's own instructions, default), auto\n"
    "                         (FreeType's autohinter) or none\n"
    "      --min-color N      antialiased ramp start, 1 to 254 (default 1)\n"
    "      --max-color N      antialiased ramp end, 1 to 254 (default 254)\n"
    "      --chars SET        the characters instead of 32-126: code points and ranges,\n"
    "                         decimal or 0x hex, such as 32-126,160-255,0x20AC; 16 a row\n"
    "      --chars-file FILE  the characters instead of 32-126: every distinct character\n"
    "                         of a UTF-8 text, in order, line ends left out\n"
    "      --layout LAYOUT    grid (default), or packed: each glyph's ink box on\n"
    "                         power-of-two pages, for engines (needs --descriptor)\n"
    "      --padding T,R,B,L  packed: pixels around each glyph (or one number for all)\n"
    "      --spacing H,V      packed: pixels between glyphs (or one number for both)\n"
    "      --texture W[xH]    packed: the largest page, powers of two (default 4096);\n"
    "                         further pages NAME_0.png, NAME_1.png, ... when one is full\n";
constexpr char kUsageTail[] =
    "      --list-faces       print the installed font families, one a line\n"
    "  -h, --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "Exit status: 0 written, 1 could not render or write, 2 bad usage or value.\n";

// "a, b or c" of the words.
std::string Alternatives(const std::vector<std::string>& words) {
  std::string list;
  for (size_t i = 0; i < words.size(); ++i)
    list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  return list;
}

// The words --format takes: the sheet formats of the table.
std::vector<std::string> SheetFormatNames() {
  std::vector<std::string> names;
  for (const FormatInfo& f : Formats())
    if (f.role == FormatRole::Sheet) names.emplace_back(f.name);
  return names;
}

// The help: the fixed options, then --format and each format's own options from the table.
std::string Usage() {
  std::string usage = kUsageHead;
  usage += "      --format FORMAT    " + Alternatives(SheetFormatNames()) +
           ", for an output name without either ending\n";
  for (const FormatInfo& f : Formats()) usage += f.help;
  return usage + kUsageTail;
}

// The message on one line whatever it echoes: a control character that no step escaped (a
// font file's name in FreeType's reason) is escaped here.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, Escaped(message).c_str());
  return code;
}

int UsageError(const std::string& message) { return Fail(kExitUsage, message); }

// Standard output after everything printed to it has been flushed: 0, or the write error.
int FlushedStdout() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  return Fail(kExitFailed, std::string("Error writing standard output: ") + std::strerror(errno));
}

enum {
  kMinColorOpt = 256, kMaxColorOpt, kListFacesOpt, kVersionOpt, kCharsOpt, kCharsFileOpt,
  kFormatOpt, kFontFileOpt, kFaceIndexOpt, kHintingOpt, kPxOpt, kBitsOpt, kLayoutOpt,
  kPaddingOpt, kSpacingOpt, kTextureOpt, kNoAlphaOpt,
  kSideFileOpt = 512,   // + the format's row: the option naming a side file
  kModifierOpt = 768,   // + the format's row: the option that shapes the format
};

// The options: the fixed ones, each format's between --format and --font-file, in the table's
// order; ended by a row of zeros, as getopt_long wants.
const std::vector<option>& Options() {
  static const std::vector<option> options = [] {
    std::vector<option> o = {
        {"face", required_argument, nullptr, 'f'},
        {"style", required_argument, nullptr, 'y'},
        {"size", required_argument, nullptr, 's'},
        {"px", required_argument, nullptr, kPxOpt},
        {"mode", required_argument, nullptr, 'm'},
        {"min-color", required_argument, nullptr, kMinColorOpt},
        {"max-color", required_argument, nullptr, kMaxColorOpt},
        {"list-faces", no_argument, nullptr, kListFacesOpt},
        {"chars", required_argument, nullptr, kCharsOpt},
        {"chars-file", required_argument, nullptr, kCharsFileOpt},
        {"layout", required_argument, nullptr, kLayoutOpt},
        {"padding", required_argument, nullptr, kPaddingOpt},
        {"spacing", required_argument, nullptr, kSpacingOpt},
        {"texture", required_argument, nullptr, kTextureOpt},
        {"format", required_argument, nullptr, kFormatOpt},
    };
    const std::span<const FormatInfo> formats = Formats();
    for (int row = 0; row < static_cast<int>(formats.size()); ++row) {
      const FormatInfo& f = formats[static_cast<size_t>(row)];
      if (f.role == FormatRole::Side) o.push_back({f.name, required_argument, nullptr, kSideFileOpt + row});
      // Formats that share a modifier share its option, named once.
      if (f.modifier && std::none_of(o.begin(), o.end(), [&](const option& known) {
            return std::strcmp(known.name, f.modifier) == 0;
          }))
        o.push_back({f.modifier, f.modifier_takes_value ? required_argument : no_argument,
                     nullptr, kModifierOpt + row});
      if (f.modifier && std::string_view(f.modifier) == "alpha" &&
          std::none_of(o.begin(), o.end(), [](const option& known) {
            return std::strcmp(known.name, "no-alpha") == 0;
          }))
        o.push_back({"no-alpha", no_argument, nullptr, kNoAlphaOpt});
    }
    o.insert(o.end(), {
        {"bits", required_argument, nullptr, kBitsOpt},
        {"font-file", required_argument, nullptr, kFontFileOpt},
        {"face-index", required_argument, nullptr, kFaceIndexOpt},
        {"hinting", required_argument, nullptr, kHintingOpt},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersionOpt},
        {nullptr, 0, nullptr, 0},
    });
    return o;
  }();
  return options;
}

// Why getopt refused word: a long name that abbreviates several options, a value given to an
// option that takes none, or no option at all.
std::string RefusedOption(const std::string& word, int short_option) {
  if (word.rfind("--", 0) != 0)
    return "unknown option -" + Escaped(std::string(1, static_cast<char>(short_option))) + ".";
  const std::string name = word.substr(2, word.find('=') - 2);
  const std::string shown = Escaped(name);
  std::vector<const option*> candidates;
  for (const option* o = Options().data(); o->name; ++o) {
    if (name == o->name) {
      candidates.assign(1, o);
      break;
    }
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) candidates.push_back(o);
  }
  if (candidates.size() == 1 && candidates[0]->has_arg == no_argument)
    return std::string("option --") + candidates[0]->name + " takes no value.";
  if (candidates.size() > 1) {
    std::string list;
    for (size_t i = 0; i < candidates.size(); ++i)
      list += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ") + std::string("--") +
              candidates[i]->name;
    return "option --" + shown + " is ambiguous: it could be " + list + ".";
  }
  return "unknown option --" + shown + ".";
}

// The value that word names among choices; false, and out left alone, when it names none.
template <typename T>
bool Choose(const char* word, std::initializer_list<std::pair<const char*, T>> choices,
            std::optional<T>* out) {
  for (const auto& [name, value] : choices) {
    if (std::strcmp(word, name) == 0) {
      *out = value;
      return true;
    }
  }
  return false;
}

// What the command line asks for.
struct Request {
  ExportSettings settings;
  std::string mincolor = "1", maxcolor = "254";
  bool list_faces = false;
  std::string charset_option;  // the option that gave the set, if any
  const FormatInfo* format = nullptr;  // --format
  std::vector<std::string> side_files = std::vector<std::string>(Formats().size());  // by row
  ExportOutputs outputs;
  bool face_given = false;
  bool face_index_given = false;
  bool size_given = false;
};

// Reads the command line into request: -1 to go on, or the exit code to end with (help,
// version, bad usage or value).
int ParseArguments(int argc, char** argv, Request* request) {
  ExportSettings& settings = request->settings;
  opterr = 0;
  FormatOptions& options = request->outputs.options;
  for (int opt; (opt = getopt_long(argc, argv, ":f:y:s:m:h", Options().data(), nullptr)) != -1;) {
    if (opt >= kSideFileOpt && opt < kModifierOpt) {
      request->side_files[static_cast<size_t>(opt - kSideFileOpt)] = optarg;
      continue;
    }
    if (opt >= kModifierOpt) {
      const FormatInfo& row = Formats()[static_cast<size_t>(opt - kModifierOpt)];
      const std::string_view modifier = row.modifier;
      if (modifier == "alpha") {
        options.alpha = true;
      } else if (modifier == "symbol") {
        if (!IsCIdentifier(optarg))
          return UsageError(std::string("--symbol: ") + Quoted(optarg) +
                            " is not a C identifier; use letters, digits and _, not a digit "
                            "first.");
        if (IsReservedWord(optarg))
          return UsageError(std::string("--symbol: ") + Quoted(optarg) +
                            " is a C or C++ keyword or standard name, which no compiler takes "
                            "for the font's; choose another.");
        options.symbol = optarg;
      } else if (modifier == "descriptor-format") {
        const auto flavour = std::find_if(
            std::begin(kDescriptorFlavours), std::end(kDescriptorFlavours),
            [](const DescriptorFlavour& f) { return std::strcmp(f.name, optarg) == 0; });
        if (flavour == std::end(kDescriptorFlavours))
          return UsageError(std::string("unknown descriptor format ") + Quoted(optarg) + ": use " +
                            Alternatives(row.modifier_choices()) + ".");
        options.descriptor_format = flavour->format;
      }
      continue;
    }
    switch (opt) {
      case 'f':
        settings.face = optarg;
        request->face_given = true;
        break;
      case kFontFileOpt:
        // An empty path would mean no file, and the default face would be drawn unasked.
        if (!*optarg)
          return UsageError("--font-file: the file name is empty; give a font file's path.");
        settings.source.file = optarg;
        break;
      case kFaceIndexOpt: {
        char* end = nullptr;
        errno = 0;
        const long index = std::strtol(optarg, &end, 10);
        if (!*optarg || *end || errno || index < 0 || index > 0xFFFF)
          return UsageError(std::string("--face-index: ") + Quoted(optarg) +
                            " is no face index: use a whole number from 0 to 65535.");
        settings.source.face_index = static_cast<int>(index);
        request->face_index_given = true;
        break;
      }
      case kHintingOpt: {
        std::optional<gdi::Hinting> hinting;
        if (!Choose(optarg,
                    {{"native", gdi::Hinting::Native},
                     {"auto", gdi::Hinting::Auto},
                     {"none", gdi::Hinting::None}},
                    &hinting))
          return UsageError(std::string("unknown hinting ") + Quoted(optarg) +
                            ": use native, auto or none.");
        settings.source.hinting = *hinting;
        break;
      }
      case 'y': settings.style = optarg; break;
      case 's':
        settings.size = optarg;
        request->size_given = true;
        break;
      case kPxOpt: {
        char* end = nullptr;
        errno = 0;
        const long px = std::strtol(optarg, &end, 10);
        if (!*optarg || *end || errno || px == 0 || px < INT16_MIN || px > INT16_MAX)
          return UsageError(std::string("--px: ") + Quoted(optarg) +
                            " is no height: use a whole number of pixels from 1 to 32767, or "
                            "a negative one for the height of the characters.");
        settings.px = px;
        break;
      }
      case 'm': {
        std::optional<int16_t> mode;
        if (!Choose<int16_t>(optarg, {{"monochrome", 0}, {"antialiased", 1}}, &mode))
          return UsageError(std::string("unknown mode ") + Quoted(optarg) +
                            ": use monochrome or antialiased.");
        settings.rendering.antialias = *mode;
        break;
      }
      case kMinColorOpt: request->mincolor = optarg; break;
      case kMaxColorOpt: request->maxcolor = optarg; break;
      case kListFacesOpt: request->list_faces = true; break;
      case kCharsOpt:
      case kCharsFileOpt: {
        const std::string name = opt == kCharsOpt ? "--chars" : "--chars-file";
        if (!request->charset_option.empty() && request->charset_option != name)
          return UsageError("use either --chars or --chars-file, not both.");
        request->charset_option = name;
        const Status s = opt == kCharsOpt ? ParseCharSet(optarg, &settings.charset)
                                          : ReadCharSetFile(optarg, &settings.charset);
        if (!s.ok()) return UsageError(name + ": " + s.message());
        break;
      }
      case kBitsOpt: {
        std::optional<int> bits;
        if (!Choose<int>(optarg, {{"1", 1}, {"2", 2}, {"4", 4}, {"8", 8}}, &bits))
          return UsageError(std::string("--bits: ") + Quoted(optarg) + " is no depth: use 1, 2, 4 or 8.");
        options.bits = *bits;
        break;
      }
      case kLayoutOpt: {
        std::optional<LayoutKind> kind;
        if (!Choose(optarg, {{"grid", LayoutKind::Grid}, {"packed", LayoutKind::Packed}}, &kind))
          return UsageError("unknown layout " + Quoted(optarg) + ": use grid or packed.");
        request->outputs.layout.kind = *kind;
        break;
      }
      case kPaddingOpt:
        if (Status s = ReadPadding(optarg, &request->outputs.layout.padding); !s.ok())
          return UsageError("--padding: " + s.message());
        break;
      case kSpacingOpt:
        if (Status s = ReadSpacing(optarg, &request->outputs.layout.spacing); !s.ok())
          return UsageError("--spacing: " + s.message());
        break;
      case kTextureOpt:
        if (Status s = ReadPageSize(optarg, &request->outputs.layout.largest_page); !s.ok())
          return UsageError("--texture: " + s.message());
        break;
      case kNoAlphaOpt: request->outputs.options.indexed = true; break;
      case kFormatOpt: {
        const FormatInfo* format = FindFormat(optarg);
        if (!format || format->role != FormatRole::Sheet)
          return UsageError(std::string("unknown format ") + Quoted(optarg) +
                            ": use " + Alternatives(SheetFormatNames()) + ".");
        request->format = format;
        break;
      }
      case 'h': std::fputs(Usage().c_str(), stdout); return FlushedStdout();
      case kVersionOpt: std::printf("%s %s\n", kProgram, GLYPHGRID_VERSION); return FlushedStdout();
      case ':': return UsageError("option " + Escaped(argv[optind - 1]) + " needs a value.");
      default: return UsageError(RefusedOption(argv[optind - 1], optopt));
    }
  }

  if (request->list_faces) {
    if (optind != argc) return UsageError("--list-faces takes no output file.");
    return -1;
  }
  if (request->size_given && settings.px)
    return UsageError("use either --size or --px, not both.");
  if (request->face_given && !settings.source.file.empty())
    return UsageError("use either --face or --font-file, not both.");
  // A face typed as a font file's path is a font file as --font-file is, collections too.
  if (request->face_index_given && settings.source.file.empty() &&
      FaceTextFile(settings.face).empty())
    return UsageError("--face-index needs a font file: --font-file, or a face that begins "
                      "with / or ~/.");
  if (optind == argc) return UsageError("no output file given; use - for standard output.");
  if (optind + 1 != argc) return UsageError("only one output file can be given.");
  const std::string sheet = argv[optind];
  if (sheet.empty())
    return UsageError("the output file name is empty; give a name, or - for standard output.");
  // The name's ending decides; --format speaks for names without one, standard output among them.
  const FormatInfo* format = request->format;
  if (const FormatInfo* named = SheetFormatOfName(sheet)) {
    if (format && format != named)
      return UsageError("--format contradicts the ending of " + Escaped(sheet) + ".");
    format = named;
  }
  ExportOutputs& outputs = request->outputs;
  // Beside a descriptor a sheet whose name says no format is PNG, the format engines read.
  const bool descriptor = !request->side_files[static_cast<size_t>(
                              FindFormat("descriptor") - Formats().data())].empty();
  if (!format) format = descriptor ? FindFormat("png") : DefaultSheetFormat();
  outputs.files.push_back({format, sheet});
  for (size_t row = 0; row < Formats().size(); ++row)
    if (!request->side_files[row].empty()) outputs.files.push_back({&Formats()[row], request->side_files[row]});
  if (Status s = CheckOutputs(outputs); !s.ok()) return UsageError(s.message());

  // The maximum is checked before the minimum, as the dialog does.
  if (Status s = ReadColorField(request->maxcolor, &settings.rendering.maxcolor); !s.ok())
    return UsageError("--max-color: " + s.message());
  if (Status s = ReadColorField(request->mincolor, &settings.rendering.mincolor); !s.ok())
    return UsageError("--min-color: " + s.message());

  // A size whose height does not fit is a bad value, told before any work.
  LOGFONT lf;
  if (Status s = MakeFontDescription(settings.face, settings.style, settings.size,
                                     settings.rendering.antialias > 0, &lf, settings.px);
      !s.ok())
    return UsageError((settings.px ? "--px: " : "--size: ") + s.message());
  return -1;
}

// Does what the request asks: the face list, or the export.
int Run(const Request& request) {
  if (request.list_faces) {
    for (const std::string& face : ListFaces()) std::printf("%s\n", face.c_str());
    return FlushedStdout();
  }
  const CharSet& set = request.settings.charset;
  GlyphTable chars;
  CharSet missing;
  if (Status s = RunExport(request.settings, request.outputs, &chars, &missing); !s.ok())
    return Fail(kExitFailed, s.Explained());
  // Many engines refuse textures larger than 4096 pixels; the grid grows past that at size 30.
  SheetGeometry grid;
  if (request.outputs.Find("descriptor") && request.outputs.layout.kind == LayoutKind::Grid &&
      MeasureSheet(chars, &grid).ok() && (grid.width > 4096 || grid.height > 4096))
    std::fprintf(stderr, "%s: warning: the sheet is %d x %d pixels, larger than the 4096 many "
                 "engines take; --layout packed puts the glyphs on pages of at most 4096.\n",
                 kProgram, grid.width, grid.height);
  // Only for a set asked for, so that the default export says what it always has.
  if (!request.charset_option.empty() && !missing.empty())
    std::fprintf(stderr, "%s: warning: the face lacks %zu of the %zu characters, drawn as its "
                 "missing glyph: %s\n", kProgram, missing.size(), set.size(),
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
  try {
    Request request;
    if (int code = ParseArguments(argc, argv, &request); code >= 0) return code;
    return Run(request);
  } catch (const std::bad_alloc&) {
    return Fail(kExitFailed, kOutOfMemory);
  }
}
