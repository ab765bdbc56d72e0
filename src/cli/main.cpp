// glyphgrid-export: the converter without a screen, for scripts and build pipelines.
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "export.h"
#include "facelist.h"
#include "fontdesc.h"
#include "intfield.h"

namespace {

constexpr char kProgram[] = "glyphgrid-export";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: glyphgrid-export [OPTIONS] OUTPUT.pcx     (\"-\" writes to standard output)\n"
    "Renders the 95 printable ASCII characters of a font into a PCX font sheet.\n"
    "\n"
    "  -f, --face NAME        font face (default \"Times New Roman\")\n"
    "  -y, --style TEXT       Regular, Italic, Bold or Bold Italic (default \"Regular\")\n"
    "  -s, --size TEXT        size; the font is 10 x size pixels tall (default \"12\")\n"
    "  -m, --mode MODE        monochrome (default) or antialiased\n"
    "      --min-color N      antialiased ramp start, 1 to 254 (default 1)\n"
    "      --max-color N      antialiased ramp end, 1 to 254 (default 254)\n"
    "      --list-faces       print the installed font families, one a line\n"
    "  -h, --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "Exit status: 0 written, 1 could not render or write, 2 bad usage or value.\n";

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return code;
}

int UsageError(const std::string& message) { return Fail(kExitUsage, message); }

}  // namespace

int main(int argc, char** argv) {
  enum { kMinColorOpt = 256, kMaxColorOpt, kListFacesOpt, kVersionOpt };
  static const option kOptions[] = {
      {"face", required_argument, nullptr, 'f'},
      {"style", required_argument, nullptr, 'y'},
      {"size", required_argument, nullptr, 's'},
      {"mode", required_argument, nullptr, 'm'},
      {"min-color", required_argument, nullptr, kMinColorOpt},
      {"max-color", required_argument, nullptr, kMaxColorOpt},
      {"list-faces", no_argument, nullptr, kListFacesOpt},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersionOpt},
      {nullptr, 0, nullptr, 0},
  };

  ExportSettings settings;
  std::string mincolor = "1", maxcolor = "254";
  bool list_faces = false;
  opterr = 0;
  for (int opt; (opt = getopt_long(argc, argv, ":f:y:s:m:h", kOptions, nullptr)) != -1;) {
    switch (opt) {
      case 'f': settings.face = optarg; break;
      case 'y': settings.style = optarg; break;
      case 's': settings.size = optarg; break;
      case 'm':
        if (std::strcmp(optarg, "monochrome") == 0) {
          settings.outputmode = 0;
        } else if (std::strcmp(optarg, "antialiased") == 0) {
          settings.outputmode = 1;
        } else {
          return UsageError(std::string("unknown mode \"") + optarg +
                            "\": use monochrome or antialiased.");
        }
        break;
      case kMinColorOpt: mincolor = optarg; break;
      case kMaxColorOpt: maxcolor = optarg; break;
      case kListFacesOpt: list_faces = true; break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      case kVersionOpt: std::printf("%s %s\n", kProgram, GLYPHGRID_VERSION); return 0;
      case ':': return UsageError(std::string("option ") + argv[optind - 1] + " needs a value.");
      default: return UsageError(std::string("unknown option ") + argv[optind - 1] + ".");
    }
  }

  if (list_faces) {
    if (optind != argc) return UsageError("--list-faces takes no output file.");
    for (const std::string& face : ListFaces()) std::printf("%s\n", face.c_str());
    return std::fflush(stdout) == 0 ? 0 : Fail(kExitFailed, "Error writing standard output");
  }
  if (optind == argc) return UsageError("no output file given; use - for standard output.");
  if (optind + 1 != argc) return UsageError("only one output file can be given.");
  const std::string path = argv[optind];

  // The maximum is checked before the minimum, as the dialog does.
  if (Status s = ReadColorField(maxcolor, &settings.maxcolor); !s.ok())
    return UsageError("--max-color: " + s.message());
  if (Status s = ReadColorField(mincolor, &settings.mincolor); !s.ok())
    return UsageError("--min-color: " + s.message());

  // A size whose height does not fit is a bad value, told before any work.
  LOGFONT lf;
  if (Status s = MakeFontDescription(settings.face, settings.style, settings.size,
                                     settings.outputmode > 0, &lf);
      !s.ok())
    return UsageError("--size: " + s.message());

  // The table of captures is large at big sizes: on the heap, not the stack.
  auto chars = std::make_unique<CCharacter[]>(kCharCount);
  if (Status s = RunExport(settings, path, chars.get()); !s.ok()) return Fail(kExitFailed, s.message());
  return 0;
}
