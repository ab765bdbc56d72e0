/*
 * Turns logical descriptions into matched fonts, measures text with them and draws it as one-bit
 * images, mostly by forwarding to a shared gdi::Font. A CDC holds its selected CFont and CBitmap
 * by plain pointer, so both must outlive the selection. TextOut draws straight into a selected
 * bitmap that has memory; otherwise it assembles one image and hands it to the virtual PutText,
 * where derived contexts take over. Glyph bits belong to the font and last only until it measures
 * or draws again, so the drawing code uses or copies them at once. The closing functions list
 * installed families and name a font file's faces.
 */
#include "gdi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "fontsystem.h"

// --- CFont ---------------------------------------------------------------------------------

CFont::CFont() = default;
CFont::~CFont() = default;

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
  return CreateFontIndirect(lf, gdi::FontSource{});
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf, const gdi::FontSource& source,
                               std::string* why) {
  // The previous face is dropped whatever the outcome, so a failed call leaves the object without
  // a face rather than with its old one.
  font_ = lf ? gdi::Font::Create(*lf, source, why) : nullptr;
  return font_ != nullptr;
}

BOOL CFont::CreateCopy(const CFont& font) {
  font_ = font.font_ ? font.font_->Reopen() : nullptr;
  return font_ != nullptr;
}

const char* CFont::FilePath() const { return font_ ? font_->path().c_str() : ""; }

BOOL CFont::GetLogFont(LOGFONT* lf) const {
  if (!font_ || !lf) return FALSE;
  *lf = font_->Description();
  return TRUE;
}

std::string CFont::FamilyName() const { return font_ ? font_->FamilyName() : std::string(); }

std::vector<gdi::KerningPair> CFont::KerningPairs(const char32_t* codes, size_t count) const {
  return font_ ? font_->KerningPairs(codes, count) : std::vector<gdi::KerningPair>();
}

std::vector<int32_t> CFont::SmoothAdvances(const char32_t* codes, size_t count, bool grey) {
  std::vector<int32_t> advances;
  // Without a face the result is empty, not count zeros, so a caller must check the size before
  // indexing it by code.
  if (!font_) return advances;
  advances.reserve(count);
  for (size_t i = 0; i < count; ++i) advances.push_back(font_->SmoothAdvance(codes[i], grey));
  return advances;
}

bool CFont::Underline(int32_t* position, int32_t* thickness) const {
  // The short circuit leaves both outputs untouched when there is no face.
  return font_ && font_->Underline(position, thickness);
}

void CFont::SetLine(int ascent, int descent) {
  if (font_) font_->SetLine(ascent, descent);
}

void CFont::SetRenderPool(gdi::RenderPool* pool) {
  if (font_) font_->SetRenderPool(pool);
}

void CFont::ReleaseRendering() {
  if (font_) font_->ReleaseRendering();
}

// --- CBitmap -------------------------------------------------------------------------------

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

// Rows take whole 16-bit units: a width of 17 gives (17 + 15) / 16 * 2 = 4 bytes. The old image is
// released first, so a failed call doesn't keep it.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
  image_ = gdi::MonoImage{};
  // The limit of 0x7FFF keeps the sizes within the 16-bit fields GetObject fills. A zero side
  // succeeds with an empty image: 0 x 10 returns TRUE, while -1 x 10 and 40000 x 10 return FALSE.
  // Drawing code therefore tests the bits, not just the bitmap pointer.
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return width == 0 || height == 0;
  // Rows padded to an even number of bytes.
  const int stride = (width + 15) / 16 * 2;
  // Left unfilled: every caller fills the bitmap before drawing into it.
  uint8_t* bits = new (std::nothrow) uint8_t[static_cast<size_t>(stride) * height];
  if (!bits) return FALSE;
  image_.bits.reset(bits);
  image_.width = width;
  image_.height = height;
  image_.stride = stride;
  return TRUE;
}

int CBitmap::GetObject(int size, void* out) const {
  if (!out || size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bm{};
  bm.bmWidth = static_cast<int16_t>(image_.width);
  bm.bmHeight = static_cast<int16_t>(image_.height);
  bm.bmWidthBytes = static_cast<int16_t>(image_.stride);
  bm.bmPlanes = 1;
  bm.bmBitsPixel = 1;
  std::memcpy(out, &bm, sizeof bm);
  return sizeof bm;
}

DWORD CBitmap::GetBitmapBits(DWORD count, void* bits) const {
  const size_t size = static_cast<size_t>(image_.stride) * image_.height;
  // An empty bitmap has size 0, so nothing is copied and its null bits are never read.
  const size_t n = std::min<size_t>(count, size);
  if (n) std::memcpy(bits, image_.bits.get(), n);
  return static_cast<DWORD>(n);
}

// --- CBrush --------------------------------------------------------------------------------

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  color_ = color;
  return TRUE;
}

