#include "fontsystem.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "bitkernels.h"
#include "pairtables.h"
#include "renderpool.h"

namespace gdi {
namespace {

// The process's FreeType library, made on first use, and its fontconfig configuration, loaded
// only when a face is matched or families are listed: reading it opens a hundred files or
// more, which a font given by its file never needs.
class FontSystem {
 public:
  static FontSystem& Get() {
    static FontSystem instance;
    return instance;
  }
  FT_Library library() const { return library_; }
  FcConfig* config() {
    // FcInitLoadConfigAndFonts honours FONTCONFIG_FILE, which the tests use.
    std::call_once(config_once_, [this] { config_ = FcInitLoadConfigAndFonts(); });
    return config_;
  }
  // Held around FT_New_Face and FT_Done_Face, which FreeType lets one thread at a time call
  // on a library: the dialog makes fonts for its preview while an export makes its own.
  std::mutex& faces() { return faces_; }

 private:
  FontSystem() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FontSystem() {
    if (config_) FcConfigDestroy(config_);
    if (library_) FT_Done_FreeType(library_);
  }
  FT_Library library_ = nullptr;
  std::once_flag config_once_;
  FcConfig* config_ = nullptr;
  std::mutex faces_;
};

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

constexpr int kDefaultCellHeight = 16;  // a height of 0 asks for "a default size"
constexpr FT_Pos kItalicShear = 0x0366A;  // tan(12 degrees) in 16.16, FreeType's oblique slant

int RoundDiv(int64_t num, int64_t den) {
  return static_cast<int>((num * 2 + den) / (den * 2));
}

// FreeType's sentence for an error, from its own table (its library is built without
// FT_Error_String's texts).
const char* ErrorText(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERROR_START_LIST switch (FT_ERROR_BASE(error)) {
#define FT_ERRORDEF(e, v, s) \
  case v:                    \
    return s;
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
  return "unknown error";
}

}  // namespace

// Advances by glyph, shared by a font and its copies (one face, size and way of loading), so
// that measuring a glyph another copy has loaded, as a descriptor's measuring after the
// capture does, loads it no second time.
class AdvanceCache {
 public:
  static constexpr int32_t kUnknown = INT32_MIN;
  explicit AdvanceCache(FT_Long glyphs)
      : size_(glyphs > 0 ? static_cast<size_t>(glyphs) : 0),
        advances_(new (std::nothrow) std::atomic<int32_t>[size_]) {
    if (!advances_) size_ = 0;
    for (size_t g = 0; g < size_; ++g) advances_[g].store(kUnknown, std::memory_order_relaxed);
  }
  int32_t Get(FT_UInt glyph) const {
    return glyph < size_ ? advances_[glyph].load(std::memory_order_relaxed) : kUnknown;
  }
  void Put(FT_UInt glyph, int32_t advance) {
    if (glyph < size_) advances_[glyph].store(advance, std::memory_order_relaxed);
  }

 private:
  size_t size_;
  std::unique_ptr<std::atomic<int32_t>[]> advances_;
};

struct Font::Impl {
  FT_Face face = nullptr;
  int scale = 1;             // whole factor for bitmap-only faces
  bool bitmap_only = false;
  ColorGlyphs colors = ColorGlyphs::None;
  double color_scale = 0;    // a face of colour bitmaps: its strike's glyphs scaled by it
  bool synth_bold = false;
  bool synth_italic = false;
  FT_Pos bold_strength = 0;  // 26.6 pixels, a whole number of pixels
  int weight = 400;      // what is drawn, the face's own or emboldened: OpenType's scale
  bool italic = false;   // the face's own slant or a synthesised one
  int ascent = 0;

  int64_t last_code = -1;  // the character whose rendering is held in the slot or in scratch
  bool last_rendered = false;
  GlyphView view;
  std::unique_ptr<uint8_t[]> scratch;  // scaled or emboldened bitmap glyphs
  size_t scratch_size = 0;
  // Outline glyphs are rendered into memory lent by the pool, else into own.
  RenderPool* pool = nullptr;
  RenderBuffer* lent = nullptr;
  RenderBuffer own;
  bool no_memory = false;  // a glyph could not be loaded or drawn for lack of memory
  FT_UInt glyph_index = 0;  // the face's glyph for the last character, 0 when it has none
  const char* failure = nullptr;  // why that glyph could not be loaded or drawn, or null

