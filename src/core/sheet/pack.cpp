#include "pack.h"

#include <stb_rect_pack.h>

#include <algorithm>
#include <cstdlib>
#include <string>

// A power of two has a single bit set, so clearing the lowest one leaves 0: 8 & 7 is 0, but 6 & 5
// is 4. Without n > 0, zero would pass too.
bool IsPowerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

namespace {

// The numbers of text between separators, each of decimal digits alone and at most limit;
// false for anything else, an empty item among them.
bool ReadNumbers(const std::string& text, char separator, int64_t limit,
                 std::vector<int32_t>* numbers) {
  numbers->clear();
  size_t at = 0;
  while (true) {
    const size_t end = std::min(text.find(separator, at), text.size());
    // An empty item ends where it starts, so "", "1,,2" and "1," are all refused. At most nine
    // digits keep value below 10^9, within int32_t whatever the limit.
    if (end == at || end - at > 9) return false;
    int64_t value = 0;
    for (size_t i = at; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    if (value > limit) return false;
    numbers->push_back(static_cast<int32_t>(value));
    if (end == text.size()) return true;
    at = end + 1;
  }
}

// Packs rects onto a page of width x height whose right and bottom edges need no spacing:
// the packer's target is larger by the spacing that each rectangle carries on those sides.
// Returns whether all were placed; rects[i].was_packed says which were.
bool PackPage(std::vector<stbrp_rect>& rects, PackSize page, const PackSpacing& spacing) {
  // For example, two boxes of 31 with a spacing of 2 take 33 each, 66 together, which fits a page
  // of 64 widened to 66.
  const int width = page.width + spacing.horizontal, height = page.height + spacing.vertical;
  // With a node for each pixel of width, stb_rect_pack need not round widths up to save nodes.
  std::vector<stbrp_node> nodes(static_cast<size_t>(width));
  stbrp_context context;
  stbrp_init_target(&context, width, height, nodes.data(), width);
  return stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) == 1;
}

// The power-of-two pages no larger than largest that could hold area pixels and a rectangle of
// widest x tallest, smallest area first, the squarer of equal areas first, then the wider.
std::vector<PackSize> CandidatePages(PackSize largest, int64_t area, int32_t widest,
                                     int32_t tallest) {
  std::vector<PackSize> pages;
  for (int64_t w = 1; w <= largest.width; w *= 2)
    for (int64_t h = 1; h <= largest.height; h *= 2)
      if (w >= widest && h >= tallest && w * h >= area)
        pages.push_back({static_cast<int32_t>(w), static_cast<int32_t>(h)});
  std::sort(pages.begin(), pages.end(), [](PackSize a, PackSize b) {
    const int64_t area_a = int64_t{a.width} * a.height, area_b = int64_t{b.width} * b.height;
    if (area_a != area_b) return area_a < area_b;
    // Both sides are powers of two, so the division is exact: 64 x 64 gives 1, 128 x 32 gives 4.
    const int32_t skew_a = std::max(a.width, a.height) / std::min(a.width, a.height);
    const int32_t skew_b = std::max(b.width, b.height) / std::min(b.width, b.height);
    if (skew_a != skew_b) return skew_a < skew_b;
    return a.width > b.width;
  });
  return pages;
}

}  // namespace

Status ReadPadding(const std::string& text, PackPadding* padding) {
  std::vector<int32_t> n;
  // "4" sets all four sides; two or three numbers are refused.
  if (!ReadNumbers(text, ',', kMaxPackGap, &n) || (n.size() != 1 && n.size() != 4))
    return Status::Error(Quoted(text) + " is no padding: give top, right, bottom and left "
                         "as T,R,B,L (or one number for all four), each from 0 to 255.");
  *padding = n.size() == 1 ? PackPadding{n[0], n[0], n[0], n[0]}
                           : PackPadding{n[0], n[1], n[2], n[3]};
  return Status();
}

Status ReadSpacing(const std::string& text, PackSpacing* spacing) {
  std::vector<int32_t> n;
  if (!ReadNumbers(text, ',', kMaxPackGap, &n) || (n.size() != 1 && n.size() != 2))
    return Status::Error(Quoted(text) + " is no spacing: give the horizontal and vertical "
                         "spacing as H,V (or one number for both), each from 0 to 255.");
  *spacing = n.size() == 1 ? PackSpacing{n[0], n[0]} : PackSpacing{n[0], n[1]};
  return Status();
}

