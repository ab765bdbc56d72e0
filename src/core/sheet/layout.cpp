#include "layout.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int32_t kPcxLimit = 32767;  // the PCX writer's width and height are 16-bit signed
constexpr int kDefaultRows = 6;       // the rows of the 95 printable ASCII characters

// The next multiple of 16 strictly above a glyph's largest extent. In 64 bits and without a
// 16-bit mask, so that an oversized glyph cannot wrap around to a small cell.
int64_t CellSize(int32_t largest) { return (int64_t{largest} + 16) & ~int64_t{15}; }

int32_t RowsFor(int count) { return std::max(1, (count + kSheetColumns - 1) / kSheetColumns); }

}  // namespace

Status MeasureSheet(const GlyphTable& chars, SheetGeometry* geometry) {
  const int count = chars.size();
  int32_t maxw = 0;
  int32_t maxh = 0;
  for (int i = 0; i < count; ++i) {
    if (chars[i].GetW() > maxw) maxw = chars[i].GetW();
    if (chars[i].GetH() > maxh) maxh = chars[i].GetH();
  }
  if (chars.rendering().antialias) {
    maxw /= 8;
    maxh /= 8;
  }
  const int64_t cellw = CellSize(maxw);
  const int64_t cellh = CellSize(maxh);
  const int32_t rows = RowsFor(count);
  const int64_t width = cellw * kSheetColumns + 1;
  const int64_t height = cellh * rows + 1;
  if (width > kPcxLimit)
    return Status::Error("The font sheet would be " + std::to_string(width) +
                         " pixels wide, more than the 32767 a PCX file can hold; choose a "
                         "smaller size.");
  if (height > kPcxLimit)
    return Status::Error("The font sheet would be " + std::to_string(height) +
                         " pixels tall, more than the 32767 a PCX file can hold; choose a "
                         "smaller size.");
  geometry->cell_width = static_cast<int32_t>(cellw);
  geometry->cell_height = static_cast<int32_t>(cellh);
  geometry->width = static_cast<int32_t>(width);
  geometry->height = static_cast<int32_t>(height);
  geometry->count = count;
  geometry->rows = rows;
  return Status();
}

Status CheckSheetRows(int count, int32_t cell_height, int antialias) {
  // Every glyph is as tall as the font's cell, in Antialiased mode rounded up to whole blocks.
  const int64_t cellh = CellSize(antialias ? ((cell_height + 7) & ~7) / 8 : cell_height);
  const int32_t rows = RowsFor(count);
  // Sheets of no more rows than the default's are left to the checks after the capture, which
  // name the glyph or the size at fault, as they always have.
  if (rows <= kDefaultRows || cellh * rows + 1 <= kPcxLimit) return Status();
  const int64_t fit = (kPcxLimit - 1) / cellh;
  const std::string fits = fit == 0   ? "not one row fits"
                           : fit == 1 ? "1 row (16 characters) fits"
                                      : std::to_string(fit) + " rows (" +
                                            std::to_string(fit * kSheetColumns) + " characters) fit";
  return Status::Error("The " + std::to_string(count) + " characters need " +
                       std::to_string(rows) + " rows of cells " + std::to_string(cellh) +
                       " pixels tall, more than the 32767 pixels a PCX file can hold: " + fits +
                       " at this size; choose fewer characters or a smaller size.");
}

int32_t AtSheetScale(int64_t capture_pixels, int antialias) {
  return antialias ? static_cast<int32_t>(std::lround(static_cast<double>(capture_pixels) / 8))
                   : static_cast<int32_t>(capture_pixels);
}

