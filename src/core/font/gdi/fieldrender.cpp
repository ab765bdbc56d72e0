// Distance fields of glyphs by FreeType's own renderers: `sdf` from outlines, `bsdf` from a
// bitmap face's strikes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <mutex>
#include <shared_mutex>

#include "fontsystem.h"

namespace gdi {
namespace {

// The spread is a property of the library's renderers, not of a call, and every face shares
// the library: a field is drawn under a shared lock with the spread it needs, which is set
// under the exclusive one. An export's glyphs all ask for one spread, so its threads never
// wait for each other.
class SpreadLock {
 public:
  static SpreadLock& Get() {
    static SpreadLock lock;
    return lock;
  }
  // Holds lock (shared) with the renderers' spread set to spread; false when it cannot be set.
  bool Hold(std::shared_lock<std::shared_mutex>& lock, unsigned spread) {
    lock = std::shared_lock(mutex_);
    while (spread_ != spread) {
      lock.unlock();
      {
        const std::unique_lock change(mutex_);
        FT_UInt value = spread;
        FT_Library library = FreeTypeLibrary();
        if (FT_Property_Set(library, "sdf", "spread", &value) != 0 ||
            FT_Property_Set(library, "bsdf", "spread", &value) != 0)
          return false;
        spread_ = spread;
      }
      lock.lock();
    }
    return true;
  }

 private:
  std::shared_mutex mutex_;
  unsigned spread_ = 0;  // FreeType's default (8) until first set
};

}  // namespace

bool Font::RenderField(char32_t c, int spread, CharField* field) {
  *field = CharField{};
  if (spread < 2 || spread > 32) return false;
  FT_GlyphSlot slot = LoadForRenderer(c);
  if (!slot) {
    field->failure = Failure();
    return false;
  }
  const bool has_glyph = HasGlyph(c);
  if (slot->format == FT_GLYPH_FORMAT_BITMAP && (BitmapScale() != 1 || Synthesised())) {
    field->failure = "a bitmap face's distance field is drawn at its strike's own size only, "
                     "without a synthesised style";
    return false;
  }
  // A glyph without ink (the space) has nothing to measure a distance from.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0) return true;
  if (slot->format == FT_GLYPH_FORMAT_BITMAP && (slot->bitmap.width == 0 || slot->bitmap.rows == 0))
    return true;
  std::shared_lock<std::shared_mutex> lock;
  if (!SpreadLock::Get().Hold(lock, static_cast<unsigned>(spread))) return false;
  if (const FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF); error != 0) {
    if (has_glyph || FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory)
      field->failure = FreeTypeErrorText(error);
    return false;
  }
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.pitch < 0) return false;
  if (bm.width > 0 && bm.rows > 0)
    *field = CharField{bm.buffer, static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.pitch,
                       slot->bitmap_left, ascent() - slot->bitmap_top};
  return true;
}

}  // namespace gdi

BOOL CDC::GetCharField(char32_t c, int spread, gdi::CharField* field) {
  if (!field) return FALSE;
  *field = gdi::CharField{};
  if (!font_ || !font_->IsValid()) return FALSE;
  return font_->impl()->RenderField(c, spread, field) ? TRUE : FALSE;
}
