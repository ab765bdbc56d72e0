// The effects step: outline and shadow under the fill, in their colours, as one RGBA capture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "character.h"
#include "effects.h"

namespace {

constexpr int32_t kOne = 1 << 14;  // a kernel's weights add up to this

// a / b rounded down, for negative a too.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// An 8-bit plane read in place: gdi's, or an EffectPlane's.
struct PlaneView {
  int32_t left = 0, top = 0, width = 0, height = 0;
  const uint8_t* values = nullptr;
  size_t stride = 0;
  bool empty() const { return !values || width <= 0 || height <= 0; }
};

PlaneView ViewOf(const gdi::CharPlane& p) {
  if (!p.values || p.width <= 0 || p.height <= 0) return PlaneView{};
  return PlaneView{p.x, p.y, p.width, p.height, p.values, static_cast<size_t>(p.stride)};
}

PlaneView ViewOf(const EffectPlane& p) {
  if (p.empty()) return PlaneView{};
  return PlaneView{p.left, p.top, p.width, p.height, p.values.data(),
                   static_cast<size_t>(p.width)};
}

// What one thread keeps from glyph to glyph, so that a glyph's effects allocate only the
// image it keeps: the passes' sums, the shadow, the layers laid on one box and the RGBA.
struct Scratch {
  std::vector<uint32_t> sums;
  std::vector<uint16_t> across;
  EffectPlane shadow;
  std::vector<uint8_t> planes, rgba;
};

// Scratch that has grown past this is given back after the glyph, so that a thread that once
// drew a huge glyph does not keep its memory.
constexpr size_t kKeptScratchBytes = size_t{4} << 20;

template <typename T>
void GiveBackLarge(std::vector<T>& v) {
  if (v.capacity() * sizeof(T) > kKeptScratchBytes) std::vector<T>().swap(v);
}

void Trim(Scratch& s) {
  GiveBackLarge(s.sums), GiveBackLarge(s.across), GiveBackLarge(s.shadow.values);
  GiveBackLarge(s.planes), GiveBackLarge(s.rgba);
}

// in moved and blurred into *out, as ShadowPlane, in the buffers s lends.
void Shadow(const PlaneView& in, int32_t dx, int32_t dy, int32_t blur, Scratch& s,
            EffectPlane* out) {
  out->left = out->top = out->width = out->height = 0;
  if (in.empty()) return;
  const int32_t nx = FloorDiv(dx, 64), ny = FloorDiv(dy, 64);
  const BlurKernel kx = MakeBlurKernel(dx - 64 * nx, blur);
  const BlurKernel ky = MakeBlurKernel(dy - 64 * ny, blur);
  const auto tx = static_cast<int32_t>(kx.weights.size());
  const auto ty = static_cast<int32_t>(ky.weights.size());
  const int32_t w = in.width + tx - 1, h = in.height + ty - 1;
  const auto uw = static_cast<size_t>(w);
  // Across: 8-bit values into 16 bits (a value x 256), so that the pass down rounds once.
  // Each tap is added over the whole row at once, which the compiler turns into vector code.
  s.across.resize(uw * static_cast<size_t>(in.height));
  s.sums.resize(uw);
  uint32_t* sums = s.sums.data();
  for (int32_t y = 0; y < in.height; ++y) {
    const uint8_t* row = in.values + static_cast<size_t>(y) * in.stride;
    std::fill(sums, sums + uw, 0u);
    for (int32_t k = 0; k < tx; ++k) {
      const auto weight = static_cast<uint32_t>(kx.weights[static_cast<size_t>(k)]);
      uint32_t* to = sums + k;
      for (int32_t x = 0; x < in.width; ++x) to[x] += weight * row[x];
    }
    uint16_t* to = s.across.data() + static_cast<size_t>(y) * uw;
    for (size_t u = 0; u < uw; ++u) to[u] = static_cast<uint16_t>((sums[u] + 32) >> 6);
  }
  out->left = in.left + nx + kx.first;
  out->top = in.top + ny + ky.first;
  out->width = w;
  out->height = h;
  out->values.resize(uw * static_cast<size_t>(h));
  for (int32_t v = 0; v < h; ++v) {
    std::fill(sums, sums + uw, 0u);
    const int32_t k0 = std::max(0, v - in.height + 1), k1 = std::min(ty - 1, v);
    for (int32_t k = k0; k <= k1; ++k) {
      const auto weight = static_cast<uint32_t>(ky.weights[static_cast<size_t>(k)]);
      const uint16_t* row = s.across.data() + static_cast<size_t>(v - k) * uw;
      for (size_t u = 0; u < uw; ++u) sums[u] += weight * row[u];
    }
    uint8_t* to = out->values.data() + static_cast<size_t>(v) * uw;
    for (size_t u = 0; u < uw; ++u) to[u] = static_cast<uint8_t>((sums[u] + (1u << 21)) >> 22);
  }
}

EffectImage Compose(const PlaneView& fill, const PlaneView& grown, const Effects& effects,
                    bool mono, Scratch& scratch);

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

}  // namespace

