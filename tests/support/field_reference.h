// Distance-field fonts checked against FreeType: a text descriptor read back, a glyph drawn
// from its page as an engine's shader draws it (bilinear, thresholded at the edge value) at a
// scale, and FreeType's own rendering of the glyph at that scale, placed by the descriptor.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace field_reference {

// The numbers of a text or XML descriptor: common's and distanceField's keys, each char's and
// the kerning pairs. Names with spaces are not read.
struct Descriptor {
  std::map<std::string, int> common;
  std::map<std::string, int> field;
  std::string field_type;
  std::map<char32_t, std::map<std::string, int>> chars;
  std::map<std::pair<char32_t, char32_t>, int> kerning;
};

inline Descriptor ReadDescriptor(const std::string& text) {
  Descriptor d;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::string plain;  // an XML element as a text line: no markup, no quotes
    for (const char c : line)
      if (c != '"' && c != '<' && c != '>' && c != '/') plain += c;
    std::istringstream words(plain);
    std::string tag, word;
    words >> tag;
    std::map<std::string, int> values;
    std::string type;
    while (words >> word) {
      const size_t eq = word.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
      if (key == "fieldType")
        type = value;
      else if (char* end = nullptr; !value.empty()) {
        const long number = std::strtol(value.c_str(), &end, 10);
        if (end != value.c_str() && (*end == '\0' || *end == ','))
          values[key] = static_cast<int>(number);
      }
    }
    if (tag == "common") d.common = values;
    if (tag == "distanceField") d.field = values, d.field_type = type;
    if (tag == "char") d.chars[static_cast<char32_t>(values["id"])] = values;
    if (tag == "kerning")
      d.kerning[{static_cast<char32_t>(values["first"]), static_cast<char32_t>(values["second"])}] =
          values["amount"];
  }
  return d;
}

// One channel of a page, 0 beyond its edges.
struct Plane {
  int width = 0, height = 0;
  std::vector<uint8_t> values;
  double At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0
                                                       : values[static_cast<size_t>(y) * width + x];
  }
  // Bilinear, at (x, y) in pixels with pixel centres at + 0.5, as a GPU samples a texture.
  double Sample(double x, double y) const {
    x -= 0.5, y -= 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    return (At(x0, y0) * (1 - fx) + At(x0 + 1, y0) * fx) * (1 - fy) +
           (At(x0, y0 + 1) * (1 - fx) + At(x0 + 1, y0 + 1) * fx) * fy;
  }
};

// A multi-channel page: red, green and blue, each sampled as Plane samples it, their median the
// value, as an engine's shader reads the field.
struct Channels {
  Plane planes[3];
  int width() const { return planes[0].width; }
  double Sample(double x, double y) const {
    const double r = planes[0].Sample(x, y), g = planes[1].Sample(x, y), b = planes[2].Sample(x, y);
    return std::max(std::min(r, g), std::min(std::max(r, g), b));
  }
};

// A point of a glyph's outline where its direction turns sharply, in pixels of a scale from
// the pen at the line's top.
struct Corner {
  double x = 0, y = 0;
};

// FreeType's 8-bit coverage of a glyph, unhinted, its top-left at (left, top) from the pen at
// the top of the line.
struct Coverage {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> values;
  int At(int x, int y) const {
    x -= left, y -= top;
    return x < 0 || y < 0 || x >= width || y >= height ? 0
                                                       : values[static_cast<size_t>(y) * width + x];
  }
};

