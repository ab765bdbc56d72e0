/* Draws its argument with each of the two fonts made at build time, '#' for ink, '.' for
   none: first from the C header's sheet, then from the GFX font's bitmaps. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The GFX structures, as Adafruit GFX declares them. */
typedef struct {
  uint16_t bitmapOffset;
  uint8_t width, height, xAdvance;
  int8_t xOffset, yOffset;
} GFXglyph;
typedef struct {
  uint8_t *bitmap;
  GFXglyph *glyph;
  uint16_t first, last;
  uint8_t yAdvance;
} GFXfont;

#include "ui_gfx.h"
#include "ui_text.h"

enum { kWidth = 160, kHeight = 40 };
static char canvas[kHeight][kWidth + 1];

static void clear(void) {
  for (int y = 0; y < kHeight; ++y) {
    memset(canvas[y], '.', kWidth);
    canvas[y][kWidth] = '\0';
  }
}

static void plot(int x, int y) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) canvas[y][x] = '#';
}

static void show(int rows) {
  for (int y = 0; y < rows && y < kHeight; ++y) puts(canvas[y]);
}

/* The sheet's blank is 255 and a glyph's background 0; anything else is ink. */
static int is_ink(uint8_t v) { return v != 0 && v != 255; }

static void draw_text(const char *s) {
  int pen = 0;
  clear();
  for (; *s; ++s) {
    const ui_text_glyph *g = &ui_text_glyphs[(unsigned char)*s - ui_text_first_char];
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x)
        if (is_ink(ui_text_pixels[(g->y + y) * ui_text_width + g->x + x])) plot(pen + x, y);
    pen += g->advance;
  }
  show(ui_text_line_height);
}

static void draw_gfx(const char *s) {
  int pen = 0;
  clear();
  for (; *s; ++s) {
    const GFXglyph *g = &ui_gfx.glyph[(unsigned char)*s - ui_gfx.first];
    const uint8_t *bits = ui_gfx.bitmap + g->bitmapOffset;
    int bit = 0;
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x, ++bit)
        if (bits[bit / 8] & (0x80 >> (bit % 8)))
          plot(pen + g->xOffset + x, ui_gfx.yAdvance + g->yOffset + y - ui_gfx.yAdvance / 4);
    pen += g->xAdvance;
  }
  show(ui_gfx.yAdvance);
}

int main(int argc, char **argv) {
  const char *text = argc > 1 ? argv[1] : "Hello";
  draw_text(text);
  puts("");
  draw_gfx(text);
  return 0;
}
