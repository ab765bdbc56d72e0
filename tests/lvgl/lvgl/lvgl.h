/* LVGL's font structures as its documentation and lv_font_fmt_txt.h describe them, for
 * LVGL_VERSION_MAJOR 8 or 9 (given on the compiler's command line): enough to compile a font
 * file and walk what it holds. LVGL itself is not packaged for Debian. */
#ifndef TEST_LVGL_H
#define TEST_LVGL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifndef LVGL_VERSION_MAJOR
#error "give LVGL_VERSION_MAJOR (8 or 9)"
#endif
#ifndef LVGL_VERSION_MINOR
#define LVGL_VERSION_MINOR 2
#endif
#define LVGL_VERSION_PATCH 0
/* True only for an equal major version with y.z at or below the configured minor and patch. With
   9.2.0 configured, (9, 2, 0) and (9, 1, 5) pass, while (9, 3, 0) and (8, 0, 0) do not. */
#define LV_VERSION_CHECK(x, y, z)                                                  \
  ((x) == LVGL_VERSION_MAJOR &&                                                    \
   ((y) < LVGL_VERSION_MINOR || ((y) == LVGL_VERSION_MINOR && (z) <= LVGL_VERSION_PATCH)))
#ifndef LV_USE_FONT_COMPRESSED
#define LV_USE_FONT_COMPRESSED 1
#endif
#ifndef LV_FONT_FMT_TXT_LARGE
#define LV_FONT_FMT_TXT_LARGE 0
#endif
#define LV_ATTRIBUTE_LARGE_CONST

enum { LV_FONT_SUBPX_NONE, LV_FONT_SUBPX_HOR, LV_FONT_SUBPX_VER, LV_FONT_SUBPX_BOTH };

/* Declared at file scope so that the pointer in the struct below and the later definition name the
   same type. */
struct _lv_font_t;
typedef struct {
  const struct _lv_font_t *resolved_font;
  uint16_t adv_w;
  uint16_t box_w;
  uint16_t box_h;
  int16_t ofs_x;
  int16_t ofs_y;
  uint8_t bpp;
  uint32_t gid;
} lv_font_glyph_dsc_t;

#if LVGL_VERSION_MAJOR >= 9
typedef struct _lv_draw_buf_t lv_draw_buf_t;
typedef int32_t lv_coord_t;
#else
typedef int16_t lv_coord_t;
#endif

typedef struct _lv_font_t {
  bool (*get_glyph_dsc)(const struct _lv_font_t *, lv_font_glyph_dsc_t *, uint32_t, uint32_t);
#if LVGL_VERSION_MAJOR >= 9
  /* No font is passed here, unlike the version 8 signature, so the getter has to reach it through
     the descriptor's resolved_font. */
  const void *(*get_glyph_bitmap)(lv_font_glyph_dsc_t *, lv_draw_buf_t *);
  void (*release_glyph)(const struct _lv_font_t *, lv_font_glyph_dsc_t *);
#else
  const uint8_t *(*get_glyph_bitmap)(const struct _lv_font_t *, uint32_t);
#endif
  lv_coord_t line_height;
  lv_coord_t base_line;
  uint8_t subpx : 2;
#if LVGL_VERSION_MAJOR >= 9
  uint8_t kerning : 1;
  uint8_t static_bitmap : 1;
#endif
  int8_t underline_position;
  int8_t underline_thickness;
  const void *dsc;
  const struct _lv_font_t *fallback;
  void *user_data;
} lv_font_t;

typedef struct {
#if LV_FONT_FMT_TXT_LARGE == 0
  /* Offset and advance share 32 bits: offsets end at 1,048,575 and advances at 4095, which in
     sixteenths of a pixel is just under 256 pixels. */
  uint32_t bitmap_index : 20;
  uint32_t adv_w : 12;
  /* A box wider or taller than 255 pixels does not fit and needs LV_FONT_FMT_TXT_LARGE. */
  uint8_t box_w;
  uint8_t box_h;
  int8_t ofs_x;
  int8_t ofs_y;
#else
  uint32_t bitmap_index;
  uint32_t adv_w;
  uint16_t box_w;
  uint16_t box_h;
  int16_t ofs_x;
  int16_t ofs_y;
#endif
} lv_font_fmt_txt_glyph_dsc_t;

enum {
  LV_FONT_FMT_TXT_CMAP_FORMAT0_FULL,
  LV_FONT_FMT_TXT_CMAP_SPARSE_FULL,
  LV_FONT_FMT_TXT_CMAP_FORMAT0_TINY,
  LV_FONT_FMT_TXT_CMAP_SPARSE_TINY,
};
typedef uint8_t lv_font_fmt_txt_cmap_type_t;

typedef struct {
  uint32_t range_start;
  uint16_t range_length;
  uint16_t glyph_id_start;
  /* Entries are 16-bit distances from range_start, not codes: with a start of 0x2190, code 0x2200
     is listed as 0x70. */
  const uint16_t *unicode_list;
  const void *glyph_id_ofs_list;
  uint16_t list_length;
  lv_font_fmt_txt_cmap_type_t type;
} lv_font_fmt_txt_cmap_t;

typedef struct {
  /* Untyped because glyph_ids_size picks the element width: 0 for one-byte ids, 1 for two-byte
     ids. */
  const void *glyph_ids;
  const int8_t *values;
  uint32_t pair_cnt : 30;
  uint32_t glyph_ids_size : 2;
} lv_font_fmt_txt_kern_pair_t;

typedef struct {
  /* One row per left class; class 0 means no kerning and has no row or column, so the index is
     (left - 1) * right_class_cnt + (right - 1). */
  const int8_t *class_pair_values;
  const uint8_t *left_class_mapping;
  const uint8_t *right_class_mapping;
  uint8_t left_class_cnt;
  uint8_t right_class_cnt;
} lv_font_fmt_txt_kern_classes_t;

typedef struct {
  uint32_t last_letter;
  uint32_t last_glyph_id;
} lv_font_fmt_txt_glyph_cache_t;

typedef struct {
  const uint8_t *glyph_bitmap;
  const lv_font_fmt_txt_glyph_dsc_t *glyph_dsc;
  const lv_font_fmt_txt_cmap_t *cmaps;
  /* Points to kerning classes when kern_classes is 1, otherwise to kerning pairs. */
  const void *kern_dsc;
  /* Fixed point with 16 as 1.0, which lets one-byte values reach further: -100 at scale 32 gives
     -200. */
  uint16_t kern_scale;
  uint16_t cmap_num : 9;
  uint16_t bpp : 4;
  uint16_t kern_classes : 1;
  uint16_t bitmap_format : 2;
#if LVGL_VERSION_MAJOR == 8
  lv_font_fmt_txt_glyph_cache_t *cache;
#else
  uint16_t stride;
#endif
} lv_font_fmt_txt_dsc_t;

bool lv_font_get_glyph_dsc_fmt_txt(const lv_font_t *font, lv_font_glyph_dsc_t *dsc_out,
                                   uint32_t unicode_letter, uint32_t unicode_letter_next);
#if LVGL_VERSION_MAJOR >= 9
const void *lv_font_get_bitmap_fmt_txt(lv_font_glyph_dsc_t *g_dsc, lv_draw_buf_t *draw_buf);
#else
const uint8_t *lv_font_get_bitmap_fmt_txt(const lv_font_t *font, uint32_t letter);
#endif

#endif
