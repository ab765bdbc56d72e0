// The font sheet and its PCX file as their rules state them, written apart from the code under
// test: one composer, one encoder and one decoder for every test and the sheet fuzzer, and the
// glyph rectangles as a reader of a sheet finds them. Plain C++, no test framework.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fuzzer keeps its checking code out of the coverage that guides it.
#ifndef GLYPHGRID_NO_COVERAGE
#define GLYPHGRID_NO_COVERAGE
#endif

namespace sheet_reference {

using Bytes = std::vector<uint8_t>;

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 1;  // 1: palette indices; 2: grey and alpha; 4: red, green, blue and alpha
  Bytes pixels;  // row-major, no padding, channels bytes a pixel
  Bytes palette;  // 768 bytes: red, green, blue of each index
};

// The sizes of a sheet of count glyphs, the largest sheet-pixel extents given; error names a
// sheet wider or taller than a PCX file holds, as the program words it.
struct Geometry {
  int64_t cellw = 0, cellh = 0, width = 0, height = 0;
  std::string error;
};

GLYPHGRID_NO_COVERAGE inline Geometry Measure(int64_t maxw, int64_t maxh, int count) {
  Geometry g;
  g.cellw = (maxw + 16) / 16 * 16;
  g.cellh = (maxh + 16) / 16 * 16;
  g.width = 16 * g.cellw + 1;
  g.height = std::max(1, (count + 15) / 16) * g.cellh + 1;
  if (g.width > 32767)
    g.error = "The font sheet would be " + std::to_string(g.width) +
              " pixels wide, more than the 32767 a PCX file can hold; choose a smaller size.";
  else if (g.height > 32767)
    g.error = "The font sheet would be " + std::to_string(g.height) +
              " pixels tall, more than the 32767 a PCX file can hold; choose a smaller size.";
  return g;
}

// The sheet composed one pixel at a time from count glyphs, each with w, h (capture pixels)
// and Pixel(x, y), nonzero for ink: 255 around them, 0/254 in Monochrome, the 16-bit ramp of each 8 x 8 block's
// ink in Antialiased. Empty pixels when the sheet is too large (g->error) or larger than
// budget pixels.
template <typename Glyph>
GLYPHGRID_NO_COVERAGE Bytes Compose(const Glyph* glyphs, int count, int antialias, int mincolor,
                                    int maxcolor, Geometry* g, int64_t budget = INT64_MAX) {
  const int scale = antialias ? 8 : 1;
  int64_t maxw = 0, maxh = 0;
  for (int i = 0; i < count; ++i) {
    maxw = std::max<int64_t>(maxw, glyphs[i].w / scale);
    maxh = std::max<int64_t>(maxh, glyphs[i].h / scale);
  }
  *g = Measure(maxw, maxh, count);
  if (!g->error.empty() || g->width * g->height > budget) return {};
  Bytes sheet(static_cast<size_t>(g->width * g->height), 255);
  for (int i = 0; i < count; ++i) {
    const Glyph& glyph = glyphs[i];
    const int64_t x0 = (i % 16) * g->cellw + 1, y0 = (i / 16) * g->cellh + 1;
    for (int32_t gy = 0; gy < glyph.h / scale; ++gy) {
      for (int32_t gx = 0; gx < glyph.w / scale; ++gx) {
        int value;
        if (antialias) {
          int n = 0;
          for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx) n += glyph.Pixel(gx * 8 + dx, gy * 8 + dy) ? 1 : 0;
          const auto product = static_cast<int16_t>((maxcolor - mincolor) * n);
          value = n ? static_cast<int16_t>(mincolor + product / 64) : 0;
        } else {
          value = glyph.Pixel(gx, gy) ? 254 : 0;
        }
        sheet[static_cast<size_t>((y0 + gy) * g->width + x0 + gx)] = static_cast<uint8_t>(value & 0xFF);
      }
    }
  }
  return sheet;
}

