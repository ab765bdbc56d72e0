// Multi-channel distance fields of outline glyphs. The outline's edges are coloured so that the
// two edges at every corner differ in two of the three channels; each channel holds the signed
// pseudo-distance to its nearest edge, so that the median of the three, sampled bilinearly,
// meets at the corner where a single field rounds it off. The sign is the outline's fill by the
// non-zero rule, and places where the channels would draw an edge the outline has not are
// given the plain distance.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "fontsystem.h"

namespace gdi {
namespace {

struct Vec {
  double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }
Vec Unit(Vec a) {
  const double n = Length(a);
  return n > 0 ? Vec{a.x / n, a.y / n} : Vec{};
}
Vec Lerp(Vec a, Vec b, double t) { return a + t * (b - a); }

// The real roots of a t^3 + b t^2 + c t + d, at most three, into roots; their count.
int SolveCubic(double a, double b, double c, double d, double roots[3]) {
  if (std::abs(a) < 1e-12 * (std::abs(b) + std::abs(c) + std::abs(d)) || a == 0) {
    if (std::abs(b) < 1e-14) {
      if (c == 0) return 0;
      roots[0] = -d / c;
      return 1;
    }
    const double disc = c * c - 4 * b * d;
    if (disc < 0) return 0;
    const double s = std::sqrt(disc);
    roots[0] = (-c - s) / (2 * b), roots[1] = (-c + s) / (2 * b);
    return 2;
  }
  b /= a, c /= a, d /= a;
  const double q = (b * b - 3 * c) / 9, r = (b * (2 * b * b - 9 * c) + 27 * d) / 54;
  const double q3 = q * q * q;
  if (r * r < q3) {
    const double theta = std::acos(std::clamp(r / std::sqrt(q3), -1.0, 1.0));
    const double m = -2 * std::sqrt(q);
    roots[0] = m * std::cos(theta / 3) - b / 3;
    roots[1] = m * std::cos((theta + 2 * M_PI) / 3) - b / 3;
    roots[2] = m * std::cos((theta - 2 * M_PI) / 3) - b / 3;
    return 3;
  }
  double u = -std::cbrt(std::abs(r) + std::sqrt(r * r - q3));
  if (r < 0) u = -u;
  roots[0] = u + (u != 0 ? q / u : 0) - b / 3;
  return 1;
}

// Channels an edge counts for, as bits: red 1, green 2, blue 4.
enum Colour : uint8_t { kCyan = 6, kMagenta = 5, kYellow = 3, kWhite = 7 };

// How far a point is from an edge, signed (positive left of its direction), where along it
// the nearest point lies (0 and 1 at its ends), and how nearly the way to it runs along the
// edge there (0 square to it, 1 along it), which decides between edges that meet at a corner.
struct Distance {
  double d = 1e300;
  double along = 1;
  double t = 0;
  bool CloserThan(const Distance& o) const {
    const double a = std::abs(d), b = std::abs(o.d);
    return a < b - 1e-9 || (a <= b + 1e-9 && along < o.along);
  }
};

// A line, quadratic or cubic segment of the outline, in pixels, y up.
struct Edge {
  int order = 1;
  Vec p[4];
  uint8_t colour = kWhite;
  Vec lo, hi;  // its control points' box, which holds it