  FT_Int32 load_flags = FT_LOAD_TARGET_MONO;
  std::shared_ptr<AdvanceCache> advances;
  // The advances of the grey loads (LoadForGrey), which the capture has made by the time the
  // metrics are measured: SmoothAdvance need not load every glyph again on one thread.
  std::shared_ptr<AdvanceCache> grey_advances;

  // What the face was opened from, so that another can be opened alike (Reopen).
  FcPattern* match = nullptr;
  LOGFONT lf{};
  int height = 0;
  Hinting hinting = Hinting::Native;

  ~Impl() {
    if (face) {
      const std::lock_guard<std::mutex> lock(FontSystem::Get().faces());
      FT_Done_Face(face);
    }
    if (match) FcPatternDestroy(match);
    Release();
  }

  bool Load(char32_t c);
  // Loads with flags other than load_flags (a grey rendering's), leaving no glyph cached.
  bool Load(char32_t c, FT_Int32 flags);
  bool RenderLoaded();
  // size bytes of scratch, all 0; false, noted, without memory.
  bool ClearScratch(size_t size);
  // The loaded colour strike's glyph, scaled, as one bit a pixel: its alpha at half or more.
  bool RenderColorBits();
  // A glyph's advance in whole pixels from the slot's, as drawn.
  int AdvanceOf(FT_Pos advance) const {
    if (color_scale > 0) return static_cast<int>(std::lround(double(advance) * color_scale / 64));
    return static_cast<int>((advance + 32) >> 6) * scale +
           static_cast<int>(synth_bold ? bold_strength >> 6 : 0);
  }
  // The loaded outline drawn one-bit, as FreeType's own renderer would draw it into the glyph
  // slot, into memory from Target; false on failure.
  bool RenderOutline();
  // size bytes, all 0, to render into; null without memory.
  uint8_t* Target(size_t size);
  void Release();
  // Notes why the last character's glyph failed; always false.
  bool Fail(FT_Error error);
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

namespace {

// Sizes an outline face. A positive height is the cell: the win-metrics cell (usWinAscent +
// usWinDescent) scaled to it as closely as the driver allows (hinted TrueType rounds to whole
// pixels per em, the others take the fraction), split at the scaled ascent. A negative height
// is the em in pixels.
bool SizeOutline(FT_Face face, int height, Hinting hinting, int* ascent, int* descent) {
  int64_t asc = face->ascender;
  int64_t desc = -face->descender;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    asc = os2->usWinAscent;
    desc = os2->usWinDescent;
  } else if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
             hhea && hhea->Ascender - hhea->Descender > 0) {
    asc = hhea->Ascender;
    desc = -hhea->Descender;
  }
  const int64_t units = asc + desc;
  const int64_t upem = face->units_per_EM;
  if (units <= 0 || upem <= 0) return false;

  if (height < 0) {
    const int64_t ppem = -static_cast<int64_t>(height);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::min<int64_t>(ppem, 0xFFFF))) != 0)
      return false;
    *ascent = RoundDiv(asc * ppem, upem);
    *descent = RoundDiv(desc * ppem, upem);
    return true;
  }
  // The scale as FreeType keeps it: 26.6 pixels a font unit, in 16.16. Kept between the em
  // sizes FreeType takes, half a pixel (which it rounds to one) and 0xFFFF pixels. Where the
  // hinted face rounds its em to whole pixels (head flag bit 3), the nearest whole em is asked
  // for, so that FreeType does not round a second time.
  const int64_t lo = ((int64_t{32} << 16) + upem - 1) / upem;
  const int64_t hi = (int64_t{0xFFFF} << 22) / upem;
  int64_t scale = std::clamp(((int64_t{height} << 23) + units) / (units * 2), lo, hi);
  if (auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
      head && (head->Flags & 8) && hinting == Hinting::Native) {
    const int64_t ppem = std::clamp<int64_t>((2 * height * upem + units) / (2 * units), 1, 0xFFFF);
    scale = ((ppem << 23) + upem) / (upem * 2);
  }
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_SCALES, static_cast<FT_Long>(scale),
                             static_cast<FT_Long>(scale), 0, 0};
  if (FT_Request_Size(face, &request) != 0) return false;
  *ascent = RoundDiv(asc * height, units);
  *descent = height - *ascent;
  return true;
}