Status ReadPageSize(const std::string& text, PackSize* size) {
  std::vector<int32_t> n;
  // A successful read leaves at least one number, so n[0] and n.back() exist; for a lone W they
  // are the same element. 0 is within the limit but is no power of two.
  if (!ReadNumbers(text, 'x', kMaxPageSize, &n) || n.size() > 2 || !IsPowerOfTwo(n[0]) ||
      !IsPowerOfTwo(n.back()))
    return Status::Error(Quoted(text) + " is no page size: give W or WxH, powers of two "
                         "up to 32768, such as 1024 or 2048x1024.");
  *size = {n[0], n.back()};
  return Status();
}

Status PackBoxes(const std::vector<PackSize>& boxes, const PackPadding& padding,
                 const PackSpacing& spacing, PackSize largest, PackedPages* packed) {
  PackedPages out;
  out.places.resize(boxes.size());
  const int32_t pad_w = padding.left + padding.right, pad_h = padding.top + padding.bottom;
  std::vector<stbrp_rect> remaining;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const PackSize& b = boxes[i];
    if (b.width <= 0 || b.height <= 0) continue;
    if (b.width + pad_w > largest.width || b.height + pad_h > largest.height)
      return Status::Error("A glyph of " + std::to_string(b.width) + " x " +
                           std::to_string(b.height) + " pixels with its padding is larger than "
                           "a page of " + std::to_string(largest.width) + " x " +
                           std::to_string(largest.height) + "; choose larger pages.");
    stbrp_rect r{};
    r.id = static_cast<int>(i);
    r.w = b.width + pad_w + spacing.horizontal;
    r.h = b.height + pad_h + spacing.vertical;
    remaining.push_back(r);
  }

  while (!remaining.empty()) {
    std::vector<stbrp_rect> page = remaining;
    PackPage(page, largest, spacing);
    std::vector<stbrp_rect> taken, left_over;
    for (const stbrp_rect& r : page) (r.was_packed ? taken : left_over).push_back(r);
    // Each box fits an empty page alone, so a page always takes one.
    if (taken.empty()) return Status::Error("The glyphs could not be packed.");

    // The smallest page that takes the same boxes.
    int64_t area = 0;
    int32_t widest = 0, tallest = 0;
    for (const stbrp_rect& r : taken) {
      area += int64_t{r.w - spacing.horizontal} * (r.h - spacing.vertical);
      widest = std::max(widest, r.w - spacing.horizontal);
      tallest = std::max(tallest, r.h - spacing.vertical);
    }
    // The packer places each box by the skyline alone and checks the page's height only once
    // placed, so on a page as wide as a whole pass's it places the boxes as that pass did
    // until one reaches below the page, which then fails the page: such a page takes the same
    // places when it reaches below every box, and fails otherwise, known without packing.
    int32_t reach = 0;
    for (const stbrp_rect& r : taken) reach = std::max(reach, r.y + r.h);
    const bool whole = left_over.empty();
    PackSize size = largest;
    for (const PackSize candidate : CandidatePages(largest, area, widest, tallest)) {
      if (candidate.width == largest.width && candidate.height == largest.height) break;
      if (whole && candidate.width == largest.width) {
        if (candidate.height + spacing.vertical < reach) continue;
        size = candidate;
        break;
      }
      std::vector<stbrp_rect> tried = taken;
      if (PackPage(tried, candidate, spacing)) {
        taken = std::move(tried);
        size = candidate;
        break;
      }
    }
    const auto number = static_cast<int32_t>(out.pages.size());
    for (const stbrp_rect& r : taken)
      out.places[static_cast<size_t>(r.id)] = {number, static_cast<int32_t>(r.x),
                                               static_cast<int32_t>(r.y)};
    out.pages.push_back(size);
    remaining = std::move(left_over);
  }
  if (out.pages.empty()) out.pages.push_back({1, 1});
  *packed = std::move(out);
  return Status();
}