  Vec Point(double t) const {
    const double s = 1 - t;
    if (order == 1) return Lerp(p[0], p[1], t);
    if (order == 2) return (s * s) * p[0] + (2 * s * t) * p[1] + (t * t) * p[2];
    return (s * s * s) * p[0] + (3 * s * s * t) * p[1] + (3 * s * t * t) * p[2] +
           (t * t * t) * p[3];
  }
  Vec Derivative(double t) const {
    const double s = 1 - t;
    if (order == 1) return p[1] - p[0];
    if (order == 2) return (2 * s) * (p[1] - p[0]) + (2 * t) * (p[2] - p[1]);
    return (3 * s * s) * (p[1] - p[0]) + (6 * s * t) * (p[2] - p[1]) + (3 * t * t) * (p[3] - p[2]);
  }
  Vec Second(double t) const {
    if (order == 1) return {};
    if (order == 2) return 2 * (p[2] - 2 * p[1] + p[0]);
    return (6 * (1 - t)) * (p[2] - 2 * p[1] + p[0]) + (6 * t) * (p[3] - 2 * p[2] + p[1]);
  }
  // The direction at t, taken from the next distinct control point where one coincides with
  // an end.
  Vec Direction(double t) const {
    const Vec d = Derivative(t);
    if (Dot(d, d) > 1e-18 || order == 1) return d;
    if (t < 0.5) {
      for (int k = 1; k <= order; ++k)
        if (Dot(p[k] - p[0], p[k] - p[0]) > 1e-18) return p[k] - p[0];
    } else {
      for (int k = order - 1; k >= 0; --k)
        if (Dot(p[order] - p[k], p[order] - p[k]) > 1e-18) return p[order] - p[k];
    }
    return d;
  }
  Vec Start() const { return p[0]; }
  Vec End() const { return p[order]; }
  void Bound() {
    lo = hi = p[0];
    for (int k = 1; k <= order; ++k) {
      lo = {std::min(lo.x, p[k].x), std::min(lo.y, p[k].y)};
      hi = {std::max(hi.x, p[k].x), std::max(hi.y, p[k].y)};
    }
  }
  // The least distance any point of the edge can be from q.
  double Nearest(Vec q) const {
    const double dx = std::max({lo.x - q.x, 0.0, q.x - hi.x});
    const double dy = std::max({lo.y - q.y, 0.0, q.y - hi.y});
    return std::sqrt(dx * dx + dy * dy);
  }
  // The part from t0 to t1, by de Casteljau.
  Edge Part(double t0, double t1) const {
    Edge e = *this;
    if (order == 1) {
      e.p[0] = Point(t0), e.p[1] = Point(t1);
    } else {
      // Control points of the part: the blossom of the curve at (t0, t1) combinations.
      auto blossom = [&](double a, double b, double c) {
        Vec q[4] = {p[0], p[1], p[2], p[3]};
        const double args[3] = {a, b, c};
        for (int level = 0; level < order; ++level)
          for (int k = 0; k < order - level; ++k) q[k] = Lerp(q[k], q[k + 1], args[level]);
        return q[0];
      };
      if (order == 2) {
        e.p[0] = blossom(t0, t0, 0), e.p[1] = blossom(t0, t1, 0), e.p[2] = blossom(t1, t1, 0);
      } else {
        e.p[0] = blossom(t0, t0, t0), e.p[1] = blossom(t0, t0, t1);
        e.p[2] = blossom(t0, t1, t1), e.p[3] = blossom(t1, t1, t1);
      }
    }
    e.Bound();
    return e;
  }

  Distance To(Vec q) const {
    Distance best;
    auto consider = [&](double t) {
      const Vec at = Point(t), to = q - at;
      const double dist = Length(to);
      if (dist >= std::abs(best.d) + 1e-12) return;
      const Vec dir = Unit(Direction(t));
      Distance c;
      c.d = Cross(dir, to) >= 0 ? dist : -dist;
      c.along = dist > 0 ? std::abs(Dot(dir, Unit(to))) : 0;
      c.t = t;
      if (c.CloserThan(best)) best = c;
    };
    if (order == 1) {
      const Vec ab = p[1] - p[0];
      const double len2 = Dot(ab, ab);
      consider(len2 > 0 ? std::clamp(Dot(q - p[0], ab) / len2, 0.0, 1.0) : 0.0);
      return best;
    }
    consider(0);
    consider(1);
    if (order == 2) {
      // (B(t) - q) . B'(t) = 0 is a cubic in t: its roots within the edge.
      const Vec a = p[1] - p[0], b = p[2] - 2 * p[1] + p[0], w = p[0] - q;
      double roots[3];
      const int n =
          SolveCubic(Dot(b, b), 3 * Dot(a, b), 2 * Dot(a, a) + Dot(w, b), Dot(w, a), roots);
      for (int k = 0; k < n; ++k)
        if (roots[k] > 0 && roots[k] < 1) consider(roots[k]);
      return best;
    }
    // Newton's method on (B(t) - q) . B'(t) = 0 from starts along the curve.
    const int starts = order == 2 ? 4 : 6;
    for (int s = 0; s < starts; ++s) {
      double t = (s + 0.5) / starts;
      for (int step = 0; step < 6; ++step) {
        const Vec r = Point(t) - q, d1 = Derivative(t), d2 = Second(t);
        const double f = Dot(r, d1), df = Dot(d1, d1) + Dot(r, d2);
        if (df <= 0) break;
        t = std::clamp(t - f / df, 0.0, 1.0);
      }
      consider(t);
    }
    return best;
  }

