// The capture, the sheet and the PCX writer against straightforward references: the capture
// steps one by one into a full bitmap with its column-by-column trimming (reference_capture.h),
// and a sheet composed pixel by pixel from those bitmaps with its file encoded run by run
// (sheet_reference.h). The fast paths must agree with them byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "character.h"
#include "fixture_fonts.h"
#include "memstream.h"
#include "reference_capture.h"
#include "sheet_reference.h"
#include "pcx.h"
#include "sheet_writers.h"

using testing_fonts::kFixtureFace;
using testing_fonts::MakeFont;
using testing_files::Written;

namespace {

using testing_files::Bytes;

// --- References ----------------------------------------------------------------------------

using reference::Capture;
using reference::CaptureByTheSteps;

// Compares a capture with the steps' result, pixel by pixel in Monochrome and block count by
// block count in Antialiased, and checks the blank rows it claims. Returns the first
// difference, empty when none.
std::string CompareCapture(const CCharacter& got, const Capture& want, int antialias) {
  const std::string size = std::to_string(got.GetW()) + "x" + std::to_string(got.GetH());
  if (got.GetW() != want.w || got.GetH() != want.h)
    return "size " + size + ", expected " + std::to_string(want.w) + "x" + std::to_string(want.h);
  if (got.GetFailure() != CCharacter::Failure::None) return "failed";
  if (antialias) {
    if (got.GetBits()) return "an Antialiased capture kept its bits";
    if (const std::string block = reference::FirstBlockDifference(got, want); !block.empty())
      return "block " + block + " of " + size;
    for (int32_t y = 0; y < want.h; ++y) {
      if (y >= got.GetInkTop() && y < got.GetInkBottom()) continue;
      for (int32_t x = 0; x < want.w; ++x)
        if (want.Pixel(x, y)) return "row " + std::to_string(y) + " has ink outside the ink rows";
    }
    return "";
  }
  if (got.GetBW() * 8 < got.GetW()) return "rows too short for the width";
  for (int32_t y = 0; y < want.h; ++y)
    for (int32_t x = 0; x < want.w; ++x)
      if (got.GetPixel(x, y) != want.Pixel(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " of " + size;
  for (int32_t y = 0; y < got.GetH(); ++y) {
    if (y >= got.GetInkTop() && y < got.GetInkBottom()) continue;
    for (int32_t i = 0; i < got.GetBW(); ++i)
      if (got.GetBits()[y * got.GetBW() + i] != 0)
        return "row " + std::to_string(y) + " is outside the ink rows but not blank";
  }
  return "";
}

// The glyphs as the reference knows them: every pixel of each.
using Glyphs = std::vector<Capture>;

// The composed sheet, the file written whole and the file written as composed from the table,
// each against the references made from the glyphs the table holds.
void ExpectSheetsAsReference(GlyphTable& chars, const Glyphs& glyphs, int antialias,
                             int16_t mincolor, int16_t maxcolor) {
  SCOPED_TRACE(testing::Message() << "aa=" << antialias << " colours " << mincolor << ".."
                                  << maxcolor);
  sheet_reference::Geometry g;
  const Bytes want = sheet_reference::Compose(glyphs.data(), kCharCount, antialias, mincolor,
                                              maxcolor, &g);
  const Bytes want_file = sheet_reference::EncodePcx(want, static_cast<int>(g.width),
                                                     static_cast<int>(g.height));

  Bytes sheet;
  SheetGeometry geometry;
  ASSERT_TRUE(testing_sheets::ComposeSheet(chars, antialias, mincolor, maxcolor, &sheet, &geometry).ok());
  ASSERT_EQ(geometry.width, g.width);
  ASSERT_EQ(geometry.height, g.height);
  EXPECT_TRUE(sheet == want) << "composed sheet differs";
  const Bytes whole = Written([&](FILE* f) {
    save_pcx(sheet.data(), static_cast<int16_t>(g.width), static_cast<int16_t>(g.height), f);
  });
  EXPECT_TRUE(whole == want_file) << "sheet written whole differs";
  const Bytes streamed = Written([&](FILE* f) {
    EXPECT_TRUE(testing_sheets::WriteSheet(chars, antialias, mincolor, maxcolor, f).ok());
  });
  EXPECT_TRUE(streamed == want_file) << "sheet written as composed differs";
}

// --- Captures from fonts -------------------------------------------------------------------

struct FontCase {
  const char* face;
  int height;  // lfHeight
  int weight;
  bool italic;
  int antialias;
};

// The fixture's exact bits, whole-factor scaling, synthesised bold and italic on bitmap and
// outline faces (ink left of the origin and beyond twice the advance), and outline faces in
// both modes.
const FontCase kFontCases[] = {
    {kFixtureFace, 80, 400, false, 0},      {kFixtureFace, 80, 400, false, 1},
    {kFixtureFace, 160, 700, false, 0},     {kFixtureFace, 240, 400, true, 1},
    {kFixtureFace, 640, 700, true, 1},      {"DejaVu Sans", 120, 700, false, 0},
    {"DejaVu Sans", 960, 700, false, 1},    {"DejaVu Sans", 170, 400, true, 0},
    {"Times New Roman", 120, 400, false, 0}, {"Times New Roman", 960, 400, false, 1},
    {"Times New Roman", 250, 400, true, 0}, {"Times New Roman", 400, 700, true, 1},
    {"DejaVu Serif", 90, 400, true, 1},     {"DejaVu Sans Mono", 55, 700, true, 0},
};

void PrintTo(const FontCase& fc, std::ostream* os) {
  *os << fc.face << " " << fc.height << (fc.weight > 550 ? " bold" : "")
      << (fc.italic ? " italic" : "") << (fc.antialias ? " antialiased" : " monochrome");
}

class FontTable : public ::testing::TestWithParam<FontCase> {
 protected:
  // Captures every character with Get, checking each against the steps, which it returns.
  void CaptureAll(GlyphTable& chars, Glyphs* glyphs) {
    const FontCase& fc = GetParam();
    auto font = MakeFont(fc.face, fc.height, fc.weight, fc.italic);
    ASSERT_TRUE(font->IsValid());
    for (int code = kFirstChar; code < kFirstChar + kCharCount; ++code) {
      const char c = static_cast<char>(code);
      chars[code - kFirstChar].Get(font.get(), c, fc.antialias);
      glyphs->push_back(CaptureByTheSteps(font.get(), c, fc.antialias));
      EXPECT_EQ(CompareCapture(chars[code - kFirstChar], glyphs->back(), fc.antialias), "")
          << "'" << c << "'";
    }
  }
};

TEST_P(FontTable, CapturesSheetsAndFilesMatchTheReferences) {
  GlyphTable chars(DefaultCharSet());
  Glyphs glyphs;
  CaptureAll(chars, &glyphs);
  const FontCase& fc = GetParam();
  ExpectSheetsAsReference(chars, glyphs, fc.antialias, 1, 254);
  if (fc.antialias) ExpectSheetsAsReference(chars, glyphs, 1, 200, 100);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontTable, ::testing::ValuesIn(kFontCases),
                         [](const ::testing::TestParamInfo<FontCase>& param) {
                           const FontCase& fc = param.param;
                           std::string name = std::string(fc.face) + "_" +
                                              std::to_string(fc.height) +
                                              (fc.weight > 550 ? "_bold" : "") +
                                              (fc.italic ? "_italic" : "") +
                                              (fc.antialias ? "_aa" : "_mono");
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// One record capturing one character after another, in both directions and after holding
// random bits, as the table does from one export to the next: whatever the last capture
// left in the record's memory never shows in the next.
TEST(ReusedRecords, EachCaptureMatchesTheSteps) {
  std::mt19937 rng(9);
  const FontCase cases[] = {{"DejaVu Sans Mono", 120, 400, false, 0},
                            {"DejaVu Sans Mono", 480, 700, false, 1},
                            {kFixtureFace, 80, 400, false, 0},
                            {"Times New Roman", 200, 400, true, 1}};
  for (const FontCase& fc : cases) {
    SCOPED_TRACE(testing::PrintToString(fc));
    auto font = MakeFont(fc.face, fc.height, fc.weight, fc.italic);
    ASSERT_TRUE(font->IsValid());
    CCharacter record;
    std::string order;
    for (int code = kFirstChar; code < kFirstChar + kCharCount; ++code) order += static_cast<char>(code);
    order += std::string(order.rbegin(), order.rend());
    for (size_t k = 0; k < order.size(); ++k) {
      const char c = order[k];
      if (k % 17 == 5) {
        // Random bits of about the size the next capture needs.
        const Capture next = CaptureByTheSteps(font.get(), c, fc.antialias);
        const int32_t bw = (next.w + 15) / 16 * 2;
        Bytes noise(static_cast<size_t>(bw) * next.h);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
        ASSERT_TRUE(record.Set(next.w, next.h, bw, noise.data()));
      }
      record.Get(font.get(), c, fc.antialias);
      ASSERT_EQ(CompareCapture(record, CaptureByTheSteps(font.get(), c, fc.antialias), fc.antialias), "")
          << "'" << c << "' as capture " << k;
    }
  }
}

// Glyphs so large that a row's blank and full stretches run past what one byte of a kept
// row repeats, and rows that end in ink: the counts read back are those the steps count.
TEST(LargeGlyphs, LongRunsOfCountsMatchTheSteps) {
  auto font = MakeFont("DejaVu Sans", 6400, 700, false);
  ASSERT_TRUE(font->IsValid());
  CCharacter record;
  for (const char c : {'_', '-', 'H', 'j'}) {
    record.Get(font.get(), c, 1);
    ASSERT_EQ(CompareCapture(record, CaptureByTheSteps(font.get(), c, 1), 1), "") << "'" << c << "'";
  }
}

// --- Random tables -------------------------------------------------------------------------

// Rows of a glyph from one of several patterns: noise, solid and blank stretches longer than
// a word, stripes, blank rows above and below; padding bits past the width are random too.
Bytes RandomGlyph(std::mt19937& rng, int32_t w, int32_t h, int32_t bw) {
  Bytes bits(static_cast<size_t>(bw) * h);
  const int pattern = static_cast<int>(rng() % 4);
  const int32_t top = h ? static_cast<int32_t>(rng() % (h + 1)) : 0;
  const int32_t bottom = top + (h - top ? static_cast<int32_t>(rng() % (h - top + 1)) : 0);
  for (int32_t y = 0; y < h; ++y) {
    int32_t run = 0;
    bool ink = false;
    for (int32_t x = 0; x < bw * 8; ++x) {
      bool on;
      if (x >= w) {
        on = rng() % 2;  // padding: must never show
      } else if (y < top || y >= bottom) {
        on = false;
      } else if (pattern == 0) {
        on = rng() % 3 == 0;
      } else if (pattern == 1) {
        if (run-- <= 0) {
          run = static_cast<int32_t>(rng() % 150);
          ink = !ink;
        }
        on = ink;
      } else if (pattern == 2) {
        on = (x / 5 + y / 3) % 2;
      } else {
        on = true;
      }
      if (on) bits[static_cast<size_t>(y) * bw + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return bits;
}

TEST(RandomTables, SheetsAndFilesMatchTheReferences) {
  std::mt19937 rng(4);
  struct Range {
    int16_t mincolor, maxcolor;
  };
  const Range ranges[] = {{1, 254}, {200, 100}, {77, 77}, {30, 220}, {254, 1}};
  for (int round = 0; round < 8; ++round) {
    for (int antialias : {0, 1}) {
      const int32_t scale = antialias ? 8 : 1;
      GlyphTable chars(DefaultCharSet());
      Glyphs glyphs;
      for (int i = 0; i < kCharCount; ++i) {
        // Sizes that are and are not multiples of 8, up to several words a row.
        const auto w = static_cast<int32_t>(rng() % (round % 2 ? 90 * scale : 20 * scale));
        const auto h = static_cast<int32_t>(rng() % (30 * scale));
        const int32_t bw = (w + 7) / 8 + static_cast<int32_t>(rng() % 3);
        const Bytes bits = RandomGlyph(rng, w, h, bw);
        ASSERT_TRUE(chars[i].Set(w, h, bw, bits.data()));
        glyphs.push_back(Capture{false, w, h, bw, bits});
        for (int32_t y = 0; y < h; ++y) {
          if (y >= chars[i].GetInkTop() && y < chars[i].GetInkBottom()) continue;
          for (int32_t k = 0; k < bw; ++k)
            ASSERT_EQ(chars[i].GetBits()[y * bw + k], 0) << "row " << y << " claimed blank";
        }
      }
      const Range r = ranges[round % 5];
      ExpectSheetsAsReference(chars, glyphs, antialias, r.mincolor, r.maxcolor);
    }
  }
}

// --- The writer ----------------------------------------------------------------------------

// Rows of runs of every length around the 63-byte limit and the word size, values with and
// without both top bits; written whole, and as pieces of runs and bytes in a stream.
TEST(RandomImages, FilesMatchTheBytewiseEncoder) {
  std::mt19937 rng(11);
  const uint8_t values[] = {0, 1, 0x3F, 0x7F, 0xBF, 0xC0, 0xC1, 0xFE, 0xFF};
  for (int round = 0; round < 30; ++round) {
    const auto width = static_cast<int16_t>(1 + rng() % (round < 25 ? 700 : 32767));
    const auto height = static_cast<int16_t>(1 + rng() % (round < 25 ? 20 : 2));
    Bytes image;
    while (image.size() < static_cast<size_t>(width) * height) {
      const uint8_t v = rng() % 4 ? values[rng() % std::size(values)] : static_cast<uint8_t>(rng());
      const size_t n = rng() % 3 ? 1 + rng() % 10 : 55 + rng() % 80;
      image.insert(image.end(), n, v);
    }
    image.resize(static_cast<size_t>(width) * height);
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    const Bytes want = sheet_reference::EncodePcx(image, width, height);
    EXPECT_TRUE(Written([&](FILE* f) { save_pcx(image.data(), width, height, f); }) == want);

    const Bytes pieces = Written([&](FILE* f) {
      PcxStream pcx(f, width, height);
      Bytes encoded(PcxStream::MaxEncodedRow(width));
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = image.data() + static_cast<size_t>(y) * width;
        PcxRow out(encoded.data());
        for (int32_t x = 0; x < width;) {
          const int32_t n = std::min<int32_t>(width - x, 1 + static_cast<int32_t>(rng() % 90));
          bool same = true;
          for (int32_t k = 1; k < n; ++k) same = same && row[x + k] == row[x];
          if (same && rng() % 2)
            out.Put(row[x], n);
          else
            out.PutBytes(row + x, n);
          x += n;
        }
        pcx.WriteEncoded(encoded.data(), static_cast<size_t>(out.End() - encoded.data()));
      }
      pcx.Finish();
    });
    EXPECT_TRUE(pieces == want) << "written in pieces";
  }
}

}  // namespace
