// PNG files read back by libspng, a decoder apart from the writer's libpng and zlib, into the
// same image as the PCX decoder gives, so one round trip serves every image writer.
#pragma once

#include <spng.h>

#include <memory>
#include <string>

#include "sheet_reference.h"

namespace sheet_reference {

// Decodes an 8-bit indexed or grey-and-alpha PNG: the indices and the palette of an opaque
// indexed one, the red, green, blue and alpha of each pixel of one with transparency (tRNS),
// or the grey and alpha pairs; empty with the reason for anything else, or a file that does
// not decode.
GLYPHGRID_NO_COVERAGE inline std::string DecodePng(const uint8_t* file, size_t size, Image* image) {
  *image = Image();
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx || spng_set_png_buffer(ctx.get(), file, size) != 0) return "libspng did not start";
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr); e != 0) return spng_strerror(e);
  if (ihdr.bit_depth != 8 || ihdr.interlace_method != 0 ||
      (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED &&
       ihdr.color_type != SPNG_COLOR_TYPE_GRAYSCALE_ALPHA))
    return "not an 8-bit indexed or grey-and-alpha PNG without interlacing";
  spng_trns trns{};
  const bool transparent = spng_get_trns(ctx.get(), &trns) == 0;
  const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED && !transparent;
  // Indices, or grey and alpha, as stored (one byte a sample at 8 bits); with transparency,
  // expanded as a viewer shows it.
  const int fmt = transparent ? SPNG_FMT_RGBA8 : SPNG_FMT_PNG;
  size_t length = 0;
  if (int e = spng_decoded_image_size(ctx.get(), fmt, &length); e != 0) return spng_strerror(e);
  Bytes pixels(length);
  if (int e = spng_decode_image(ctx.get(), pixels.data(), length, fmt, SPNG_DECODE_TRNS); e != 0)
    return spng_strerror(e);
  if (indexed) {
    spng_plte plte{};
    if (int e = spng_get_plte(ctx.get(), &plte); e != 0) return spng_strerror(e);
    for (uint32_t k = 0; k < plte.n_entries; ++k)
      image->palette.insert(image->palette.end(),
                            {plte.entries[k].red, plte.entries[k].green, plte.entries[k].blue});
  }
  image->width = static_cast<int32_t>(ihdr.width);
  image->height = static_cast<int32_t>(ihdr.height);
  image->channels = transparent ? 4 : indexed ? 1 : 2;
  image->pixels = std::move(pixels);
  return "";
}

}  // namespace sheet_reference
