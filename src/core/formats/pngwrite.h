// libpng writing to a FILE*, for the writers of PNG files: errors end by a long jump back to
// the writer's setjmp, a failed write stays in the stream for the output file to report, and
// the write structures go with the scope that made them.
#pragma once

#include <png.h>

#include <cstdio>

namespace pngwrite {

inline void WriteToFile(png_structp png, png_bytep data, size_t length) {
  fwrite(data, 1, length, static_cast<FILE*>(png_get_io_ptr(png)));
}
inline void FlushFile(png_structp) {}
[[noreturn]] inline void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void OnWarning(png_structp, png_const_charp) {}

// A write structure and its info, writing to f; png is null when libpng could not make them.
struct Writer {
  explicit Writer(FILE* f) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
    if (!info && png) png_destroy_write_struct(&png, nullptr);
    if (png) png_set_write_fn(png, f, WriteToFile, FlushFile);
  }
  ~Writer() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
};

}  // namespace pngwrite
