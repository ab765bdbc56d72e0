// The font sheet as PCX: the layout's glyphs composed a band of rows at a time and written
// through the PCX writer (pcx.h), 8-bit indexed with the grey palette.
#pragma once

#include <cstdio>

#include "glyphtable.h"
#include "layout.h"
#include "status.h"

// Writes the sheet of the table as laid out (as LayoutSheet gave it) to f. An error, with
// nothing written, when its memory cannot be had. Write errors are left in f (ferror).
Status WritePcxSheet(const GlyphTable& glyphs, const SheetLayout& layout, FILE* f);
