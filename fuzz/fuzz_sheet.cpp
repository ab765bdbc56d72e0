// Random glyph tables, from empty glyphs up to the sizes where the sheet no longer fits 16 bits,
// through the sheet composition and the PCX and PNG writers. The composed sheet is checked
// against the tests' plain composition (tests/support), each file is decoded again and compared
// with it, and the PCX's bytes with the tests' encoding of that sheet from the format's rules.
//
// Input: a flag byte (bit 0: Antialiased), the minimum and maximum colour (each taken as
// 1 + byte % 254), four bytes seeding the random bits, then one record of 5 bytes for each glyph
// from code 32 on: width and height (16 bits each, low byte first) and a byte whose bits 0-1
// add padding bytes to each row and bits 2-3 choose the bits (0 random, 1 all ink, padding
// included, 2 no ink, 3 the input's remaining bytes). Glyphs without a record are empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "layout.h"

// The checking code is left out of the coverage that guides the fuzzer, and out of its time.
#define GLYPHGRID_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#include "png_reference.h"
#include "sheet_reference.h"
#include "sheet_writers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Memory stays bounded whatever the sizes: glyph bits beyond this budget are cut off at the
// bottom, and sheets larger than kSheetBudget are measured but not composed or written.
constexpr size_t kGlyphBudget = 512u << 10;
constexpr int64_t kSheetBudget = 4 << 20;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_sheet: %s\n", what.c_str());
  std::abort();
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t Word() {
    const uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | Byte() << 8);
  }
  bool Done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Glyph {
  int32_t w = 0, h = 0, bw = 0;
  Bytes bits;
  GLYPHGRID_NO_COVERAGE int Pixel(int32_t x, int32_t y) const { return (bits[y * bw + x / 8] >> (7 - x % 8)) & 1; }
};

// What write puts into a stream.
template <typename Write>
Bytes WriteToMemory(const Write& write, Status* status) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (!f) Fail("no memory stream");
  *status = write(f);
  if (std::fclose(f) != 0) Fail("the memory stream failed");
  Bytes out(buf, buf + len);
  std::free(buf);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const int antialias = in.Byte() & 1;
  const auto mincolor = static_cast<int16_t>(1 + in.Byte() % 254);
  const auto maxcolor = static_cast<int16_t>(1 + in.Byte() % 254);
  uint64_t seed = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 4; ++i) seed = seed * 131 + in.Byte();
  auto random = [&seed] {  // xorshift64
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<uint8_t>(seed >> 24);
  };

  // Fresh every time, so that each input frees what it allocates and needs no leak recheck.
  std::vector<Glyph> glyphs(kCharCount);
  GlyphTable chars(DefaultCharSet());
  size_t budget = kGlyphBudget;
  for (int i = 0; i < kCharCount; ++i) {
    Glyph& g = glyphs[i];
    g = Glyph{};
    if (!in.Done()) {
      g.w = in.Word();
      g.h = in.Word();
      const uint8_t how = in.Byte();
      g.bw = (g.w + 7) / 8 + (how & 3);
      if (g.bw > 0 && static_cast<size_t>(g.bw) * g.h > budget)
        g.h = static_cast<int32_t>(budget / g.bw);
      g.bits.resize(static_cast<size_t>(g.bw) * g.h);
      budget -= g.bits.size();
      for (uint8_t& b : g.bits) {
        switch ((how >> 2) & 3) {
          case 0: b = random(); break;
          case 1: b = 0xFF; break;
          case 2: b = 0; break;
          case 3: b = in.Byte(); break;
        }
      }
    }
    if (!chars[i].Set(g.w, g.h, g.bw, g.bits.data())) Fail("a valid table entry was refused");
    if (chars[i].GetW() != g.w || chars[i].GetH() != g.h) Fail("Set kept other sizes");
  }

  sheet_reference::Geometry ref;
  const Bytes ref_sheet = sheet_reference::Compose(glyphs.data(), kCharCount, antialias, mincolor,
                                                   maxcolor, &ref, kSheetBudget);
  auto write_pcx = [&](FILE* f) GLYPHGRID_NO_COVERAGE {
    return testing_sheets::WriteSheet(chars, antialias, mincolor, maxcolor, f);
  };
  SheetGeometry measured;
  const Status m = testing_sheets::MeasureSheet(chars, antialias, &measured);
  if (m.message() != ref.error) Fail("measure: \"" + m.message() + "\", not \"" + ref.error + "\"");
  if (!ref.error.empty()) {
    Status written;
    if (!WriteToMemory(write_pcx, &written).empty())
      Fail("an oversized sheet was written");
    if (written.message() != ref.error) Fail("the writer refused with another message");
    return 0;
  }
  if (measured.cell_width != ref.cellw || measured.cell_height != ref.cellh ||
      measured.width != ref.width || measured.height != ref.height)
    Fail("the measured geometry differs");
  if (ref_sheet.empty()) return 0;  // too large to compose within the budget

  Bytes sheet;
  SheetGeometry geometry;
  if (Status s = testing_sheets::ComposeSheet(chars, antialias, mincolor, maxcolor, &sheet, &geometry);
      !s.ok())
    Fail("compose: " + s.message());
  if (geometry.width != ref.width || geometry.height != ref.height) Fail("composed geometry");
  if (sheet != ref_sheet) {
    size_t k = 0;
    while (sheet[k] == ref_sheet[k]) ++k;
    Fail("the composed sheet differs at x " + std::to_string(k % ref.width) + ", y " +
         std::to_string(k / ref.width));
  }

  // Every image writer's file, read back by its format's decoder, holds the sheet; the PCX's
  // bytes are those of the format's own encoding.
  Status written;
  const Bytes file = WriteToMemory(write_pcx, &written);
  if (!written.ok()) Fail("write: " + written.message());
  if (file != sheet_reference::EncodePcx(ref_sheet, static_cast<int>(ref.width),
                                         static_cast<int>(ref.height)))
    Fail("the file's bytes differ from the format");
  const Bytes png = WriteToMemory(
      [&](FILE* f) GLYPHGRID_NO_COVERAGE {
        return testing_sheets::WritePngSheet(chars, antialias, mincolor, maxcolor, false, f);
      },
      &written);
  if (!written.ok()) Fail("write PNG: " + written.message());
  for (const Bytes* f : {&file, &png}) {
    sheet_reference::Image image;
    const std::string why = f == &file ? sheet_reference::DecodePcx(f->data(), f->size(), &image)
                                       : sheet_reference::DecodePng(f->data(), f->size(), &image);
    if (!why.empty()) Fail(why);
    if (image.width != ref.width || image.height != ref.height) Fail("the file's size differs");
    if (image.pixels != sheet) Fail("the decoded file differs from the composed sheet");
    if (!sheet_reference::IsGreyRamp(image.palette)) Fail("the palette is not the grey ramp");
  }
  return 0;
}