// A face sized so that its win-metrics cell (usWinAscent + usWinDescent) is cell pixels.
class Face {
 public:
  Face(const std::string& file, int cell) {
    if (FT_Init_FreeType(&library_) || FT_New_Face(library_, file.c_str(), 0, &face_)) return;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    units_ = os2 ? os2->usWinAscent + os2->usWinDescent : face_->ascender - face_->descender;
    cell_ = cell;
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  bool ok() const { return face_ && units_ > 0; }

  // The glyph of c at scale times the size, its baseline base * scale below the line's top.
  Coverage Render(char32_t c, int scale, int base) const {
    Coverage cov;
    const double em =
        static_cast<double>(cell_) * scale * face_->units_per_EM / static_cast<double>(units_);
    if (FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) ||
        FT_Load_Char(face_, c, FT_LOAD_NO_HINTING) ||
        FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL))
      return cov;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    cov.left = face_->glyph->bitmap_left;
    cov.top = base * scale - face_->glyph->bitmap_top;
    cov.width = static_cast<int>(bm.width);
    cov.height = static_cast<int>(bm.rows);
    for (int y = 0; y < cov.height; ++y)
      cov.values.insert(cov.values.end(), bm.buffer + y * bm.pitch,
                        bm.buffer + y * bm.pitch + bm.width);
    return cov;
  }

  // The corners of c's unhinted outline at scale times the size, where the direction turns by
  // more than turn radians; the edges either side at least reach pixels long (page pixels,
  // so at scale times that), as shorter ones make no corner a reader could see.
  std::vector<Corner> Corners(char32_t c, int scale, int base, double turn, double reach) const {
    std::vector<Corner> corners;
    const double em =
        static_cast<double>(cell_) * scale * face_->units_per_EM / static_cast<double>(units_);
    if (FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) ||
        FT_Load_Char(face_, c, FT_LOAD_NO_HINTING))
      return corners;
    // Each segment's ends, tangents there and chord, contour by contour.
    struct Segment {
      double x0, y0, x1, y1, dx0, dy0, dx1, dy1;
    };
    std::vector<std::vector<Segment>> contours;
    struct Walk {
      std::vector<std::vector<Segment>>* contours;
      double x = 0, y = 0;
      void Add(double cx0, double cy0, double cx1, double cy1, double x1, double y1) {
        if (x1 == x && y1 == y) return;
        auto tangent = [](double ax, double ay, double bx, double by, double fx, double fy,
                          double* dx, double* dy) {
          *dx = bx - ax, *dy = by - ay;
          if (*dx == 0 && *dy == 0) *dx = fx - ax, *dy = fy - ay;
        };
        Segment s{x, y, x1, y1, 0, 0, 0, 0};
        tangent(x, y, cx0, cy0, x1, y1, &s.dx0, &s.dy0);
        tangent(cx1, cy1, x1, y1, x, y, &s.dx1, &s.dy1);
        contours->back().push_back(s);
        x = x1, y = y1;
      }
    } walk{&contours};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
      auto* w = static_cast<Walk*>(user);
      w->contours->emplace_back();
      w->x = static_cast<double>(to->x) / 64, w->y = static_cast<double>(to->y) / 64;
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
      auto* w = static_cast<Walk*>(user);
      const double x = static_cast<double>(to->x) / 64, y = static_cast<double>(to->y) / 64;
      w->Add(w->x, w->y, x, y, x, y);
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
      auto* w = static_cast<Walk*>(user);
      const double cx = static_cast<double>(control->x) / 64;
      const double cy = static_cast<double>(control->y) / 64;
      w->Add(cx, cy, cx, cy, static_cast<double>(to->x) / 64, static_cast<double>(to->y) / 64);
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to,
                        void* user) {
      auto* w = static_cast<Walk*>(user);
      w->Add(static_cast<double>(c1->x) / 64, static_cast<double>(c1->y) / 64,
             static_cast<double>(c2->x) / 64, static_cast<double>(c2->y) / 64,
             static_cast<double>(to->x) / 64, static_cast<double>(to->y) / 64);
      return 0;
    };
    if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &walk)) return corners;
    const double least = reach * scale;
    for (const auto& contour : contours)
      for (size_t k = 0; k < contour.size(); ++k) {
        const Segment& a = contour[(k + contour.size() - 1) % contour.size()];
        const Segment& b = contour[k];
        const double la = std::hypot(a.x1 - a.x0, a.y1 - a.y0);
        const double lb = std::hypot(b.x1 - b.x0, b.y1 - b.y0);
        const double cross = a.dx1 * b.dy0 - a.dy1 * b.dx0, dot = a.dx1 * b.dx0 + a.dy1 * b.dy0;
        if (la >= least && lb >= least && std::abs(std::atan2(cross, dot)) > turn)
          corners.push_back({b.x0, base * scale - b.y0});
      }
    return corners;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  long units_ = 0;
  int cell_ = 0;
};