  // The distance to the edge extended along its tangent beyond the end nearest q, where that
  // is nearer: the corner's two channels then meet as the two edges' lines do.
  double Pseudo(Vec q, const Distance& d) const {
    if (d.t <= 0) {
      const Vec dir = Unit(Direction(0)), to = q - Start();
      if (Dot(to, dir) < 0) {
        const double pd = Cross(dir, to);
        if (std::abs(pd) <= std::abs(d.d)) return pd;
      }
    } else if (d.t >= 1) {
      const Vec dir = Unit(Direction(1)), to = q - End();
      if (Dot(to, dir) > 0) {
        const double pd = Cross(dir, to);
        if (std::abs(pd) <= std::abs(d.d)) return pd;
      }
    }
    return d.d;
  }
};

using Contour = std::vector<Edge>;

struct Decomposer {
  std::vector<Contour> contours;
  Vec pen;
  static Vec At(const FT_Vector* v) {
    return {static_cast<double>(v->x) / 64, static_cast<double>(v->y) / 64};
  }
  void Add(Edge e) {
    bool degenerate = true;
    for (int k = 1; k <= e.order; ++k)
      degenerate = degenerate && std::abs(e.p[k].x - e.p[0].x) < 1e-9 &&
                   std::abs(e.p[k].y - e.p[0].y) < 1e-9;
    pen = e.End();
    if (degenerate || contours.empty()) return;
    e.Bound();
    contours.back().push_back(e);
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->contours.emplace_back();
  d->pen = Decomposer::At(to);
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  Edge e;
  e.order = 1, e.p[0] = d->pen, e.p[1] = Decomposer::At(to);
  d->Add(e);
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  Edge e;
  e.order = 2, e.p[0] = d->pen, e.p[1] = Decomposer::At(control), e.p[2] = Decomposer::At(to);
  d->Add(e);
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  Edge e;
  e.order = 3, e.p[0] = d->pen, e.p[1] = Decomposer::At(c1), e.p[2] = Decomposer::At(c2);
  e.p[3] = Decomposer::At(to);
  d->Add(e);
  return 0;
}

// Where the direction turns by more than about 8 degrees (the sine of 3 radians, as the
// method's usual threshold), or backwards.
bool IsCorner(Vec a, Vec b) {
  a = Unit(a), b = Unit(b);
  return Dot(a, b) <= 0 || std::abs(Cross(a, b)) > std::sin(3.0);
}

// Colours a contour's edges: all white without corners; about a single corner thirds of the
// contour cyan, white and yellow; else each run of edges between corners a colour other than
// its neighbours', cyan and magenta alternating, yellow for the last of an odd number.
void ColourContour(Contour& contour) {
  std::vector<size_t> corners;
  for (size_t k = 0; k < contour.size(); ++k) {
    const Edge& previous = contour[(k + contour.size() - 1) % contour.size()];
    if (IsCorner(previous.Direction(1), contour[k].Direction(0))) corners.push_back(k);
  }
  if (corners.empty()) {
    for (Edge& e : contour) e.colour = kWhite;
    return;
  }
  if (corners.size() == 1) {
    // A teardrop: three runs are needed, so a contour of fewer edges is split into thirds.
    std::rotate(contour.begin(), contour.begin() + static_cast<long>(corners[0]), contour.end());
    if (contour.size() < 3) {
      Contour split;
      for (const Edge& e : contour)
        for (int k = 0; k < 3; ++k) split.push_back(e.Part(k / 3.0, (k + 1) / 3.0));
      contour.swap(split);
    }
    const uint8_t colours[3] = {kCyan, kWhite, kYellow};
    const size_t n = contour.size();
    for (size_t k = 0; k < n; ++k) contour[k].colour = colours[3 * k / n];
    return;
  }
  const size_t runs = corners.size();
  for (size_t r = 0; r < runs; ++r) {
    const uint8_t colour = r + 1 == runs && runs % 2 ? kYellow : r % 2 ? kMagenta : kCyan;
    for (size_t k = corners[r]; k != corners[(r + 1) % runs]; k = (k + 1) % contour.size())
      contour[k].colour = colour;
  }
}

// The crossings of the outline's flattened contours with horizontal lines, for the non-zero
// fill at any point of those lines.
class Fill {
 public:
  Fill(const std::vector<Contour>& contours, double top, double step, int lines)
      : top_(top), step_(step), lines_(static_cast<size_t>(lines)) {
    std::vector<Vec> poly;
    for (const Contour& contour : contours) {
      poly.clear();
      for (const Edge& e : contour) {
        double control = 0;
        for (int k = 0; k < e.order; ++k) control += Length(e.p[k + 1] - e.p[k]);
        const int n = e.order == 1 ? 1 : std::clamp(static_cast<int>(control * 4), 2, 64);
        for (int k = 0; k < n; ++k) poly.push_back(e.Point(static_cast<double>(k) / n));
      }
      for (size_t k = 0; k < poly.size(); ++k) AddSegment(poly[k], poly[(k + 1) % poly.size()]);
    }
    for (auto& line : lines_) {
      std::sort(line.begin(), line.end(), [](const Crossing& a, const Crossing& b) {
        return a.x < b.x;
      });
      for (size_t k = line.size(); k-- > 1;) line[k - 1].after += line[k].after;
    }
  }
  // Whether the point on line k (top - k * step), x across, is inside.
  bool Inside(int k, double x) const {
    const auto& line = lines_[static_cast<size_t>(k)];
    const auto it = std::upper_bound(line.begin(), line.end(), x,
                                     [](double v, const Crossing& c) { return v < c.x; });
    return it != line.end() && it->after != 0;
  }

