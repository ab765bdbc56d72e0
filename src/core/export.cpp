#include "export.h"

#include "fontdesc.h"
#include "sheetfile.h"

namespace {

// Why the capture of character c could not be made, or ok.
Status CaptureFailure(const CCharacter& entry, int c) {
  switch (entry.GetFailure()) {
    case CCharacter::Failure::None:
      break;
    case CCharacter::Failure::TooWide:
      return Status::Error("The character '" + std::string(1, static_cast<char>(c)) +
                           "' is too wide at this size: its bitmap would be wider than 32767 "
                           "pixels; choose a smaller size.");
    case CCharacter::Failure::NoMemory:
      return Status::Error("There is not enough memory to capture the characters at this "
                           "size; choose a smaller size.");
  }
  return Status();
}

}  // namespace

Status CaptureCharacters(CFont* font, int antialias, CCharacter* chars) {
  // Recaptured even without a face, so the table never keeps an earlier font's glyphs. After
  // the first failure the rest are only emptied: the export is lost, and at the sizes that
  // fail each further capture could take seconds.
  Status failed;
  for (int c = kFirstChar; c < kFirstChar + kCharCount; ++c) {
    CCharacter& entry = chars[c - kFirstChar];
    if (!failed.ok()) {
      entry.Set(0, 0, 0, nullptr);
      continue;
    }
    entry.Get(font, static_cast<char>(c), antialias);
    failed = CaptureFailure(entry, c);
  }
  if (!font || !font->IsValid())
    return Status::Error("No installed font could be loaded for this face.");
  return failed;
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

Status RunExport(const ExportSettings& settings, const std::string& path, CCharacter* chars) {
  const int flag = settings.outputmode > 0 ? 1 : 0;
  LOGFONT lf;
  if (Status s = MakeFontDescription(settings.face, settings.style, settings.size, flag, &lf);
      !s.ok())
    return s;
  Status captured;
  {
    CFont font;
    font.CreateFontIndirect(&lf);
    captured = CaptureCharacters(&font, flag, chars);
  }  // the font is gone before the file is opened
  if (!captured.ok()) return captured;
  return WriteSheetFile(path, chars, flag, settings.mincolor, settings.maxcolor);
}
