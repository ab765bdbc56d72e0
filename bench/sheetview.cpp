// What the dialog's sheet view holds for a set of many pages: the sheet prepared once, then
// every page composed in turn, one at a time, as flipping through them does. Prints the pages,
// the preparation's time and the mean time of a page; bench/sheetview.sh takes its peak memory.
//   glyphgrid_sheetview_bench FONT_FILE SIZE monochrome|antialiased CHARS_FILE PAGE_SIZE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compose.h"
#include "export.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s FONT_FILE SIZE MODE CHARS_FILE PAGE_SIZE\n", argv[0]);
    return 2;
  }
  ExportSettings settings;
  settings.face = argv[1];
  settings.source.file = argv[1];
  settings.size = argv[2];
  settings.rendering.antialias = std::string(argv[3]) == "antialiased";
  if (Status s = ReadCharSetFile(argv[4], &settings.charset); !s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return 1;
  }
  LayoutOptions layout;
  layout.kind = LayoutKind::Packed;
  layout.largest_page.width = layout.largest_page.height = std::atoi(argv[5]);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  SheetPreview sheet;
  if (Status s = PrepareSheet(settings, layout, &sheet); !s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return 1;
  }
  const auto prepared = Clock::now();
  const int pages = static_cast<int>(sheet.layout.pages.size());
  uint64_t ink = 0;  // so that no composition is left out
  for (int p = 0; p < pages; ++p) {
    SheetImage image;
    if (Status s = ComposeSheetPage(sheet, p, 0, INT32_MAX, &image); !s.ok()) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return 1;
    }
    for (const uint8_t v : image.pixels) ink += v != kSheetBlank;
  }
  const auto done = Clock::now();
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("%d pages, %zu characters: prepared in %.0f ms, a page composed in %.2f ms "
              "(%llu pixels not blank)\n",
              pages, sheet.glyphs.set().size(), ms(prepared - start),
              ms(done - prepared) / std::max(1, pages), static_cast<unsigned long long>(ink));
  return 0;
}
