// Times each stage of an export beside the floor that FreeType itself sets: loading and
// rendering the same 95 glyphs in the same mode at the same pixel size. Ratios to that floor,
// measured in the same run, are what the summary reports; absolute times are noisy.
//
// Besides Google Benchmark's own flags:
//   --list-cases         print the export cases, one a line: face, style, size, mode (tabs)
//   --peak-memory=FILE   lines of face, style, size, mode, peak RSS in KiB and wall time in ms
//                        of the exporter's own run (bench/run.sh)
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_TRUETYPE_TABLES_H
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "export.h"
#include "floor_size.h"
#include "fontdesc.h"
#include "layout.h"
#include "pcxsheet.h"
#include "pngsheet.h"
#include "sheet_writers.h"
#include "workers.h"

namespace {

struct Face {
  const char* face;
  const char* style;
  const char* label;
};
const Face kFaces[] = {
    {"DejaVu Sans", "Bold", "DejaVu Sans Bold"},
    {"Times New Roman", "Regular", "Times New Roman"},  // Liberation Serif, as resolved
};
const int kSizes[] = {12, 36, 72};
const char* const kModes[] = {"monochrome", "antialiased"};
constexpr int kPreviewSize = 72;
constexpr double kPreviewTargetMs = 20;
constexpr double kRatioTarget = 1.3;
// Size 72 Antialiased, both faces, as one glyphgrid-export process: peak memory, wall time
// on 16 processors and processor time (user and system, all threads).
constexpr double kPeakTargetMb = 64;
constexpr double kRunTargetMs = 80;
constexpr double kCpuTargetMs = 200;
// Sizes run only as whole exporter processes, for the memory they take beyond 72.
const int kLargeSizes[] = {100, 200, 409};
// Of those, the size whose export is also paired with the floors, Antialiased: its processor
// time may be at most 2 x the threaded floor's, as at size 72.
constexpr int kPairedLargeSize = 200;
constexpr double kLargeCpuTarget = 2.0;
constexpr double kLargePeakTargetMb = 120;
const char kPreviewText[] = "ABCDEFG abcdefg";

struct Case {
  const Face* face;
  int size;
  int antialias;

  std::string Key() const {
    return std::string(face->face) + "\t" + face->style + "\t" + std::to_string(size) + "\t" +
           kModes[antialias];
  }
  std::string Name() const {
    std::string label = face->label;
    for (char& ch : label)
      if (ch == ' ') ch = '_';
    return label + "/" + std::to_string(size) + "/" + kModes[antialias];
  }
  ExportSettings Settings() const {
    ExportSettings s;
    s.face = face->face;
    s.style = face->style;
    s.size = std::to_string(size);
    s.rendering.antialias = antialias;
    return s;
  }
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Face& f : kFaces)
    for (int size : kSizes)
      for (int aa : {0, 1}) cases.push_back({&f, size, aa});
  return cases;
}

std::vector<Case> LargeCases() {
  std::vector<Case> cases;
  for (const Face& f : kFaces)
    for (int size : kLargeSizes) cases.push_back({&f, size, 1});
  return cases;
}

