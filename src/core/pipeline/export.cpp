#include "export.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fontdesc.h"
#include "layout.h"
#include "sheetfile.h"

namespace {

// Whether a file is written whose format the option modifier shapes; several may share one.
bool WritesModifier(const ExportOutputs& outputs, const char* modifier) {
  for (const OutputFile& file : outputs.files)
    if (file.format->modifier && std::string_view(file.format->modifier) == modifier) return true;
  return false;
}

// --bits: a depth for formats that take one, each of them taking it.
Status CheckDepth(const ExportOutputs& outputs) {
  const int bits = outputs.options.bits;
  if (!bits) return Status();
  std::string takers;
  for (const FormatInfo& format : Formats())
    if (format.depths)
      takers += std::string(takers.empty() ? "" : " or ") + "--" + format.name;
  const std::string depth = "--bits " + std::to_string(bits);
  bool taken = false;
  for (const OutputFile& file : outputs.files) {
    if (!file.format->depths) continue;
    if (!(file.format->depths & 1u << bits)) {
      std::string depths;
      for (int d = 1; d <= 8; ++d)
        if (file.format->depths & 1u << d)
          depths += (depths.empty() ? "" : ", ") + std::to_string(d);
      return Status::Error(depth + ": --" + file.format->name + " takes " + depths +
                           " bits a pixel only; write it in a run of its own.");
    }
    taken = true;
  }
  if (!taken) return Status::Error("--bits needs " + takers + ".");
  return Status();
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

Status CheckOutputs(const ExportOutputs& outputs) {
  const OutputFile* sheet = outputs.sheet();
  // Row by row, in the table's order, so that of several faults the first is always the same.
  for (const FormatInfo& format : Formats()) {
    const OutputFile* file = outputs.Find(format.name);
    if (format.shaped && format.shaped(outputs.options) && !WritesModifier(outputs, format.modifier))
      return Status::Error(format.unshaped);
    if (!file || format.role != FormatRole::Side) continue;
    const std::string option = std::string("--") + format.name;
    if ((format.needs & kNamesSheet) && sheet && sheet->path == "-")
      return Status::Error(option + " names the sheet's file: write the sheet to a file, not to "
                           "standard output.");
    // Standard output by any name ("-", /dev/stdout, /proc/self/fd/1, the file it goes to)
    // is one stream, which two outputs would interleave.
    bool shared = file->path == "-";
    for (const OutputFile& other : outputs.files)
      if (&other != file && (other.format->role == FormatRole::Sheet || &other < file) &&
          (other.path == file->path ||
           (NamesStandardOutput(other.path) && NamesStandardOutput(file->path))))
        shared = true;
    if (shared) return Status::Error(option + " needs a file of its own.");
  }
  return CheckDepth(outputs);
}

Status WriteOutputs(const ExportOutputs& outputs, const GlyphTable& glyphs,
                    const FontMetrics& metrics) {
  // Refuse an oversized sheet before any file is touched; the layout is the one geometry
  // every output reads.
  SheetLayout layout;
  if (Status s = LayoutSheet(glyphs, metrics, &layout); !s.ok()) return s;
  const OutputFile* sheet = outputs.sheet();
  // The sheet's name as each file that names it sees it, or why it cannot: before any file.
  std::vector<std::string> page_files(outputs.files.size());
  for (size_t i = 0; i < outputs.files.size(); ++i)
    if (sheet && (outputs.files[i].format->needs & kNamesSheet))
      if (Status s = DescriptorPageName(sheet->path, outputs.files[i].path, &page_files[i]);
          !s.ok())
        return s;
  std::vector<std::unique_ptr<SheetFile>> files;
  std::vector<SheetFile*> order;
  for (size_t i = 0; i < outputs.files.size(); ++i) {
    const OutputFile& output = outputs.files[i];
    files.push_back(std::make_unique<SheetFile>());
    SheetFile& file = *files.back();
    if (Status s = file.Open(output.path); !s.ok()) return s;
    const SheetData data{glyphs, layout, metrics, outputs.options, output.path, page_files[i]};
    if (Status s = output.format->write(data, file.stream()); !s.ok()) return s;
    order.push_back(&file);
  }
  return CommitAll(order.data(), order.size());
}

namespace {

Status Export(const ExportSettings& settings, const ExportOutputs& outputs, GlyphTable* glyphs,
              CharSet* missing) {
  if (Status s = CheckOutputs(outputs); !s.ok()) return s;
  // A place that cannot be written is refused before anything is rendered.
  if (outputs.check_places_first) {
    std::vector<std::string> paths;
    for (const OutputFile& file : outputs.files) paths.push_back(file.path);
    if (Status s = CheckOutputs(paths.data(), paths.size()); !s.ok()) return s;
  }
  Rendering rendering = settings.rendering;
  rendering.antialias = rendering.antialias > 0 ? 1 : 0;
  const int count = static_cast<int>(settings.charset.size());
  Status captured;
  FontMetrics metrics;
  {
    CFont font;
    if (Status s = CreateFontFromTexts(settings.face, settings.style, settings.size,
                                       rendering.antialias, settings.source, &font, settings.px);
        !s.ok())
      return s;
    // Every glyph is as tall as the font's cell: the rows are known before the capture.
    CDC dc;
    dc.SelectObject(&font);
    if (TEXTMETRIC tm; dc.GetTextMetrics(&tm))
      if (Status s = CheckSheetRows(count, tm.tmHeight, rendering.antialias); !s.ok()) return s;
    if (missing) *missing = MissingGlyphs(&font, settings.charset);
    glyphs->Reset(settings.charset);
    captured = CaptureCharacters(&font, rendering, glyphs);
    if (captured.ok() && outputs.Needs(kNeedsMetrics))
      metrics = MeasureFont(&font, settings.charset, outputs.Needs(kNeedsKerning));
  }  // the font is gone before the files are opened
  if (!captured.ok()) return captured;
  return WriteOutputs(outputs, *glyphs, metrics);
}

}  // namespace

Status RunExport(const ExportSettings& settings, const ExportOutputs& outputs,
                 GlyphTable* glyphs, CharSet* missing) {
  // Memory that runs out anywhere on the way ends the export as any failure does: the files
  // opened are abandoned as the stack unwinds, the old ones kept.
  try {
    return Export(settings, outputs, glyphs, missing);
  } catch (const std::bad_alloc&) {
    return Status::Error(kOutOfMemory);
  }
}
