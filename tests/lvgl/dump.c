/* Prints what a compiled LVGL font holds, through LVGL's structures alone: its line, each
 * mapped code's glyph with its bitmap's bytes, and its kerning in 1/16 pixels. The font file
 * is included (FONT_FILE) so that its bitmap array's size is known; SYMBOL names its font. */
#include <stdio.h>

#include FONT_FILE

/* Two steps are needed: an operand of ## is not macro-expanded, so CAT expands SYMBOL first and
   CAT2 then pastes the suffix onto the font's real name. */
#define CAT2(a, b) a##b
#define CAT(a, b) CAT2(a, b)

/* The included font points at this function and the bitmap getter below, so both must exist to
   link without the LVGL library. main reads the tables directly and calls neither. */
bool lv_font_get_glyph_dsc_fmt_txt(const lv_font_t *font, lv_font_glyph_dsc_t *dsc_out,
                                   uint32_t unicode_letter, uint32_t unicode_letter_next) {
  (void)font, (void)dsc_out, (void)unicode_letter, (void)unicode_letter_next;
  return false;
}
#if LVGL_VERSION_MAJOR >= 9
const void *lv_font_get_bitmap_fmt_txt(lv_font_glyph_dsc_t *g_dsc, lv_draw_buf_t *draw_buf) {
  (void)g_dsc, (void)draw_buf;
  return NULL;
}
#else
const uint8_t *lv_font_get_bitmap_fmt_txt(const lv_font_t *font, uint32_t letter) {
  (void)font, (void)letter;
  return NULL;
}
#endif

/* Indexed by glyph id. An id that no map covers stays 0. */
static uint32_t code_of[65536];

int main(void) {
  const lv_font_t *lf = &SYMBOL;
  const lv_font_fmt_txt_dsc_t *d = lf->dsc;
  const uint32_t size = sizeof(CAT(SYMBOL, _bitmaps));
  printf("font %d %d %d %d %d %d\n", (int)lf->line_height, (int)lf->base_line,
         lf->underline_position, lf->underline_thickness, d->bpp, d->bitmap_format);
  uint32_t last = 0;
  for (uint16_t m = 0; m < d->cmap_num; ++m) {
    const lv_font_fmt_txt_cmap_t *c = &d->cmaps[m];
    const int sparse = c->type == LV_FONT_FMT_TXT_CMAP_SPARSE_TINY;
    /* A sparse map lists offsets from range_start: with start 32 and list {0, 5}, its two
       consecutive ids get codes 32 and 37. Otherwise the codes run on without gaps. */
    const uint32_t n = sparse ? c->list_length : c->range_length;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t id = c->glyph_id_start + k;
      code_of[id] = c->range_start + (sparse ? c->unicode_list[k] : k);
      if (id > last) last = id;
    }
  }
  /* Id 0 is LVGL's reserved glyph, so the glyphs start at 1. */
  for (uint32_t id = 1; id <= last; ++id) {
    const lv_font_fmt_txt_glyph_dsc_t *g = &d->glyph_dsc[id];
    /* No length is stored, so a bitmap ends where the next id's begins: indexes 10 and 24 give 14
       bytes. The last one ends with the array. */
    const uint32_t end = id < last ? d->glyph_dsc[id + 1].bitmap_index : size;
    const uint32_t bytes = g->box_w && g->box_h ? end - g->bitmap_index : 0;
    printf("glyph %lu %lu %d %d %d %d %lu", (unsigned long)code_of[id], (unsigned long)g->adv_w,
           g->box_w, g->box_h, g->ofs_x, g->ofs_y, (unsigned long)bytes);
    for (uint32_t b = 0; b < bytes; ++b) printf(" %x", d->glyph_bitmap[g->bitmap_index + b]);
    printf("\n");
  }
  /* kern_dsc is untyped; kern_classes tells which layout it has. A null one prints no kerning. */
  if (d->kern_dsc && d->kern_classes) {
    const lv_font_fmt_txt_kern_classes_t *k = d->kern_dsc;
    for (uint32_t l = 1; l <= last; ++l)
      for (uint32_t r = 1; r <= last; ++r) {
        const uint8_t lc = k->left_class_mapping[l], rc = k->right_class_mapping[r];
        /* Class 0 means no kerning, so the value table starts at class 1: classes 2 and 3 with 5
           right classes read entry 1 * 5 + 2 = 7. */
        if (!lc || !rc) continue;
        const int v = k->class_pair_values[(lc - 1) * k->right_class_cnt + rc - 1];
        if (v) printf("kern %lu %lu %d\n", (unsigned long)code_of[l], (unsigned long)code_of[r],
                      v * d->kern_scale / 16);
      }
  } else if (d->kern_dsc) {
    const lv_font_fmt_txt_kern_pair_t *k = d->kern_dsc;
    for (uint32_t p = 0; p < k->pair_cnt; ++p) {
      /* Pairs lie interleaved, left then right, in ids of one or two bytes. */
      const uint32_t l = k->glyph_ids_size ? ((const uint16_t *)k->glyph_ids)[2 * p]
                                           : ((const uint8_t *)k->glyph_ids)[2 * p];
      const uint32_t r = k->glyph_ids_size ? ((const uint16_t *)k->glyph_ids)[2 * p + 1]
                                           : ((const uint8_t *)k->glyph_ids)[2 * p + 1];
      printf("kern %lu %lu %d\n", (unsigned long)code_of[l], (unsigned long)code_of[r],
             k->values[p] * d->kern_scale / 16);
    }
  }
  return 0;
}
