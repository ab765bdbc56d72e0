// The layers of a glyph's effects: its fill and the fill grown by an outline, stroked by
// FreeType's stroker and drawn by FreeType's rasterisers.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include FT_BITMAP_H

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "fontsystem.h"

namespace gdi {

bool RasterizeOutline(FT_Outline* outline, bool mono, std::vector<uint8_t>* values, OutlineBox* d) {
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  d->left = static_cast<int>(box.xMin >> 6);
  d->top = static_cast<int>((box.yMax + 63) >> 6);
  d->width = static_cast<int>(((box.xMax + 63) >> 6) - d->left);
  d->rows = static_cast<int>(d->top - (box.yMin >> 6));
  if (d->width <= 0 || d->rows <= 0) {
    *d = OutlineBox{};
    values->clear();
    return true;
  }
  const int pitch = mono ? (d->width + 7) / 8 : d->width;
  std::vector<uint8_t> bits;
  std::vector<uint8_t>& target_buffer = mono ? bits : *values;
  target_buffer.assign(static_cast<size_t>(pitch) * d->rows, 0);
  FT_Bitmap target;
  FT_Bitmap_Init(&target);
  target.width = static_cast<unsigned>(d->width);
  target.rows = static_cast<unsigned>(d->rows);
  target.pitch = pitch;
  target.pixel_mode = mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
  target.num_grays = mono ? 2 : 256;
  target.buffer = target_buffer.data();
  const FT_Pos dx = -FT_Pos{d->left} * 64, dy = FT_Pos{d->rows - d->top} * 64;
  FT_Outline_Translate(outline, dx, dy);
  const FT_Error error = FT_Outline_Get_Bitmap(FreeTypeLibrary(), outline, &target);
  FT_Outline_Translate(outline, -dx, -dy);
  if (error != 0) return false;
  if (mono) {
    values->assign(static_cast<size_t>(d->width) * d->rows, 0);
    for (int y = 0; y < d->rows; ++y)
      for (int x = 0; x < d->width; ++x)
        if ((bits[static_cast<size_t>(y) * pitch + x / 8] >> (7 - x % 8)) & 1)
          (*values)[static_cast<size_t>(y) * d->width + x] = 255;
  }
  return true;
}

// What one font keeps from glyph to glyph for its strokes: FreeType's stroker and the stroked
// outline's arrays, grown as the glyphs ask and reused, so that a glyph's stroke allocates
// nothing once the font has drawn a few.
struct StrokeScratch {
  FT_Stroker stroker = nullptr;
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  std::vector<uint8_t> values;  // the stroke drawn
  StrokeScratch() = default;
  StrokeScratch(const StrokeScratch&) = delete;
  StrokeScratch& operator=(const StrokeScratch&) = delete;
  ~StrokeScratch() {
    if (stroker) FT_Stroker_Done(stroker);
  }
};

namespace {

// The slot's outline stroked all round by radius (1/64 pixels), round joins and caps: both
// borders, the band the width of two radii on the glyph's outline, drawn into s.values. What
// FT_Glyph_Stroke makes of the slot's glyph, without copying the glyph or allocating the
// stroked outline anew. False on FreeType's failure.
bool Stroke(const FT_GlyphSlot slot, FT_Fixed radius, bool mono, StrokeScratch& s,
            OutlineBox* d) {
  if (!s.stroker && FT_Stroker_New(FreeTypeLibrary(), &s.stroker) != 0) {
    s.stroker = nullptr;
    return false;
  }
  FT_Stroker_Set(s.stroker, radius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  if (FT_Stroker_ParseOutline(s.stroker, &slot->outline, 0) != 0) return false;
  FT_UInt points = 0, contours = 0;
  FT_Stroker_GetCounts(s.stroker, &points, &contours);
  // FT_Outline_New's limits.
  if (points > FT_OUTLINE_POINTS_MAX || contours > FT_OUTLINE_CONTOURS_MAX) return false;
  s.points.resize(std::max<size_t>(points, 1));
  s.tags.resize(std::max<size_t>(points, 1));
  s.contours.resize(std::max<size_t>(contours, 1));
  FT_Outline outline{};
  outline.points = s.points.data();
  outline.tags = s.tags.data();
  outline.contours = s.contours.data();
  FT_Stroker_Export(s.stroker, &outline);
  return RasterizeOutline(&outline, mono, &s.values, d);
}

}  // namespace

bool Font::RenderLayers(char32_t c, int32_t outline, bool mono, CharPlane* fill,
                        CharPlane* grown) {
  *fill = CharPlane{};
  *grown = CharPlane{};
  FT_GlyphSlot slot = mono ? LoadForRenderer(c) : LoadForGrey(c);
  if (!slot) {
    fill->failure = Failure();
    return false;
  }
  const bool has_glyph = HasGlyph(c);
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
    // A bitmap face's glyph is drawn as the other renderings draw it; it has no outline.
    if (outline > 0) {
      fill->failure = "the font's glyphs are bitmaps, which have no outline to stroke";
      return false;
    }
    if (!mono) return RenderGrey(c, fill);
    const GlyphView& g = Render(c);
    if (!g.bits) {
      fill->failure = Failure();
      return !(OutOfMemory() || Failure());
    }
    try {
      fill_.assign(static_cast<size_t>(g.width) * g.rows, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x)
        if ((g.bits[y * g.pitch + x / 8] >> (7 - x % 8)) & 1)
          fill_[static_cast<size_t>(y) * g.width + x] = 255;
    *fill = CharPlane{fill_.data(), g.width, g.rows, g.width, g.left, ascent() - g.top};
    return true;
  }
  if (slot->outline.n_points == 0) return true;
  auto failed = [&]() {
    if (has_glyph) fill->failure = "FreeType could not stroke or draw the glyph's outline";
    return false;
  };
  try {
    OutlineBox f, s;
    if (!RasterizeOutline(&slot->outline, mono, &fill_, &f)) return failed();
    if (f.width > 0) *fill = CharPlane{fill_.data(), f.width, f.rows, f.width, f.left, ascent() - f.top};
    if (outline <= 0) return true;
    if (!stroke_) stroke_ = std::make_shared<StrokeScratch>();
    const std::vector<uint8_t>& stroke = stroke_->values;
    if (!Stroke(slot, outline, mono, *stroke_, &s)) return failed();
    if (s.width <= 0) return true;
    // The stroke united with the fill: the band's inner half lies on the fill, which covers
    // what the band leaves of the glyph's inside.
    const int left = f.width > 0 ? std::min(f.left, s.left) : s.left;
    const int top = f.width > 0 ? std::max(f.top, s.top) : s.top;
    const int right = f.width > 0 ? std::max(f.left + f.width, s.left + s.width) : s.left + s.width;
    const int bottom = f.width > 0 ? std::min(f.top - f.rows, s.top - s.rows) : s.top - s.rows;
    const int width = right - left, rows = top - bottom;
    grown_.assign(static_cast<size_t>(width) * rows, 0);
    auto unite = [&](const std::vector<uint8_t>& values, const OutlineBox& d) {
      for (int y = 0; y < d.rows; ++y) {
        uint8_t* out = grown_.data() + static_cast<size_t>(top - d.top + y) * width + (d.left - left);
        const uint8_t* in = values.data() + static_cast<size_t>(y) * d.width;
        for (int x = 0; x < d.width; ++x) out[x] = std::max(out[x], in[x]);
      }
    };
    unite(stroke, s);
    if (f.width > 0) unite(fill_, f);
    *grown = CharPlane{grown_.data(), width, rows, width, left, ascent() - top};
    return true;
  } catch (const std::bad_alloc&) {
    *fill = CharPlane{};
    return false;
  }
}

}  // namespace gdi

BOOL CDC::GetCharLayers(char32_t c, int32_t outline, bool mono, gdi::CharPlane* fill,
                        gdi::CharPlane* grown) {
  if (!fill || !grown) return FALSE;
  *fill = gdi::CharPlane{};
  *grown = gdi::CharPlane{};
  if (!font_ || !font_->IsValid()) return FALSE;
  return font_->impl()->RenderLayers(c, outline, mono, fill, grown) ? TRUE : FALSE;
}
