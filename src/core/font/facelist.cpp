/*
 * Builds the sorted list of installed font families. ListFaces passes its vector through the
 * enumeration's LPARAM to CollectFace, which drops repeats, and then sorts it; both steps rest on
 * one ASCII case-folding comparison.
 */
#include "facelist.h"

#include <algorithm>

#include "gdi.h"

namespace {
int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes above 127 compare unsigned and unfolded, so accented UTF-8 names sort after ASCII
    // ones.
    const int ca = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : static_cast<unsigned char>(a[i]);
    const int cb = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CollectFace(LOGFONT* lf, TEXTMETRIC*, int, LPARAM lParam) {
  auto* faces = reinterpret_cast<std::vector<std::string>*>(lParam);
  const std::string name = lf->lfFaceName;
  // The first spelling met is kept; returning 1 continues the enumeration.
  if (std::none_of(faces->begin(), faces->end(),
                   [&](const std::string& f) { return FaceNameEquals(f, name); }))
    faces->push_back(name);
  return 1;
}
}  // namespace

bool FaceNameLess(const std::string& a, const std::string& b) {
  const int c = CompareNoCase(a, b);
  // Names differing only in case still get a fixed order: "Arial" before "arial".
  return c != 0 ? c < 0 : a < b;
}

bool FaceNameEquals(const std::string& a, const std::string& b) { return CompareNoCase(a, b) == 0; }

std::vector<std::string> ListFaces() {
  std::vector<std::string> faces;
  CDC dc;
  EnumFontFamilies(&dc, nullptr, CollectFace, reinterpret_cast<LPARAM>(&faces));
  std::sort(faces.begin(), faces.end(), FaceNameLess);
  return faces;
}
