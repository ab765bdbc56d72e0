#include "export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#include "cheader.h"
#include "fontdesc.h"
#include "pngsheet.h"
#include "sheetfile.h"

namespace {

// The character as a message names it: itself in quotes when printable ASCII, else its code.
std::string CharacterName(char32_t c) {
  return c >= 32 && c <= 126 ? "'" + std::string(1, static_cast<char>(c)) + "'" : CodeName(c);
}

// Why the capture of character c from the font file could not be made, or ok.
Status CaptureFailure(const CCharacter& entry, char32_t c, const char* file) {
  switch (entry.GetFailure()) {
    case CCharacter::Failure::None:
      break;
    case CCharacter::Failure::TooWide:
      return Status::Error("The character " + CharacterName(c) +
                           " is too wide at this size: its bitmap would be wider than 32767 "
                           "pixels; choose a smaller size.");
    case CCharacter::Failure::NoMemory:
      return Status::Error("There is not enough memory to capture the characters at this "
                           "size; choose a smaller size.");
    case CCharacter::Failure::NotDrawn:
      return Status::Error("The character " + CharacterName(c) + " could not be drawn from " +
                           file + ": " + entry.GetFailureReason());
  }
  return Status();
}

}  // namespace

Status CaptureCharacters(CFont* font, int antialias, CCharacter* chars, int threads) {
  return CaptureCharacters(font, DefaultCharSet(), antialias, chars, threads);
}

Status CaptureCharacters(CFont* font, const CharSet& set, int antialias, CCharacter* chars,
                         int threads) {
  const int count = static_cast<int>(set.size());
  // The glyphs are independent, so several threads draw them, each with a font of its own.
  // A glyph comes out the same whichever font draws it, as FreeType loads every glyph from
  // the state the size was set up with. All threads are joined before the table is looked
  // at; the caller sees one synchronous call. Fonts are made and deleted here, on the calling
  // thread, as FreeType asks; without memory for another, fewer threads do the work.
  const int wanted = font && font->IsValid() ? CaptureThreads(threads, antialias) : 1;
  CFont copies[kMaxWorkerThreads - 1];
  CFont* fonts[kMaxWorkerThreads] = {font};
  auto copy_font = [&](int thread) {
    bool copied = false;
    try {
      copied = copies[thread - 1].CreateCopy(*font);
    } catch (const std::bad_alloc&) {
    }
    fonts[thread] = &copies[thread - 1];
    return copied;
  };
  // Recaptured even without a face, so the table never keeps an earlier font's glyphs. After
  // the first failure the rest are only emptied: the export is lost, and at the sizes that
  // fail each further capture could take seconds.
  const int failed = RunWorkload(count, wanted, copy_font, [&](int i, int thread) {
    chars[i].Get(fonts[thread], set[i], antialias);
    return chars[i].GetFailure() == CCharacter::Failure::None;
  });
  for (int i = failed + 1; i < count; ++i) chars[i].Set(0, 0, 0, nullptr);
  if (!font || !font->IsValid())
    return Status::Error("No installed font could be loaded for this face.");
  return failed < count ? CaptureFailure(chars[failed], set[failed], font->FilePath()) : Status();
}

CharSet MissingGlyphs(CFont* font, const CharSet& set) {
  CharSet missing;
  if (!font || !font->IsValid()) return missing;
  CDC dc;
  dc.SelectObject(font);
  for (const char32_t c : set)
    if (!dc.HasGlyph(c)) missing.push_back(c);
  return missing;
}

Status WriteSheetFile(const std::string& path, const CCharacter* chars, int antialias,
                      int16_t mincolor, int16_t maxcolor) {
  // Refuse an oversized sheet before the file is touched.
  SheetGeometry geometry;
  if (Status s = MeasureSheet(chars, antialias, &geometry); !s.ok()) return s;
  SheetFile file;
  if (Status s = file.Open(path); !s.ok()) return s;
  if (Status s = WriteSheet(chars, antialias, mincolor, maxcolor, file.stream()); !s.ok()) return s;
  return file.Commit();
}

