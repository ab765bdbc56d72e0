// A BDF font's glyphs read back as the pixels they set, for the tests that hold a BDF font to
// a rendering.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace bdf_reference {

// Each set pixel of a BDF font's glyphs, right of the pen and up from the baseline.
inline std::map<char32_t, std::set<std::pair<int, int>>> ReadBdfInk(const std::string& text) {
  std::map<char32_t, std::set<std::pair<int, int>>> ink;
  std::istringstream lines(text);
  char32_t code = 0;
  int w = 0, h = 0, xo = 0, yo = 0, row = -1;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "ENCODING") {
      unsigned long c = 0;
      words >> c;
      code = static_cast<char32_t>(c);
      ink[code];
    } else if (key == "BBX") {
      words >> w >> h >> xo >> yo;
    } else if (key == "BITMAP") {
      row = 0;
    } else if (key == "ENDCHAR") {
      row = -1;
    } else if (row >= 0) {
      const unsigned long bits = std::stoul(key, nullptr, 16);
      const int width = static_cast<int>(key.size()) * 4;
      for (int x = 0; x < w; ++x)
        if ((bits >> (width - 1 - x)) & 1) ink[code].insert({xo + x, yo + h - 1 - row});
      ++row;
    }
  }
  return ink;
}

}  // namespace bdf_reference