// A folder of its own for the files the benchmarks write, removed at exit. In memory
// (/dev/shm) where there is one, so that a disk's journal and writeback, which the floor
// never meets, stay out of the ratios; GLYPHGRID_BENCH_DIR chooses another place.
class ScratchDir {
 public:
  ScratchDir() {
    std::string base = "/tmp";
    if (const char* dir = std::getenv("GLYPHGRID_BENCH_DIR"); dir && *dir)
      base = dir;
    else if (access("/dev/shm", W_OK) == 0)
      base = "/dev/shm";
    else if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
      base = tmp;
    std::string pattern = base + "/glyphgrid-bench.XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  const std::string& path() const { return path_; }
  ~ScratchDir() {
    for (const std::string& f : files_) unlink(f.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  std::string File(const std::string& name) {
    const std::string f = path_ + "/" + name;
    files_.push_back(f);
    return f;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};
ScratchDir* scratch = nullptr;

std::unique_ptr<CFont> MakeFont(const Case& c, std::string* error) {
  LOGFONT lf;
  const ExportSettings s = c.Settings();
  if (Status st = MakeFontDescription(s.face, s.style, s.size, c.antialias, &lf); !st.ok()) {
    *error = st.message();
    return nullptr;
  }
  auto font = std::make_unique<CFont>();
  if (!font->CreateFontIndirect(&lf)) {
    *error = "no font for " + s.face;
    return nullptr;
  }
  return font;
}

// The font, the captured table and the composed sheet of the case last asked for; the
// benchmarks of one case run one after another, so each is made once.
struct Prepared {
  std::string key;
  std::unique_ptr<CFont> font;
  GlyphTable chars{DefaultCharSet()};
  bool captured = false;
  std::string error;
};
Prepared prepared;

Prepared& Prepare(const Case& c, bool capture) {
  if (prepared.key != c.Key()) {
    prepared = Prepared{};
    prepared.key = c.Key();
    prepared.font = MakeFont(c, &prepared.error);
  }
  if (!prepared.error.empty()) return prepared;
  if (capture && !prepared.captured) {
    if (Status s = CaptureCharacters(prepared.font.get(), Rendering{c.antialias}, &prepared.chars);
        !s.ok())
      prepared.error = s.message();
    prepared.captured = true;
  }
  return prepared;
}

// The 95 glyphs loaded and rendered in the given modes, each into a fresh buffer of its own
// that lives until all 95 are drawn, as a table of captures must; then released.
void RenderFresh(FT_Face face, FT_Int32 load, FT_Render_Mode mode) {
  FT_Glyph glyphs[kCharCount] = {};
  for (int c = kFirstChar; c < kFirstChar + kCharCount; ++c) {
    FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(c)), load);
    FT_Glyph& g = glyphs[c - kFirstChar];
    if (FT_Get_Glyph(face->glyph, &g) == 0 && FT_Glyph_To_Bitmap(&g, mode, nullptr, 1) == 0)
      benchmark::DoNotOptimize(reinterpret_cast<FT_BitmapGlyph>(g)->bitmap.buffer);
  }
  for (FT_Glyph g : glyphs)
    if (g) FT_Done_Glyph(g);
}

// FreeType alone, sized as the graphics stand-in sizes the face for the cell height.
class FloorFace {
 public:
  FloorFace(const char* path, int height, int expected_cell, std::string* error) {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      *error = "FreeType did not start";
      return;
    }
    if (FT_New_Face(library_, path, 0, &face_) != 0) {
      face_ = nullptr;
      *error = std::string("cannot open ") + path;
      return;
    }
    if (height != expected_cell) {
      *error = "floor sized to a cell of " + std::to_string(height) + ", the font has " +
               std::to_string(expected_cell);
      return;
    }
    if (SizeFaceToCell(face_, height) != 0) *error = "FT_Request_Size failed";
  }
  ~FloorFace() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  FloorFace(const FloorFace&) = delete;
  FloorFace& operator=(const FloorFace&) = delete;

  // Loads and renders the 95 glyphs, one-bit and hinted, each into a fresh buffer of its own
  // that lives until all 95 are drawn, as a table of captures must; then releases them. With
  // fresh = false every glyph goes into the glyph slot's one buffer, reused and warm in cache.
  void RenderAll(bool fresh = true) {
    if (!fresh) {
      std::atomic<int> next{0};
      return RenderShare(next);
    }
    RenderFresh(face_, FT_LOAD_TARGET_MONO, FT_RENDER_MODE_MONO);
  }

  // Loads and renders, into the glyph slot's buffer, the glyphs whose numbers next hands out,
  // as a capture thread takes the next glyph not yet taken.
  void RenderShare(std::atomic<int>& next) {
    for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < kCharCount;) {
      FT_Load_Glyph(face_, FT_Get_Char_Index(face_, static_cast<FT_ULong>(kFirstChar + i)),
                    FT_LOAD_TARGET_MONO);
      FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO);
      benchmark::DoNotOptimize(face_->glyph->bitmap.buffer);
    }
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The floor for a case, sized as the font the case's export makes.
std::unique_ptr<FloorFace> MakeFloor(const Case& c, std::string* error) {
  Prepared& p = Prepare(c, false);
  if (!p.error.empty()) {
    *error = p.error;
    return nullptr;
  }
  LOGFONT lf;
  const ExportSettings s = c.Settings();
  MakeFontDescription(s.face, s.style, s.size, c.antialias, &lf);
  auto face = std::make_unique<FloorFace>(p.font->FilePath(), lf.lfHeight,
                                          CellHeight(p.font.get()).value_or(0), error);
  return error->empty() ? std::move(face) : nullptr;
}

// The processor time of every thread of the process so far.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// FreeType alone on as many threads as the case's capture draws on, each with a face of its
// own; the processor time of all of them, in ms.
double ThreadedFloorCpuMs(std::vector<std::unique_ptr<FloorFace>>& faces) {
  std::atomic<int> next{0};
  const double cpu0 = ProcessCpuMs();
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < faces.size(); ++t)
    helpers.emplace_back([&faces, &next, t] { faces[t]->RenderShare(next); });
  faces[0]->RenderShare(next);
  for (std::thread& h : helpers) h.join();
  return ProcessCpuMs() - cpu0;
}

