// The graphics service the core draws with: logical fonts, memory drawing contexts with
// one-bit bitmaps, text measuring and drawing, and the font family list. Fontconfig and
// FreeType stand behind it; none of their types appear here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
using LPARAM = intptr_t;
using COLORREF = uint32_t;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int RASTER_FONTTYPE = 0x0001;
constexpr int TRUETYPE_FONTTYPE = 0x0004;

constexpr int LF_FACESIZE = 32;

// Logical-font record; field widths are those of the stored description.
struct LOGFONT {
  int16_t lfHeight;  // > 0: cell height in pixels; < 0: em height; 0: a default size
  int16_t lfWidth;
  int16_t lfEscapement;
  int16_t lfOrientation;
  int16_t lfWeight;  // 400 regular, 700 bold
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];  // UTF-8, NUL-terminated
};

// Metrics passed to the family enumeration callback.
struct TEXTMETRIC {
  int16_t tmHeight;
  int16_t tmAscent;
  int16_t tmDescent;
  int16_t tmAveCharWidth;
  int16_t tmMaxCharWidth;
  int16_t tmWeight;
  uint8_t tmItalic;
};

struct BITMAP {
  int16_t bmType;
  int16_t bmWidth;
  int16_t bmHeight;
  int16_t bmWidthBytes;  // always even
  uint8_t bmPlanes;
  uint8_t bmBitsPixel;
  void* bmBits;
};

struct CSize {
  int16_t cx = 0;
  int16_t cy = 0;
};

struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  CRect() = default;
  CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class CObject {
 public:
  virtual ~CObject() = default;
};

class CDC;

namespace gdi {
class Font;  // a matched, sized face; shared by the CFont and every context it is selected in

// How outlines are fitted to the pixel grid: by the font's own instructions, by FreeType's
// autohinter, or not at all.
enum class Hinting { Native, Auto, None };

// Where a font comes from besides its description: a font file and the index of a face in it
// (a collection's) instead of matching the description's face name among the installed
// families, which an empty file does; and the hinting of its outlines.
struct FontSource {
  std::string file;
  int face_index = 0;
  Hinting hinting = Hinting::Native;
};

// A one-bit image, rows top first, leftmost pixel in the most significant bit.
struct MonoImage {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  std::unique_ptr<uint8_t[]> bits;
  bool Pixel(int x, int y) const { return (bits[y * stride + x / 8] >> (7 - x % 8)) & 1; }
};

// The rendering of one character as TextOut would draw it, read in place: a one-bit image
// (layout as MonoImage) whose top-left pixel lies at (x, y) from the character cell's top-left.
struct CharBits {
  const uint8_t* bits = nullptr;  // null when the character has no ink
  int width = 0;
  int height = 0;
  int stride = 0;
  int x = 0;
  int y = 0;
  // Why the face's glyph for the character could not be loaded or drawn (a damaged glyph, in
  // FreeType's words; static text), or null. A character the face lacks is no failure.
  const char* failure = nullptr;
};

// One character as 8 bits a pixel, rows top first, its top-left pixel at (x, y) from the
// character cell's top-left, as CharBits.
struct CharPlane {
  const uint8_t* values = nullptr;  // null when the character has no ink
  int width = 0;
  int height = 0;
  int stride = 0;
  int x = 0;
  int y = 0;
  const char* failure = nullptr;  // as CharBits
};

// The signed distance field of one character: 128 on the outline, higher inside, 128 / spread
// a pixel away from it, clamped to 0 and 255.
using CharField = CharPlane;

// The coverage of one character by FreeType's antialiasing, 0 (none) to 255 (whole) a pixel,
// in the rasteriser's own box.
using CharCoverage = CharPlane;

// What colour glyphs a face has: none, bitmaps (CBDT/CBLC, sbix strikes, a face of no outlines)
// or layers of outlines each in a colour of its palette (COLR v0).
enum class ColorGlyphs { None, Bitmaps, Layers };

// One colour glyph at the font's size: straight (not premultiplied) RGBA, 4 bytes a pixel in
// rows of 4 x width, its top-left pixel at (x, y) from the character cell's top-left.
struct CharColor {
  bool is_color = false;  // false: the glyph is no colour glyph, to be drawn as any other
  std::unique_ptr<uint8_t[]> rgba;  // null when the glyph has no ink
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  const char* failure = nullptr;  // as CharBits
};
}  // namespace gdi

namespace gdi {
class RenderBuffer;

// Memory for the renderings of fonts that draw on several threads at once, lent glyph by glyph
// and kept from one glyph to the next, within a budget: at large sizes one rendering is
// megabytes. A font that needs more than is left waits until the others return enough, or
// until it alone would draw; a font returns what it holds before it waits, so the waiting
// never closes in a circle. The pool must outlive the fonts' use of it.
class RenderPool {
 public:
  explicit RenderPool(size_t budget);
  ~RenderPool();
  RenderPool(const RenderPool&) = delete;
  RenderPool& operator=(const RenderPool&) = delete;

  // Unmaps idle memory beyond keep bytes, the largest buffers first.
  void Trim(size_t keep);

