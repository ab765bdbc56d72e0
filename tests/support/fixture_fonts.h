// Helpers shared by the tests that render with the fixture fonts.
#pragma once

#include <memory>
#include <string>

#include "gdi.h"

namespace testing_fonts {

inline constexpr char kFixtureFace[] = "Glyphgrid Fixture";  // BDF, cell 80: ascent 64, descent 16

// A font made from a description of the given face, height, weight and italic flag.
inline std::unique_ptr<CFont> MakeFont(const std::string& face, int height, int weight = 400,
                                       bool italic = false) {
  LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWeight = static_cast<int16_t>(weight);
  lf.lfItalic = italic ? 1 : 0;
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  auto font = std::make_unique<CFont>();
  font->CreateFontIndirect(&lf);
  return font;
}

}  // namespace testing_fonts
