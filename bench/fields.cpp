// Distance-field fonts: the whole --sdf export (capture, packing, PNG page and descriptor)
// beside FreeType's sdf renderer alone drawing the same glyphs at the same size and spread on
// as many threads, each with a library and face of its own, in processor time. Ratios of the
// two measured in turn in one run are what the summary reports.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "export.h"
#include "workers.h"

namespace {

constexpr double kCpuRatioTarget = 1.5;
constexpr int kCell = 42;

struct Case {
  const char* label;
  const char* file;
  const char* chars;
};
const Case kCases[] = {
    {"DejaVu Sans 42 ASCII", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "32-126"},
    {"DejaVu Sans 42 Latin-1", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "32-126,160-255"},
    {"Liberation Serif Italic 42 Latin-1",
     "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf", "32-126,160-255"},
    // The cost a character as the set grows: 1,000 and 8,000 CJK ideographs.
    {"WenQuanYi Micro Hei 42 1000 CJK", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
     "0x4E00-0x51E7"},
    {"WenQuanYi Micro Hei 42 8000 CJK", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
     "0x4E00-0x6D3F"},
};

// Each case's figures as last measured, for the summary.
struct Figures {
  double floor_cpu_ms = 0, export_cpu_ms = 0;
  size_t characters = 0;
  bool msdf = false;
};
std::vector<std::pair<std::string, Figures>> results;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// FreeType alone: the face sized so that its win-metrics cell is kCell pixels, unhinted, its
// sdf renderer at the export's spread.
class FloorFace {
 public:
  FloorFace(const char* path, unsigned spread) {
    if (FT_Init_FreeType(&library_) || FT_New_Face(library_, path, 0, &face_)) return;
    FT_UInt value = spread;
    FT_Property_Set(library_, "sdf", "spread", &value);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    const int64_t units = os2->usWinAscent + os2->usWinDescent;
    const auto scale = static_cast<FT_Long>(((int64_t{kCell} << 23) + units) / (units * 2));
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_SCALES, scale, scale, 0, 0};
    ok_ = FT_Request_Size(face_, &request) == 0;
  }
  ~FloorFace() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  FloorFace(const FloorFace&) = delete;
  FloorFace& operator=(const FloorFace&) = delete;
  bool ok() const { return ok_; }

  // Loads and renders the codes that next hands out, as a capture thread takes them.
  void RenderShare(const std::vector<char32_t>& codes, std::atomic<size_t>& next) {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < codes.size();) {
      FT_Load_Char(face_, codes[i], FT_LOAD_NO_HINTING);
      FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_SDF);
      benchmark::DoNotOptimize(face_->glyph->bitmap.buffer);
    }
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool ok_ = false;
};

double FloorCpuMs(std::vector<std::unique_ptr<FloorFace>>& faces,
                  const std::vector<char32_t>& codes) {
  std::atomic<size_t> next{0};
  const double cpu0 = ProcessCpuMs();
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < faces.size(); ++t)
    helpers.emplace_back([&faces, &codes, &next, t] { faces[t]->RenderShare(codes, next); });
  faces[0]->RenderShare(codes, next);
  for (std::thread& h : helpers) h.join();
  return ProcessCpuMs() - cpu0;
}

// msdf: the --msdf export instead, beside the same floor (FreeType has no multi-channel
// renderer): its cost a character, which is to grow no faster than the characters.
void BM_FieldExport(benchmark::State& state, const Case* c, bool msdf) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("glyphgrid-field-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ExportSettings settings;
  settings.source.file = c->file;
  settings.px = kCell;
  settings.rendering.field = msdf ? FieldKind::Msdf : FieldKind::Sdf;
  if (Status s = ParseCharSet(c->chars, &settings.charset); !s.ok())
    return state.SkipWithError(s.message().c_str());
  ExportOutputs outputs;
  outputs.files.push_back({FindFormat("png"), (dir / "font.png").string()});
  outputs.files.push_back({FindFormat("descriptor"), (dir / "font.xml").string()});
  outputs.layout.kind = LayoutKind::Packed;
  std::vector<std::unique_ptr<FloorFace>> faces;
  for (int t = 0; t < CaptureThreads(0, 0); ++t) {
    faces.push_back(std::make_unique<FloorFace>(c->file, settings.rendering.distance_range / 2));
    if (!faces.back()->ok()) return state.SkipWithError("FreeType cannot open the font");
  }
  const std::vector<char32_t> codes(settings.charset.begin(), settings.charset.end());
  GlyphTable glyphs;
  if (Status s = RunExport(settings, outputs, &glyphs); !s.ok())  // untimed: fills the caches
    return state.SkipWithError(s.message().c_str());
  double floor_cpu = 0, export_cpu = 0;
  for (auto _ : state) {
    floor_cpu += FloorCpuMs(faces, codes);
    const double cpu0 = ProcessCpuMs();
    if (Status s = RunExport(settings, outputs, &glyphs); !s.ok())
      return state.SkipWithError(s.message().c_str());
    export_cpu += ProcessCpuMs() - cpu0;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["floor_cpu_ms"] = floor_cpu / n;
  state.counters["export_cpu_ms"] = export_cpu / n;
  state.counters["cpu_ratio"] = export_cpu / floor_cpu;
  // The last run of a case stands: Google Benchmark runs it first to choose the iterations.
  std::erase_if(results, [c, msdf](const auto& r) {
    return r.first == c->label && r.second.msdf == msdf;
  });
  results.emplace_back(c->label, Figures{floor_cpu / n, export_cpu / n, codes.size(), msdf});
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("FONTCONFIG_FILE", GLYPHGRID_BENCH_FONTS_CONF, 1);
  benchmark::Initialize(&argc, argv);
  for (const bool msdf : {false, true})
    for (const Case& c : kCases)
      benchmark::RegisterBenchmark((std::string(msdf ? "msdf/" : "sdf/") + c.label).c_str(),
                                   BM_FieldExport, &c, msdf)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "\nSDF export (range 4, PNG page and XML descriptor) against FreeType's sdf "
      "renderer alone, processor time on %d threads:\n",
      CaptureThreads(0, 0));
  bool over = false;
  for (const auto& [label, f] : results) {
    if (f.msdf) continue;
    const double ratio = f.export_cpu_ms / f.floor_cpu_ms;
    over = over || ratio > kCpuRatioTarget;
    std::printf("  %-36s export %8.2f ms (%.3f ms a character), FreeType %8.2f ms: %.2f x%s\n",
                label.c_str(), f.export_cpu_ms, f.export_cpu_ms / static_cast<double>(f.characters),
                f.floor_cpu_ms, ratio, ratio > kCpuRatioTarget ? " (target <= 1.5 x)" : "");
  }
  std::printf("%s\n",
              over ? "Some cases miss their target (marked)." : "Every case within target.");
  std::printf("\nMSDF export (range 4, RGB page and XML descriptor), processor time on %d "
              "threads, beside FreeType's sdf renderer (no target: it has no multi-channel "
              "one):\n",
              CaptureThreads(0, 0));
  for (const auto& [label, f] : results)
    if (f.msdf)
      std::printf("  %-36s export %8.2f ms (%.3f ms a character), FreeType sdf %8.2f ms: %.2f x\n",
                  label.c_str(), f.export_cpu_ms,
                  f.export_cpu_ms / static_cast<double>(f.characters), f.floor_cpu_ms,
                  f.export_cpu_ms / f.floor_cpu_ms);
  return 0;
}