 private:
  struct Crossing {
    double x;
    int after;  // the winding of the crossings from this one rightwards
  };
  void AddSegment(Vec a, Vec b) {
    if (a.y == b.y) return;
    const int winding = b.y > a.y ? 1 : -1;
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // Lines at y with y0 <= y < y1.
    const double k0 = (top_ - y1) / step_, k1 = (top_ - y0) / step_;
    for (long k = std::max(0L, static_cast<long>(std::floor(k0)));
         k <= static_cast<long>(std::ceil(k1)) && k < static_cast<long>(lines_.size()); ++k) {
      const double y = top_ - static_cast<double>(k) * step_;
      if (y < y0 || y >= y1) continue;
      const double x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
      lines_[static_cast<size_t>(k)].push_back({x, winding});
    }
  }
  double top_, step_;
  std::vector<std::vector<Crossing>> lines_;
};

uint8_t Byte(double d, int spread) {
  return static_cast<uint8_t>(std::clamp(std::lround(128 + d * 128 / spread), 0L, 255L));
}

double Median(double a, double b, double c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

bool Font::RenderMsdf(char32_t c, int spread, std::vector<uint8_t>* pixels, CharField* field) {
  // Runs on the capture's threads, which no exception may leave: memory that runs out fails
  // the glyph as FreeType's own shortage would.
  try {
    return DrawMsdf(c, spread, pixels, field);
  } catch (const std::bad_alloc&) {
    *field = CharField{};
    return false;
  }
}

bool Font::DrawMsdf(char32_t c, int spread, std::vector<uint8_t>* pixels, CharField* field) {
  *field = CharField{};
  if (spread < 2 || spread > 32) return false;
  FT_GlyphSlot slot = LoadForRenderer(c);
  if (!slot) {
    field->failure = Failure();
    return false;
  }
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
    field->failure =
        "a multi-channel distance field is drawn from outlines: a bitmap face has none";
    return false;
  }
  FT_Outline* outline = &slot->outline;
  if (outline->n_points == 0) return true;  // no ink, no field
  // Positive inside: left of the edges' direction for outlines filled on their left.
  const double inward =
      FT_Outline_Get_Orientation(outline) == FT_ORIENTATION_POSTSCRIPT ? 1.0 : -1.0;

  Decomposer decomposer;
  const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  if (FT_Outline_Decompose(outline, &funcs, &decomposer) != 0) {
    field->failure = "the glyph's outline could not be read";
    return false;
  }
  std::vector<Edge> edges;
  for (Contour& contour : decomposer.contours) {
    if (contour.empty()) continue;
    ColourContour(contour);
    edges.insert(edges.end(), contour.begin(), contour.end());
  }
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  // The outline's box rounded out to whole pixels, the range's half around it.
  auto down = [](FT_Pos v) { return static_cast<int>(std::floor(static_cast<double>(v) / 64)); };
  auto up = [](FT_Pos v) { return static_cast<int>(std::ceil(static_cast<double>(v) / 64)); };
  const int left = down(box.xMin) - spread, top = up(box.yMax) + spread;
  const int width = up(box.xMax) + spread - left, rows = top - (down(box.yMin) - spread);
  if (edges.empty() || width <= 0 || rows <= 0) return true;

  const size_t count = static_cast<size_t>(width) * rows;
  // Per pixel the three channels' distances and the plain one, in pixels, positive inside.
  std::vector<double> channels(3 * count), plain(count);
  pixels->resize(3 * count);
  // Lines a quarter pixel apart from the top pixels' centres: the pixels' centres on every
  // fourth, the points between them that the clash check samples on the others.
  const Fill fill(decomposer.contours, top - 0.5, 0.25, 4 * (rows - 1) + 1);
  auto centre = [&](int x, int y) { return Vec{left + x + 0.5, top - y - 0.5}; };

  size_t recent[4] = {0, 0, 0, 0};  // the last pixel's nearest edges, tried first
  const double far = spread + 1.0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) {
      const Vec q = centre(x, y);
      const size_t i = static_cast<size_t>(y) * width + x;
      const bool inside = fill.Inside(4 * y, q.x);
      // A pixel more than a pixel beyond the range from every edge reads as far inside or
      // outside in every channel: between it and its neighbours the channels' median is the
      // medians' own interpolation, which draws no edge, so its nearest edges are not sought.
      double least = 1e300;
      for (const Edge& e : edges) {
        least = std::min(least, e.order == 1 ? std::abs(e.To(q).d) : e.Nearest(q));
        if (least <= far) break;
      }
      if (least > far) {
        channels[3 * i] = channels[3 * i + 1] = channels[3 * i + 2] = plain[i] =
            inside ? least : -least;
        continue;
      }
      Distance nearest, best[3];
      size_t chosen[3] = {0, 0, 0}, overall = 0;
      auto try_edge = [&](size_t k) {
        const Edge& e = edges[k];
        double bound = std::abs(nearest.d);
        for (int ch = 0; ch < 3; ++ch)
          if (e.colour & (1 << ch)) bound = std::max(bound, std::abs(best[ch].d));
        if (e.Nearest(q) > bound + 1e-9) return;
        const Distance d = e.To(q);
        if (d.CloserThan(nearest)) nearest = d, overall = k;
        for (int ch = 0; ch < 3; ++ch)
          if ((e.colour & (1 << ch)) && d.CloserThan(best[ch])) best[ch] = d, chosen[ch] = k;
      };
      for (const size_t k : recent) try_edge(k);
      for (size_t k = 0; k < edges.size(); ++k)
        if (k != recent[0] && k != recent[1] && k != recent[2] && k != recent[3]) try_edge(k);
      recent[0] = chosen[0], recent[1] = chosen[1], recent[2] = chosen[2], recent[3] = overall;
      double* out = &channels[3 * i];
      for (int ch = 0; ch < 3; ++ch) out[ch] = inward * edges[chosen[ch]].Pseudo(q, best[ch]);
      plain[i] = inside ? std::abs(nearest.d) : -std::abs(nearest.d);
      // The fill decides the sign wherever the channels' median would contradict it.
      if ((Median(out[0], out[1], out[2]) > 0) != inside)
        for (int ch = 0; ch < 3; ++ch) out[ch] = -out[ch];
    }