// Picks the largest strike not taller than the height (else the smallest) and a whole factor.
// A strike without a cell of at least one pixel is never chosen; with no other, false.
bool SizeBitmap(FT_Face face, int height, int* ascent, int* descent, int* scale) {
  const int want = std::abs(height);
  int best = -1, smallest = -1;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const int h = face->available_sizes[i].height;
    if (h <= 0) continue;
    if (h <= want && (best < 0 || h > face->available_sizes[best].height)) best = i;
    if (smallest < 0 || h < face->available_sizes[smallest].height) smallest = i;
  }
  if (best < 0) best = smallest;
  if (best < 0 || FT_Select_Size(face, best) != 0) return false;
  int asc = static_cast<int>(face->size->metrics.ascender >> 6);
  int desc = static_cast<int>(-face->size->metrics.descender >> 6);
  if (asc < 0 || desc < 0 || asc + desc <= 0) {
    asc = face->available_sizes[best].height;
    desc = 0;
  }
  *scale = std::max(1, want / (asc + desc));
  *ascent = asc * *scale;
  *descent = desc * *scale;
  return true;
}

// Sizes a face of colour bitmaps: the strike whose glyphs are scaled to the size asked, the
// nearest at or above it (else the largest), and the factor. A positive height is the cell,
// the strike's line (ascender and descender) scaled to it; a negative one the em, its ppem.
bool SizeColorStrike(FT_Face face, int height, int* ascent, int* descent, double* scale) {
  struct Line {
    double ascender = 0, descender = 0, ppem = 0;
  };
  auto line_of = [face](int i, Line* line) {
    if (FT_Select_Size(face, i) != 0) return false;
    const FT_Size_Metrics& m = face->size->metrics;
    *line = Line{double(m.ascender) / 64, double(-m.descender) / 64, double(m.y_ppem)};
    if (line->ascender + line->descender <= 0)
      *line = Line{double(face->available_sizes[i].height), 0, line->ppem};
    return line->ppem > 0 && line->ascender + line->descender > 0;
  };
  auto factor = [height](const Line& line) {
    return height > 0 ? height / (line.ascender + line.descender) : -height / line.ppem;
  };
  int best = -1, largest = -1;
  double best_ppem = 0, largest_ppem = 0;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    Line line;
    if (!line_of(i, &line)) continue;
    if (factor(line) <= 1 && (best < 0 || line.ppem < best_ppem)) best = i, best_ppem = line.ppem;
    if (largest < 0 || line.ppem > largest_ppem) largest = i, largest_ppem = line.ppem;
  }
  if (best < 0) best = largest;
  Line line;
  if (best < 0 || !line_of(best, &line)) return false;
  *scale = factor(line);
  *ascent = static_cast<int>(std::lround(line.ascender * *scale));
  *descent = height > 0 ? height - *ascent : static_cast<int>(std::lround(line.descender * *scale));
  return *ascent + *descent > 0;
}

