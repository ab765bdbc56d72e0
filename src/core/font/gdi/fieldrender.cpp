// Distance fields of glyphs by FreeType's own renderers: `sdf` from outlines, `bsdf` from a
// bitmap face's strikes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "fontsystem.h"

namespace gdi {
namespace {

// How FreeType's renderers are set: the spread, and whether sdf takes contours one by one,
// so that overlapping ones do not cancel each other's inside.
struct FieldSettings {
  unsigned spread = 0;
  bool overlaps = false;
  bool operator==(const FieldSettings&) const = default;
};

// The settings are properties of the library's renderers, not of a call, and every face shares
// the library: a field is drawn under a shared lock with the settings it needs, which are
// changed under the exclusive one. An export's glyphs nearly all ask for the same, so its
// threads seldom wait for each other.
class SettingsLock {
 public:
  static SettingsLock& Get() {
    static SettingsLock lock;
    return lock;
  }
  // Holds lock (shared) with the renderers set as wanted; false when they cannot be.
  bool Hold(std::shared_lock<std::shared_mutex>& lock, FieldSettings wanted) {
    lock = std::shared_lock(mutex_);
    while (!(settings_ == wanted)) {
      lock.unlock();
      {
        const std::unique_lock change(mutex_);
        FT_UInt spread = wanted.spread;
        FT_Bool overlaps = wanted.overlaps ? 1 : 0;
        FT_Library library = FreeTypeLibrary();
        if (FT_Property_Set(library, "sdf", "spread", &spread) != 0 ||
            FT_Property_Set(library, "bsdf", "spread", &spread) != 0 ||
            FT_Property_Set(library, "sdf", "overlaps", &overlaps) != 0)
          return false;
        settings_ = wanted;
      }
      lock.lock();
    }
    return true;
  }