// --- CDC -----------------------------------------------------------------------------------

CDC::CDC() = default;
CDC::~CDC() = default;

BOOL CDC::CreateCompatibleDC(CDC*) { return TRUE; }

BOOL CDC::DeleteDC() {
  // Only the selections are forgotten; the context doesn't own the objects, and its colours and
  // background mode stay as they were.
  font_ = nullptr;
  bitmap_ = nullptr;
  return TRUE;
}

CFont* CDC::SelectObject(CFont* font) {
  // A null return is ambiguous: the font was refused, or it was accepted and none was selected
  // before. A refusal keeps the earlier selection.
  if (!font || !font->IsValid()) return nullptr;
  CFont* old = font_;
  font_ = font;
  return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  // Unlike the font form this accepts null, which is how a bitmap is deselected.
  CBitmap* old = bitmap_;
  bitmap_ = bitmap;
  return old;
}

namespace {

// Going through unsigned char keeps bytes from 0x80 up positive where char is signed: 0xE9 becomes
// 233, not 0xFFFFFFE9.
char32_t Code(char c) { return static_cast<unsigned char>(c); }
char32_t Code(char32_t c) { return c; }

template <typename Char>
CSize TextExtent(gdi::Font* selected, const Char* text, int count) {
  CSize size;
  if (!selected || !text) return size;
  gdi::Font& font = *selected;
  int width = 0;
  for (int i = 0; i < count; ++i) width += font.Advance(Code(text[i]));
  // The sum is kept in an int and clamped before narrowing, so a 40000 pixel line reports 32767
  // instead of wrapping to a negative width. The height is filled in even when count is 0.
  size.cx = static_cast<int16_t>(std::min(width, 0x7FFF));
  size.cy = static_cast<int16_t>(std::min(font.cell_height(), 0x7FFF));
  return size;
}

}  // namespace

CSize CDC::GetTextExtent(const char* text, int count) {
  return TextExtent(font_ ? font_->impl().get() : nullptr, text, count);
}

CSize CDC::GetTextExtent(const char32_t* text, int count) {
  return TextExtent(font_ ? font_->impl().get() : nullptr, text, count);
}

BOOL CDC::HasGlyph(char32_t c) {
  return font_ && font_->IsValid() && font_->impl()->HasGlyph(c) ? TRUE : FALSE;
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) {
  if (!tm) return FALSE;
  *tm = TEXTMETRIC{};
  // The metrics were cleared just before, so a FALSE for want of a face leaves zeros. The average
  // and maximum widths stay 0 on success too.
  if (!font_ || !font_->IsValid()) return FALSE;
  const gdi::Font& font = *font_->impl();
  tm->tmHeight = static_cast<int16_t>(std::min(font.cell_height(), 0x7FFF));
  tm->tmAscent = static_cast<int16_t>(std::min(font.ascent(), 0x7FFF));
  tm->tmDescent = static_cast<int16_t>(std::min(font.descent(), 0x7FFF));
  tm->tmWeight = static_cast<int16_t>(font.weight());
  tm->tmItalic = font.italic() ? 1 : 0;
  return TRUE;
}