// Opens the face of a matched pattern and sizes it; null when the file does not load, and
// why says why (static text).
std::unique_ptr<Font::Impl> OpenMatched(FcPattern* match, const LOGFONT& lf, int height,
                                        Hinting hinting, int* ascent, int* descent,
                                        std::string* path, const char** why) {
  FcChar8* file = nullptr;
  *why = "it could not be opened";
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file) return nullptr;
  int index = 0;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);

  auto impl = std::make_unique<Font::Impl>();
  if (!FontSystem::Get().library()) return nullptr;
  FT_Error error = 0;
  {
    const std::lock_guard<std::mutex> lock(FontSystem::Get().faces());
    error = FT_New_Face(FontSystem::Get().library(), reinterpret_cast<const char*>(file), index,
                        &impl->face);
  }
  if (error != 0) {
    impl->face = nullptr;
    *why = ErrorText(error);
    return nullptr;
  }
  FT_Face face = impl->face;
  // A glyph index without the glyph data it points into is a damaged file, one cut short for
  // instance; FreeType would draw every glyph empty. The next match is used instead.
  // (A length of 0 asks only for the table's size.)
  FT_ULong loca = 0, glyf = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_loca, 0, nullptr, &loca) == 0 &&
      FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyf) != 0) {
    *why = "its glyph data is missing";
    return nullptr;
  }
  impl->bitmap_only = !FT_IS_SCALABLE(face);
  // A face of colour bitmaps alone (CBDT, sbix: Noto Color Emoji's) has a strike or two, far
  // from most sizes: its glyphs are scaled from one to the size asked.
  if (FT_HAS_COLOR(face))
    impl->colors = impl->bitmap_only ? ColorGlyphs::Bitmaps : ColorGlyphs::Layers;
  const bool sized = impl->colors == ColorGlyphs::Bitmaps
                         ? SizeColorStrike(face, height, ascent, descent, &impl->color_scale)
                     : impl->bitmap_only ? SizeBitmap(face, height, ascent, descent, &impl->scale)
                                         : SizeOutline(face, height, hinting, ascent, descent);
  if (!sized) {
    *why = impl->bitmap_only ? "it has no size of at least one pixel"
                             : "its outlines cannot be scaled";
    return nullptr;
  }
  impl->hinting = hinting;
  impl->load_flags = FT_LOAD_TARGET_MONO | (hinting == Hinting::Auto   ? FT_LOAD_FORCE_AUTOHINT
                                            : hinting == Hinting::None ? FT_LOAD_NO_HINTING
                                                                       : 0);
  // Colour strikes are read in their colours, whatever is made of them.
  if (impl->colors == ColorGlyphs::Bitmaps) impl->load_flags |= FT_LOAD_COLOR;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
    FT_Set_Charmap(face, face->charmaps[0]);

  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  // Debian's configuration marks a style the face lacks (embolden, a slanting matrix) and then
  // calls the face bold or oblique: the marks say the face lacks it all the same.
  FcBool embolden = FcFalse;
  FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
  FcMatrix* matrix = nullptr;
  const bool slanted =
      FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix->xy != 0;
  const bool own_bold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
  const bool own_italic = slant != FC_SLANT_ROMAN && !slanted;
  // Colour bitmaps are drawn as the face has them, no style synthesised.
  const bool synthesis = impl->colors != ColorGlyphs::Bitmaps;
  impl->synth_bold = synthesis && lf.lfWeight > 550 && !own_bold;
  impl->synth_italic = synthesis && lf.lfItalic != 0 && !own_italic;
  // Where the marks replaced fontconfig's weight the face is emboldened, drawn as asked.
  impl->weight = impl->synth_bold ? lf.lfWeight : FcWeightToOpenType(weight);
  impl->italic = own_italic || impl->synth_italic;
  if (impl->synth_bold) {
    if (impl->bitmap_only) {
      impl->bold_strength = 64 * impl->scale;
    } else {
      // FreeType's own emboldening strength, rounded to whole pixels so advances stay whole.
      const FT_Pos s = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
      impl->bold_strength = std::max<FT_Pos>(64, (s + 32) & ~63);
    }
  }
  impl->ascent = *ascent;
  FcPatternReference(match);
  impl->match = match;
  impl->lf = lf;
  impl->height = height;
  *path = reinterpret_cast<const char*>(file);
  return impl;
}

}  // namespace

std::shared_ptr<Font> Font::Create(const LOGFONT& lf, const FontSource& source,
                                   std::string* why) {
  const int height = lf.lfHeight == 0 ? kDefaultCellHeight : lf.lfHeight;
  if (!source.file.empty()) return OpenFile(lf, height, source, why);
  FcConfig* config = FontSystem::Get().config();
  if (!config) return nullptr;

  PatternPtr pattern(FcPatternCreate());
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  if (face[0]) FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<FcChar8*>(face));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(lf.lfWeight > 0 ? lf.lfWeight : 400));
  FcPatternAddInteger(pattern.get(), FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, std::abs(height));
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());

  int ascent = 0, descent = 0;
  std::string path;
  const char* failed = nullptr;
  std::unique_ptr<Impl> impl;
  FcResult result;
  if (PatternPtr match(FcFontMatch(config, pattern.get(), &result)); match)
    impl = OpenMatched(match.get(), lf, height, source.hinting, &ascent, &descent, &path, &failed);
  if (!impl) {
    // The best match did not load (a broken file): take the next font that does.
    FontSetPtr sorted(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
    for (int i = 0; sorted && i < sorted->nfont && !impl; ++i) {
      PatternPtr candidate(FcFontRenderPrepare(config, pattern.get(), sorted->fonts[i]));
      if (candidate)
        impl = OpenMatched(candidate.get(), lf, height, source.hinting, &ascent, &descent, &path,
                           &failed);
    }
  }
  return Wrap(std::move(impl), ascent, descent, std::move(path));
}

