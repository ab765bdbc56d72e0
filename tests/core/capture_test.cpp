// The capture of the whole table: the same table from any number of threads, and failures
// reported for the lowest code with everything after it emptied.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "capture.h"
#include "fixture_fonts.h"
#include "workers.h"

using testing_fonts::kFixtureFace;
using testing_fonts::MakeFont;

namespace {

using Table = GlyphTable;

Table NewTable() { return GlyphTable(DefaultCharSet()); }

// Every entry as stored: sizes, row layout, every byte or block count, the ink rows, the
// origin and the failure; of the whole-ink captures beside them when ink is set.
void ExpectSameTable(const Table& want, const Table& got, bool ink = false) {
  for (int i = 0; i < kCharCount; ++i) {
    SCOPED_TRACE("code " + std::to_string(kFirstChar + i));
    const CCharacter& a = ink ? want.Ink(i) : want[i];
    const CCharacter& b = ink ? got.Ink(i) : got[i];
    EXPECT_EQ(a.GetLeft(), b.GetLeft());
    EXPECT_EQ(a.GetTop(), b.GetTop());
    ASSERT_EQ(a.GetW(), b.GetW());
    ASSERT_EQ(a.GetH(), b.GetH());
    ASSERT_EQ(a.GetBW(), b.GetBW());
    EXPECT_EQ(a.GetInkTop(), b.GetInkTop());
    EXPECT_EQ(a.GetInkBottom(), b.GetInkBottom());
    EXPECT_EQ(a.GetFailure(), b.GetFailure());
    const size_t size = static_cast<size_t>(a.GetBW()) * a.GetH();
    ASSERT_EQ(a.GetBits() == nullptr, b.GetBits() == nullptr);
    if (size) {
      ASSERT_EQ(std::memcmp(a.GetBits(), b.GetBits(), size), 0);
    } else if (!a.GetBits()) {
      std::string sa(static_cast<size_t>(a.GetW() / 8), '\0'), sb = sa;
      for (int32_t by = 0; by < a.GetH() / 8; ++by) {
        const auto* ca = a.GetBlockCounts(by, a.GetW() / 8, reinterpret_cast<uint8_t*>(sa.data()));
        const auto* cb = b.GetBlockCounts(by, b.GetW() / 8, reinterpret_cast<uint8_t*>(sb.data()));
        ASSERT_EQ(std::memcmp(ca, cb, sa.size()), 0) << "block row " << by;
      }
    }
  }
}

// The table as one Get after another draws it, in ascending order with one font, for the
// first count codes; the rest are empty.
Table DrawnOneByOne(CFont* font, int antialias, int count = kCharCount) {
  Table t = NewTable();
  for (int i = 0; i < count; ++i) t[i].Get(font, static_cast<char>(kFirstChar + i), antialias);
  return t;
}

struct FontCase {
  const char* face;
  int height;
  int weight;
  bool italic;
  int antialias;
};
const FontCase kFontCases[] = {
    {"Liberation Serif", 120, 400, false, 0},
    {"Liberation Serif", 96, 400, false, 1},
    {"DejaVu Sans", 240, 700, false, 0},
    {"DejaVu Sans", 160, 400, true, 1},            // italic synthesised from the upright face
    {kFixtureFace, 160, 700, true, 0},             // bitmap strike scaled, bold and italic made
    {kFixtureFace, 80, 400, false, 1},
};

// The whole ink of each code as GetInk captures it one after another, kept beside the table.
Table InkOneByOne(CFont* font, int antialias) {
  Table t = NewTable();
  t.KeepInk(true);
  for (int i = 0; i < kCharCount; ++i)
    t.Ink(i).GetInk(font, static_cast<char32_t>(kFirstChar + i), antialias);
  return t;
}

TEST(CaptureCharacters, AnyNumberOfThreadsGivesTheTableOfOneGetAfterAnother) {
  for (const FontCase& c : kFontCases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height) +
                 (c.antialias ? " antialiased" : " monochrome"));
    auto font = MakeFont(c.face, c.height, c.weight, c.italic);
    ASSERT_TRUE(font->IsValid());
    const Table want = DrawnOneByOne(font.get(), c.antialias);
    // One table through every count, so each capture also replaces what another count left.
    Table got = NewTable();
    for (int threads : {1, 2, 3, kMaxWorkerThreads, 0, 2}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      ASSERT_TRUE(CaptureCharacters(font.get(), Rendering{c.antialias}, &got, threads).ok());
      ExpectSameTable(want, got);
      EXPECT_FALSE(got.keeps_ink());
    }
    // With the whole ink beside each cell from the same rendering: the cells as before, the
    // whole ink as GetInk draws it.
    const Table ink = InkOneByOne(font.get(), c.antialias);
    Rendering both{c.antialias};
    both.ink_too = true;
    for (int threads : {1, kMaxWorkerThreads}) {
      SCOPED_TRACE("with the whole ink, threads " + std::to_string(threads));
      ASSERT_TRUE(CaptureCharacters(font.get(), both, &got, threads).ok());
      ASSERT_TRUE(got.keeps_ink());
      ExpectSameTable(want, got);
      ExpectSameTable(ink, got, true);
    }
  }
}

TEST(CaptureCharacters, TheLowestFailingCodeIsNamedAndEverythingAfterItEmptied) {
  // In the wide fixture 'M' (index 45) and 'W' (index 55) are too wide to draw; every other
  // code is a small glyph. Each table starts full of another font's glyphs, so an entry the
  // capture failed to replace or empty would show.
  auto wide = MakeFont("Glyphgrid Wide", 16);
  ASSERT_TRUE(wide->IsValid());
  auto other = MakeFont("Liberation Serif", 40);
  constexpr int kFirstFailing = 'M' - kFirstChar;
  const Table drawn = DrawnOneByOne(wide.get(), 0);
  ASSERT_EQ(drawn[kFirstFailing].GetFailure(), CCharacter::Failure::TooWide);
  ASSERT_EQ(drawn['W' - kFirstChar].GetFailure(), CCharacter::Failure::TooWide);

  for (int threads : {1, 2, kMaxWorkerThreads}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Table got = NewTable();
    ASSERT_TRUE(CaptureCharacters(other.get(), Rendering{}, &got, threads).ok());
    const Status s = CaptureCharacters(wide.get(), Rendering{}, &got, threads);
    EXPECT_EQ(s.message(),
              "The character 'M' is too wide at this size: its bitmap would be wider than 32767 "
              "pixels; choose a smaller size.");
    ExpectSameTable(DrawnOneByOne(wide.get(), 0, kFirstFailing + 1), got);
  }
}

TEST(CaptureCharacters, AFontWithoutAFaceEmptiesTheTable) {
  CFont none;
  Table got = NewTable();
  auto font = MakeFont("Liberation Serif", 40);
  ASSERT_TRUE(CaptureCharacters(font.get(), Rendering{}, &got).ok());
  for (CFont* f : {&none, static_cast<CFont*>(nullptr)}) {
    const Status s = CaptureCharacters(f, Rendering{1}, &got, kMaxWorkerThreads);
    EXPECT_EQ(s.message(), "No installed font could be loaded for this face.");
    ExpectSameTable(NewTable(), got);
  }
}

}  // namespace