void BM_Floor(benchmark::State& state, Case c) {
  std::string error;
  auto face = MakeFloor(c, &error);
  if (!face) return state.SkipWithError(error.c_str());
  for (auto _ : state) face->RenderAll();
}

void BM_Font(benchmark::State& state, Case c) {
  for (auto _ : state) {
    std::string error;
    auto font = MakeFont(c, &error);
    if (!font) return state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(font.get());
  }
}

// Recaptures a table that holds the same captures already, as an export after the first
// does; the first capture of a process (in fresh memory) is what the exporter's own run shows.
// The 95 CCharacter::Get calls on the threads the export uses.
void BM_Capture(benchmark::State& state, Case c) {
  Prepared& p = Prepare(c, true);
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  for (auto _ : state) {
    if (Status s = CaptureCharacters(p.font.get(), Rendering{c.antialias}, &p.chars); !s.ok())
      return state.SkipWithError(s.message().c_str());
  }
}

void BM_Compose(benchmark::State& state, Case c) {
  Prepared& p = Prepare(c, true);
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  for (auto _ : state) {
    std::vector<uint8_t> sheet;
    SheetGeometry g;
    if (Status s = testing_sheets::ComposeSheet(p.chars, c.antialias, 1, 254, &sheet, &g); !s.ok())
      return state.SkipWithError(s.message().c_str());
    benchmark::DoNotOptimize(sheet.data());
  }
}

// Times one writer of the captured table, into a scratch file opened and closed each time.
template <typename Write>
void TimeWriter(benchmark::State& state, const Case& c, const char* name, Write write) {
  Prepared& p = Prepare(c, true);
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  const std::string path = scratch->File(name);
  SheetLayout layout;
  if (Status s = LayoutSheet(p.chars, FontMetrics(), &layout); !s.ok())
    return state.SkipWithError(s.message().c_str());
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return state.SkipWithError("cannot open the scratch file");
    const Status s = write(p.chars, layout, f);
    if (std::fclose(f) != 0 || !s.ok()) return state.SkipWithError("cannot write the scratch file");
  }
}

// The sheet as the programs write it, from the captured table to a file.
void BM_Write(benchmark::State& state, Case c) {
  TimeWriter(state, c, "sheet.pcx", [&](const GlyphTable& chars, const SheetLayout& layout, FILE* f) {
    return WritePcxSheet(chars, layout, f);
  });
}

void BM_WritePng(benchmark::State& state, Case c) {
  TimeWriter(state, c, "sheet.png", [&](const GlyphTable& chars, const SheetLayout& layout, FILE* f) {
    return WritePngSheet(chars, layout, false, f);
  });
}

// Milliseconds from a to b, for the benchmarks that pair two timings in each iteration.
using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Alternates floor() with the capture of chars on one thread, each adding its time; false,
// with the error given to state, when the capture fails.
template <typename Floor>
bool PairCapture(benchmark::State& state, const Floor& floor, CFont* font,
                 const Rendering& rendering, GlyphTable* chars, double* floor_ms,
                 double* capture_ms) {
  for (auto _ : state) {
    const auto t0 = Clock::now();
    floor();
    const auto t1 = Clock::now();
    if (Status s = CaptureCharacters(font, rendering, chars, 1); !s.ok()) {
      state.SkipWithError(s.message().c_str());
      return false;
    }
    const auto t2 = Clock::now();
    *floor_ms += ms(t0, t1);
    *capture_ms += ms(t1, t2);
  }
  return true;
}