std::shared_ptr<Font> Font::OpenFile(const LOGFONT& lf, int height, const FontSource& source,
                                     std::string* why) {
  const std::string& file = source.file;
  auto refuse = [&](const std::string& reason) -> std::shared_ptr<Font> {
    if (why) *why = reason;
    return nullptr;
  };
  // FreeType seeks in a font, which a pipe or a device does not allow; looked at before it is
  // opened, since opening a pipe waits for its writer.
  if (struct stat info {}; stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
                           !S_ISDIR(info.st_mode))
    return refuse("Cannot open the font file " + file +
                  ": not a regular file; save the font to a file and name that.");
  // The system's reason for a file that cannot be read, before FreeType's vaguer one.
  int error = 0;
  if (const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
    error = errno;
  } else {
    struct stat info {};
    error = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    close(fd);
  }
  if (error != 0)
    return refuse("Cannot open the font file " + file + ": " + std::strerror(error) + ".");

  FT_Library library = FontSystem::Get().library();
  if (!library) return refuse("The font file " + file + " cannot be read: FreeType did not start.");
  FT_Face probe = nullptr;  // face index -1 only counts the faces
  std::unique_lock<std::mutex> face_lock(FontSystem::Get().faces());
  if (const FT_Error e = FT_New_Face(library, file.c_str(), -1, &probe); e != 0) {
    if (FT_ERROR_BASE(e) == FT_Err_Unknown_File_Format)
      return refuse(file + " is not a font file.");
    return refuse("The font file " + file + " cannot be read: " + ErrorText(e) + ".");
  }
  const FT_Long faces = probe->num_faces;
  FT_Done_Face(probe);
  face_lock.unlock();
  if (source.face_index < 0 || source.face_index >= faces)
    return refuse(file + " has no face " + std::to_string(source.face_index) +
                  (faces == 1 ? ": it has one face, 0."
                              : ": its faces are 0 to " + std::to_string(faces - 1) + "."));

  // The face described as fontconfig describes installed ones, so that its weight and slant
  // decide the synthesis as they would for the same face matched by family.
  int count = 0;
  PatternPtr pattern(FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()),
                                     static_cast<unsigned>(source.face_index), nullptr, &count));
  if (!pattern) {
    pattern.reset(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    FcPatternAddInteger(pattern.get(), FC_INDEX, source.face_index);
  }
  int ascent = 0, descent = 0;
  std::string path;
  const char* failed = nullptr;
  auto impl = OpenMatched(pattern.get(), lf, height, source.hinting, &ascent, &descent, &path,
                          &failed);
  if (!impl) return refuse("The font file " + file + " cannot be drawn: " + failed + ".");
  return Wrap(std::move(impl), ascent, descent, std::move(path));
}

std::shared_ptr<Font> Font::Reopen() const {
  int ascent = 0, descent = 0;
  std::string path;
  const char* failed = nullptr;
  auto impl = OpenMatched(impl_->match, impl_->lf, impl_->height, impl_->hinting, &ascent,
                          &descent, &path, &failed);
  if (impl) {
    impl->advances = impl_->advances;
    impl->grey_advances = impl_->grey_advances;
  }
  // The line the font was set on (SetLine) goes with it.
  return Wrap(std::move(impl), ascent_, descent_, std::move(path));
}

std::shared_ptr<Font> Font::Wrap(std::unique_ptr<Impl> impl, int ascent, int descent,
                                 std::string path) {
  if (!impl) return nullptr;
  if (!impl->advances) impl->advances = std::make_shared<AdvanceCache>(impl->face->num_glyphs);
  if (!impl->grey_advances)
    impl->grey_advances = std::make_shared<AdvanceCache>(impl->face->num_glyphs);
  std::shared_ptr<Font> font(new Font(std::move(impl)));
  font->ascent_ = ascent;
  font->descent_ = descent;
  font->path_ = std::move(path);
  return font;
}

bool Font::Impl::Fail(FT_Error error) {
  if (FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory)
    no_memory = true;
  else if (glyph_index != 0)
    failure = ErrorText(error);  // the face has the glyph; a missing one stays undrawn
  return false;
}

bool Font::Impl::Load(char32_t c) { return last_code == c || Load(c, load_flags); }

