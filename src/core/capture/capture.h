// The capture stage: every character of a table's set drawn from one font, on worker threads.
#pragma once

#include "charset.h"
#include "gdi.h"
#include "glyphtable.h"
#include "progress.h"
#include "rendering.h"
#include "status.h"

// Captures every character of the table's set with font, entry i with CCharacter::Get (in its
// colours, CCharacter::GetColor, when the rendering keeps colour and it is a colour glyph), and
// records rendering in the table. An error when a glyph could not be captured (too wide for a
// bitmap, damaged in the font, or no memory), naming the lowest such character, the entries
// after it left empty; or when font has no face. threads (1 to kMaxWorkerThreads) draw the
// glyphs at once; 0 takes the default. The table is the same for any number. progress, when
// given, counts the characters drawn; a cancel there stops the capture between characters
// with the error kCancelled. A capture that is one share of a larger one (several fonts) gives
// the whole count as total, which progress then tells, the shares' counts adding up in it.
Status CaptureCharacters(CFont* font, const Rendering& rendering, GlyphTable* table,
                         int threads = 0, Progress* progress = nullptr, int total = -1);

// The codes of the set that the font's face has no glyph for, and draws as its missing glyph.
CharSet MissingGlyphs(CFont* font, const CharSet& set);