// The whole export, each time right after the floor, so that the ratio of their sums is
// measured under the same conditions even on a busy machine.
void BM_Export(benchmark::State& state, Case c) {
  std::string error;
  auto floor = MakeFloor(c, &error);
  if (!floor) return state.SkipWithError(error.c_str());
  std::vector<std::unique_ptr<FloorFace>> threaded;
  for (int t = 0; t < CaptureThreads(0, c.antialias); ++t) {
    threaded.push_back(MakeFloor(c, &error));
    if (!threaded.back()) return state.SkipWithError(error.c_str());
  }
  const ExportSettings settings = c.Settings();
  const std::string path = scratch->File("export.pcx");
  // The table lives across exports, as the dialog's does; the first export, untimed, fills it.
  GlyphTable chars;
  const ExportOutputs outputs = ExportOutputs::Sheet(path);
  if (Status s = RunExport(settings, outputs, &chars); !s.ok())
    return state.SkipWithError(s.message().c_str());
  double floor_ms = 0, warm_ms = 0, threaded_cpu_ms = 0, export_ms = 0, export_cpu_ms = 0;
  for (auto _ : state) {
    threaded_cpu_ms += ThreadedFloorCpuMs(threaded);
    const auto t0 = Clock::now();
    floor->RenderAll(false);
    const auto t1 = Clock::now();
    floor->RenderAll();
    const auto t2 = Clock::now();
    const double cpu0 = ProcessCpuMs();
    if (Status s = RunExport(settings, outputs, &chars); !s.ok())
      return state.SkipWithError(s.message().c_str());
    const double cpu1 = ProcessCpuMs();
    const auto t3 = Clock::now();
    warm_ms += ms(t0, t1);
    floor_ms += ms(t1, t2);
    export_ms += ms(t2, t3);
    export_cpu_ms += cpu1 - cpu0;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor_ms / n;
  state.counters["warm_ms"] = warm_ms / n;
  state.counters["export_ms"] = export_ms / n;
  state.counters["export_cpu_ms"] = export_cpu_ms / n;
  state.counters["threaded_cpu_ms"] = threaded_cpu_ms / n;
  state.counters["ratio"] = export_ms / floor_ms;
}

// -m grey's capture beside FreeType alone loading and rendering the same 95 glyphs with its
// antialiasing at the same em, each kept until all are drawn; both on one thread, paired in
// each iteration as BM_Export pairs the export with its floor. Its ratio is the capture's
// cost over the rasteriser's (target 1.3).
constexpr double kGreyRatioTarget = 1.3;
const int kGreySizes[] = {16, 36, 72, 200};

void BM_GreyCapture(benchmark::State& state, int px) {
  const Face& f = kFaces[0];
  CFont font;
  if (Status s = CreateFontFromTexts(f.face, f.style, "", 0, gdi::FontSource{}, &font, -px);
      !s.ok())
    return state.SkipWithError(s.message().c_str());
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, font.FilePath(), 0, &face) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) != 0)
    return state.SkipWithError("FreeType could not open the face");
  Rendering rendering;
  rendering.grey = true;
  rendering.whole_ink = true;
  GlyphTable chars(DefaultCharSet());
  double floor_ms = 0, capture_ms = 0;
  if (!PairCapture(
          state, [&] { RenderFresh(face, FT_LOAD_TARGET_NORMAL, FT_RENDER_MODE_NORMAL); }, &font,
          rendering, &chars, &floor_ms, &capture_ms))
    return;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  const auto n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor_ms / n;
  state.counters["capture_ms"] = capture_ms / n;
  state.counters["ratio"] = capture_ms / floor_ms;
  state.counters["target"] = kGreyRatioTarget;
}

