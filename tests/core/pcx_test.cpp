/*
 * Fixes the bytes of the PCX files written by save_pcx and PcxStream, from the 16-bit words of
 * iputw up to a whole sheet. Pcx captures a file in memory and Encoded cuts out the run-length
 * data between the fixed-size header and trailer, so the row tests look at the encoding alone.
 * Separate tests cover the header and trailer, and the last one holds the streaming writer to the
 * output of the one-call writer.
 */
#include "pcx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "memstream.h"

namespace {

using testing_files::Bytes;
using testing_files::Written;

constexpr size_t kHeader = 128;
// One marker byte and 256 palette entries of three bytes: 1 + 768.
constexpr size_t kTrailer = 769;

Bytes Pcx(const Bytes& image, int16_t width, int16_t height) {
  return Written([&](FILE* f) { save_pcx(image.data(), width, height, f); });
}

// The run-length data between header and trailer.
Bytes Encoded(const Bytes& file) {
  // A file too short for both ends gives no data, which fails the comparison instead of forming an
  // invalid iterator range.
  if (file.size() < kHeader + kTrailer) return {};
  return Bytes(file.begin() + kHeader, file.end() - kTrailer);
}

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }

TEST(Iputw, WritesLowByteThenHighByte) {
  struct Case {
    int16_t value;
    Bytes bytes;
  };
  // Negative values go out as two's complement, and 320 = 0x0140 becomes 40 01.
  const Case cases[] = {
      {0, {0x00, 0x00}},      {256, {0x00, 0x01}},     {0x1234, {0x34, 0x12}},
      {-1, {0xFF, 0xFF}},     {-32768, {0x00, 0x80}},  {32767, {0xFF, 0x7F}},
      {320, {0x40, 0x01}},    {0xC8, {0xC8, 0x00}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Written([&](FILE* f) { iputw(c.value, f); }), c.bytes) << c.value;
}

// One-row images and what their row encodes to.
TEST(PcxRows, EncodeRunsAndCountBytes) {
  struct Case {
    const char* what;
    Bytes row;
    Bytes encoded;
  };
  // A run is a count byte, 0xC0 plus a length up to 63, followed by the value. A single byte below
  // 0xC0 stands for itself; from 0xC0 up it would read as a count, so it is written as a run of
  // one. 257 x FF is four runs of 63, making 252, and one of 5: C5 FF.
  const Case cases[] = {
      {"mixed runs", {0xFF, 0x00, 0x00, 0x00, 0xFE, 0xFE, 0xFF, 0xFF},
       {0xC1, 0xFF, 0xC3, 0x00, 0xC2, 0xFE, 0xC2, 0xFF}},
      {"63 zeros fill one run", Repeat(63, 0x00), {0xFF, 0x00}},
      {"64 zeros: the 64th starts a new run", Repeat(64, 0x00), {0xFF, 0x00, 0x00}},
      {"64 x C0: the single C0 needs a count", Repeat(64, 0xC0), {0xFF, 0xC0, 0xC1, 0xC0}},
      {"only both top bits mark a count", {0x7F, 0x80, 0xBF, 0xC0}, {0x7F, 0x80, 0xBF, 0xC1, 0xC0}},
      {"257 x FF", Repeat(257, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC5, 0xFF}},
      {"single BF", {0xBF}, {0xBF}},
      {"single C0", {0xC0}, {0xC1, 0xC0}},
      {"single FF", {0xFF}, {0xC1, 0xFF}},
      {"single 00", {0x00}, {0x00}},
      {"pair of low bytes", {0x41, 0x41}, {0xC2, 0x41}},
      {"126 x 7F: two full runs", Repeat(126, 0x7F), {0xFF, 0x7F, 0xFF, 0x7F}},
      {"alternating values", {0x01, 0x02, 0x01, 0x02}, {0x01, 0x02, 0x01, 0x02}},
      {"odd width 3", {0x10, 0x10, 0xD0}, {0xC2, 0x10, 0xC1, 0xD0}},
  };
  for (const Case& c : cases) {
    const auto width = static_cast<int16_t>(c.row.size());
    const Bytes file = Pcx(c.row, width, 1);
    // The total also shows that odd rows get no filler byte: width 3 encodes to exactly its two
    // runs.
    EXPECT_EQ(file.size(), kHeader + c.encoded.size() + kTrailer) << c.what;
    EXPECT_EQ(Encoded(file), c.encoded) << c.what;
  }
}

TEST(PcxRows, RowBoundariesEndRuns) {
  struct Case {
    const char* what;
    Bytes image;
    int16_t width, height;
    Bytes encoded;
  };
  // Each row must decode by itself. Merging across rows would turn the three one-pixel rows into
  // C3 05, and would join the 64th zero of one row to the start of the next.
  const Case cases[] = {
      {"two rows of one value", Repeat(6, 0x41), 3, 2, {0xC3, 0x41, 0xC3, 0x41}},
      {"a row ending and the next beginning with C0", {0x01, 0xC0, 0xC0, 0x02}, 2, 2,
       {0x01, 0xC1, 0xC0, 0xC1, 0xC0, 0x02}},
      {"one-pixel rows", {0x05, 0x05, 0x05}, 1, 3, {0x05, 0x05, 0x05}},
      {"a full run at the end of each row", Repeat(128, 0x00), 64, 2,
       {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Encoded(Pcx(c.image, c.width, c.height)), c.encoded) << c.what;
}

// The font sheet of 95 empty glyphs: 257 x 97, every byte 255.
TEST(PcxFile, EmptySheetByteForByte) {
  const Bytes file = Pcx(Repeat(257 * 97, 0xFF), 257, 97);
  // 128 for the header, 97 rows of 10 bytes, and 769 for the trailer.
  ASSERT_EQ(file.size(), 1867u);

  Bytes header = {0x0A, 0x05, 0x01, 0x08,  // manufacturer, version, encoding, bits
                  0x00, 0x00, 0x00, 0x00,  // Xmin, Ymin
                  0x00, 0x01, 0x60, 0x00,  // Xmax 256, Ymax 96
                  0x40, 0x01, 0xC8, 0x00}; // 320 x 200
  // Sixteen grey entries of three bytes fill offsets 16 to 63, so the fields appended next start
  // at 64.
  for (uint8_t k = 0; k < 16; ++k) header.insert(header.end(), {k, k, k});
  header.insert(header.end(), {0x00, 0x01,               // reserved, planes
                               0x01, 0x01, 0x01, 0x00,   // 257 bytes a line, palette type 1
                               0x01, 0x01, 0x61, 0x00}); // screen 257 x 97
  // The fields end at offset 74; the rest of the header must be zero.
  header.resize(kHeader, 0x00);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + kHeader), header);

  const Bytes row = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC5, 0xFF};
  Bytes rows;
  for (int y = 0; y < 97; ++y) rows.insert(rows.end(), row.begin(), row.end());
  EXPECT_EQ(Encoded(file), rows);

  Bytes trailer = {0x0C};
  // The palette is a grey ramp, entry k being k, k, k, so a pixel's value is also its brightness.
  for (int k = 0; k < 256; ++k) trailer.insert(trailer.end(), 3, static_cast<uint8_t>(k));
  EXPECT_EQ(Bytes(file.end() - kTrailer, file.end()), trailer);
}

