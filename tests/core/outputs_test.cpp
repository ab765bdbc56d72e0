// WriteOutputs' stop between outputs: a cancel seen after the first output leaves nothing; the
// progress of an export of several fonts.
#include <gtest/gtest.h>

#include <filesystem>

#include "export.h"
#include "scratch_dir.h"

namespace {

using testing_files::ScratchDir;

TEST(WriteOutputsTest, CancelAfterTheFirstOutputStartsNoOtherAndPutsNoneInPlace) {
  ScratchDir dir;
  const GlyphTable glyphs(DefaultCharSet());
  FontMetrics metrics;
  metrics.advances.assign(glyphs.size(), 0);
  // The second output's place cannot be opened: reaching it would say so instead.
  ExportOutputs outputs = ExportOutputs::Sheet(dir / "x.pcx");
  outputs.files.push_back({FindFormat("bdf"), dir / "no/such/x.bdf"});
  Progress progress;
  progress.cancel = true;
  const Status s = WriteOutputs(outputs, glyphs, metrics, &progress);
  EXPECT_EQ(s.message(), kCancelled);
  EXPECT_EQ(dir.Count(), 0u);
  // Not cancelled, the same outputs fail at the second place: the stop came between them.
  progress.cancel = false;
  EXPECT_EQ(WriteOutputs(outputs, glyphs, metrics, &progress).message(),
            "Error opening " + (dir / "no/such/x.bdf"));
  EXPECT_EQ(dir.Count(), 0u);
}

// The fonts' shares are one capture to whoever follows it: the count told is the merged set's,
// and every character is counted once.
TEST(RunExportTest, SeveralFontsAreOneCountOfCharacters) {
  const std::string text = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string icons = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
  for (const std::string& file : {text, icons})
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
  ScratchDir dir;
  ExportSettings settings;
  settings.source.file = text;
  MoreFont more;
  more.source.file = icons;
  for (char32_t c = 0xF000; c <= 0xF00E; ++c) more.charset.push_back(c);
  more.charset.push_back('A');  // DejaVu's already
  settings.fonts.push_back(more);
  Progress progress;
  settings.progress = &progress;
  GlyphTable glyphs;
  ASSERT_TRUE(RunExport(settings, ExportOutputs::Sheet(dir / "x.pcx"), &glyphs).ok());
  EXPECT_EQ(glyphs.size(), 95 + 15);
  EXPECT_EQ(progress.total, 95 + 15);
  EXPECT_EQ(progress.done, 95 + 15);
}

}  // namespace
