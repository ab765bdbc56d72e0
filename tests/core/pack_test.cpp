/*
 * Checks how PackBoxes lays boxes out on pages, and how three option readers turn text into
 * padding, spacing and a page size. The packing tests generate boxes with GlyphLikeBoxes or write
 * them out, pack them and judge the result from outside: ExpectSoundPages checks limits and gaps
 * without knowing the packing method, while other tests compare page sizes, or places between two
 * runs. The tests share no state, and the generated boxes are the same on every run, which is what
 * lets exact page counts be expected.
 */
#include "pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Boxes of the sizes a font's glyphs have: a few wide, many narrow, some empty.
std::vector<PackSize> GlyphLikeBoxes(int count, int scale) {
  std::vector<PackSize> boxes;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same boxes
  // everywhere; the page counts expected further down depend on it.
  uint32_t seed = 12345;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245 + 12345;
    // The shift comes before the cast, so the value is not negative and the remainder stays within
    // 0 to scale. With scale 16 the box is 1 to 17 wide and 8 to 16 high.
    const int w = static_cast<int>(seed >> 16) % (scale + 1);
    const int h = static_cast<int>(seed >> 8) % (scale + 1);
    // Box 0 and every 17th after it are empty: 95 boxes hold 6 empty ones, and a count of 1 gives
    // an empty box alone.
    boxes.push_back(i % 17 == 0 ? PackSize{} : PackSize{w + 1, h / 2 + scale / 2});
  }
  return boxes;
}

// Every padded rectangle lies on its page, and no two on a page come closer than the spacing.
void ExpectSoundPages(const std::vector<PackSize>& boxes, const PackPadding& pad,
                      const PackSpacing& spacing, PackSize largest, const PackedPages& packed) {
  // The loop over boxes indexes places, so a wrong count has to stop here. An ASSERT leaves only
  // this helper; the test that called it goes on.
  ASSERT_EQ(packed.places.size(), boxes.size());
  ASSERT_FALSE(packed.pages.empty());
  for (const PackSize& page : packed.pages) {
    EXPECT_TRUE(IsPowerOfTwo(page.width) && IsPowerOfTwo(page.height));
    EXPECT_LE(page.width, largest.width);
    EXPECT_LE(page.height, largest.height);
  }
  struct Rect {
    int page, x0, y0, x1, y1;
  };
  std::vector<Rect> rects;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const PackPlace& p = packed.places[i];
    if (boxes[i].width == 0 || boxes[i].height == 0) {
      // An empty box takes no room but keeps its entry, so places still match boxes by index. The
      // OR is 0 only when page, x and y are all 0.
      EXPECT_EQ(p.page | p.x | p.y, 0);
      continue;
    }
    ASSERT_GE(p.page, 0);
    ASSERT_LT(static_cast<size_t>(p.page), packed.pages.size());
    // The place is the corner of the padded rectangle, not of the box inside it, and x1 and y1 lie
    // one past its last pixel. Spacing is left out, so the page checks below let it run over the
    // edge.
    const Rect r{p.page, p.x, p.y, p.x + pad.left + boxes[i].width + pad.right,
                 p.y + pad.top + boxes[i].height + pad.bottom};
    EXPECT_GE(r.x0, 0);
    EXPECT_GE(r.y0, 0);
    EXPECT_LE(r.x1, packed.pages[static_cast<size_t>(p.page)].width);
    EXPECT_LE(r.y1, packed.pages[static_cast<size_t>(p.page)].height);
    rects.push_back(r);
  }
  for (size_t a = 0; a < rects.size(); ++a)
    for (size_t b = a + 1; b < rects.size(); ++b) {
      const Rect &r = rects[a], &s = rects[b];
      if (r.page != s.page) continue;
      // Enough distance on one axis is enough. A rectangle ending at x1 = 10 with a horizontal
      // spacing of 4 lets its neighbour start at 14; with no spacing the two may touch.
      const bool apart = r.x1 + spacing.horizontal <= s.x0 || s.x1 + spacing.horizontal <= r.x0 ||
                         r.y1 + spacing.vertical <= s.y0 || s.y1 + spacing.vertical <= r.y0;
      ASSERT_TRUE(apart) << "rectangles " << a << " and " << b;
    }
}