 private:
  friend class Font;
  // A buffer of at least size bytes; null without memory.
  RenderBuffer* Borrow(size_t size);
  void Return(RenderBuffer* buffer);

  struct State;
  std::unique_ptr<State> state_;
};

// How far the advance of left changes when right follows it, in 1/64 pixels at the font's size.
struct KerningPair {
  char32_t left = 0;
  char32_t right = 0;
  int32_t amount = 0;
};
}  // namespace gdi

class CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
};

class CFont : public CGdiObject {
 public:
  CFont();
  ~CFont() override;
  // Matches and sizes a face for the description. FALSE leaves a font that draws nothing.
  BOOL CreateFontIndirect(const LOGFONT* lf);
  // The same with the face and hinting of source. On FALSE for a font file, why (when given)
  // receives a sentence saying why it cannot be used: missing, unreadable, no font, no such
  // face, nothing that can be drawn.
  BOOL CreateFontIndirect(const LOGFONT* lf, const gdi::FontSource& source,
                          std::string* why = nullptr);
  // The face and size of font, matched no more, for drawing on another thread: two fonts may
  // draw at once, one font on one thread at a time. Fonts are made and deleted on one thread.
  // FALSE, and a font that draws nothing, when font has no face or it does not open again.
  BOOL CreateCopy(const CFont& font);
  // Whether a face is behind the object.
  bool IsValid() const { return font_ != nullptr; }
  // The path of the font file chosen by matching or given, for messages and tests.
  const char* FilePath() const;
  // The description the font was made from; FALSE without a face.
  BOOL GetLogFont(LOGFONT* lf) const;
  // The family of the face matching chose, as fontconfig names it ("Liberation Serif" for a
  // "Times New Roman" asked for); empty without a face.
  std::string FamilyName() const;
  // The font's pair kerning among the codes, pairs of 0 left out, in the codes' order: the
  // face's GPOS pair adjustment where it has a GPOS table (what HarfBuzz makes of each pair
  // alone, read from the pair tables), else its kern table. Empty without a face.
  std::vector<gdi::KerningPair> KerningPairs(const char32_t* codes, size_t count) const;
  // The hinted advances of the codes, in whole pixels, as FreeType gives them for a grey
  // (antialiased) rendering at the font's size, which may differ by a pixel from the one-bit
  // rendering's that GetTextExtent measures. Empty without a face.
  // With grey, as CDC::GetCharCoverage loads the glyphs, whose target differs for the
  // autohinter (its light mode).
  std::vector<int32_t> SmoothAdvances(const char32_t* codes, size_t count, bool grey = false);
  // The face's underline: its top's height above the base line (negative below it) and its
  // thickness, in 1/64 pixels; false, both left alone, for a face without one (bitmap fonts).
  bool Underline(int32_t* position, int32_t* thickness) const;
  // The colour glyphs the face has. A face of colour bitmaps is drawn at the size asked from
  // its nearest strike at or above it (else its largest), scaled; where a mode draws no colour
  // its glyphs are their alpha: thresholded at half for one bit, as coverage for grey.
  gdi::ColorGlyphs ColorKind() const;
  // Draws on another font's line from now on: ascent and descent (whole pixels) in place of
  // the face's own, which the cell's height, the text metrics and every glyph's place from the
  // cell's top follow; copies (CreateCopy) keep it.
  void SetLine(int ascent, int descent);
  // Renders from pool's memory (null: memory of the font's own), one rendering at a time.
  void SetRenderPool(gdi::RenderPool* pool);
  // Gives back the memory of the last rendering, which is then gone: to the pool, or with
  // none, to the system.
  void ReleaseRendering();

 private:
  friend class CDC;  // draws with the face behind the object
  const std::shared_ptr<gdi::Font>& impl() const { return font_; }
  std::shared_ptr<gdi::Font> font_;
};

// Bitmaps, brushes and FillRect serve the tests' reference capture (the capture made step by
// step, tests/support/reference_capture.h) and the tests of this layer: the programs never
// draw into a bitmap, since the capture reads each rendering in place (CDC::GetCharBits).
class CBitmap : public CGdiObject {
 public:
  CBitmap();
  ~CBitmap() override;
  // A one-bit bitmap; FALSE (and a 0 x 0 bitmap) when the memory can't be had.
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  int GetObject(int size, void* out) const;
  DWORD GetBitmapBits(DWORD count, void* bits) const;
  gdi::MonoImage& image() { return image_; }

 private:
  gdi::MonoImage image_;
};

class CBrush : public CGdiObject {
 public:
  BOOL CreateSolidBrush(COLORREF color);
  COLORREF color() const { return color_; }

 private:
  COLORREF color_ = 0;
};