// The PCX file of an image: the 128-byte header, each row run-length encoded by itself (runs
// of at most 63, a count byte for runs longer than one and for values with both top bits
// set), the byte 12 and the grey palette.
GLYPHGRID_NO_COVERAGE inline Bytes EncodePcx(const Bytes& image, int width, int height) {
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
  for (int k = 0; k < 16; ++k) out.insert(out.end(), 3, static_cast<uint8_t>(k));
  out.insert(out.end(), {0, 1});
  word(width);
  word(1);
  word(width);
  word(height);
  out.resize(128, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width;) {
      int n = 1;
      while (x + n < width && n < 63 && row[x + n] == row[x]) ++n;
      if (n > 1 || row[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
      out.push_back(row[x]);
      x += n;
    }
  }
  out.push_back(12);
  for (int k = 0; k < 256; ++k) out.insert(out.end(), 3, static_cast<uint8_t>(k));
  return out;
}

// Decodes an 8-bit, one-plane, run-length encoded PCX; empty with the reason when the file is
// not one, a run crosses a row's end, or the rows, the byte 12 and a palette do not account
// for every byte.
GLYPHGRID_NO_COVERAGE inline std::string DecodePcx(const uint8_t* file, size_t size, Image* image) {
  *image = Image();
  if (size < 128 + 769) return "the file is shorter than header and palette";
  if (file[0] != 10 || file[1] != 5 || file[2] != 1 || file[3] != 8 || file[65] != 1)
    return "not an 8-bit, one-plane, run-length encoded PCX version 5";
  const auto word = [file](size_t at) GLYPHGRID_NO_COVERAGE { return file[at] | file[at + 1] << 8; };
  const int32_t width = word(8) - word(4) + 1, height = word(10) - word(6) + 1;
  if (word(66) != width) return "bytes per line differ from the width";
  Bytes pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  size_t at = 128;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width;) {
      if (at >= size) return "the image data ends early";
      uint8_t b = file[at++];
      int n = 1;
      if ((b & 0xC0) == 0xC0) {
        n = b & 0x3F;
        if (n == 0 || at >= size) return "a run of length 0, or a count without its value";
        b = file[at++];
      }
      if (x + n > width) return "a run crosses the end of a row";
      pixels.insert(pixels.end(), static_cast<size_t>(n), b);
      x += n;
    }
  }
  if (size - at != 769 || file[at] != 12) return "no palette marker right after the rows";
  image->width = width;
  image->height = height;
  image->pixels = std::move(pixels);
  image->palette.assign(file + at + 1, file + size);
  return "";
}

// Whether a palette is the grey ramp: index k is grey level k.
GLYPHGRID_NO_COVERAGE inline bool IsGreyRamp(const Bytes& palette) {
  if (palette.size() != 768) return false;
  for (size_t k = 0; k < 768; ++k)
    if (palette[k] != k / 3) return false;
  return true;
}

// A glyph's rectangle as a reader finds it on a sheet of 16 columns: from one pixel in from its
// cell's corner, as wide as the run of pixels other than 255 along its first row and as tall
// as the run down its first column; 0 x 0 for a cell without one.
struct Rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

GLYPHGRID_NO_COVERAGE inline std::vector<Rect> GlyphRects(const Image& sheet, int count) {
  const int32_t rows = std::max(1, (count + 15) / 16);
  const int32_t cellw = (sheet.width - 1) / 16, cellh = (sheet.height - 1) / rows;
  auto at = [&sheet](int32_t x, int32_t y) { return sheet.pixels[static_cast<size_t>(y) * sheet.width + x]; };
  std::vector<Rect> rects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Rect& r = rects[static_cast<size_t>(i)];
    r.x = (i % 16) * cellw + 1;
    r.y = (i / 16) * cellh + 1;
    while (r.width < cellw - 1 && at(r.x + r.width, r.y) != 255) ++r.width;
    while (r.width > 0 && r.height < cellh - 1 && at(r.x, r.y + r.height) != 255) ++r.height;
  }
  return rects;
}

}  // namespace sheet_reference