// Colour glyphs kept in colour, Noto Color Emoji's strike scaled to two sizes, for two counts
// of emoji, beside FreeType alone loading the same colour glyphs (decoding the strike's PNG);
// one thread, paired in each iteration. The cost a pixel drawn tells whether the capture is
// linear in the pixels it draws.
const char kColorFont[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
struct ColorCase {
  int px;
  char32_t first, last;
};
const ColorCase kColorCases[] = {
    {32, 0x1F600, 0x1F64F}, {32, 0x1F300, 0x1F5FF}, {96, 0x1F600, 0x1F64F}, {96, 0x1F300, 0x1F5FF}};

std::string ColorCaseName(const ColorCase& c) {
  return "color-capture/" + std::to_string(c.px) + "px/" + std::to_string(c.last - c.first + 1);
}

void BM_ColorCapture(benchmark::State& state, ColorCase c) {
  gdi::FontSource source;
  source.file = kColorFont;
  CFont font;
  if (Status s = CreateFontFromTexts("", "", "", 0, source, &font, -c.px); !s.ok())
    return state.SkipWithError(s.message().c_str());
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kColorFont, 0, &face) != 0 ||
      FT_Select_Size(face, 0) != 0)
    return state.SkipWithError("FreeType could not open the face");
  CharSet set;
  for (char32_t code = c.first; code <= c.last; ++code)
    if (FT_Get_Char_Index(face, code)) set.push_back(code);
  Rendering rendering;
  rendering.color = true;
  rendering.whole_ink = true;
  GlyphTable chars(set);
  double floor_ms = 0, capture_ms = 0;
  const auto load = [&] {
    for (const char32_t code : set)
      if (FT_Load_Char(face, code, FT_LOAD_COLOR) == 0)
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  };
  if (!PairCapture(state, load, &font, rendering, &chars, &floor_ms, &capture_ms)) return;
  double pixels = 0;
  for (const CCharacter& ch : chars) pixels += double(ch.GetW()) * ch.GetH();
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  const auto n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor_ms / n;
  state.counters["capture_ms"] = capture_ms / n;
  state.counters["glyphs"] = static_cast<double>(set.size());
  state.counters["pixels"] = pixels;
}

// A window context: the preview's drawing reaches it as one image of the whole text.
class PreviewDC : public CDC {
 public:
  long sink = 0;

 protected:
  void PutText(int x, int y, const gdi::MonoImage& text) override {
    sink += x + y + text.width + text.height;
  }
};

// One redraw of the preview: the font built from the boxes' texts, the sample line drawn.
void BM_Preview(benchmark::State& state, const Face* face) {
  PreviewDC dc;
  for (auto _ : state) {
    LOGFONT lf;
    MakeFontDescription(face->face, face->style, std::to_string(kPreviewSize), 0, &lf);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&font);
    dc.TextOut(0, 0, kPreviewText, static_cast<int>(sizeof kPreviewText - 1));
    if (old) dc.SelectObject(old);
    dc.DeleteDC();
  }
  benchmark::DoNotOptimize(dc.sink);
}

// Keeps every run's real time per iteration, in milliseconds, by the registered name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  std::map<std::string, std::map<std::string, double>> counters;
  std::map<std::string, std::string> errors;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.function_name;
      if (r.error_occurred)
        errors[name] = r.error_message;
      else if (r.iterations > 0)
        ms[name] = r.real_accumulated_time * 1e3 / static_cast<double>(r.iterations);
      for (const auto& [key, counter] : r.counters) counters[name][key] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The exporter's own runs, by case: peak RSS in MB, wall and processor time in ms, and its
// exit status.
struct ProcessRun {
  double peak_mb = 0;
  double wall_ms = 0;
  double cpu_ms = 0;
  int status = 0;
};

std::map<std::string, ProcessRun> ReadProcessRuns(const std::string& path) {
  std::map<std::string, ProcessRun> runs;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // face, style, size, mode, then the figures
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (fields.size() != 8) continue;
    runs[fields[0] + "\t" + fields[1] + "\t" + fields[2] + "\t" + fields[3]] = {
        std::atof(fields[4].c_str()) / 1024.0, std::atof(fields[5].c_str()),
        std::atof(fields[6].c_str()), std::atoi(fields[7].c_str())};
  }
  return runs;
}