BlurKernel MakeBlurKernel(int32_t shift, int32_t blur) {
  BlurKernel k;
  const double f = shift / 64.0, sigma = BlurSigma(blur);
  if (sigma <= 0) {
    // A move by a fraction of a pixel shares each pixel between two, as a linear filter does.
    k.first = 0;
    k.weights = shift == 0 ? std::vector<int32_t>{kOne}
                           : std::vector<int32_t>{kOne - (shift * kOne + 32) / 64,
                                                  (shift * kOne + 32) / 64};
    return k;
  }
  const auto reach = static_cast<int32_t>(std::ceil(3 * sigma));
  std::vector<double> g;
  double sum = 0;
  for (int32_t j = -reach; j <= reach + (shift ? 1 : 0); ++j) {
    const double t = j - f;
    g.push_back(std::abs(t) <= 3 * sigma ? std::exp(-t * t / (2 * sigma * sigma)) : 0.0);
    sum += g.back();
  }
  k.first = -reach;
  int32_t total = 0;
  size_t largest = 0;
  for (size_t i = 0; i < g.size(); ++i) {
    k.weights.push_back(static_cast<int32_t>(std::lround(g[i] / sum * kOne)));
    total += k.weights.back();
    if (g[i] > g[largest]) largest = i;
  }
  k.weights[largest] += kOne - total;  // the rounding's remainder, where it matters least
  // Taps that round to nothing are left off both ends.
  while (k.weights.size() > 1 && k.weights.back() == 0) k.weights.pop_back();
  while (k.weights.size() > 1 && k.weights.front() == 0) {
    k.weights.erase(k.weights.begin());
    ++k.first;
  }
  return k;
}

EffectPlane ShadowPlane(const EffectPlane& in, int32_t dx, int32_t dy, int32_t blur) {
  Scratch scratch;
  EffectPlane out;
  Shadow(ViewOf(in), dx, dy, blur, scratch, &out);
  return out;
}

EffectImage ComposeEffects(const EffectPlane& fill, const EffectPlane& grown,
                           const Effects& effects, bool mono) {
  Scratch scratch;
  return Compose(ViewOf(fill), ViewOf(grown), effects, mono, scratch);
}