BOOL CDC::TextOut(int x, int y, const char* text, int count) {
  // The face is checked again although SelectObject did so, because the CFont may have been
  // recreated, and lost its face, while selected.
  if (!font_ || !font_->IsValid() || !text || count <= 0) return FALSE;
  gdi::Font& font = *font_->impl();
  // Only black clears bits; a text colour with any of its low 24 bits set draws 1 bits.
  const bool ink = (text_color_ & 0xFFFFFF) != 0;

  if (bitmap_ && bitmap_->image().bits) {
    // Straight into the selected bitmap; the bits outside it are clipped away.
    int pen = x;
    for (int i = 0; i < count; ++i) {
      // The view is consumed before the next Render, so no copy is needed on this path. Its top
      // counts upwards from the base line: with y 10, ascent 12 and top 9 the glyph starts at row
      // 13.
      const gdi::GlyphView& g = font.Render(Code(text[i]));
      if (g.bits)
        gdi::BlitMono(g.bits, g.pitch, g.width, g.rows, bitmap_->image(), pen + g.left,
                      y + font.ascent() - g.top, ink);
      pen += g.advance;
    }
    // A glyph that runs out of memory doesn't stop the loop; the rest are still drawn and the
    // failure is reported at the end.
    return font.OutOfMemory() ? FALSE : TRUE;
  }

  // Other contexts get the whole text as one image covering the cell and all ink. Each
  // character is rendered once and its bits kept until the image is put together.
  struct Placed {
    int x = 0, y = 0, width = 0, rows = 0, pitch = 0;
    std::unique_ptr<uint8_t[]> bits;
  };
  std::vector<Placed> glyphs(static_cast<size_t>(count));
  // The box starts as the cell's height at the origin and only grows, so it includes the cell even
  // where the ink is smaller.
  int pen = 0, left = 0, top = 0, right = 0, bottom = font.cell_height();
  for (int i = 0; i < count; ++i) {
    Placed& p = glyphs[i];
    const gdi::GlyphView& g = font.Render(Code(text[i]));
    p.x = pen + g.left;
    p.y = font.ascent() - g.top;
    // The pen moves before the check for ink, so that a space still pushes the next character
    // along.
    pen += g.advance;
    if (!g.bits || g.width <= 0 || g.rows <= 0) continue;
    const size_t size = static_cast<size_t>(g.pitch) * g.rows;
    p.bits.reset(new (std::nothrow) uint8_t[size]);
    // Nothing has reached PutText yet, so running out of memory here draws no partial text.
    if (!p.bits) return FALSE;
    std::memcpy(p.bits.get(), g.bits, size);
    p.width = g.width;
    p.rows = g.rows;
    p.pitch = g.pitch;
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x + p.width);
    bottom = std::max(bottom, p.y + p.rows);
  }
  // Takes in the advance after the last ink, such as trailing spaces.
  right = std::max(right, pen);
  gdi::MonoImage image;
  image.width = right - left;
  image.height = bottom - top;
  image.stride = (image.width + 7) / 8;
  const size_t size = static_cast<size_t>(image.stride) * image.height;
  image.bits.reset(new (std::nothrow) uint8_t[size]);
  if (!image.bits) return FALSE;
  // The new array is uninitialised, and the blits below add only ink, so the background must be
  // zeroed first.
  std::memset(image.bits.get(), 0, size);
  for (const Placed& p : glyphs)
    if (p.bits)
      gdi::BlitMono(p.bits.get(), p.pitch, p.width, p.rows, image, p.x - left, p.y - top, true);
  // left and top are zero or negative, so ink reaching 2 pixels left of the origin gives left = -2
  // and the image goes to x - 2, which keeps the origin in place. The image always carries ink as
  // 1 bits; colour is left to PutText.
  PutText(x + left, y + top, image);
  return font.OutOfMemory() ? FALSE : TRUE;
}

BOOL CDC::GetCharBits(char c, gdi::CharBits* bits) { return GetCharBits(Code(c), bits); }

BOOL CDC::GetCharBits(char32_t c, gdi::CharBits* bits) {
  if (!bits) return FALSE;
  *bits = gdi::CharBits{};
  if (!font_ || !font_->IsValid()) return FALSE;
  gdi::Font& font = *font_->impl();
  // The bits are lent, not copied, and y is turned from a height above the base line into a
  // distance below the cell's top.
  const gdi::GlyphView& g = font.Render(c);
  if (g.bits && g.width > 0 && g.rows > 0)
    *bits = gdi::CharBits{g.bits, g.width, g.rows, g.pitch, g.left, font.ascent() - g.top};
  // Set after the struct is filled, since that assignment would reset it to null. FALSE with a
  // null failure means there is no face or memory ran out.
  bits->failure = font.Failure();
  return font.OutOfMemory() || bits->failure ? FALSE : TRUE;
}

void CDC::PutText(int x, int y, const gdi::MonoImage& text) {
  if (!bitmap_ || !bitmap_->image().bits) return;
  gdi::BlitMono(text.bits.get(), text.stride, text.width, text.height, bitmap_->image(), x, y,
                (text_color_ & 0xFFFFFF) != 0);
}