  // Clashes: points between pixels where the channels, interpolated as a reader does, put the
  // other side of an edge than the outline has and the plain distance would not. The pixels
  // around such a point take the plain distance, which draws no edge of its own.
  const double margin = 0.25;
  auto wrong = [&](const size_t* at, const double* weight, int n, int line, double px) {
    // Between pixels all far on one side the channels draw no edge.
    bool near = false;
    for (int k = 1; k < n; ++k) near = near || (plain[at[k]] > 0) != (plain[at[0]] > 0);
    for (int k = 0; k < n && !near; ++k) near = std::abs(plain[at[k]]) <= far;
    if (!near) return false;
    double m[3] = {0, 0, 0}, p = 0;
    for (int k = 0; k < n; ++k) {
      for (int ch = 0; ch < 3; ++ch) m[ch] += weight[k] * channels[3 * at[k] + ch];
      p += weight[k] * plain[at[k]];
    }
    const double median = Median(m[0], m[1], m[2]);
    const bool inside = fill.Inside(line, px);
    return (median > 0) != inside && std::abs(median) > margin && (p > 0) == inside &&
           std::abs(p) > margin;
  };
  std::vector<uint8_t> fix(count, 0);
  for (int pass = 0; pass < 2; ++pass) {
    bool any = false;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t i = static_cast<size_t>(y) * width + x;
        const Vec q = centre(x, y);
        auto mark = [&](const size_t* at, int n) {
          for (int k = 0; k < n; ++k) {
            any = any || !fix[at[k]];
            fix[at[k]] = 1;
          }
        };
        for (const double t : {0.25, 0.5, 0.75}) {
          const double w[2] = {1 - t, t};
          if (x + 1 < width) {
            const size_t at[2] = {i, i + 1};
            if (wrong(at, w, 2, 4 * y, q.x + t)) mark(at, 2);
          }
          if (y + 1 < rows) {
            const size_t at[2] = {i, i + static_cast<size_t>(width)};
            if (wrong(at, w, 2, 4 * y + static_cast<int>(4 * t), q.x)) mark(at, 2);
          }
        }
        if (x + 1 < width && y + 1 < rows) {
          const size_t at[4] = {i, i + 1, i + static_cast<size_t>(width),
                                i + static_cast<size_t>(width) + 1};
          const double w[4] = {0.25, 0.25, 0.25, 0.25};
          if (wrong(at, w, 4, 4 * y + 2, q.x + 0.5)) mark(at, 4);
        }
      }
    if (!any) break;
    for (size_t i = 0; i < count; ++i)
      if (fix[i]) channels[3 * i] = channels[3 * i + 1] = channels[3 * i + 2] = plain[i];
  }

  for (size_t i = 0; i < 3 * count; ++i) (*pixels)[i] = Byte(channels[i], spread);
  *field = CharField{pixels->data(), width, rows, 3 * width, left, ascent() - top};
  return true;
}

}  // namespace gdi

BOOL CDC::GetCharMsdf(char32_t c, int spread, std::vector<uint8_t>* pixels,
                      gdi::CharField* field) {
  if (!field || !pixels) return FALSE;
  *field = gdi::CharField{};
  if (!font_ || !font_->IsValid()) return FALSE;
  return font_->impl()->RenderMsdf(c, spread, pixels, field) ? TRUE : FALSE;
}
