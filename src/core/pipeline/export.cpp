#include "export.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compose.h"
#include "fontdesc.h"
#include "layout.h"
#include "oldpages.h"
#include "rules.h"
#include "sheetfile.h"

namespace {

// Whether a file is written that holds each glyph's whole ink: a format that always does, or
// the C header's glyphs (--bits).
bool HoldsInk(const ExportOutputs& outputs) {
  return outputs.Needs(kHoldsInk) || (outputs.Find("c-header") && outputs.options.bits);
}

// Whether the sheet is written as RGBA pages when the glyphs are in colour: a PNG sheet of the
// packed layout with its descriptor, not indexed.
bool RgbaPages(const ExportOutputs& outputs) {
  const OutputFile* sheet = outputs.sheet();
  return sheet && sheet->format == FindFormat("png") && outputs.layout.kind == LayoutKind::Packed &&
         outputs.Find("descriptor") && !outputs.options.indexed;
}

// The warning of an export whose colour glyphs some of its files hold by their alpha alone
// (every file of pixels but the RGBA page); empty when none does.
std::string AlphaOnlyWarning(const ExportOutputs& outputs, const Rendering& rendering,
                             int count) {
  std::vector<std::string> names;
  for (const OutputFile& file : outputs.files) {
    if (file.format == FindFormat("descriptor")) continue;
    if (file.format->role == FormatRole::Sheet) {
      if (rendering.color) continue;
      std::string name = file.format->name;
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      names.push_back("the " + name + " sheet");
    } else {
      names.push_back(std::string("--") + file.format->name);
    }
  }
  if (names.empty()) return std::string();
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return (count == 1 ? std::string("the colour glyph is") :
          "the " + GroupedCount(count) + " colour glyphs are") +
         " kept by their alpha alone in " + list +
         ": only a PNG sheet of --layout packed with --descriptor holds their colours.";
}

// The characters of an export's fonts merged into the sheet's: for each the font it is drawn
// from and the code drawn, and whether that font has it.
struct MergedSet {
  CharSet set;              // the codes stored, the sheet's order
  std::vector<size_t> font;  // the font entry i is drawn from
  CharSet drawn;            // the code that font draws for it
  std::vector<bool> has;    // whether the font has a glyph of its own for it
};

// Each code stored goes to the first font that is given it and has it, else to the first
// that is given it.
MergedSet MergeCharacters(const ExportSettings& settings, std::vector<CFont>& fonts) {
  MergedSet m;
  std::unordered_map<char32_t, size_t> index;
  for (size_t k = 0; k < fonts.size(); ++k) {
    const CharSet& set = k == 0 ? settings.charset : settings.fonts[k - 1].charset;
    const CharSet& drawn = k == 0 ? settings.drawn : settings.fonts[k - 1].drawn;
    CDC dc;
    dc.SelectObject(&fonts[k]);
    for (size_t i = 0; i < set.size(); ++i) {
      const char32_t code = drawn.empty() ? set[i] : drawn[i];
      const auto [at, fresh] = index.emplace(set[i], m.set.size());
      if (fresh) {
        m.set.push_back(set[i]);
        m.font.push_back(k);
        m.drawn.push_back(code);
        m.has.push_back(dc.HasGlyph(code));
      } else if (!m.has[at->second] && dc.HasGlyph(code)) {
        m.font[at->second] = k;
        m.drawn[at->second] = code;
        m.has[at->second] = true;
      }
    }
  }
  return m;
}

// Font k's share of the merged set: the entries it draws and the codes it draws for them.
void FontShare(const MergedSet& m, size_t k, std::vector<int>* entries, CharSet* codes) {
  for (size_t i = 0; i < m.set.size(); ++i)
    if (m.font[i] == k) {
      entries->push_back(static_cast<int>(i));
      codes->push_back(m.drawn[i]);
    }
}

// The font of the settings, and every character of the set captured with it into glyphs; the
// font's metrics too when measure asks for them (with its kerning when kerning does), and the
// whole ink beside the grid's cells when ink asks for it. With further fonts or remapped
// codes, each font draws its share of the merged set into a table of its own, on the first
// font's line, and the entries are moved into glyphs.
// Colour glyphs are kept in colour where rgba_pages says the pages can hold them and a font
// has them; color_glyphs, when given, receives how many entries are colour glyphs (kept in
// colour, or as their alpha alone).
Status Capture(const ExportSettings& settings, const LayoutOptions& layout, bool measure,
               bool kerning, bool ink, GlyphTable* glyphs, CharSet* missing,
               FontMetrics* metrics, bool rgba_pages = false, int* color_glyphs = nullptr) {
  Rendering rendering = settings.rendering;
  rendering.color = rgba_pages;
  rendering.antialias = rendering.antialias > 0 ? 1 : 0;
  rendering.whole_ink = layout.kind == LayoutKind::Packed;
  rendering.ink_too = ink && !rendering.whole_ink;
  // A field is drawn once at the font's size and scaled by its reader: from the outlines as
  // designed, unhinted, with the advances that go with them.
  gdi::FontSource source = settings.source;
  if (rendering.field != FieldKind::None) {
    rendering.antialias = 0;
    source.hinting = gdi::Hinting::None;
  }
  const bool merged = !settings.fonts.empty() || !settings.drawn.empty();
  // The source of font k, at the hinting of first: the capture's, or the measuring font's.
  auto source_of = [&](size_t k, const gdi::FontSource& first) {
    if (k == 0) return first;
    gdi::FontSource more = settings.fonts[k - 1].source;
    more.hinting = first.hinting;
    return more;
  };
  Status captured;
  {
    std::vector<CFont> fonts(settings.fonts.size() + 1);
    for (size_t k = 0; k < fonts.size(); ++k)
      if (Status s = CreateFontFromTexts(settings.face, settings.style, settings.size,
                                         rendering.antialias, source_of(k, source), &fonts[k],
                                         settings.px);
          !s.ok())
        return s;
    CFont& font = fonts[0];
    if (fonts.size() > 1) {
      CDC dc;
      dc.SelectObject(&font);
      TEXTMETRIC tm{};
      dc.GetTextMetrics(&tm);
      for (size_t k = 1; k < fonts.size(); ++k) fonts[k].SetLine(tm.tmAscent, tm.tmDescent);
    }
    bool color_face = false;
    for (const CFont& f : fonts) color_face = color_face || f.ColorKind() != gdi::ColorGlyphs::None;
    // Each colour glyph is placed by its own box: the packed layout's captures, not cells.
    rendering.color = rendering.color && color_face && rendering.whole_ink &&
                      rendering.field == FieldKind::None;
    if (rendering.color && rendering.antialias)
      return Status::Error("Colour glyphs go onto the RGBA page at the size asked, which --mode "
                           "antialiased draws eight times larger: use --mode grey, or leave out "
                           "--mode.");
    MergedSet m;
    if (merged) m = MergeCharacters(settings, fonts);
    if (m.set.size() > kMaxCharSetSize)
      return Status::Error("The fonts' sets together have more than " +
                           std::to_string(kMaxCharSetSize) +
                           " characters, the most a sheet can hold; list fewer.");
    const CharSet& set = merged ? m.set : settings.charset;
    const int count = static_cast<int>(set.size());
    // Every glyph is as tall as the font's cell: the rows are known before the capture.
    if (!rendering.whole_ink)
      if (const std::optional<int32_t> cell = CellHeight(&font))
        if (Status s = CheckSheetRows(count, *cell, rendering.antialias); !s.ok()) return s;
    if (missing) {
      if (!merged) {
        *missing = MissingGlyphs(&font, set);
      } else {
        missing->clear();
        for (size_t i = 0; i < m.set.size(); ++i)
          if (!m.has[i]) missing->push_back(m.set[i]);
      }
    }
    glyphs->Reset(set);
    if (!merged) {
      captured = CaptureCharacters(&font, rendering, glyphs, settings.threads, settings.progress);
    } else {
      glyphs->set_rendering(rendering);
      glyphs->KeepInk(rendering.ink_too && !rendering.whole_ink);
      for (size_t k = 0; k < fonts.size() && captured.ok(); ++k) {
        std::vector<int> entries;
        CharSet codes;
        FontShare(m, k, &entries, &codes);
        if (entries.empty()) continue;
        GlyphTable share(std::move(codes));
        captured =
            CaptureCharacters(&fonts[k], rendering, &share, settings.threads, settings.progress,
                              count);
        for (size_t j = 0; j < entries.size(); ++j)
          glyphs->Take(entries[j], share, static_cast<int>(j));
      }
    }
    if (captured.ok() && color_glyphs) {
      // Kept in colour, or drawn by their alpha from a face of colour bitmaps.
      *color_glyphs = 0;
      CDC dc;
      for (int i = 0; i < count; ++i) {
        CFont& from = fonts[merged ? m.font[static_cast<size_t>(i)] : 0];
        const char32_t code = merged ? m.drawn[static_cast<size_t>(i)]
                              : settings.drawn.empty() ? set[static_cast<size_t>(i)]
                                                       : settings.drawn[static_cast<size_t>(i)];
        if (rendering.color) {
          *color_glyphs += (*glyphs)[i].HasColor() ? 1 : 0;
        } else if (from.ColorKind() == gdi::ColorGlyphs::Bitmaps) {
          dc.SelectObject(&from);
          *color_glyphs += dc.HasGlyph(code) ? 1 : 0;
        }
      }
    }
    if (captured.ok() && measure) {
      // Antialiased advances are the font's own at the sheet's size, not the larger capture's
      // rounded down eight times.
      auto measure_font = [&](size_t k, const CharSet& codes, FontMetrics* out) {
        CFont target;
        if (rendering.antialias)
          if (Status s = CreateFontFromTexts(settings.face, settings.style, settings.size, 0,
                                             source_of(k, settings.source), &target,
                                             settings.px);
              !s.ok())
            return s;
        // Coverage goes with the advances of the same grey rendering.
        *out = MeasureFont(&fonts[k], codes, kerning,
                           rendering.antialias ? &target
                           : rendering.grey    ? &fonts[k]
                                               : nullptr,
                           rendering.antialias ? 8 : 1);
        return Status();
      };
      if (!merged) {
        if (Status s = measure_font(0, set, metrics); !s.ok()) return s;
      } else {
        // The first font's line and names; each glyph's advance and the pairs of its own font.
        std::vector<int32_t> advances(m.set.size(), 0);
        std::vector<gdi::KerningPair> pairs;
        for (size_t k = 0; k < fonts.size(); ++k) {
          std::vector<int> entries;
          CharSet codes;
          FontShare(m, k, &entries, &codes);
          FontMetrics share;
          if (Status s = measure_font(k, codes, &share); !s.ok()) return s;
          for (size_t j = 0; j < entries.size() && j < share.advances.size(); ++j)
            advances[static_cast<size_t>(entries[j])] = share.advances[j];
          std::unordered_map<char32_t, int> entry_of;
          for (size_t j = 0; j < entries.size(); ++j) entry_of.emplace(codes[j], entries[j]);
          for (gdi::KerningPair pair : share.kerning) {
            pair.left = m.set[static_cast<size_t>(entry_of.at(pair.left))];
            pair.right = m.set[static_cast<size_t>(entry_of.at(pair.right))];
            pairs.push_back(pair);
          }
          if (k == 0) *metrics = std::move(share);
        }
        metrics->advances = std::move(advances);
        metrics->kerning = std::move(pairs);
      }
    }
  }  // the fonts are gone before the files are opened
  return captured;
}

}  // namespace

