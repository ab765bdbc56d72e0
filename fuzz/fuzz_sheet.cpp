// Random glyph tables, from empty glyphs up to the sizes where the sheet no longer fits 16 bits,
// through the sheet composition and the PCX writer. The composed sheet is checked against a
// plain composition written here, the file is decoded again and compared with it, and the file's
// bytes are compared with an encoding of that sheet written here from the format's rules.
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

#include "sheet.h"

namespace {

// The checking code is left out of the coverage that guides the fuzzer, and out of its time.
#define GLYPHGRID_NO_COVERAGE __attribute__((no_sanitize("coverage")))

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
  GLYPHGRID_NO_COVERAGE bool Ink(int32_t x, int32_t y) const { return (bits[y * bw + x / 8] >> (7 - x % 8)) & 1; }
};

// The composition as the rules state it, one pixel at a time.
struct Reference {
  int64_t cellw = 0, cellh = 0, width = 0, height = 0;
  std::string error;
  Bytes sheet;
};

GLYPHGRID_NO_COVERAGE Reference Compose(const Glyph* glyphs, int antialias, int mincolor, int maxcolor) {
  Reference r;
  const int scale = antialias ? 8 : 1;
  int64_t maxw = 0, maxh = 0;
  for (int i = 0; i < kCharCount; ++i) {
    maxw = std::max<int64_t>(maxw, glyphs[i].w / scale);
    maxh = std::max<int64_t>(maxh, glyphs[i].h / scale);
  }
  r.cellw = (maxw + 16) / 16 * 16;
  r.cellh = (maxh + 16) / 16 * 16;
  r.width = 16 * r.cellw + 1;
  r.height = 6 * r.cellh + 1;
  if (r.width > 32767) {
    r.error = "The font sheet would be " + std::to_string(r.width) +
              " pixels wide, more than the 32767 a PCX file can hold; choose a smaller size.";
    return r;
  }
  if (r.height > 32767) {
    r.error = "The font sheet would be " + std::to_string(r.height) +
              " pixels tall, more than the 32767 a PCX file can hold; choose a smaller size.";
    return r;
  }
  if (r.width * r.height > kSheetBudget) return r;
  r.sheet.assign(static_cast<size_t>(r.width * r.height), 255);
  for (int i = 0; i < kCharCount; ++i) {
    const Glyph& g = glyphs[i];
    const int64_t x0 = (i % 16) * r.cellw + 1, y0 = (i / 16) * r.cellh + 1;
    for (int32_t gy = 0; gy < g.h / scale; ++gy) {
      for (int32_t gx = 0; gx < g.w / scale; ++gx) {
        int value;
        if (antialias) {
          int n = 0;
          for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx) n += g.Ink(gx * 8 + dx, gy * 8 + dy);
          value = n ? mincolor + (maxcolor - mincolor) * n / 64 : 0;
        } else {
          value = g.Ink(gx, gy) ? 254 : 0;
        }
        r.sheet[static_cast<size_t>((y0 + gy) * r.width + x0 + gx)] = static_cast<uint8_t>(value);
      }
    }
  }
  return r;
}