// How a glyph drawn from its field at a scale matches FreeType's: the intersection over union
// of the two shapes (pixels at or above half coverage, at or above the edge value), the mean
// distance between the edges in pixels of that scale, where FreeType's pixels are about half
// covered and its edge is known to within a pixel's fraction, and the gross errors.
struct Match {
  double intersection = 0, union_ = 0;
  double displacement = 0;  // summed
  // Pixels of one shape and not the other where the field is half a page pixel or more from
  // its edge: no rounding of a corner, but a gap or a reversed sign.
  int gross = 0;
  int edge_pixels = 0;
  double iou() const { return union_ > 0 ? intersection / union_ : 1.0; }
  double mean_displacement() const { return edge_pixels ? displacement / edge_pixels : 0.0; }
  void Add(const Match& m) {
    intersection += m.intersection, union_ += m.union_;
    displacement += m.displacement, edge_pixels += m.edge_pixels, gross += m.gross;
  }
};

// The glyph of rectangle (x, y, width, height) on page, drawn with its offsets at scale from
// the pen at the line's top, against reference. The field's value edge is on the outline and
// one value step is range / 256 pixels of the page.
template <typename Page>
Match Compare(const Page& page, const std::map<std::string, int>& ch, int scale,
                     double edge, double range, const Coverage& reference) {
  const int x = ch.at("x"), y = ch.at("y"), w = ch.at("width"), h = ch.at("height");
  const int xo = ch.at("xoffset"), yo = ch.at("yoffset");
  const int x0 = std::min(xo * scale, reference.left), y0 = std::min(yo * scale, reference.top);
  const int x1 = std::max((xo + w) * scale, reference.left + reference.width);
  const int y1 = std::max((yo + h) * scale, reference.top + reference.height);
  Match m;
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) {
      // Where the pixel's centre falls on the page; outside the rectangle the quad draws
      // nothing.
      const double u = (px + 0.5) / scale - xo, v = (py + 0.5) / scale - yo;
      const bool on_quad = u >= 0 && v >= 0 && u < w && v < h;
      const double value = on_quad ? page.Sample(x + u, y + v) : 0.0;
      const int c = reference.At(px, py);
      const bool ours = value >= edge, theirs = c >= 128;
      m.intersection += ours && theirs;
      m.union_ += ours || theirs;
      m.gross += ours != theirs && std::abs(value - edge) / 256.0 * range >= 0.5;
      if (c >= 64 && c <= 192) {
        // Signed distances inside the outline, in pixels of this scale: ours from the field,
        // FreeType's from a pixel about half covered by a locally straight edge.
        const double distance = (value - edge) / 256.0 * range * scale;
        m.displacement += std::abs(distance - (c / 255.0 - 0.5));

        ++m.edge_pixels;
      }
    }
  return m;
}

// How far the edge a glyph draws from its page at scale (as Compare draws it) lies from the
// outline's corner, in pixels of that scale: the nearest place within radius where the drawn
// shape changes sides; radius when there is none.
template <typename Page>
double CornerOffset(const Page& page, const std::map<std::string, int>& ch, int scale,
                    double edge, const Corner& corner, double radius) {
  const int x = ch.at("x"), y = ch.at("y"), w = ch.at("width"), h = ch.at("height");
  const int xo = ch.at("xoffset"), yo = ch.at("yoffset");
  auto inside = [&](double px, double py) {
    const double u = px / scale - xo, v = py / scale - yo;
    return u >= 0 && v >= 0 && u < w && v < h && page.Sample(x + u, y + v) >= edge;
  };
  const double step = 1.0 / 16;
  const int n = static_cast<int>(radius / step);
  double best = radius;
  for (int j = -n; j <= n; ++j)
    for (int i = -n; i <= n; ++i) {
      const double px = corner.x + i * step, py = corner.y + j * step;
      const bool here = inside(px, py);
      for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{0, 1}})
        if (inside(px + di * step, py + dj * step) != here)
          best = std::min(best, std::hypot(i * step + di * step / 2, j * step + dj * step / 2));
    }
  return best;
}

}  // namespace field_reference
