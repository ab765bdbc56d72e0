// PNG files read back by libspng, a decoder apart from the writer's libpng and zlib, into the
// same image as the PCX decoder gives, so one round trip serves every image writer.
#pragma once

#include <spng.h>

#include <memory>
#include <string>

#include "sheet_reference.h"

namespace sheet_reference {

// Decodes an indexed PNG of any depth or an 8-bit grey-and-alpha or RGBA one: an opaque indexed one
// whose colours are all greys as the grey level of each pixel and the whole grey ramp (as the
// PCX decoder gives it, whatever the file's depth and palette order), an opaque one of other
// colours as its indices and palette, one with transparency (tRNS) as the red, green, blue and
// alpha of each pixel (as an RGBA one is), or the grey and alpha pairs; empty with the reason for anything else, or
// a file that does not decode.
GLYPHGRID_NO_COVERAGE inline std::string DecodePng(const uint8_t* file, size_t size, Image* image) {
  *image = Image();
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx || spng_set_png_buffer(ctx.get(), file, size) != 0) return "libspng did not start";
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr); e != 0) return spng_strerror(e);
  const bool is_indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  const bool is_rgba = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (ihdr.interlace_method != 0 ||
      !(is_indexed || ((ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || is_rgba) &&
                       ihdr.bit_depth == 8)))
    return "not an indexed, 8-bit grey-and-alpha or RGBA PNG without interlacing";
  spng_trns trns{};
  const bool transparent = is_rgba || spng_get_trns(ctx.get(), &trns) == 0;
  const bool indexed = is_indexed && !transparent;
  // Grey and alpha as stored; indices as the colours they stand for, red, green and blue; with
  // transparency, expanded as a viewer shows it.
  const int fmt = transparent ? SPNG_FMT_RGBA8 : indexed ? SPNG_FMT_RGB8 : SPNG_FMT_PNG;
  size_t length = 0;
  if (int e = spng_decoded_image_size(ctx.get(), fmt, &length); e != 0) return spng_strerror(e);
  Bytes pixels(length);
  if (int e = spng_decode_image(ctx.get(), pixels.data(), length, fmt, SPNG_DECODE_TRNS); e != 0)
    return spng_strerror(e);
  image->width = static_cast<int32_t>(ihdr.width);
  image->height = static_cast<int32_t>(ihdr.height);
  image->channels = transparent ? 4 : indexed ? 1 : 2;
  if (indexed) {
    spng_plte plte{};
    if (int e = spng_get_plte(ctx.get(), &plte); e != 0) return spng_strerror(e);
    bool grey = true;
    for (uint32_t k = 0; k < plte.n_entries; ++k)
      grey = grey && plte.entries[k].red == plte.entries[k].green &&
             plte.entries[k].red == plte.entries[k].blue;
    Bytes values(pixels.size() / 3);
    if (grey) {
      for (size_t i = 0; i < values.size(); ++i) values[i] = pixels[3 * i];
      for (int k = 0; k < 256; ++k)
        image->palette.insert(image->palette.end(), 3, static_cast<uint8_t>(k));
    } else {
      // The indices themselves, read again as stored (8 bits only).
      if (ihdr.bit_depth != 8) return "an indexed PNG of colours other than greys below 8 bits";
      for (uint32_t k = 0; k < plte.n_entries; ++k)
        image->palette.insert(image->palette.end(),
                              {plte.entries[k].red, plte.entries[k].green, plte.entries[k].blue});
      std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> again(spng_ctx_new(0), spng_ctx_free);
      if (!again || spng_set_png_buffer(again.get(), file, size) != 0 ||
          spng_decode_image(again.get(), values.data(), values.size(), SPNG_FMT_PNG, 0) != 0)
        return "the indices do not decode";
    }
    pixels = std::move(values);
  }
  image->pixels = std::move(pixels);
  return "";
}

}  // namespace sheet_reference