int CDC::FillRect(const CRect* rect, CBrush* brush) {
  if (!rect || !brush || !bitmap_ || !bitmap_->image().bits) return 0;
  gdi::MonoImage& img = bitmap_->image();
  // Clipping to the bitmap lets the loops index without checks: columns -3 to 5 become 0 to 5. A
  // rectangle wholly outside counts as filled and returns 1.
  const int x0 = std::max(0, rect->left), x1 = std::min(img.width, rect->right);
  const int y0 = std::max(0, rect->top), y1 = std::min(img.height, rect->bottom);
  if (x0 >= x1 || y0 >= y1) return 1;
  const bool white = (brush->color() & 0xFFFFFF) != 0;
  // A new bitmap's memory is undefined, and the pixel loop never touches padding. At width 10 a
  // row has 2 bytes, whose last 6 bits only this branch clears, and GetBitmapBits copies them out.
  if (!white && x0 == 0 && x1 == img.width) {
    // Whole rows, padding included, so that every byte of the bitmap is defined.
    std::memset(img.bits.get() + static_cast<size_t>(y0) * img.stride, 0,
                static_cast<size_t>(y1 - y0) * img.stride);
    return 1;
  }
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = img.bits.get() + static_cast<size_t>(y) * img.stride;
    for (int x = x0; x < x1; ++x) {
      // Column 10 is bit 0x80 >> 2 = 0x20 of byte 1.
      const uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
      row[x / 8] = white ? (row[x / 8] | m) : (row[x / 8] & static_cast<uint8_t>(~m));
    }
  }
  return 1;
}

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(text_color_, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(bk_color_, color); }
int CDC::SetBkMode(int mode) { return std::exchange(bk_mode_, mode); }

// --- Family list ---------------------------------------------------------------------------

int EnumFontFamilies(CDC*, const char* family, FONTENUMPROC proc, LPARAM lParam) {
  // This is what the caller gets when no family matches, so 1 doesn't prove that the callback ran.
  int result = 1;
  if (!proc) return 0;
  for (const gdi::FamilyInfo& info : gdi::ListFamilies()) {
    if (family && info.name != family) continue;
    // Zeroing the record also supplies the name's terminator, as at most 31 of the 32 bytes are
    // copied.
    LOGFONT lf{};
    // Names too long for the field are cut at a character boundary.
    size_t n = std::min<size_t>(info.name.size(), LF_FACESIZE - 1);
    while (n > 0 && n < info.name.size() && (static_cast<uint8_t>(info.name[n]) & 0xC0) == 0x80) --n;
    // If a two-byte character occupies bytes 30 and 31 of a longer name, n goes from 31 to 30 and
    // the whole character is dropped.
    std::memcpy(lf.lfFaceName, info.name.data(), n);
    lf.lfWeight = 400;
    TEXTMETRIC tm{};
    // Both records are locals of this iteration, so the callback must copy what it wants to keep.
    // The metrics it sees are all zero.
    result = proc(&lf, &tm, info.outline ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, lParam);
    if (result == 0) break;
  }
  return result;
}

namespace gdi {

std::vector<std::string> FontFileFaces(const std::string& file) {
  std::vector<std::string> names;
  const auto* path = reinterpret_cast<const FcChar8*>(file.c_str());
  // A starting value that gets the first face queried; the query then stores the file's real
  // number of faces, which extends the loop.
  int count = 1;
  for (int index = 0; index < count; ++index) {
    FcPattern* face = FcFreeTypeQuery(path, static_cast<unsigned>(index), nullptr, &count);
    if (!face) {
      // Failure on the first face means the file can't be read as a font. A later one gets a
      // placeholder instead, so that positions in the list still equal face indices: an unreadable
      // second face becomes "Face 1".
      if (index == 0) break;
      names.push_back("Face " + std::to_string(index));
      continue;
    }
    std::string name;
    FcChar8* value = nullptr;
    if (FcPatternGetString(face, FC_FAMILY, 0, &value) == FcResultMatch)
      name = reinterpret_cast<const char*>(value);
    if (FcPatternGetString(face, FC_STYLE, 0, &value) == FcResultMatch)
      name += (name.empty() ? "" : " ") + std::string(reinterpret_cast<const char*>(value));
    names.push_back(name.empty() ? "Face " + std::to_string(index) : name);
    // The strings fetched above belong to the pattern, so it may go only after they have been
    // copied into name.
    FcPatternDestroy(face);
  }
  return names;
}

}  // namespace gdi
