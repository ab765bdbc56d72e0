#include "capture.h"

#include <new>
#include <string>

#include "workers.h"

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
                           Escaped(file) + ": " + entry.GetFailureReason());
  }
  return Status();
}

// What the renderings being captured may hold at once. Each capture thread holds one glyph's
// at a time, so up to about size 150 Antialiased (8 MB a glyph, eight threads) none waits;
// at size 200 about four draw at once. Between captures the pool keeps what the next at a
// common size needs (eight of size 72 Antialiased take 3 MB), so that it finds its pages
// mapped, and gives the rest back.
constexpr size_t kRenderingBytes = size_t{64} << 20;
constexpr size_t kKeptRenderingBytes = size_t{8} << 20;

gdi::RenderPool& CapturePool() {
  static gdi::RenderPool pool(kRenderingBytes);
  return pool;
}

}  // namespace

Status CaptureCharacters(CFont* font, const Rendering& rendering, GlyphTable* table,
                         int threads, Progress* progress, int total) {
  GlyphTable& chars = *table;
  const CharSet& set = chars.set();
  const int count = chars.size();
  const int antialias = rendering.antialias;
  chars.set_rendering(rendering);
  chars.KeepInk(rendering.ink_too && !rendering.whole_ink);
  // The glyphs are independent, so several threads draw them, each with a font of its own.
  // A glyph comes out the same whichever font draws it, as FreeType loads every glyph from
  // the state the size was set up with. All threads are joined before the table is looked
  // at; the caller sees one synchronous call. Fonts are made and deleted here, on the calling
  // thread, as FreeType asks; without memory for another, fewer threads do the work.
  // A glyph with effects is stroked, blurred and composited as well: its threads go by how
  // many glyphs there are (EffectsCaptureThreads). A large set in FreeType's own antialiasing
  // (-m grey) is worth as many as an Antialiased one; a small one is not worth the faces'
  // copies (3,000 ideographs at 48 px: 7 ms on eight threads, 12 on four; the 95 of ASCII at
  // 16 px: a millisecond more processor time).
  const int heavy = antialias || (rendering.grey && count > 256) ? 1 : 0;
  const int wanted = !font || !font->IsValid()   ? 1
                     : rendering.effects.any() ? EffectsCaptureThreads(threads, count)
                                               : CaptureThreads(threads, heavy);
  // The renderings in flight share one budget, with those of any other capture at the same
  // time: at size 200 Antialiased one is 14 MB, and eight at once would be most of the
  // export's memory.
  gdi::RenderPool& pool = CapturePool();
  if (font) font->SetRenderPool(&pool);
  CFont copies[kMaxWorkerThreads - 1];
  CFont* fonts[kMaxWorkerThreads] = {font};
  auto copy_font = [&](int thread) {
    bool copied = false;
    try {
      copied = copies[thread - 1].CreateCopy(*font);
    } catch (const std::bad_alloc&) {
    }
    copies[thread - 1].SetRenderPool(&pool);
    fonts[thread] = &copies[thread - 1];
    return copied;
  };
  // Recaptured even without a face, so the table never keeps an earlier font's glyphs. After
  // the first failure the rest are only emptied: the export is lost, and at the sizes that
  // fail each further capture could take seconds.
  if (progress) progress->total = total < 0 ? count : total;
  const int failed = RunWorkload(count, wanted, copy_font, [&](int i, int thread) {
    if (progress && progress->Cancelled()) return false;
    // ASCII through the 8-bit form, which trims exactly as the code point form does there.
    const char32_t c = set[static_cast<size_t>(i)];
    if (rendering.color && chars[i].GetColor(fonts[thread], c)) {
      // kept in its colours
    } else if (rendering.effects.any() && rendering.whole_ink)
      chars[i].GetEffects(fonts[thread], c, rendering.effects, !rendering.grey);
    else if (rendering.field != FieldKind::None)
      chars[i].GetField(fonts[thread], c, rendering.distance_range / 2,
                        rendering.field == FieldKind::Msdf);
    else if (rendering.grey)
      chars[i].GetCoverage(fonts[thread], c, c > 32, rendering.whole_ink,
                           chars.keeps_ink() ? &chars.Ink(i) : nullptr);
    else if (rendering.whole_ink)
      chars[i].GetInk(fonts[thread], c, antialias);
    else if (chars.keeps_ink())
      chars[i].Get(fonts[thread], c, antialias, &chars.Ink(i));
    else if (c < 0x80)
      chars[i].Get(fonts[thread], static_cast<char>(c), antialias);
    else
      chars[i].Get(fonts[thread], c, antialias);
    if (fonts[thread]) fonts[thread]->ReleaseRendering();  // kept as counts or rows now
    if (progress) progress->done.fetch_add(1, std::memory_order_relaxed);
    return chars[i].GetFailure() == CCharacter::Failure::None &&
           chars.Ink(i).GetFailure() == CCharacter::Failure::None;
  });
  // Every font gave its memory back after its last glyph; the caller's font draws from its own
  // again.
  if (font) font->SetRenderPool(nullptr);
  pool.Trim(kKeptRenderingBytes);
  for (int i = failed + 1; i < count; ++i) {
    chars[i].Set(0, 0, 0, nullptr);
    chars.Ink(i).Set(0, 0, 0, nullptr);
  }
  if (progress && progress->Cancelled()) return Status::Error(kCancelled);
  if (!font || !font->IsValid())
    return Status::Error("No installed font could be loaded for this face.");
  if (failed >= count) return Status();
  const CCharacter& at = chars[failed].GetFailure() != CCharacter::Failure::None
                             ? chars[failed]
                             : chars.Ink(failed);
  return CaptureFailure(at, set[static_cast<size_t>(failed)], font->FilePath());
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
