#include "proof.h"

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "pngwrite.h"
#include "sampleline.h"

namespace {

// The whole image through libpng; false on its failure. Nothing with a destructor lives here,
// as libpng leaves by a long jump.
bool WriteImage(png_structp png, png_infop info, const SampleLine& line, png_color* palette,
                png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(line.width),
               static_cast<png_uint_32>(line.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

Status WriteProof(const GlyphTable& glyphs, const SheetLayout& layout, const std::string& text,
                  FILE* f) {
  const SheetIndex index(layout, CharSet());
  SampleLine line = SetSampleLine(
      glyphs, layout, index,
      DecodeUtf8(text.empty() ? SetText(glyphs.set(), kProofCharacters) : text));
  // Ink black on white, as the dialog shows it; the mark red.
  std::vector<png_color> palette(256);
  for (int k = 0; k < 256; ++k) {
    const auto grey = static_cast<png_byte>(255 - std::min(255, k * 255 / kSampleInk));
    palette[static_cast<size_t>(k)] = {grey, grey, grey};
  }
  palette[kSampleMark] = {220, 0, 0};
  std::vector<png_bytep> rows(static_cast<size_t>(line.height));
  for (int32_t y = 0; y < line.height; ++y)
    rows[static_cast<size_t>(y)] = line.pixels.data() + static_cast<size_t>(y) * line.width;
  const pngwrite::Writer lib(f);
  if (!lib.png || !WriteImage(lib.png, lib.info, line, palette.data(), rows.data()))
    return Status::Error("There is not enough memory to write the proof; choose a shorter text.");
  return Status();
}
