// Internal to the graphics stand-in: fontconfig matching, FreeType faces sized to the
// description's cell height, and one-bit glyph rendering.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi.h"

struct FT_GlyphSlotRec_;
struct FT_Outline_;
struct FT_LibraryRec_;

namespace gdi {

struct StrokeScratch;  // RenderLayers' own, in effectrender.cpp

// One rendered glyph: a one-bit image whose top-left lies at (pen + left, ascent - top).
// Valid until the next call on the same font.
struct GlyphView {
  const uint8_t* bits = nullptr;
  int pitch = 0;  // bytes per row
  int width = 0;
  int rows = 0;
  int left = 0;
  int top = 0;
  int advance = 0;
};

class Font {
 public:
  // Matches the description, or opens source's file, and sizes the face; null when no face
  // could be opened, and for a file why (when given) says why in a sentence.
  static std::shared_ptr<Font> Create(const LOGFONT& lf, const FontSource& source,
                                      std::string* why);
  // Another font of the same face and size, with a glyph slot and state of its own, without
  // matching again; null when the face does not open. Fonts may draw on separate threads at
  // once, but are made and destroyed on one thread at a time (FreeType's rule for faces of
  // one library).
  std::shared_ptr<Font> Reopen() const;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int cell_height() const { return ascent_ + descent_; }
  // As CFont::SetLine.
  void SetLine(int ascent, int descent) {
    ascent_ = ascent;
    descent_ = descent;
  }
  const std::string& path() const { return path_; }