bool Font::Impl::Load(char32_t c, FT_Int32 flags) {
  last_code = -1;
  last_rendered = false;
  failure = nullptr;
  glyph_index = FT_Get_Char_Index(face, c);
  if (const FT_Error error = FT_Load_Glyph(face, glyph_index, flags); error != 0)
    return Fail(error);
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (synth_italic) {
      const FT_Matrix shear = {0x10000, kItalicShear, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (synth_bold) {
      // Widen by the strength and keep the left edge where it was, as a bolder pen would.
      FT_Outline_EmboldenXY(&slot->outline, bold_strength, 0);
      FT_Outline_Translate(&slot->outline, bold_strength / 2, 0);
    }
  }
  view = GlyphView{};
  view.advance = AdvanceOf(slot->advance.x);
  // The cache and the slot's glyph are the one-bit rendering's; a grey load leaves neither.
  if (flags != load_flags) return true;
  if (advances) advances->Put(glyph_index, view.advance);
  last_code = c;
  return true;
}

// The one-bit bitmap FreeType's renderer gives an outline: its cbox rounded so that every
// pixel whose centre it holds is inside, and one pixel where that leaves none. As FreeType
// presets the slot's bitmap when it loads a glyph, for outlines changed after that.
static void PresetMono(const FT_Outline& outline, int* left, int* top, unsigned* width,
                       unsigned* rows) {
  FT_BBox cbox;
  FT_Outline_Get_CBox(&outline, &cbox);
  auto fit = [](FT_Pos lo, FT_Pos hi, FT_Pos* min, FT_Pos* max) {
    *min = (lo >> 6) + (((lo & 63) + 31) >> 6);
    *max = (hi >> 6) + (((hi & 63) + 32) >> 6);
    if (*min == *max) {
      if ((((lo & 63) + 31) & 63) - 31 + (((hi & 63) + 32) & 63) - 32 < 0)
        --*min;
      else
        ++*max;
    }
  };
  FT_Pos x0, x1, y0, y1;
  fit(cbox.xMin, cbox.xMax, &x0, &x1);
  fit(cbox.yMin, cbox.yMax, &y0, &y1);
  *left = static_cast<int>(x0);
  *top = static_cast<int>(y1);
  *width = static_cast<unsigned>(x1 - x0);
  *rows = static_cast<unsigned>(y1 - y0);
}

bool Font::Impl::RenderOutline() {
  FT_GlyphSlot slot = face->glyph;
  // The box FreeType preset at loading, unless the outline was changed since.
  int left = slot->bitmap_left, top = slot->bitmap_top;
  unsigned width = slot->bitmap.width, rows = slot->bitmap.rows;
  if (synth_bold || synth_italic) PresetMono(slot->outline, &left, &top, &width, &rows);
  // FreeType refuses to draw beyond 16-bit coordinates.
  if (left < -0x8000 || left + int64_t{width} > 0x7FFF || top > 0x7FFF ||
      top - int64_t{rows} < -0x8000)
    return Fail(FT_Err_Raster_Overflow);
  FT_Bitmap target;
  FT_Bitmap_Init(&target);
  target.width = width;
  target.rows = rows;
  target.pitch = static_cast<int>((width + 15) >> 4 << 1);
  target.pixel_mode = FT_PIXEL_MODE_MONO;
  target.num_grays = 2;
  const size_t size = static_cast<size_t>(target.pitch) * rows;
  if (size > 0) {
    target.buffer = Target(size);
    if (!target.buffer) {
      no_memory = true;
      return false;
    }
    const FT_Pos dx = -FT_Pos{left} * 64, dy = (static_cast<FT_Pos>(rows) - top) * 64;
    FT_Outline_Translate(&slot->outline, dx, dy);
    const FT_Error error =
        FT_Outline_Get_Bitmap(FontSystem::Get().library(), &slot->outline, &target);
    FT_Outline_Translate(&slot->outline, -dx, -dy);
    if (error != 0) return Fail(error);
  }
  const int advance = view.advance;
  view = GlyphView{target.buffer, target.pitch, static_cast<int>(width), static_cast<int>(rows),
                   left, top, advance};
  return true;
}

bool Font::Impl::ClearScratch(size_t size) {
  if (size > scratch_size) {
    // Never throws: a glyph without memory is not drawn, and the font remembers why.
    scratch.reset(new (std::nothrow) uint8_t[size]);
    scratch_size = scratch ? size : 0;
    if (!scratch) {
      no_memory = true;
      return false;
    }
  }
  if (size) std::memset(scratch.get(), 0, size);
  return true;
}

bool Font::Impl::RenderColorBits() {
  ScaledColor scaled;
  if (!ScaleColorGlyph(face->glyph, color_scale, &scaled)) {
    no_memory = face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    return false;
  }
  const int pitch = (scaled.width + 7) / 8;
  if (!ClearScratch(static_cast<size_t>(pitch) * scaled.rows)) return false;
  for (int y = 0; y < scaled.rows; ++y)
    for (int x = 0; x < scaled.width; ++x)
      if (scaled.bgra[(static_cast<size_t>(y) * scaled.width + x) * 4 + 3] >= 128)
        scratch[static_cast<size_t>(y) * pitch + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  view = GlyphView{scratch.get(), pitch, scaled.width, scaled.rows, scaled.left, scaled.top,
                   view.advance};
  return true;
}

bool Font::Impl::RenderLoaded() {
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) return RenderOutline();
  if (color_scale > 0) return RenderColorBits();
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    if (const FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO); error != 0)
      return Fail(error);
  }
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.pitch < 0) return false;
  const int advance = view.advance;
  view = GlyphView{bm.buffer, bm.pitch, static_cast<int>(bm.width), static_cast<int>(bm.rows),
                   slot->bitmap_left, slot->bitmap_top, advance};
  if (slot->format != FT_GLYPH_FORMAT_BITMAP || (scale == 1 && !synth_bold && !synth_italic))
    return true;

  // A bitmap glyph: scale by the whole factor, then embolden (one source pixel to the right)
  // and shear rows above the baseline to the right for italic.
  const int extra_bold = synth_bold ? scale : 0;
  const int src_rows = view.rows;
  const int rows = src_rows * scale;
  const int shear_max =
      synth_italic ? std::max(0, static_cast<int>(view.top * scale * kItalicShear / 0x10000)) + 1 : 0;
  const int width = view.width * scale + extra_bold + shear_max;
  const int pitch = (width + 7) / 8;
  if (!ClearScratch(static_cast<size_t>(pitch) * rows)) return false;
  const uint8_t* src_end = bm.buffer + static_cast<size_t>(bm.pitch) * bm.rows;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = bm.buffer + (y / scale) * bm.pitch;
    uint8_t* dst = scratch.get() + static_cast<size_t>(y) * pitch;
    const int above = view.top * scale - y;  // rows above the baseline lean right
    const int shift =
        synth_italic && above > 0 ? static_cast<int>(above * kItalicShear / 0x10000) : 0;
    // Each run of ink scale times as wide, extra_bold wider still, shift to the right.
    int x = 0;
    ForEachBitRun(src, src_end, static_cast<int32_t>(bm.width), [&](bool ink, int32_t length) {
      if (ink) SetBits(dst, x * scale + shift, (x + length) * scale + extra_bold + shift);
      x += length;
    });
  }
  view.bits = scratch.get();
  view.pitch = pitch;
  view.width = width;
  view.rows = rows;
  view.left *= scale;
  view.top *= scale;
  return true;
}