std::string Cell(const std::map<std::string, double>& ms, const std::string& name, int width,
                 int precision = 2) {
  char buf[64];
  const auto it = ms.find(name);
  if (it == ms.end())
    std::snprintf(buf, sizeof buf, "%*s", width, "-");
  else
    std::snprintf(buf, sizeof buf, "%*.*f", width, precision, it->second);
  return buf;
}

// One exporter run's figures as cells, and its flags against the targets of size 72
// Antialiased.
struct RunCells {
  std::string mb = "       -", wall = "       -", cpu = "       -", flag;
};
RunCells ProcessCells(const std::map<std::string, ProcessRun>& runs, const Case& c) {
  RunCells cells;
  const auto it = runs.find(c.Key());
  if (it == runs.end()) return cells;
  const ProcessRun& run = it->second;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8.1f", run.peak_mb);
  cells.mb = buf;
  std::snprintf(buf, sizeof buf, "%8.0f", run.wall_ms);
  cells.wall = buf;
  std::snprintf(buf, sizeof buf, "%8.0f", run.cpu_ms);
  cells.cpu = buf;
  if (run.status != 0) cells.flag += " (exit " + std::to_string(run.status) + ")";
  if (c.size == 72 && c.antialias) {
    if (run.peak_mb > kPeakTargetMb) cells.flag += " peak>64MB";
    if (run.wall_ms > kRunTargetMs && RunnableProcessors() >= 16) cells.flag += " run>80ms";
    if (run.cpu_ms > kCpuTargetMs) cells.flag += " cpu>200ms";
  }
  if (c.size == kPairedLargeSize && c.antialias && run.peak_mb > kLargePeakTargetMb)
    cells.flag += " peak>120MB";
  return cells;
}

// Floor and export from the paired runs of a case, where each export follows its floors; empty
// where the case has none.
std::map<std::string, double> PairedFigures(const CollectingReporter& r, const Case& c) {
  std::map<std::string, double> paired;
  const auto it = r.counters.find("export/" + c.Name());
  if (it == r.counters.end() || !it->second.count("ratio")) return paired;
  const auto& counters = it->second;
  paired["floor"] = counters.at("floor_ms");
  paired["warm"] = counters.at("warm_ms");
  paired["export"] = counters.at("export_ms");
  paired["warm x"] = paired["export"] / paired["warm"];
  paired["cpu x"] = counters.at("export_cpu_ms") / paired["floor"];
  paired["thr x"] = counters.at("export_cpu_ms") / counters.at("threaded_cpu_ms");
  return paired;
}

// The processor time beside FreeType's on the same threads, at the sizes that have a target.
std::string ThreadedFloorFlag(const std::map<std::string, double>& paired, const Case& c) {
  const bool target = c.antialias && (c.size == 72 || c.size == kPairedLargeSize);
  return target && paired.count("thr x") && paired.at("thr x") > kLargeCpuTarget ? " thr x>2"
                                                                                 : "";
}