bool EndsWith(const std::string& path, std::string_view suffix) {
  return path.size() >= suffix.size() &&
         std::equal(suffix.rbegin(), suffix.rend(), path.rbegin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

namespace {

// The sheet's name as the descriptor's folder sees it. Only the folders are resolved: the
// sheet keeps the name it was given, whether or not it is a link to a file that exists yet.
std::string PageFile(const std::string& sheet, const std::string& descriptor) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(fs::absolute(descriptor, error).parent_path(), error);
  const fs::path named = fs::absolute(sheet, error);
  const fs::path target = fs::weakly_canonical(named.parent_path(), error) / named.filename();
  const fs::path relative = target.lexically_relative(folder);
  return (relative.empty() ? fs::path(sheet).filename() : relative).generic_string();
}

}  // namespace

bool IsXmlName(const std::string& path) { return EndsWith(path, ".xml"); }

std::optional<SheetFormat> FormatOfName(const std::string& path) {
  if (EndsWith(path, ".pcx")) return SheetFormat::Pcx;
  if (EndsWith(path, ".png")) return SheetFormat::Png;
  return std::nullopt;
}

Status WriteOutputs(const ExportOutputs& outputs, const CCharacter* chars, const CharSet& set,
                    int antialias, int16_t mincolor, int16_t maxcolor, const FontMetrics& metrics) {
  // Refuse an oversized sheet before any file is touched; the layout is the one geometry
  // every output reads.
  SheetLayout layout;
  if (Status s = LayoutSheet(chars, set, antialias, metrics, &layout); !s.ok()) return s;
  const int count = static_cast<int>(set.size());
  SheetFile sheet, descriptor, header;
  SheetFile* files[3] = {};
  size_t used = 0;

  // A header alone (the dialog's C header type) needs no sheet file: it holds the pixels.
  if (!outputs.sheet.empty() || outputs.header.empty()) {
    if (Status s = sheet.Open(outputs.sheet); !s.ok()) return s;
    const Status written =
        outputs.format == SheetFormat::Png
            ? WritePngSheet(chars, layout.sheet, antialias, mincolor, maxcolor, outputs.alpha,
                            sheet.stream())
            : WriteSheet(chars, antialias, mincolor, maxcolor, sheet.stream(), count);
    if (!written.ok()) return written;
    files[used++] = &sheet;
  }

  if (!outputs.descriptor.empty()) {
    if (Status s = descriptor.Open(outputs.descriptor); !s.ok()) return s;
    if (Status s = WriteDescriptor(layout, metrics, PageFile(outputs.sheet, outputs.descriptor),
                                   outputs.descriptor_format, descriptor.stream());
        !s.ok())
      return s;
    files[used++] = &descriptor;
  }
  if (!outputs.header.empty()) {
    if (Status s = header.Open(outputs.header); !s.ok()) return s;
    const std::string symbol =
        outputs.symbol.empty() ? SymbolOfFileName(outputs.header) : outputs.symbol;
    if (Status s = WriteCHeader(chars, layout, mincolor, maxcolor, symbol, header.stream());
        !s.ok())
      return s;
    files[used++] = &header;
  }
  return CommitAll(files, used);
}

Status RunExport(const ExportSettings& settings, const std::string& path, CCharacter* chars,
                 CharSet* missing) {
  ExportOutputs outputs;
  outputs.sheet = path;
  return RunExport(settings, outputs, chars, missing);
}

Status RunExport(const ExportSettings& settings, const ExportOutputs& outputs,
                 CCharacter* chars, CharSet* missing) {
  // A place that cannot be written is refused before anything is rendered.
  std::vector<std::string> paths;
  if (!outputs.sheet.empty() || outputs.header.empty()) paths.push_back(outputs.sheet);
  for (const std::string* other : {&outputs.descriptor, &outputs.header})
    if (!other->empty()) paths.push_back(*other);
  if (Status s = CheckOutputs(paths.data(), paths.size()); !s.ok()) return s;
  const int count = static_cast<int>(settings.charset.size());
  const int flag = settings.outputmode > 0 ? 1 : 0;
  Status captured;
  FontMetrics metrics;
  {
    CFont font;
    if (Status s = CreateFontFromTexts(settings.face, settings.style, settings.size, flag,
                                       settings.source, &font, settings.px);
        !s.ok())
      return s;
    // Every glyph is as tall as the font's cell: the rows are known before the capture.
    CDC dc;
    dc.SelectObject(&font);
    if (TEXTMETRIC tm; dc.GetTextMetrics(&tm))
      if (Status s = CheckSheetRows(count, tm.tmHeight, flag); !s.ok()) return s;
    if (missing) *missing = MissingGlyphs(&font, settings.charset);
    captured = CaptureCharacters(&font, settings.charset, flag, chars);
    if (captured.ok() && outputs.Describes())
      metrics = MeasureFont(&font, settings.charset, !outputs.descriptor.empty());
  }  // the font is gone before the files are opened
  if (!captured.ok()) return captured;
  return WriteOutputs(outputs, chars, settings.charset, flag, settings.mincolor,
                      settings.maxcolor, metrics);
}