 private:
  std::shared_mutex mutex_;
  FieldSettings settings_;  // FreeType's defaults (spread 8) until first set
};

// An outline's coverage by FreeType's grey rasteriser, whose non-zero winding no overlap of
// contours misleads: its box rounded out to whole pixels, top-left at (left, top) up from the
// baseline.
struct Coverage {
  int left = 0, top = 0, width = 0, rows = 0;
  std::vector<uint8_t> values;
  int At(int x, int y) const {  // in pixels right of left and down from top; 0 outside
    return x < 0 || y < 0 || x >= width || y >= rows ? 0
                                                     : values[static_cast<size_t>(y) * width + x];
  }
};

bool Cover(FT_Outline* outline, Coverage* c) {
  OutlineBox box;
  try {
    if (!RasterizeOutline(outline, false, &c->values, &box)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  c->left = box.left, c->top = box.top, c->width = box.width, c->rows = box.rows;
  return true;
}

// A field's value with inside and outside exchanged: the edge (128) stays.
uint8_t Reversed(int v) { return static_cast<uint8_t>(std::min(255, 256 - v)); }

// The pixels where the field in the slot (reversed, if asked) contradicts the coverage: wholly
// covered but half a pixel outside by the field, or uncovered but half a pixel inside.
// With repair, each such pixel is set half a pixel inside or outside, where the coverage puts
// it: sdf errs so at a few junctions of contours (DejaVu Sans' ª).
int Contradictions(const FT_GlyphSlot slot, int spread, const Coverage& c, bool reversed,
                   bool repair = false) {
  const FT_Bitmap& bm = slot->bitmap;
  const int dx = slot->bitmap_left - c.left, dy = c.top - slot->bitmap_top;
  const int margin = 64 / spread;  // half a pixel in the field's steps of 128 / spread
  int wrong = 0;
  for (int y = 0; y < static_cast<int>(bm.rows); ++y)
    for (int x = 0; x < static_cast<int>(bm.width); ++x) {
      uint8_t& stored = bm.buffer[y * bm.pitch + x];
      const int v = reversed ? Reversed(stored) : stored, cover = c.At(x + dx, y + dy);
      const bool inside = cover >= 224 && v < 128 - margin;
      const bool outside = cover <= 32 && v > 128 + margin;
      if (repair && (inside || outside))
        stored = static_cast<uint8_t>(inside ? 128 + margin : 128 - margin);
      wrong += inside || outside;
    }
  return wrong;
}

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
  const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
  if (!outline && (BitmapScale() != 1 || Synthesised() || ColorScale() > 0)) {
    field->failure =
        "a bitmap face's distance field is drawn at its strike's own size only, "
        "without a synthesised style";
    return false;
  }
  // A glyph without ink (the space) has nothing to measure a distance from.
  if (outline && slot->outline.n_points == 0) return true;
  if (!outline) {
    const FT_Bitmap& bm = slot->bitmap;
    bool ink = false;
    for (unsigned y = 0; y < bm.rows && !ink; ++y)
      for (int x = 0; x < std::abs(bm.pitch) && !ink; ++x)
        ink = bm.buffer[static_cast<int>(y) * bm.pitch + x];
    if (!ink) return true;
    // bsdf refuses a bitmap the slot does not own, as a BDF or PCF face's strikes are.
    if (const FT_Error error = FT_GlyphSlot_Own_Bitmap(slot); error != 0) {
      field->failure = FreeTypeErrorText(error);
      return false;
    }
  }
  Coverage coverage;
  if (outline && !Cover(&slot->outline, &coverage)) return false;
  auto render = [&](bool overlaps) -> FT_Error {
    std::shared_lock<std::shared_mutex> lock;
    if (!SettingsLock::Get().Hold(lock, {static_cast<unsigned>(spread), overlaps}))
      return FT_Err_Invalid_Argument;
    return FT_Render_Glyph(slot, FT_RENDER_MODE_SDF);
  };
  // Contours that overlap (an accent on its letter in a composite, as DejaVu Sans' ç) cancel
  // each other's inside unless sdf takes them one by one, which it does more slowly and, for
  // contours that turn the other way than its rule expects, with the sign reversed (DejaVu
  // Sans' u, ì): of the three fields the one that contradicts the coverage least is kept.
  FT_Error error = render(false);
  const int joint = !error && outline ? Contradictions(slot, spread, coverage, false) : 0;
  if (joint > 0) {
    if (!(slot = LoadForRenderer(c)) || (error = render(true)) != 0) {
      field->failure = Failure();
      return false;
    }
    const int separate = Contradictions(slot, spread, coverage, false);
    const int reversed = Contradictions(slot, spread, coverage, true);
    if (joint <= std::min(separate, reversed)) {
      if (!(slot = LoadForRenderer(c)) || (error = render(false)) != 0) {
        field->failure = Failure();
        return false;
      }
    } else if (reversed < separate) {
      FT_Bitmap& bm = slot->bitmap;
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x) {
          uint8_t& v = bm.buffer[static_cast<int>(y) * bm.pitch + static_cast<int>(x)];
          v = Reversed(v);
        }
    }
  }
  if (!error && joint > 0) Contradictions(slot, spread, coverage, false, true);
  if (error) {
    if (has_glyph || FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory)
      field->failure = FreeTypeErrorText(error);
    return false;
  }
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.pitch < 0) return false;
  if (bm.width > 0 && bm.rows > 0)
    *field = CharField{bm.buffer, static_cast<int>(bm.width), static_cast<int>(bm.rows),
                       bm.pitch,  slot->bitmap_left,          ascent() - slot->bitmap_top};
  return true;
}

}  // namespace gdi

BOOL CDC::GetCharField(char32_t c, int spread, gdi::CharField* field) {
  if (!field) return FALSE;
  *field = gdi::CharField{};
  if (!font_ || !font_->IsValid()) return FALSE;
  return font_->impl()->RenderField(c, spread, field) ? TRUE : FALSE;
}