  // Character codes are looked up in the face's Unicode map, or in its first map when it has
  // none, so an 8-bit code means what it always has. A code the map lacks draws the face's
  // missing glyph.
  // The hinted advance of character code c, in whole pixels.
  int Advance(char32_t c);
  // The hinted advance of character code c as a grey rendering has it, in whole pixels; 0
  // when its glyph does not load. With grey, as RenderGrey loads it (the light target for the
  // autohinter), else at the normal target.
  int SmoothAdvance(char32_t c, bool grey = false);
  // Renders character code c. Measuring and then drawing one character loads it once.
  const GlyphView& Render(char32_t c);
  // Whether the face's map has a glyph of its own for code c.
  bool HasGlyph(char32_t c) const;
  // Whether a glyph could not be loaded or drawn for lack of memory since the font was made.
  bool OutOfMemory() const;
  // The description the font was made from.
  const LOGFONT& Description() const;
  // The style drawn, the face's own or synthesised: its weight on OpenType's scale (400
  // regular, 700 bold) and whether it slants.
  int weight() const;
  bool italic() const;
  // The matched pattern's family name.
  std::string FamilyName() const;
  // As CFont::KerningPairs.
  std::vector<KerningPair> KerningPairs(const char32_t* codes, size_t count) const;
  // As CFont::Underline.
  bool Underline(int32_t* position, int32_t* thickness) const;
  // As CFont::SetRenderPool and CFont::ReleaseRendering.
  void SetRenderPool(RenderPool* pool);
  void ReleaseRendering();
  // Loads character code c as Render would, the styles synthesised, and leaves it in the face's
  // slot for another renderer (the distance fields, fieldrender.cpp), which may change the slot:
  // the next measuring or drawing loads again. Null when it could not be loaded.
  FT_GlyphSlotRec_* LoadForRenderer(char32_t c);
  // Loads character code c for a grey rendering (the hinting's grey target), the styles
  // synthesised, and leaves it in the slot as LoadForRenderer does; and the render mode that
  // goes with that target (an FT_Render_Mode).
  FT_GlyphSlotRec_* LoadForGrey(char32_t c);
  int GreyRenderMode() const;
  // Loads character code c in its colours (FT_LOAD_COLOR) at the grey rendering's target, and
  // leaves it in the slot as LoadForGrey does.
  FT_GlyphSlotRec_* LoadForColor(char32_t c);
  // The factor a face of colour bitmaps scales its strike's glyphs by to the size asked; 0 for
  // any other face.
  double ColorScale() const;
  // Renders character code c's coverage by FreeType's antialiasing into coverage; false as
  // RenderField. In greyrender.cpp.
  bool RenderGrey(char32_t c, CharCoverage* coverage);
  // As CFont::ColorKind and CDC::GetCharColor; in colorrender.cpp.
  ColorGlyphs Colors() const;
  bool RenderColor(char32_t c, CharColor* color);
  // Renders character code c's fill and, for outline > 0, the fill grown by that stroke, as
  // CDC::GetCharLayers; false as RenderField. In effectrender.cpp.
  bool RenderLayers(char32_t c, int32_t outline, bool mono, CharPlane* fill, CharPlane* grown);
  // The whole factor a bitmap-only face's strikes are scaled by, 1 for outlines, and whether a
  // style is synthesised.
  int BitmapScale() const;
  bool Synthesised() const;
  // Renders character code c's signed distance field, spread pixels (2 to 32) either side of
  // its outline into field; false when it could not be loaded or drawn (field->failure says
  // why when the face has the glyph). In fieldrender.cpp.
  bool RenderField(char32_t c, int spread, CharField* field);
  // Renders c's multi-channel distance field into pixels (three bytes a pixel, red, green and
  // blue) and describes it in field, as RenderField; outlines only. In msdfrender.cpp.
  bool RenderMsdf(char32_t c, int spread, std::vector<uint8_t>* pixels, CharField* field);
  // FreeType's reason when the face has a glyph for the character last measured or rendered
  // but could not load or draw it (a damaged glyph); null otherwise. Static text.
  const char* Failure() const;

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  // RenderMsdf's work, which may throw std::bad_alloc.
  bool DrawMsdf(char32_t c, int spread, std::vector<uint8_t>* pixels, CharField* field);
  static std::shared_ptr<Font> OpenFile(const LOGFONT& lf, int height, const FontSource& source,
                                        std::string* why);
  static std::shared_ptr<Font> Wrap(std::unique_ptr<Impl> impl, int ascent, int descent,
                                    std::string path);
  std::unique_ptr<Impl> impl_;
  std::vector<uint8_t> grey_;  // a bitmap face's strike, or a colour glyph's alpha, as coverage
  std::vector<uint8_t> fill_, grown_;  // RenderLayers' planes
  std::shared_ptr<StrokeScratch> stroke_;  // made at its first stroke
  int ascent_ = 0;
  int descent_ = 0;
  std::string path_;
};

// The library every face is opened in, and FreeType's sentence for one of its errors.
FT_LibraryRec_* FreeTypeLibrary();
const char* FreeTypeErrorText(int error);

// Each installed family's first name with whether it is an outline font, sorted by name,
// every name once.
struct FamilyInfo {
  std::string name;
  bool outline = false;
};
std::vector<FamilyInfo> ListFamilies();

// A colour strike's glyph drawn at another size: premultiplied BGRA, 4 x width bytes a row, its
// top-left pixel at left right of the pen and top up from the baseline.
struct ScaledColor {
  std::vector<uint8_t> bgra;
  int width = 0;
  int rows = 0;
  int left = 0;
  int top = 0;
};
// The slot's BGRA bitmap scaled by scale about the pen on the baseline (its box rounded out to
// whole pixels, the bitmap at its fractional place inside); false without memory, or for a
// slot holding no BGRA bitmap. In colorrender.cpp.
bool ScaleColorGlyph(const FT_GlyphSlotRec_* slot, double scale, ScaledColor* out);

// An outline's box rounded out to whole pixels, its top-left at (left, top) up from the
// baseline.
struct OutlineBox {
  int left = 0, top = 0, width = 0, rows = 0;
};
// Draws outline into values over its control box rounded out, 0 to 255 a pixel: FreeType's
// grey rasteriser, whose non-zero winding no overlap of contours misleads, or with mono its
// one-bit one (what FT_RENDER_MODE_MONO draws) as 0 and 255. An empty box draws nothing. False
// on FreeType's failure; throws std::bad_alloc. In effectrender.cpp.
bool RasterizeOutline(FT_Outline_* outline, bool mono, std::vector<uint8_t>* values,
                      OutlineBox* box);

// ORs (or clears, when set is false) a one-bit source into dst at (dx, dy), clipped to dst.
void BlitMono(const uint8_t* src, int src_pitch, int src_width, int src_rows, MonoImage& dst,
              int dx, int dy, bool set);

}  // namespace gdi
