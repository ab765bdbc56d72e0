// FreeType sized as the graphics stand-in sizes a face for a cell height, for the floors the
// benchmark sets beside the exporter.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>

// The cell is the height: the OS/2 win-metrics cell scaled to it, to the nearest whole em where
// the hinted face rounds its em (head flag bit 3), else exactly.
inline FT_Error SizeFaceToCell(FT_Face face, int height) {
  int64_t asc = face->ascender, desc = -face->descender;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    asc = os2->usWinAscent;
    desc = os2->usWinDescent;
  }
  const int64_t upem = face->units_per_EM, units = asc + desc;
  int64_t scale = ((int64_t{height} << 23) + units) / (units * 2);  // 16.16 of 26.6 pixels
  if (auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
      head && (head->Flags & 8)) {
    const int64_t ppem = std::max<int64_t>(1, (2 * height * upem + units) / (2 * units));
    scale = ((ppem << 23) + upem) / (upem * 2);
  }
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_SCALES, static_cast<FT_Long>(scale),
                             static_cast<FT_Long>(scale), 0, 0};
  return FT_Request_Size(face, &request);
}