namespace {

// What both layouts take from the metrics: the base, each glyph's code and advance, the pairs.
void PlaceMetrics(const GlyphTable& chars, const FontMetrics& metrics, SheetLayout* l) {
  const int antialias = chars.rendering().antialias;
  const int32_t scale = chars.rendering().scale();
  l->antialias = antialias;
  l->grey = chars.rendering().grey;
  if (chars.rendering().field != FieldKind::None) {
    l->field = chars.rendering().field;
    l->distance_range = chars.rendering().distance_range;
  }
  l->outline = (chars.rendering().effects.outline + 63) / 64;
  l->base = AtSheetScale(metrics.ascent, antialias);
  l->size = AtSheetScale(metrics.em, antialias);
  l->glyphs.resize(static_cast<size_t>(chars.size()));
  for (size_t i = 0; i < l->glyphs.size(); ++i) {
    GlyphBox& g = l->glyphs[i];
    g.code = chars.set()[i];
    // Whole blocks in Antialiased: the capture's origin lies on the grid of 8 of the pen on
    // the baseline, the base at the sheet's scale being where that baseline is.
    const CCharacter& ink = chars.Ink(static_cast<int>(i));
    g.ink_x = ink.GetLeft() / scale;
    g.ink_y = l->base - (metrics.ascent - ink.GetTop()) / scale;
    g.ink_width = ink.GetW() / scale;
    g.ink_height = ink.GetH() / scale;
    if (i < metrics.advances.size()) g.advance = AtSheetScale(metrics.advances[i], antialias);
  }
  for (const gdi::KerningPair& k : metrics.kerning) {
    const auto amount = static_cast<int32_t>(
        std::lround(static_cast<double>(k.amount) / 64 / scale));
    if (amount != 0) l->kerning.push_back({k.left, k.right, amount});
  }
}

Status LayoutPacked(const GlyphTable& chars, const FontMetrics& metrics,
                    const LayoutOptions& options, SheetLayout* layout) {
  SheetLayout l;
  const int32_t scale = chars.rendering().scale();
  PlaceMetrics(chars, metrics, &l);
  l.kind = LayoutKind::Packed;
  l.padding = options.padding;
  l.spacing = options.spacing;
  l.line_height = AtSheetScale(metrics.cell_height, l.antialias);
  if (l.size == 0) l.size = l.line_height;
  std::vector<PackSize> boxes;
  boxes.reserve(l.glyphs.size());
  for (const CCharacter& c : chars) boxes.push_back({c.GetW() / scale, c.GetH() / scale});
  PackedPages packed;
  if (Status s = PackBoxes(boxes, options.padding, options.spacing, options.largest_page, &packed);
      !s.ok())
    return s;
  for (size_t i = 0; i < l.glyphs.size(); ++i) {
    GlyphBox& g = l.glyphs[i];
    g.width = boxes[i].width;
    g.height = boxes[i].height;
    if (g.width == 0 || g.height == 0) continue;  // no ink: no rectangle, at 0, 0 of page 0
    g.page = packed.places[i].page;
    g.x = packed.places[i].x + options.padding.left;
    g.y = packed.places[i].y + options.padding.top;
    g.xoffset = g.ink_x;
    g.yoffset = g.ink_y;
  }
  // The full pages at one size, the largest of theirs, which the descriptor's scaleW and scaleH
  // give; the last page as small as its glyphs allow, as the engines tested read each page's
  // own size.
  PackSize size = packed.pages.back();
  for (size_t i = 0; i + 1 < packed.pages.size(); ++i)
    size = {std::max(size.width, packed.pages[i].width),
            std::max(size.height, packed.pages[i].height)};
  l.pages.assign(packed.pages.size() - 1, size);
  l.pages.push_back(packed.pages.back());
  l.sheet.width = l.pages[0].width;
  l.sheet.height = l.pages[0].height;
  l.sheet.count = chars.size();
  *layout = std::move(l);
  return Status();
}

}  // namespace

Status LayoutSheet(const GlyphTable& chars, const FontMetrics& metrics, SheetLayout* layout) {
  SheetLayout l;
  if (Status s = MeasureSheet(chars, &l.sheet); !s.ok()) return s;
  const int32_t scale = chars.rendering().scale();
  PlaceMetrics(chars, metrics, &l);
  for (int i = 0; i < chars.size(); ++i) {
    GlyphBox& g = l.glyphs[static_cast<size_t>(i)];
    g.x = (i % kSheetColumns) * l.sheet.cell_width + 1;
    g.y = (i / kSheetColumns) * l.sheet.cell_height + 1;
    g.width = chars[i].GetW() / scale;
    g.height = chars[i].GetH() / scale;
    l.line_height = std::max(l.line_height, g.height);
  }
  if (l.size == 0) l.size = l.line_height;
  l.pages = {{l.sheet.width, l.sheet.height}};
  *layout = std::move(l);
  return Status();
}

Status LayoutSheet(const GlyphTable& glyphs, const FontMetrics& metrics,
                   const LayoutOptions& options, SheetLayout* layout) {
  if (options.kind == LayoutKind::Grid) return LayoutSheet(glyphs, metrics, layout);
  return LayoutPacked(glyphs, metrics, options, layout);
}

SheetLayout PageLayout(const SheetLayout& layout, int page) {
  SheetLayout p = layout;
  if (layout.pages.size() <= 1) return p;
  p.sheet.width = layout.pages[static_cast<size_t>(page)].width;
  p.sheet.height = layout.pages[static_cast<size_t>(page)].height;
  for (GlyphBox& g : p.glyphs)
    if (g.page != page) g.height = 0;
  return p;
}