ExportOutputs ExportOutputs::Sheet(std::string path, const FormatInfo* format) {
  ExportOutputs outputs;
  outputs.files.push_back({format ? format : DefaultSheetFormat(), std::move(path)});
  return outputs;
}

const OutputFile* ExportOutputs::Find(std::string_view name) const {
  for (const OutputFile& file : files)
    if (name == file.format->name) return &file;
  return nullptr;
}

const OutputFile* ExportOutputs::sheet() const {
  for (const OutputFile& file : files)
    if (file.format->role == FormatRole::Sheet) return &file;
  return nullptr;
}

bool ExportOutputs::Needs(unsigned needs) const {
  for (const OutputFile& file : files)
    if ((file.format->needs & needs) == needs) return true;
  return false;
}

Status CheckOutputs(const ExportOutputs& outputs, const Rendering& rendering) {
  std::string message;
  if (BrokenRule(outputs, rendering, &message)) return Status::Error(message);
  return Status();
}

std::string GroupedCount(long long n) {
  std::string digits = std::to_string(n);
  for (size_t i = digits.size(); i > 3 && digits[i - 4] != '-'; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

std::string DescribeSheetSize(const SheetSize& size) {
  const std::string pages = GroupedCount(static_cast<long long>(size.pages));
  const uint64_t mb = (size.bytes + (1u << 19)) >> 20;
  return pages + (size.pages == 1 ? " page (" : " pages (") +
         (mb >= 1024 ? std::to_string(mb / 1024) + "." + std::to_string(mb % 1024 * 10 / 1024) +
                           " GB"
                     : std::to_string(std::max<uint64_t>(mb, 1)) + " MB") +
         " of pixels)";
}

Status WriteOutputs(const ExportOutputs& outputs, const GlyphTable& glyphs,
                    const FontMetrics& metrics, Progress* progress,
                    std::vector<std::string>* warnings) {
  if (progress) progress->stage = ProgressStage::Placing;
  // Refuse an oversized sheet before any file is touched; the layout is the one geometry
  // every output reads.
  SheetLayout layout;
  if (Status s = LayoutSheet(glyphs, metrics, outputs.layout, &layout); !s.ok()) return s;
  const OutputFile* sheet = outputs.sheet();
  const size_t pages = layout.pages.size();
  if (sheet && outputs.confirm_large) {
    SheetSize size{std::max<size_t>(pages, 1), 0};
    if (pages == 0) size.bytes = uint64_t(layout.sheet.width) * uint64_t(layout.sheet.height);
    for (const PackSize& page : layout.pages)
      size.bytes += uint64_t(page.width) * uint64_t(page.height);
    if (IsLargeSet(size) && !outputs.confirm_large(size)) return Status::Error(kCancelled);
  }
  // The pages' names as each file that names them sees them, or why it cannot: before any file.
  std::vector<std::vector<std::string>> page_files(outputs.files.size());
  for (size_t i = 0; i < outputs.files.size(); ++i)
    if (sheet && (outputs.files[i].format->needs & kNamesSheet))
      for (size_t p = 0; p < pages; ++p) {
        std::string name;
        if (Status s = DescriptorPageName(PagePath(sheet->path, p, pages), outputs.files[i].path,
                                          &name);
            !s.ok())
          return s;
        page_files[i].push_back(name);
      }
  // The pages the descriptor being replaced names and the new one does not, read before it
  // is replaced, to go once the new set is in place: only pages of this sheet in its folder,
  // and none that another output of this export is.
  std::vector<std::string> stale, written;
  for (const OutputFile& output : outputs.files)
    for (size_t p = 0; p < (&output == sheet ? pages : 1); ++p)
      written.push_back(&output == sheet ? PagePath(output.path, p, pages) : output.path);
  for (size_t i = 0; i < outputs.files.size(); ++i) {
    std::string sheet_name;
    if (!sheet || outputs.files[i].format != FindFormat("descriptor") ||
        !DescriptorPageName(sheet->path, outputs.files[i].path, &sheet_name).ok())
      continue;
    for (std::string& name : StalePages(OldDescriptorPages(outputs.files[i].path), page_files[i],
                                        sheet_name)) {
      const size_t slash = sheet->path.rfind('/');
      const std::string path =
          sheet->path.substr(0, slash == std::string::npos ? 0 : slash + 1) + name;
      if (std::none_of(written.begin(), written.end(),
                       [&](const std::string& out) { return SamePlace(path, out); }))
        stale.push_back(std::move(name));
    }
  }
  // Engines take a descriptor's sheet with the ink as alpha unless asked otherwise.
  FormatOptions options = outputs.options;
  options.alpha = options.alpha || (outputs.Find("descriptor") && !options.indexed);
  std::vector<std::unique_ptr<SheetFile>> files;
  std::vector<SheetFile*> order;
  auto write = [&](const OutputFile& output, const std::string& path, const SheetLayout& l,
                   const std::vector<std::string>& names) {
    files.push_back(std::make_unique<SheetFile>());
    SheetFile& file = *files.back();
    if (Status s = file.Open(path); !s.ok()) return s;
    const SheetData data{glyphs, l, metrics, options, path, names};
    if (Status s = output.format->write(data, file.stream()); !s.ok()) return s;
    order.push_back(&file);
    if (progress) {
      progress->written.fetch_add(1, std::memory_order_relaxed);
      // The temporaries written so far go with the files when the export stops here.
      if (progress->Cancelled()) return Status::Error(kCancelled);
    }
    return Status();
  };
  if (progress) {
    size_t count = 0;
    for (const OutputFile& output : outputs.files) count += &output == sheet ? pages : 1;
    progress->files = static_cast<int>(count);
    progress->stage = ProgressStage::Writing;
  }
  for (size_t i = 0; i < outputs.files.size(); ++i) {
    const OutputFile& output = outputs.files[i];
    const bool paged = &output == sheet && pages > 1;
    for (size_t p = 0; p < (paged ? pages : 1); ++p)
      if (Status s = write(output, paged ? PagePath(output.path, p, pages) : output.path,
                           paged ? PageLayout(layout, static_cast<int>(p)) : layout,
                           page_files[i]);
          !s.ok())
        return s;
  }
  if (Status s = CommitAll(order.data(), order.size(), warnings); !s.ok()) return s;
  if (!stale.empty()) RemoveBeside(sheet->path, stale, warnings);
  return Status();
}

std::string PagePath(const std::string& path, size_t i, size_t n) {
  if (n <= 1) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t stem = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
                          ? dot
                          : path.size();
  return path.substr(0, stem) + "_" + std::to_string(i) + path.substr(stem);
}

namespace {

Status Export(const ExportSettings& settings, const ExportOutputs& outputs, GlyphTable* glyphs,
              CharSet* missing, std::vector<std::string>* warnings) {
  if (Status s = CheckOutputs(outputs, settings.rendering); !s.ok()) return s;
  // A place that cannot be written is refused before anything is rendered.
  if (outputs.check_places_first) {
    std::vector<std::string> paths;
    for (const OutputFile& file : outputs.files) paths.push_back(file.path);
    if (Status s = CheckPlaces(paths.data(), paths.size()); !s.ok()) return s;
  }
  FontMetrics metrics;
  int color_glyphs = 0;
  if (Status s = Capture(settings, outputs.layout, outputs.Needs(kNeedsMetrics),
                         outputs.Needs(kNeedsKerning), HoldsInk(outputs), glyphs, missing,
                         &metrics, RgbaPages(outputs), &color_glyphs);
      !s.ok())
    return s;
  const Status written = WriteOutputs(outputs, *glyphs, metrics, settings.progress, warnings);
  if (written.ok() && warnings && color_glyphs > 0)
    if (std::string w = AlphaOnlyWarning(outputs, glyphs->rendering(), color_glyphs); !w.empty())
      warnings->push_back(std::move(w));
  return written;
}

// The preview's capture, metrics and layout.
Status Prepare(const ExportSettings& settings, const LayoutOptions& options, SheetPreview* preview) {
  // As the sheet holds them: the grid's cells without the ink beside them.
  if (Status s = Capture(settings, options, true, true, false, &preview->glyphs,
                         &preview->missing, &preview->metrics, settings.rendering.color);
      !s.ok())
    return s;
  if (settings.progress) settings.progress->stage = ProgressStage::Placing;
  if (Status s = LayoutSheet(preview->glyphs, preview->metrics, options, &preview->layout); !s.ok())
    return s;
  preview->ramp = SheetColors(preview->glyphs.rendering());
  return Status();
}

Status ComposePage(const SheetPreview& preview, int page, int32_t y0, int32_t y1,
                   SheetImage* image) {
  const int pages = std::max<int>(1, static_cast<int>(preview.layout.pages.size()));
  if (page < 0 || page >= pages) return Status::Error("No such page.");
  const SheetLayout layout = pages > 1 ? PageLayout(preview.layout, page) : preview.layout;
  const SheetComposer composer(preview.glyphs, layout, preview.ramp.data());
  if (!composer.ok()) return Status::Error(kOutOfMemory);
  y0 = std::clamp(y0, 0, composer.height());
  y1 = std::clamp(y1, y0, composer.height());
  image->width = composer.width();
  image->height = y1 - y0;
  image->pages = pages;
  image->pixels.assign(static_cast<size_t>(image->width) * static_cast<size_t>(image->height),
                       kSheetBlank);
  composer.Compose(y0, y1, image->pixels.data(), static_cast<size_t>(image->width));
  image->rgba.clear();
  if (preview.glyphs.rendering().rgba()) {
    const RgbaComposer colors(preview.glyphs, layout);
    if (!colors.ok()) return Status::Error(kOutOfMemory);
    image->rgba.resize(4 * image->pixels.size());
    colors.Compose(y0, y1, image->rgba.data(), 4 * static_cast<size_t>(image->width));
  }
  return Status();
}

// Every page one below the other.
Status Compose(const ExportSettings& settings, const LayoutOptions& options, GlyphTable* glyphs,
               SheetImage* image) {
  SheetPreview preview;
  if (Status s = Prepare(settings, options, &preview); !s.ok()) return s;
  const int pages = std::max<int>(1, static_cast<int>(preview.layout.pages.size()));
  *image = SheetImage();
  image->pages = pages;
  for (int p = 0; p < pages; ++p)
    image->width = std::max(image->width, pages > 1 ? preview.layout.pages[static_cast<size_t>(p)].width
                                                    : preview.layout.sheet.width);
  for (int p = 0; p < pages; ++p) {
    SheetImage one;
    if (Status s = ComposePage(preview, p, 0, INT32_MAX, &one); !s.ok()) return s;
    const size_t row = static_cast<size_t>(image->height);
    image->height += one.height;
    const auto width = static_cast<size_t>(image->width);
    image->pixels.resize(width * static_cast<size_t>(image->height), kSheetBlank);
    if (!one.rgba.empty()) image->rgba.resize(4 * image->pixels.size(), 0);
    for (int32_t y = 0; y < one.height; ++y) {
      const size_t from = static_cast<size_t>(y) * static_cast<size_t>(one.width);
      const size_t to = (row + static_cast<size_t>(y)) * width;
      std::copy_n(one.pixels.data() + from, one.width, image->pixels.data() + to);
      if (!one.rgba.empty())
        std::copy_n(one.rgba.data() + 4 * from, 4 * static_cast<size_t>(one.width),
                    image->rgba.data() + 4 * to);
    }
  }
  *glyphs = std::move(preview.glyphs);
  return Status();
}

// Memory that runs out anywhere on the way ends the work as any failure does: the files
// opened are abandoned as the stack unwinds, the old ones kept.
template <typename F>
Status OrOutOfMemory(const F& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return Status::Error(kOutOfMemory);
  }
}

}  // namespace

Status RunExport(const ExportSettings& settings, const ExportOutputs& outputs,
                 GlyphTable* glyphs, CharSet* missing, std::vector<std::string>* warnings) {
  return OrOutOfMemory([&] { return Export(settings, outputs, glyphs, missing, warnings); });
}

Status PrepareSheet(const ExportSettings& settings, const LayoutOptions& layout,
                    SheetPreview* preview) {
  return OrOutOfMemory([&] { return Prepare(settings, layout, preview); });
}

Status ComposeSheetPage(const SheetPreview& preview, int page, int32_t y0, int32_t y1,
                        SheetImage* image) {
  return OrOutOfMemory([&] { return ComposePage(preview, page, y0, y1, image); });
}

Status ComposeSheetImage(const ExportSettings& settings, const LayoutOptions& layout,
                         GlyphTable* glyphs, SheetImage* image) {
  return OrOutOfMemory([&] { return Compose(settings, layout, glyphs, image); });
}