void PrintSummary(const CollectingReporter& r, const std::map<std::string, ProcessRun>& runs) {
  std::printf(
      "\nSummary, %ld cores, %d to run on; the capture draws on %d threads in Monochrome, %d "
      "in Antialiased. Times in ms per "
      "run (wall clock); capture and export repeat in a table that holds the previous "
      "captures, as in the dialog. floor: FreeType rendering the 95 glyphs into fresh buffers "
      "that live until all are drawn, on one thread; warm: the same into the glyph slot's one "
      "reused buffer. Both alternate with the export in one benchmark; ratio = export / floor "
      "and warm x = export / warm from those runs; cpu x = the export's processor time, all "
      "threads, / floor; thr x = that processor time / FreeType's, loading and rendering "
      "the same glyphs into each slot's buffer on as many threads as the capture, each with a "
      "face of its own (Antialiased at 72 and 200: at most 2). write: the PCX sheet written "
      "from the table to a file, as the programs write it. The last three columns are one "
      "run of glyphgrid-export in a process of its own, under /usr/bin/time -v: peak RSS, "
      "wall time and processor time (user and system), start-up and first use of memory "
      "included. Files written in %s.\n",
      sysconf(_SC_NPROCESSORS_ONLN), RunnableProcessors(), CaptureThreads(0, 0),
      CaptureThreads(0, 1), scratch->path().c_str());
  std::printf("%-16s %4s %-11s %8s %6s %6s %8s %8s %7s %7s %8s %6s %6s %6s %6s %8s %8s %8s\n",
              "font", "size", "mode", "floor", "warm", "font", "capture", "compose", "write",
              "png", "export", "ratio", "warm x", "cpu x", "thr x", "peak MB", "run ms",
              "cpu ms");
  int over = 0;
  for (const Case& c : AllCases()) {
    const std::string n = c.Name();
    const std::map<std::string, double> paired = PairedFigures(r, c);
    std::string ratio = "     -";
    std::string flag;
    if (paired.count("export")) {
      const double q = paired.at("export") / paired.at("floor");
      char buf[32];
      std::snprintf(buf, sizeof buf, "%6.2f", q);
      ratio = buf;
      if (q > kRatioTarget) flag += " ratio>1.3";
      flag += ThreadedFloorFlag(paired, c);
    }
    const RunCells run = ProcessCells(runs, c);
    flag += run.flag;
    // At size 72 Antialiased the PNG may take longer than the PCX by at most half the export;
    // the other cases show the PNG's cost without a target.
    if (c.size == 72 && c.antialias && r.ms.count("png/" + n) && r.ms.count("write/" + n) && paired.count("export") &&
        r.ms.at("png/" + n) - r.ms.at("write/" + n) > paired.at("export") / 2)
      flag += " png>pcx+export/2";
    if (!flag.empty()) ++over;
    std::printf("%-16s %4d %-11s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s%s\n", c.face->label,
                c.size, kModes[c.antialias], Cell(paired, "floor", 8).c_str(),
                Cell(paired, "warm", 6).c_str(), Cell(r.ms, "font/" + n, 6).c_str(),
                Cell(r.ms, "capture/" + n, 8).c_str(), Cell(r.ms, "compose/" + n, 8).c_str(),
                Cell(r.ms, "write/" + n, 7).c_str(), Cell(r.ms, "png/" + n, 7).c_str(),
                Cell(paired, "export", 8).c_str(),
                ratio.c_str(), Cell(paired, "warm x", 6).c_str(), Cell(paired, "cpu x", 6).c_str(),
                Cell(paired, "thr x", 6).c_str(), run.mb.c_str(), run.wall.c_str(),
                run.cpu.c_str(), flag.c_str());
  }
  std::printf("Beyond size 72, the exporter alone; at size %d also the export paired with "
              "its floors as above (ms):\n",
              kPairedLargeSize);
  for (const Case& c : LargeCases()) {
    const RunCells run = ProcessCells(runs, c);
    const std::map<std::string, double> figures = PairedFigures(r, c);
    std::string paired, flag = run.flag + ThreadedFloorFlag(figures, c);
    if (!figures.empty()) {
      char buf[192];
      std::snprintf(buf, sizeof buf,
                    "  floor %7.2f  warm %6.2f  export %6.2f  cpu x %5.2f  thr x %5.2f",
                    figures.at("floor"), figures.at("warm"), figures.at("export"),
                    figures.at("cpu x"), figures.at("thr x"));
      paired = buf;
    }
    // An exit status alone is no miss: the largest size is one the exporter may refuse.
    if (flag.find('>') != std::string::npos) ++over;
    std::printf("%-16s %4d %-11s peak MB %s  run ms %s  cpu ms %s%s%s\n", c.face->label, c.size,
                kModes[c.antialias], run.mb.c_str(), run.wall.c_str(), run.cpu.c_str(),
                paired.c_str(), flag.c_str());
  }
  for (const Face& f : kFaces) {
    const std::string name = std::string("preview/") + f.label;
    const bool slow = r.ms.count(name) && r.ms.at(name) >= kPreviewTargetMs;
    if (slow) ++over;
    std::printf("Preview redraw, %s at size %d (plain scale): %s ms%s\n", f.label, kPreviewSize,
                Cell(r.ms, name, 0).c_str(), slow ? " (target < 20 ms)" : "");
  }
  for (const int px : kGreySizes) {
    const std::string name = "grey-capture/" + std::to_string(px) + "px";
    if (!r.counters.count(name)) continue;
    const std::map<std::string, double>& c = r.counters.at(name);
    const bool slow = c.at("ratio") > kGreyRatioTarget;
    if (slow) ++over;
    std::printf("-m grey capture at %3d px: %.3f ms, FreeType alone %.3f ms, ratio %.2f%s\n", px,
                c.at("capture_ms"), c.at("floor_ms"), c.at("ratio"),
                slow ? " (target <= 1.3)" : "");
  }
  for (const ColorCase& cc : kColorCases) {
    const std::string name = ColorCaseName(cc);
    if (!r.counters.count(name)) continue;
    const std::map<std::string, double>& c = r.counters.at(name);
    std::printf("Colour capture at %2d px, %3.0f emoji, %8.0f pixels: %7.3f ms (%5.1f ns a "
                "pixel, %6.1f us a glyph), FreeType loading them alone %7.3f ms\n",
                cc.px, c.at("glyphs"), c.at("pixels"), c.at("capture_ms"),
                c.at("capture_ms") * 1e6 / c.at("pixels"), c.at("capture_ms") * 1e3 / c.at("glyphs"),
                c.at("floor_ms"));
  }
  for (const auto& [name, message] : r.errors)
    std::printf("%s: skipped: %s\n", name.c_str(), message.c_str());
  std::printf("%s\n", over ? "Some cases miss their targets (marked)." : "Every case within target.");
}

}  // namespace

