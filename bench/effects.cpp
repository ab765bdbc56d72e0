// Outlines and shadows: the whole packed export (capture, packing, RGBA page and descriptor)
// with --outline 2 --shadow 2,2,1 beside the plain packed export of the same font, size and
// characters drawn as the effects draw them (-m grey), wall and processor time, paired in each
// iteration; and beside the default Monochrome packed export, for scale.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "export.h"

namespace {

// Bounds the wall ratio and the processor ratio alike. The summary's "(target <= 2 x)" text and
// closing line are written out separately, so a new value here needs the text changed too.
constexpr double kRatioTarget = 2.0;

// The label also keys the case's entry in results, so two cases must not share one.
struct Case {
  const char* label;
  const char* file;
  int px;  // negative: the em
  const char* chars;
};
const Case kCases[] = {
    {"DejaVu Sans Bold 32 ASCII", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", -32,
     "32-126"},
    {"DejaVu Sans 72 Latin-1", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", -72,
     "32-126,160-255"},
    {"WenQuanYi Micro Hei 48 3000 CJK", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", -48,
     "0x4E00-0x5A37"},
};

// Holds sums while the iterations run, then means per iteration once BM_EffectsExport divides
// them.
struct Figures {
  double plain_ms = 0, plain_cpu = 0, mono_ms = 0, mono_cpu = 0, fx_ms = 0, fx_cpu = 0;
};
// Filled by BM_EffectsExport and read by main once all benchmarks have run, one entry a label.
std::vector<std::pair<std::string, Figures>> results;

// Counts the time of all the process's threads together, so work spread over several threads can
// show more processor than wall time. 2 s and 500,000,000 ns give 2500 ms.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_EffectsExport(benchmark::State& state, const Case* c) {
  // The process id keeps two benchmark processes running at once out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("glyphgrid-effects-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ExportSettings plain;
  plain.source.file = c->file;
  plain.px = c->px;
  if (Status s = ParseCharSet(c->chars, &plain.charset); !s.ok())
    return state.SkipWithError(s.message().c_str());
  // Copied before grey is set, so this one stays at the default rendering; fx is copied after it
  // and inherits grey. Moving either copy changes what is compared.
  ExportSettings mono = plain;
  plain.rendering.grey = true;
  ExportSettings fx = plain;
  // Lengths are in 64ths of a pixel: --outline 2 is 128, and --shadow 2,2,1 is offsets of 128 and
  // a blur of 64.
  fx.rendering.effects.outline = 2 * 64;
  fx.rendering.effects.shadow = true;
  fx.rendering.effects.shadow_dx = fx.rendering.effects.shadow_dy = 2 * 64;
  fx.rendering.effects.shadow_blur = 64;
  fx.rendering.effects.fill = 0xFFD700FFu;
  ExportOutputs outputs;
  // All three exports write to these same two paths, so they differ in their settings alone.
  outputs.files.push_back({FindFormat("png"), (dir / "font.png").string()});
  outputs.files.push_back({FindFormat("descriptor"), (dir / "font.fnt").string()});
  outputs.layout.kind = LayoutKind::Packed;
  outputs.layout.spacing = {1, 1};
  GlyphTable glyphs;
  using Clock = std::chrono::steady_clock;
  // One export's wall and processor time, added to the totals; false on its failure.
  auto run = [&](const ExportSettings& settings, double* ms, double* cpu) {
    // The wall clock starts before the processor clock and is read after it, so the wall span
    // encloses the processor span.
    const auto t0 = Clock::now();
    const double cpu0 = ProcessCpuMs();
    if (Status s = RunExport(settings, outputs, &glyphs); !s.ok()) {
      state.SkipWithError(s.message().c_str());
      return false;
    }
    *cpu += ProcessCpuMs() - cpu0;
    *ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return true;
  };
  Figures f, untimed;
  if (!run(fx, &untimed.fx_ms, &untimed.fx_cpu)) return;  // fills the caches
  // Each iteration runs all three exports, so a drift in the machine's speed falls on them alike.
  // The time Google Benchmark itself reports is therefore the three together; the counters below
  // separate them. A failed run has already called SkipWithError, after which the loop must be
  // left at once.
  for (auto _ : state)
    if (!run(plain, &f.plain_ms, &f.plain_cpu) || !run(mono, &f.mono_ms, &f.mono_cpu) ||
        !run(fx, &f.fx_ms, &f.fx_cpu))
      return;
  const auto n = static_cast<double>(state.iterations());
  for (double* v : {&f.plain_ms, &f.plain_cpu, &f.mono_ms, &f.mono_cpu, &f.fx_ms, &f.fx_cpu})
    *v /= n;
  state.counters["plain_ms"] = f.plain_ms;
  state.counters["effects_ms"] = f.fx_ms;
  state.counters["ratio"] = f.fx_ms / f.plain_ms;
  state.counters["cpu_ratio"] = f.fx_cpu / f.plain_cpu;
  // The last run of a case stands: Google Benchmark runs it first to choose the iterations.
  std::erase_if(results, [c](const auto& r) { return r.first == c->label; });
  results.emplace_back(c->label, f);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any benchmark runs, and replaces a value the caller may have set.
  setenv("FONTCONFIG_FILE", GLYPHGRID_BENCH_FONTS_CONF, 1);
  benchmark::Initialize(&argc, argv);
  // Each benchmark keeps a pointer to its case, which stays valid because kCases has static
  // storage.
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark((std::string("effects/") + c.label).c_str(), BM_EffectsExport,
                                 &c)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nPacked export with --outline 2 --shadow 2,2,1 (RGBA page, text descriptor) "
              "against the plain packed export in -m grey, wall and processor time (ms), and "
              "the plain Monochrome one:\n");
  bool over = false;
  for (const auto& [label, f] : results) {
    const double ratio = f.fx_ms / f.plain_ms, cpu_ratio = f.fx_cpu / f.plain_cpu;
    // Either ratio alone marks the case: 9 ms against 5 is 1.8 and passes, but 11 ms of processor
    // time against 5 is 2.2 and misses. Exactly 2 passes.
    const bool miss = ratio > kRatioTarget || cpu_ratio > kRatioTarget;
    over = over || miss;
    std::printf("  %-34s effects %8.2f (cpu %8.2f), grey %8.2f (cpu %8.2f): %.2f x, cpu "
                "%.2f x%s; monochrome %8.2f (cpu %8.2f): %.2f x\n",
                label.c_str(), f.fx_ms, f.fx_cpu, f.plain_ms, f.plain_cpu, ratio, cpu_ratio,
                miss ? " (target <= 2 x)" : "", f.mono_ms, f.mono_cpu, f.fx_ms / f.mono_ms);
  }
  std::printf("%s\n", over ? "Some cases miss their target (marked)." : "Every case within target.");
  // A missed target shows only in the printed text, not in the exit status.
  return 0;
}
