// The whole export with the n-th allocation of the program failing, for every n until one
// export needs no more: each ends in the whole set of files or in one memory sentence with the
// old files as they were and nothing beside them; never an exception out of the pipeline.
// The program's own operator new is replaced here, so it is a test executable of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "export.h"
#include "formats.h"
#include "scratch_dir.h"

namespace {

std::atomic<long> g_left{-1};  // allocations that succeed before one fails; -1: all succeed
std::atomic<long> g_count{0};  // allocations so far

void* Allocate(size_t size) {
  g_count.fetch_add(1, std::memory_order_relaxed);
  if (g_left.load(std::memory_order_relaxed) >= 0 && g_left.fetch_sub(1) == 0) return nullptr;
  return std::malloc(size ? size : 1);
}

}  // namespace

// These operators are malloc and free themselves, which the compiler cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using testing_files::ReadFile;
using testing_files::ScratchDir;
using testing_files::WriteFile;

// The export of settings into outputs, files names in dir, with each of its allocations failing
// in turn.
void FailEachAllocation(const ScratchDir& dir, const ExportSettings& settings,
                        const ExportOutputs& outputs, const std::set<std::string>& names) {
  // What a whole export writes, and how many allocations it makes.
  GlyphTable glyphs;
  ASSERT_TRUE(RunExport(settings, outputs, &glyphs).ok());
  std::set<std::string> whole;
  for (const std::string& name : names) whole.insert(name + ":" + ReadFile(dir / name));
  const long before = g_count;
  {
    GlyphTable table;
    ASSERT_TRUE(RunExport(settings, outputs, &table).ok());
  }
  const long allocations = g_count - before;
  ASSERT_GT(allocations, 100);
  const std::set<std::string> memory_sentences = {
      kOutOfMemory,
      "There is not enough memory to capture the characters at this size; choose a smaller size.",
  };
  std::set<std::string> seen;
  for (long n = 0; n < allocations; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations);
    for (const std::string& name : names) WriteFile(dir / name, "old " + name);
    Status s;
    {
      GlyphTable table;
      g_left = n;
      s = RunExport(settings, outputs, &table);
      g_left = -1;
    }
    std::set<std::string> files, contents;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      files.insert(entry.path().filename().string());
    ASSERT_EQ(files, names);
    for (const std::string& name : names) contents.insert(name + ":" + ReadFile(dir / name));
    if (s.ok()) {
      // Where the allocation could be done without (one thread fewer), the files are whole.
      EXPECT_EQ(contents, whole);
      continue;
    }
    seen.insert(s.message());
    EXPECT_TRUE(memory_sentences.count(s.message()) || s.message().rfind("There is not enough memory to write", 0) == 0 ||
                s.message().rfind("There is not enough memory to compose the font sheet", 0) == 0 ||
                s.message().rfind("There is not enough memory to encode the PNG file", 0) == 0)
        << s.Explained();
    for (const std::string& name : names) ASSERT_EQ(ReadFile(dir / name), "old " + name);
  }
  EXPECT_TRUE(seen.count(kOutOfMemory));
}

TEST(OutOfMemory, EveryFailedAllocationEndsTheExportWholeOrWithNothingChanged) {
  ScratchDir dir;
  ExportSettings settings;
  settings.face = "Glyphgrid Fixture";
  settings.size = "1";
  ExportOutputs outputs = ExportOutputs::Sheet(dir / "sheet.png", FindFormat("png"));
  outputs.files.push_back({FindFormat("descriptor"), dir / "sheet.fnt"});
  outputs.files.push_back({FindFormat("c-header"), dir / "sheet.h"});
  FailEachAllocation(dir, settings, outputs, {"sheet.png", "sheet.fnt", "sheet.h"});
}

// The multi-channel field's glyphs, drawn on the capture's threads, fail as any capture does.
TEST(OutOfMemory, AMultiChannelFieldEndsWholeOrWithNothingChanged) {
  ScratchDir dir;
  ExportSettings settings;
  settings.face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  settings.size = "9";
  settings.charset = CharSet{U'A', U'g', U'&'};
  settings.rendering.field = FieldKind::Msdf;
  ExportOutputs outputs = ExportOutputs::Sheet(dir / "sheet.png", FindFormat("png"));
  outputs.layout.kind = LayoutKind::Packed;
  outputs.files.push_back({FindFormat("descriptor"), dir / "sheet.fnt"});
  FailEachAllocation(dir, settings, outputs, {"sheet.png", "sheet.fnt"});
}

}  // namespace