// The file as the format describes it, encoded from the sheet here.
GLYPHGRID_NO_COVERAGE Bytes Encode(const Bytes& sheet, int width, int height) {
  Bytes out;
  const auto word = [&out](int v) GLYPHGRID_NO_COVERAGE {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  out.insert(out.end(), {10, 5, 1, 8});
  word(0);
  word(0);
  word(width - 1);
  word(height - 1);
  word(320);
  word(200);
  for (int k = 0; k < 16; ++k) out.insert(out.end(), {uint8_t(k), uint8_t(k), uint8_t(k)});
  out.insert(out.end(), {0, 1});
  word(width);
  word(1);
  word(width);
  word(height);
  out.resize(128, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = sheet.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width;) {
      int n = 1;
      while (x + n < width && n < 63 && row[x + n] == row[x]) ++n;
      if (n > 1 || row[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
      out.push_back(row[x]);
      x += n;
    }
  }
  out.push_back(12);
  for (int k = 0; k < 256; ++k) out.insert(out.end(), {uint8_t(k), uint8_t(k), uint8_t(k)});
  return out;
}

// Decodes a PCX file of this writer's kind; fails on anything a reader would not accept.
GLYPHGRID_NO_COVERAGE Bytes Decode(const Bytes& file, int* width, int* height) {
  if (file.size() < 128 + 769) Fail("the file is shorter than header and palette");
  if (file[0] != 10 || file[1] != 5 || file[2] != 1 || file[3] != 8 || file[65] != 1)
    Fail("not an 8-bit, one-plane, run-length encoded PCX version 5");
  const auto word = [&file](size_t at) GLYPHGRID_NO_COVERAGE {
    return file[at] | file[at + 1] << 8;
  };
  *width = word(8) - word(4) + 1;
  *height = word(10) - word(6) + 1;
  if (word(66) != *width) Fail("bytes per line differ from the width");
  Bytes image;
  image.reserve(static_cast<size_t>(*width) * *height);
  size_t at = 128;
  for (int y = 0; y < *height; ++y) {
    int x = 0;
    while (x < *width) {
      if (at >= file.size()) Fail("the image data ends early");
      uint8_t b = file[at++];
      int n = 1;
      if ((b & 0xC0) == 0xC0) {
        n = b & 0x3F;
        if (n == 0 || at >= file.size()) Fail("a run of length 0, or a count without its value");
        b = file[at++];
      }
      if (x + n > *width) Fail("a run crosses the end of a row");
      image.insert(image.end(), static_cast<size_t>(n), b);
      x += n;
    }
  }
  if (file.size() - at != 769 || file[at] != 12) Fail("no palette marker right after the rows");
  for (int k = 0; k < 256; ++k)
    for (int c = 0; c < 3; ++c)
      if (file[at + 1 + 3 * k + c] != k) Fail("the palette is not the grey ramp");
  return image;
}

Bytes WriteToMemory(const CCharacter* chars, int antialias, int16_t mincolor, int16_t maxcolor,
                    Status* status) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (!f) Fail("no memory stream");
  *status = WriteSheet(chars, antialias, mincolor, maxcolor, f);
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
  std::unique_ptr<CCharacter[]> chars(new CCharacter[kCharCount]);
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

  const Reference ref = Compose(glyphs.data(), antialias, mincolor, maxcolor);
  SheetGeometry measured;
  const Status m = MeasureSheet(chars.get(), antialias, &measured);
  if (m.message() != ref.error) Fail("measure: \"" + m.message() + "\", not \"" + ref.error + "\"");
  if (!ref.error.empty()) {
    Status written;
    if (!WriteToMemory(chars.get(), antialias, mincolor, maxcolor, &written).empty())
      Fail("an oversized sheet was written");
    if (written.message() != ref.error) Fail("the writer refused with another message");
    return 0;
  }
  if (measured.cell_width != ref.cellw || measured.cell_height != ref.cellh ||
      measured.width != ref.width || measured.height != ref.height)
    Fail("the measured geometry differs");
  if (ref.sheet.empty()) return 0;  // too large to compose within the budget

  Bytes sheet;
  SheetGeometry geometry;
  if (Status s = ComposeSheet(chars.get(), antialias, mincolor, maxcolor, &sheet, &geometry); !s.ok())
    Fail("compose: " + s.message());
  if (geometry.width != ref.width || geometry.height != ref.height) Fail("composed geometry");
  if (sheet != ref.sheet) {
    size_t k = 0;
    while (sheet[k] == ref.sheet[k]) ++k;
    Fail("the composed sheet differs at x " + std::to_string(k % ref.width) + ", y " +
         std::to_string(k / ref.width));
  }

  Status written;
  const Bytes file = WriteToMemory(chars.get(), antialias, mincolor, maxcolor, &written);
  if (!written.ok()) Fail("write: " + written.message());
  int width = 0, height = 0;
  const Bytes decoded = Decode(file, &width, &height);
  if (width != ref.width || height != ref.height) Fail("the file's size differs from the sheet");
  if (decoded != sheet) Fail("the decoded file differs from the composed sheet");
  if (file != Encode(ref.sheet, width, height)) Fail("the file's bytes differ from the format");
  return 0;
}
