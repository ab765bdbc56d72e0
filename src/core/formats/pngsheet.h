// PNG writer: the font sheet as an indexed PNG of the PCX's greys, or with a white palette
// whose transparency is the ink, for engines that tint their text; at the smallest depth that
// holds the sheet's colours. Bands of rows are composed and compressed on the export's worker
// threads and written in order, libpng framing the chunks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "glyphtable.h"
#include "layout.h"
#include "status.h"

// Composes the sheet of the table as laid out (as LayoutSheet gave it) and writes it to f as
// PNG.
// Indexed: the PCX's pixels and palette (at 1, 2 or 4 bits a palette of the few colours the
// sheet can hold, as a Monochrome sheet's 0, 254 and 255; else 8 bits, index k grey k). Alpha: indexed too, every index white, its tRNS alpha
// the ink (Monochrome 255 or 0; Antialiased n x 255 / 64 for a block of n ink pixels, rounded),
// 0 on the grid and outside the glyphs, so that every decoder expands it to the same white and
// alpha; the colour range plays no part. A distance field's values are the grey levels, or the
// alpha: 0 outside the glyphs; a multi-channel field's page is RGB with alpha 255, the
// channels as red, green and blue. For RGBA pages (Rendering::rgba) 8-bit RGBA, straight
// alpha, as RgbaComposer composes them. An error when memory cannot be had. Write
// errors are left in f (ferror).
// The bands are shared among up to threads threads, 0 for one a processor.
Status WritePngSheet(const GlyphTable& glyphs, const SheetLayout& layout, bool alpha, FILE* f,
                     int threads = 0);