TEST(PcxFile, HeaderSizesFollowTheImage) {
  struct Case {
    int16_t width, height;
    Bytes at8;   // Xmax, Ymax
    Bytes at66;  // bytes per line, palette type, screen size
  };
  // Xmax and Ymax are the last coordinates, one less than the size: 513 gives 512, stored 00 02,
  // while bytes per line and screen width keep 513, stored 01 02.
  const Case cases[] = {
      {1, 1, {0, 0, 0, 0}, {1, 0, 1, 0, 1, 0, 1, 0}},
      {3, 2, {2, 0, 1, 0}, {3, 0, 1, 0, 3, 0, 2, 0}},
      {513, 289, {0x00, 0x02, 0x20, 0x01}, {0x01, 0x02, 1, 0, 0x01, 0x02, 0x21, 0x01}},
  };
  for (const Case& c : cases) {
    const Bytes file = Pcx(Repeat(static_cast<size_t>(c.width) * c.height, 0), c.width, c.height);
    // Stops before the slices below would reach past the end of a short file.
    ASSERT_GE(file.size(), kHeader);
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 12), c.at8) << c.width << "x" << c.height;
    EXPECT_EQ(Bytes(file.begin() + 66, file.begin() + 74), c.at66) << c.width << "x" << c.height;
  }
}

// Rows handed over in bands make the same file as the whole image at once.
TEST(PcxStream, BandsMatchWholeImage) {
  const int16_t width = 37, height = 11;
  Bytes image(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * i / 7) % 256);

  const Bytes whole = Pcx(image, width, height);
  const Bytes banded = Written([&](FILE* f) {
    PcxStream pcx(f, width, height);
    // The bands add up to the 11 rows; the empty one must leave no trace in the file.
    const int32_t bands[] = {1, 4, 0, 6};
    const uint8_t* rows = image.data();
    for (int32_t n : bands) {
      pcx.WriteRows(rows, n);
      rows += static_cast<size_t>(n) * width;
    }
    // Comes after the last band: the comparison is with a complete file, trailer included.
    pcx.Finish();
  });
  EXPECT_EQ(banded, whole);
}

}  // namespace
