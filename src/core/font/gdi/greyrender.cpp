// Glyphs as FreeType's own antialiasing covers them: 256 levels in the rasteriser's box.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <new>

#include "fontsystem.h"

namespace gdi {

// The values handed back point into the glyph slot's bitmap or into grey_, so they are lent until
// the font is used again. True with null values means a character without ink.
bool Font::RenderGrey(char32_t c, CharCoverage* coverage) {
  *coverage = CharCoverage{};
  FT_GlyphSlot slot = LoadForGrey(c);
  if (!slot) {
    coverage->failure = Failure();
    return false;
  }
  const bool has_glyph = HasGlyph(c);
  auto failed = [&](FT_Error error) {
    // For a character the face lacks, the error text is withheld unless memory ran out, though the
    // call still returns false. FT_ERROR_BASE drops the module part of the code before comparing.
    if (has_glyph || FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory)
      coverage->failure = FreeTypeErrorText(error);
    return false;
  };
  auto keep = [&](const uint8_t* values, int width, int rows, int pitch, int left, int top) {
    if (width > 0 && rows > 0)
      *coverage = CharCoverage{values, width, rows, pitch, left, ascent() - top};
    return true;
  };
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // A space, for example, has an outline without points: a success with no ink, and nothing to
    // render.
    if (slot->outline.n_points == 0) return true;
    if (const FT_Error error =
            FT_Render_Glyph(slot, static_cast<FT_Render_Mode>(GreyRenderMode()));
        error != 0)
      return failed(error);
  }
  const FT_Bitmap& bm = slot->bitmap;
  // Only 256-level rows stored top first can be lent as they are.
  if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256 && bm.pitch >= 0)
    return keep(bm.buffer, static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.pitch,
                slot->bitmap_left, slot->bitmap_top);
  // Anything else is made a byte a pixel here: a colour glyph by its alpha, a one-bit strike
  // as the one-bit rendering draws it, scaled and with its styles.
  try {
    if (bm.pixel_mode == FT_PIXEL_MODE_BGRA && ColorScale() > 0) {
      ScaledColor scaled;
      if (!ScaleColorGlyph(slot, ColorScale(), &scaled)) return false;
      grey_.resize(static_cast<size_t>(scaled.width) * scaled.rows);
      // Alpha is the last of a pixel's four bytes, so pixel 2 is read from byte 11.
      for (size_t k = 0; k < grey_.size(); ++k) grey_[k] = scaled.bgra[4 * k + 3];
      return keep(grey_.data(), scaled.width, scaled.rows, scaled.width, scaled.left, scaled.top);
    }
    if (bm.pixel_mode == FT_PIXEL_MODE_BGRA && bm.pitch >= 0) {
      // Source rows step by pitch, the copy's by width, which drops any row padding.
      grey_.resize(static_cast<size_t>(bm.width) * bm.rows);
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x)
          grey_[static_cast<size_t>(y) * bm.width + x] = bm.buffer[y * bm.pitch + 4 * x + 3];
      return keep(grey_.data(), static_cast<int>(bm.width), static_cast<int>(bm.rows),
                  static_cast<int>(bm.width), slot->bitmap_left, slot->bitmap_top);
    }
    const GlyphView& g = Render(c);
    if (!g.bits) {
      // Missing bits may mean no ink or a failed rendering, and only the latter may return false.
      if (OutOfMemory() || Failure()) {
        coverage->failure = Failure();
        return false;
      }
      return true;
    }
    // Starting from zeros, the loop writes only ink: column 9 tests byte 1 shifted right by 6.
    grey_.assign(static_cast<size_t>(g.width) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x)
        if ((g.bits[y * g.pitch + x / 8] >> (7 - x % 8)) & 1)
          grey_[static_cast<size_t>(y) * g.width + x] = 255;
    return keep(grey_.data(), g.width, g.rows, g.width, g.left, g.top);
  } catch (const std::bad_alloc&) {
    // Growing a buffer failed before keep ran, so the coverage is still empty and its failure
    // null.
    return false;
  }
}

}  // namespace gdi

BOOL CDC::GetCharCoverage(char32_t c, gdi::CharCoverage* coverage) {
  if (!coverage) return FALSE;
  *coverage = gdi::CharCoverage{};
  if (!font_ || !font_->IsValid()) return FALSE;
  return font_->impl()->RenderGrey(c, coverage) ? TRUE : FALSE;
}
