// WriteOutputs' stop between outputs: a cancel seen after the first output leaves nothing.
#include <gtest/gtest.h>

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

}  // namespace