uint8_t* Font::Impl::Target(size_t size) {
  if (!pool) return own.Reserve(size) ? own.Zeroed(size) : nullptr;
  if (lent && lent->capacity() < size) Release();  // never held while waiting for more
  if (!lent) lent = pool->Borrow(size);
  return lent ? lent->Zeroed(size) : nullptr;
}

void Font::Impl::Release() {
  if (lent) pool->Return(lent);
  lent = nullptr;
  own.Unmap();
  last_rendered = false;  // its view may point into what was given back
}

void Font::SetRenderPool(RenderPool* pool) {
  impl_->Release();
  impl_->pool = pool;
}

void Font::ReleaseRendering() { impl_->Release(); }

bool Font::OutOfMemory() const { return impl_->no_memory; }

bool Font::HasGlyph(char32_t c) const { return FT_Get_Char_Index(impl_->face, c) != 0; }

const char* Font::Failure() const { return impl_->failure; }

int Font::Advance(char32_t c) {
  if (impl_->last_code != c && impl_->advances)
    if (const int32_t known = impl_->advances->Get(FT_Get_Char_Index(impl_->face, c));
        known != AdvanceCache::kUnknown)
      return known;
  return impl_->Load(c) ? impl_->view.advance : 0;
}

// A grey rendering's load target: the light one is the autohinter's own, which hints
// vertically only.
static FT_Int32 GreyTarget(Hinting hinting) {
  return hinting == Hinting::Auto ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_NORMAL;
}

int Font::SmoothAdvance(char32_t c, bool grey) {
  Impl& f = *impl_;
  if (grey && f.grey_advances)
    if (const int32_t known = f.grey_advances->Get(FT_Get_Char_Index(f.face, c));
        known != AdvanceCache::kUnknown)
      return known;
  // Loaded without the one-bit target: the slot no longer holds the last character's glyph.
  f.last_code = -1;
  f.last_rendered = false;
  const FT_Int32 flags = (f.load_flags & ~FT_LOAD_TARGET_(15)) | (grey ? GreyTarget(f.hinting)
                                                                        : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(f.face, FT_Get_Char_Index(f.face, c), flags) != 0) return 0;
  return f.AdvanceOf(f.face->glyph->advance.x);
}

FT_GlyphSlotRec_* Font::LoadForRenderer(char32_t c) {
  if (!impl_->Load(c)) return nullptr;
  impl_->last_code = -1;
  impl_->last_rendered = false;
  return impl_->face->glyph;
}