// A drawing context. A memory context draws into the one-bit bitmap selected into it;
// window contexts of the dialog layer derive from it and override PutText.
class CDC : public CObject {
 public:
  CDC();
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  BOOL CreateCompatibleDC(CDC* reference);
  BOOL DeleteDC();
  // Returns the font selected before, or null (and selects nothing) for a font without a face.
  CFont* SelectObject(CFont* font);
  // For the tests' reference capture, as FillRect and SetBkMode: the bitmap TextOut draws into.
  CBitmap* SelectObject(CBitmap* bitmap);
  // Width: the sum of the characters' advances; height: the font's cell height. The 8-bit
  // form reads each byte as code 0 to 255, the other takes code points.
  CSize GetTextExtent(const char* text, int count);
  CSize GetTextExtent(const char32_t* text, int count);
  // Draws with the cell's top-left at (x, y): the preview's sample, and the tests' reference
  // capture into a selected bitmap. FALSE when the font has no face, or a glyph could not be
  // drawn for lack of memory.
  BOOL TextOut(int x, int y, const char* text, int count);
  // What TextOut(0, 0, &c, 1) would draw, without a bitmap to draw it in, so that a caller
  // keeps only the part it needs. The bits belong to the font and stay valid until it
  // measures or draws again. FALSE as TextOut would fail, or when the face's glyph for c
  // could not be drawn (bits->failure says why).
  BOOL GetCharBits(char c, gdi::CharBits* bits);
  BOOL GetCharBits(char32_t c, gdi::CharBits* bits);
  // The signed distance field of c, spread pixels (2 to 32) either side of its outline as the
  // font loads it (its hinting; unhinted for a font made with Hinting::None), by FreeType's
  // sdf renderer, or for a bitmap face from its strike's bitmap by bsdf. Valid as GetCharBits'
  // bits. FALSE as GetCharBits, and for a bitmap face scaled or with a synthesised style,
  // whose field FreeType cannot draw (field->failure says so).
  BOOL GetCharField(char32_t c, int spread, gdi::CharField* field);
  // The multi-channel distance field of c, as GetCharField gives the single one but three
  // values a pixel (red, green, blue; field->stride in bytes), drawn into pixels from the
  // outline at the size the font loads it. FALSE as GetCharField, and for a bitmap face.
  BOOL GetCharMsdf(char32_t c, int spread, std::vector<uint8_t>* pixels, gdi::CharField* field);
  // The coverage of c by FreeType's 256-level antialiasing at the font's size, with its hinting
  // (the light autohinter for Hinting::Auto), the styles synthesised; a bitmap face's strike
  // as 0 and 255. Valid as GetCharBits' bits, FALSE as GetCharBits.
  BOOL GetCharCoverage(char32_t c, gdi::CharCoverage* coverage);
  // Code point c in its colours, when it is a colour glyph of the selected font (a scaled
  // strike's bitmap, or COLR layers drawn by FreeType at the font's size with the grey
  // rendering's hinting); color->is_color false for any other glyph. FALSE when it could not
  // be drawn: color->failure says why, null for lack of memory.
  BOOL GetCharColor(char32_t c, gdi::CharColor* color);
  // The layers an outline and a shadow are drawn from: c's fill, and the fill grown by
  // outline (1/64 pixels, 0 for none) all round, the outline stroked by FreeType's stroker with
  // round joins and caps and united with the fill; both 0 to 255 a pixel at the font's size, by
  // FreeType's 256-level antialiasing as GetCharCoverage draws it, or with mono hard-edged (0
  // and 255) as the one-bit rendering. grown is left empty without an outline. Valid as
  // GetCharBits' bits. FALSE as GetCharBits, and for an outline of a bitmap face's glyph, which
  // has none to stroke (fill->failure says so).
  BOOL GetCharLayers(char32_t c, int32_t outline, bool mono, gdi::CharPlane* fill,
                     gdi::CharPlane* grown);
  // Whether the selected font has a glyph of its own for code point c; FALSE when it would
  // draw its missing glyph, or has no face.
  BOOL HasGlyph(char32_t c);
  int FillRect(const CRect* rect, CBrush* brush);
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  int SetBkMode(int mode);
  // Fills the metrics of the selected font: its cell, and the weight and slant it draws, the
  // face's own or synthesised.
  BOOL GetTextMetrics(TEXTMETRIC* tm);

 protected:
  // Draws a rendered text image with its top-left at (x, y); ink is the image's 1 bits.
  // The memory context ORs (or clears) bits of its bitmap, clipped at the bitmap's edges.
  virtual void PutText(int x, int y, const gdi::MonoImage& text);

  CFont* font_ = nullptr;
  CBitmap* bitmap_ = nullptr;
  COLORREF text_color_ = 0;
  COLORREF bk_color_ = 0xFFFFFF;
  int bk_mode_ = OPAQUE;
};

using FONTENUMPROC = int (*)(LOGFONT* lf, TEXTMETRIC* tm, int fontType, LPARAM lParam);

// One callback per installed family (the family's first name); a null family lists all.
// Stops when the callback returns 0. Returns the last callback's result.
int EnumFontFamilies(CDC* dc, const char* family, FONTENUMPROC proc, LPARAM lParam);

namespace gdi {
// The faces of a font file in the order of their indices (a collection has several), each
// named "Family Style" as the file names it; none when the file is no font fontconfig reads.
std::vector<std::string> FontFileFaces(const std::string& file);
}  // namespace gdi
