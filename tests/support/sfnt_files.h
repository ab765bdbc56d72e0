// Big-endian fields of sfnt font files, and TrueType collections made from TrueType files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_fonts {

inline uint32_t Get16(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}
inline uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) << 16 | Get16(b, at + 2); }
inline void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A TrueType collection of the given TrueType files, in order: each font's tables moved by
// where the font now begins.
inline std::string Collection(const std::vector<std::string>& fonts) {
  std::string ttc = "ttcf";
  ttc += std::string("\x00\x01\x00\x00", 4);
  ttc += std::string(4 + 4 * fonts.size(), '\0');
  Put32(ttc, 8, static_cast<uint32_t>(fonts.size()));
  for (size_t k = 0; k < fonts.size(); ++k) {
    ttc.resize((ttc.size() + 3) / 4 * 4, '\0');
    const auto base = static_cast<uint32_t>(ttc.size());
    Put32(ttc, 12 + 4 * k, base);
    std::string font = fonts[k];
    for (uint32_t i = 0, tables = Get16(font, 4); i < tables; ++i)
      Put32(font, 12 + 16 * i + 8, Get32(font, 12 + 16 * i + 8) + base);
    ttc += font;
  }
  return ttc;
}

}  // namespace testing_fonts