int main(int argc, char** argv) {
  // Only the fixture fonts and Debian's DejaVu and Liberation fonts, before fontconfig starts.
  setenv("FONTCONFIG_FILE", GLYPHGRID_BENCH_FONTS_CONF, 1);

  benchmark::Initialize(&argc, argv);
  std::string peak_file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list-cases") {
      for (const Case& c : AllCases()) std::printf("%s\n", c.Key().c_str());
      for (const Case& c : LargeCases()) std::printf("%s\n", c.Key().c_str());
      return 0;
    }
    if (arg.rfind("--peak-memory=", 0) == 0) {
      peak_file = arg.substr(sizeof "--peak-memory=" - 1);
      continue;
    }
    std::fprintf(stderr, "glyphgrid_bench: unknown argument %s\n", arg.c_str());
    return 2;
  }

  ScratchDir dir;
  scratch = &dir;
  {  // fontconfig reads its configuration and builds its cache once, outside every timing
    std::string error;
    MakeFont(AllCases().front(), &error);
  }

  for (const Case& c : AllCases()) {
    const std::string n = c.Name();
    benchmark::RegisterBenchmark(("floor/" + n).c_str(), BM_Floor, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("font/" + n).c_str(), BM_Font, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("capture/" + n).c_str(), BM_Capture, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("compose/" + n).c_str(), BM_Compose, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("write/" + n).c_str(), BM_Write, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("png/" + n).c_str(), BM_WritePng, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("export/" + n).c_str(), BM_Export, c)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);  // several pairs even where one export takes a third of a second
  }
  for (const Case& c : LargeCases())
    if (c.size == kPairedLargeSize)
      benchmark::RegisterBenchmark(("export/" + c.Name()).c_str(), BM_Export, c)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(2.0);
  for (const int px : kGreySizes)
    benchmark::RegisterBenchmark(("grey-capture/" + std::to_string(px) + "px").c_str(),
                                 BM_GreyCapture, px)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  for (const ColorCase& c : kColorCases)
    benchmark::RegisterBenchmark(ColorCaseName(c).c_str(), BM_ColorCapture, c)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  for (const Face& f : kFaces)
    benchmark::RegisterBenchmark((std::string("preview/") + f.label).c_str(), BM_Preview, &f)
        ->Unit(benchmark::kMillisecond);

  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  prepared = Prepared{};
  PrintSummary(reporter, peak_file.empty() ? std::map<std::string, ProcessRun>{}
                                           : ReadProcessRuns(peak_file));
  benchmark::Shutdown();
  return 0;
}