namespace {

EffectImage Compose(const PlaneView& fill, const PlaneView& grown, const Effects& effects,
                    bool mono, Scratch& scratch) {
  EffectImage image;
  EffectPlane& shadow_plane = scratch.shadow;
  shadow_plane.width = shadow_plane.height = 0;
  if (effects.shadow && !effects.channels) {
    // A hard-edged rendering keeps its shadow on whole pixels.
    auto whole = [mono](int32_t d) { return mono ? 64 * FloorDiv(d + 32, 64) : d; };
    Shadow(grown.empty() ? fill : grown, whole(effects.shadow_dx), whole(effects.shadow_dy),
           effects.shadow_blur, scratch, &shadow_plane);
  }
  const PlaneView shadow = ViewOf(shadow_plane);
  // Bottom first: shadow, outline, fill.
  const PlaneView* layers[] = {&shadow, &grown, &fill};
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const PlaneView* p : layers)
    if (!p->empty()) {
      x0 = std::min(x0, p->left), y0 = std::min(y0, p->top);
      x1 = std::max(x1, p->left + p->width), y1 = std::max(y1, p->top + p->height);
    }
  if (x0 >= x1) return image;
  const int32_t w = x1 - x0, h = y1 - y0;
  const size_t area = static_cast<size_t>(w) * h;
  // Each layer over the whole box, so that a pixel reads all three at one index.
  std::vector<uint8_t>& planes = scratch.planes;
  planes.assign(3 * area, 0);
  for (size_t k = 0; k < 3; ++k) {
    const PlaneView& p = *layers[k];
    if (p.empty()) continue;
    for (int32_t y = 0; y < p.height; ++y)
      std::memcpy(planes.data() + k * area + static_cast<size_t>(p.top - y0 + y) * w +
                      (p.left - x0),
                  p.values + static_cast<size_t>(y) * p.stride, static_cast<size_t>(p.width));
  }
  const uint8_t* covers[] = {planes.data(), planes.data() + area, planes.data() + 2 * area};
  std::vector<uint8_t>& rgba = scratch.rgba;
  rgba.assign(area * 4, 0);
  // Each layer's colour as fractions, and its alpha for each coverage.
  struct Paint {
    float r, g, b;
    float alpha[256];
  };
  const Rgba colors[] = {effects.shadow_color, effects.outline_color, effects.fill};
  Paint paints[3];
  for (size_t k = 0; k < 3; ++k) {
    auto part = [c = colors[k]](int shift) {
      return static_cast<float>(c >> shift & 0xFF) / 255.0f;
    };
    paints[k].r = part(24), paints[k].g = part(16), paints[k].b = part(8);
    for (int v = 0; v < 256; ++v) paints[k].alpha[v] = static_cast<float>(v) / 255.0f * part(0);
  }
  const bool opaque_fill = (effects.fill & 0xFF) == 0xFF;
  const uint8_t fill_rgba[4] = {static_cast<uint8_t>(effects.fill >> 24),
                                static_cast<uint8_t>(effects.fill >> 16),
                                static_cast<uint8_t>(effects.fill >> 8), 255};
  auto byte = [](float v) { return static_cast<uint8_t>(std::min(255.0f, v * 255.0f + 0.5f)); };
  auto composite = [&](uint8_t s, uint8_t o, uint8_t f, uint8_t* px) {
    float r = 0, g = 0, b = 0, a = 0;  // premultiplied
    const uint8_t cover[] = {s, o, f};
    for (size_t k = 0; k < 3; ++k) {
      if (!cover[k]) continue;
      const Paint& p = paints[k];
      const float alpha = p.alpha[cover[k]], rest = 1 - alpha;
      r = p.r * alpha + r * rest, g = p.g * alpha + g * rest, b = p.b * alpha + b * rest;
      a = alpha + a * rest;
    }
    px[3] = byte(a);
    if (px[3]) {
      const float unit = 1 / a;
      px[0] = byte(r * unit), px[1] = byte(g * unit), px[2] = byte(b * unit);
    }
  };
  int32_t tx0 = w, ty0 = h, tx1 = -1, ty1 = -1;  // the box of any alpha
  for (int32_t y = 0; y < h; ++y) {
    int32_t first = w, last = -1;
    const size_t row = static_cast<size_t>(y) * w;
    const uint8_t *srow = covers[0] + row, *orow = covers[1] + row, *frow = covers[2] + row;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t s = srow[x], o = orow[x], f = frow[x];
      if (!(s | o | f)) continue;
      uint8_t* px = rgba.data() + 4 * (row + x);
      if (effects.channels) {
        px[0] = f, px[1] = o, px[2] = 0, px[3] = std::max(f, o);
      } else if (f == 255 && opaque_fill) {
        std::memcpy(px, fill_rgba, 4);  // the fill covers what is under it
      } else {
        composite(s, o, f, px);
      }
      if (px[3]) {
        if (first == w) first = x;
        last = x;
      }
    }
    if (last >= 0) {
      tx0 = std::min(tx0, first), tx1 = std::max(tx1, last);
      ty0 = std::min(ty0, y), ty1 = y;
    }
  }
  if (tx1 < 0) return image;
  image.left = x0 + tx0, image.top = y0 + ty0;
  image.width = tx1 - tx0 + 1, image.height = ty1 - ty0 + 1;
  image.rgba.reset(new uint8_t[static_cast<size_t>(image.width) * image.height * 4]);
  for (int32_t y = 0; y < image.height; ++y)
    std::memcpy(image.rgba.get() + static_cast<size_t>(y) * image.width * 4,
                rgba.data() + (static_cast<size_t>(ty0 + y) * w + tx0) * 4,
                static_cast<size_t>(image.width) * 4);
  return image;
}

}  // namespace

void CCharacter::GetEffects(CFont* font, char32_t c, const Effects& effects, bool mono) {
  Restart();
  gdi::CharPlane fill, grown;
  const BOOL drawn = Drawn(
      font, [&](CDC& dc) { return dc.GetCharLayers(c, effects.outline, mono, &fill, &grown); });
  if (!drawn) {
    if (font && font->IsValid()) Fail(fill.failure ? Failure::NotDrawn : Failure::NoMemory, fill.failure);
    return;
  }
  try {
    Scratch& scratch = ThreadScratch();
    EffectImage image = Compose(ViewOf(fill), ViewOf(grown), effects, mono, scratch);
    Trim(scratch);
    if (image.width > 0x7FFF || image.height > 0x7FFF) return Fail(Failure::TooWide);
    if (image.rgba)
      SetColor(image.width, image.height, image.left, image.top, std::move(image.rgba));
  } catch (const std::bad_alloc&) {
    Fail(Failure::NoMemory);
  }
}