TEST(PackBoxes, RectanglesStayOnPowerOfTwoPagesApartByTheSpacing) {
  struct Case {
    int count, scale;
    PackPadding pad;
    PackSpacing spacing;
    PackSize largest;
    size_t pages;  // how many pages the boxes take
  };
  // The pages of 512 x 256 and 256 x 1024 are small enough to make the boxes spill onto further
  // pages, so the comparison across pages is exercised too.
  const Case cases[] = {
      {95, 16, {}, {}, {4096, 4096}, 1},
      {191, 32, {1, 1, 1, 1}, {1, 1}, {4096, 4096}, 1},
      {191, 64, {2, 0, 3, 1}, {4, 2}, {512, 256}, 4},
      {300, 40, {1, 2, 3, 4}, {0, 0}, {256, 1024}, 2},
      {1, 5, {}, {}, {1, 1}, 1},  // an empty box alone: one page of 1 x 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " boxes of up to " + std::to_string(c.scale));
    const std::vector<PackSize> boxes = GlyphLikeBoxes(c.count, c.scale);
    PackedPages packed;
    ASSERT_TRUE(PackBoxes(boxes, c.pad, c.spacing, c.largest, &packed).ok());
    ExpectSoundPages(boxes, c.pad, c.spacing, c.largest, packed);
    EXPECT_EQ(packed.pages.size(), c.pages);
    // The same boxes, the same pages.
    PackedPages again;
    ASSERT_TRUE(PackBoxes(boxes, c.pad, c.spacing, c.largest, &again).ok());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(again.places[i].page, packed.places[i].page);
      EXPECT_EQ(again.places[i].x, packed.places[i].x);
      EXPECT_EQ(again.places[i].y, packed.places[i].y);
    }
  }
}

// A page is the smallest power of two its boxes fit in, not the largest allowed.
TEST(PackBoxes, PagesShrinkToTheSmallestPowerOfTwoThatHoldsThem) {
  struct Case {
    std::vector<PackSize> boxes;
    PackPadding pad;
    int32_t width, height;
  };
  // Width and height are rounded up separately: 7 x 9 keeps a width of 8 but needs 16 rows, and
  // 100 x 3 gives 128 x 4. Two boxes of 8 x 8 must go side by side, not one above the other.
  const Case cases[] = {
      {{{5, 7}}, {}, 8, 8},
      {{{5, 7}}, {1, 1, 1, 1}, 8, 16},  // 7 x 9
      {{{8, 8}, {8, 8}}, {}, 16, 8},
      {{{100, 3}}, {}, 128, 4},
      {{{64, 64}, {64, 64}, {64, 64}, {64, 64}}, {}, 128, 128},
  };
  for (const Case& c : cases) {
    PackedPages packed;
    ASSERT_TRUE(PackBoxes(c.boxes, c.pad, {}, {4096, 4096}, &packed).ok());
    ASSERT_EQ(packed.pages.size(), 1u);
    EXPECT_EQ(packed.pages[0].width, c.width);
    EXPECT_EQ(packed.pages[0].height, c.height);
  }
}

// A smaller page as wide as the largest is taken without packing again where a whole pass
// reaches no lower than it, and passed over where the pass reaches lower: the page and places
// must be those packing with that page as the largest gives (one page, the same places, where
// a page a row shorter would not hold them).
TEST(PackBoxes, ASmallerPageAsWideHoldsThePlacesOfPackingOnIt) {
  struct Case {
    std::vector<PackSize> boxes;
    PackSpacing spacing;
    PackSize largest;
    int32_t height = 0;  // the page's, where known
  };
  // Boxes as wide as the page, one above another, reaching exactly a page's height (the last
  // box's spacing below it outside) or a row beyond it.
  auto stack = [](int count, int32_t height, int32_t last) {
    // Twelve boxes of height 10 and a last one of 8 reach 12 * 10 + 8 = 128, exactly a page; a
    // last one of 9 reaches 129 and needs 256. With height 8 and spacing 2, 12 * (8 + 2) + 8 is
    // 128 again. At 62 wide, no two fit side by side on a page 64 wide.
    std::vector<PackSize> boxes(static_cast<size_t>(count), PackSize{62, height});
    boxes.push_back({62, last});
    return boxes;
  };
  const Case cases[] = {
      {GlyphLikeBoxes(300, 40), {}, {256, 8192}},
      {GlyphLikeBoxes(300, 40), {2, 3}, {256, 8192}},
      {GlyphLikeBoxes(95, 16), {1, 1}, {64, 4096}},
      {GlyphLikeBoxes(500, 24), {0, 5}, {128, 16384}},
      {stack(12, 10, 8), {}, {64, 4096}, 128},
      {stack(12, 10, 9), {}, {64, 4096}, 256},
      {stack(12, 8, 8), {2, 2}, {64, 4096}, 128},
      {stack(12, 8, 9), {2, 2}, {64, 4096}, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.boxes.size()) + " boxes on " + std::to_string(c.largest.width));
    const std::vector<PackSize>& boxes = c.boxes;
    PackedPages packed, direct;
    ASSERT_TRUE(PackBoxes(boxes, {}, c.spacing, c.largest, &packed).ok());
    ASSERT_EQ(packed.pages.size(), 1u);
    ASSERT_EQ(packed.pages[0].width, c.largest.width);
    // If the page were already the largest, packing on it would only repeat the first call and the
    // comparison would show nothing.
    ASSERT_LT(packed.pages[0].height, c.largest.height);
    if (c.height) {
      EXPECT_EQ(packed.pages[0].height, c.height);
    }
    ASSERT_TRUE(PackBoxes(boxes, {}, c.spacing, packed.pages[0], &direct).ok());
    ASSERT_EQ(direct.pages.size(), 1u);
    EXPECT_EQ(direct.pages[0].height, packed.pages[0].height);
    PackedPages shorter;
    // Half the height is the next power of two down, so needing more than one page there proves
    // that the chosen page was no taller than necessary.
    const PackSize half = {packed.pages[0].width, packed.pages[0].height / 2};
    ASSERT_TRUE(PackBoxes(boxes, {}, c.spacing, half, &shorter).ok());
    EXPECT_GT(shorter.pages.size(), 1u);
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(direct.places[i].x, packed.places[i].x) << i;
      EXPECT_EQ(direct.places[i].y, packed.places[i].y) << i;
    }
  }
}