FT_GlyphSlotRec_* Font::LoadForGrey(char32_t c) {
  Impl& f = *impl_;
  if (!f.Load(c, (f.load_flags & ~FT_LOAD_TARGET_(15)) | GreyTarget(f.hinting))) return nullptr;
  if (f.grey_advances) f.grey_advances->Put(f.glyph_index, f.view.advance);
  return f.face->glyph;
}

FT_GlyphSlotRec_* Font::LoadForColor(char32_t c) {
  Impl& f = *impl_;
  if (!f.Load(c, (f.load_flags & ~FT_LOAD_TARGET_(15)) | GreyTarget(f.hinting) | FT_LOAD_COLOR))
    return nullptr;
  return f.face->glyph;
}

double Font::ColorScale() const { return impl_->color_scale; }

ColorGlyphs Font::Colors() const { return impl_->colors; }

int Font::GreyRenderMode() const {
  return impl_->hinting == Hinting::Auto ? FT_RENDER_MODE_LIGHT : FT_RENDER_MODE_NORMAL;
}

int Font::BitmapScale() const { return impl_->scale; }

bool Font::Synthesised() const { return impl_->synth_bold || impl_->synth_italic; }

FT_LibraryRec_* FreeTypeLibrary() { return FontSystem::Get().library(); }

const char* FreeTypeErrorText(int error) { return ErrorText(error); }

const GlyphView& Font::Render(char32_t c) {
  static const GlyphView kEmpty;
  if (!impl_->Load(c)) return kEmpty;
  if (!impl_->last_rendered) {
    if (!impl_->RenderLoaded()) {
      impl_->last_code = -1;
      return kEmpty;
    }
    impl_->last_rendered = true;
  }
  return impl_->view;
}

std::vector<FamilyInfo> ListFamilies() {
  std::vector<FamilyInfo> families;
  FcConfig* config = FontSystem::Get().config();
  if (!config) return families;
  PatternPtr pattern(FcPatternCreate());
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_OUTLINE, nullptr);
  FontSetPtr set(FcFontList(config, pattern.get(), objects));
  FcObjectSetDestroy(objects);
  if (!set) return families;
  std::set<std::string> seen;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch || !name) continue;
    FcBool outline = FcFalse;
    FcPatternGetBool(set->fonts[i], FC_OUTLINE, 0, &outline);
    if (seen.insert(reinterpret_cast<const char*>(name)).second)
      families.push_back({reinterpret_cast<const char*>(name), outline == FcTrue});
  }
  std::sort(families.begin(), families.end(),
            [](const FamilyInfo& a, const FamilyInfo& b) { return a.name < b.name; });
  return families;
}

void BlitMono(const uint8_t* src, int src_pitch, int src_width, int src_rows, MonoImage& dst,
              int dx, int dy, bool set) {
  const int x0 = std::max(0, -dx), x1 = std::min(src_width, dst.width - dx);
  const int y0 = std::max(0, -dy), y1 = std::min(src_rows, dst.height - dy);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y)
    BlitBits(dst.bits.get() + static_cast<ptrdiff_t>(y + dy) * dst.stride, x0 + dx,
             src + static_cast<ptrdiff_t>(y) * src_pitch, x0, x1 - x0, set);
}

const LOGFONT& Font::Description() const { return impl_->lf; }

int Font::weight() const { return impl_->weight; }

bool Font::italic() const { return impl_->italic; }

std::string Font::FamilyName() const {
  FcChar8* family = nullptr;
  if (!impl_->match || FcPatternGetString(impl_->match, FC_FAMILY, 0, &family) != FcResultMatch ||
      !family)
    return std::string();
  return reinterpret_cast<const char*>(family);
}

std::vector<KerningPair> Font::KerningPairs(const char32_t* codes, size_t count) const {
  return FacePairKerning(impl_->face, codes, count);
}

bool Font::Underline(int32_t* position, int32_t* thickness) const {
  const FT_Face face = impl_->face;
  if (!FT_IS_SCALABLE(face) || !face->size || face->underline_thickness <= 0) return false;
  // FreeType gives the stem's centre; its top is half the thickness above.
  const FT_Fixed scale = face->size->metrics.y_scale;
  *position = static_cast<int32_t>(
      FT_MulFix(face->underline_position + face->underline_thickness / 2, scale));
  *thickness = static_cast<int32_t>(FT_MulFix(face->underline_thickness, scale));
  return true;
}

}  // namespace gdi