// Right and left padding add 2 + 3 = 5, so a box 60 wide needs 65 and misses the page by one,
// while 59 fills its 64 exactly. One such box refuses the whole call although the other fits, and
// the message gives its size without the padding.
TEST(PackBoxes, ABoxLargerThanAPageIsRefused) {
  PackedPages packed;
  const Status s = PackBoxes({{10, 10}, {60, 20}}, {1, 2, 1, 3}, {}, {64, 64}, &packed);
  EXPECT_EQ(s.message(), "A glyph of 60 x 20 pixels with its padding is larger than a page of "
                         "64 x 64; choose larger pages.");
  EXPECT_TRUE(PackBoxes({{10, 10}, {59, 20}}, {1, 2, 1, 3}, {}, {64, 64}, &packed).ok());
}

TEST(PackOptions, TextsAreReadOrRefusedWithWhatToWrite) {
  const std::string padding_fix = " is no padding: give top, right, bottom and left as T,R,B,L "
                                  "(or one number for all four), each from 0 to 255.";
  const std::string spacing_fix = " is no spacing: give the horizontal and vertical spacing as "
                                  "H,V (or one number for both), each from 0 to 255.";
  const std::string page_fix = " is no page size: give W or WxH, powers of two up to 32768, "
                               "such as 1024 or 2048x1024.";
  struct Case {
    std::string text;
    std::string padding, spacing, page;  // what each reader makes of it: values or its message
  };
  // Each text goes to all three readers, since it may suit one and not another: 256 is above the
  // 255 allowed for padding but is a page size, 0 is a padding but no page, and 65536 is a power
  // of two beyond the 32768 limit.
  const Case cases[] = {
      {"1,2,3,4", "1 2 3 4", "\"1,2,3,4\"" + spacing_fix, "\"1,2,3,4\"" + page_fix},
      {"2", "2 2 2 2", "2 2", "2 2"},
      {"0,255", "\"0,255\"" + padding_fix, "0 255", "\"0,255\"" + page_fix},
      {"256", "\"256\"" + padding_fix, "\"256\"" + spacing_fix, "256 256"},
      {"1024x512", "\"1024x512\"" + padding_fix, "\"1024x512\"" + spacing_fix, "1024 512"},
      {"32768", "\"32768\"" + padding_fix, "\"32768\"" + spacing_fix, "32768 32768"},
      {"65536", "\"65536\"" + padding_fix, "\"65536\"" + spacing_fix, "\"65536\"" + page_fix},
      {"1000", "\"1000\"" + padding_fix, "\"1000\"" + spacing_fix, "\"1000\"" + page_fix},
      {"1,,2,3", "\"1,,2,3\"" + padding_fix, "\"1,,2,3\"" + spacing_fix, "\"1,,2,3\"" + page_fix},
      {"-1", "\"-1\"" + padding_fix, "\"-1\"" + spacing_fix, "\"-1\"" + page_fix},
      {"", "\"\"" + padding_fix, "\"\"" + spacing_fix, "\"\"" + page_fix},
      {"0", "0 0 0 0", "0 0", "\"0\"" + page_fix},
      {"64x", "\"64x\"" + padding_fix, "\"64x\"" + spacing_fix, "\"64x\"" + page_fix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PackPadding p;
    Status s = ReadPadding(c.text, &p);
    // Values and message share one string, so a text wrongly accepted fails with the values that
    // were read from it.
    EXPECT_EQ(s.ok() ? std::to_string(p.top) + " " + std::to_string(p.right) + " " +
                           std::to_string(p.bottom) + " " + std::to_string(p.left)
                     : s.message(),
              c.padding);
    PackSpacing sp;
    s = ReadSpacing(c.text, &sp);
    EXPECT_EQ(s.ok() ? std::to_string(sp.horizontal) + " " + std::to_string(sp.vertical)
                     : s.message(),
              c.spacing);
    PackSize size;
    s = ReadPageSize(c.text, &size);
    EXPECT_EQ(s.ok() ? std::to_string(size.width) + " " + std::to_string(size.height)
                     : s.message(),
              c.page);
  }
}

}  // namespace
