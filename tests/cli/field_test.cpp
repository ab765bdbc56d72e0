// Distance-field fonts end to end: the exporter's pages and descriptors, each glyph drawn from
// its field as an engine draws it, against FreeType's rendering of the glyph at that scale.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <spng.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "exporter_run.h"
#include "field_reference.h"
#include "png_reference.h"
#include "scratch_dir.h"

using field_reference::Channels;
using field_reference::Compare;
using field_reference::CornerOffset;
using field_reference::Descriptor;
using field_reference::Face;
using field_reference::Match;
using field_reference::Plane;
using testing_exporter::Quote;
using testing_files::ReadFile;
using testing_files::ScratchDir;

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLiberationItalic =
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
constexpr int kCell = 42;
constexpr char kLatin[] = "32-126,160-255";
// node with the npm packages scripts/setup.sh installs.
const std::string kNode = "GLYPHGRID_NODE_MODULES=" + Quote(GLYPHGRID_NODE_MODULES) + " node ";

// The alpha of a PNG page as the exporter wrote it.
Plane ReadAlpha(const std::string& file) {
  const std::string bytes = ReadFile(file);
  sheet_reference::Image image;
  const std::string error = sheet_reference::DecodePng(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image);
  Plane plane;
  EXPECT_EQ(error, "") << file;
  EXPECT_EQ(image.channels, 4) << file;
  if (!error.empty() || image.channels != 4) return plane;
  plane.width = image.width;
  plane.height = image.height;
  for (size_t i = 3; i < image.pixels.size(); i += 4) plane.values.push_back(image.pixels[i]);
  return plane;
}

// The red, green and blue of a PNG page as the exporter wrote it, its alpha all 255.
Channels ReadChannels(const std::string& file) {
  const std::string bytes = ReadFile(file);
  Channels page;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_ihdr ihdr{};
  size_t length = 0;
  const bool read = ctx && !spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) &&
                    !spng_get_ihdr(ctx.get(), &ihdr) &&
                    !spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length);
  EXPECT_TRUE(read) << file;
  if (!read) return page;
  EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) << file;
  std::vector<uint8_t> rgba(length);
  if (spng_decode_image(ctx.get(), rgba.data(), length, SPNG_FMT_RGBA8, 0)) return page;
  for (Plane& plane : page.planes)
    plane.width = static_cast<int>(ihdr.width), plane.height = static_cast<int>(ihdr.height);
  bool opaque = true;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    for (int ch = 0; ch < 3; ++ch) page.planes[ch].values.push_back(rgba[i + ch]);
    opaque = opaque && rgba[i + 3] == 255;
  }
  EXPECT_TRUE(opaque) << file;
  return page;
}

// A font exported with extra options into dir as font.fnt and font.png (the characters and
// size given, else ASCII and Latin-1 at the test's height in pixels); its descriptor.
Descriptor Export(const ScratchDir& dir, const std::string& font, const std::string& options,
                  const std::string& chars = kLatin, const std::string& size = "") {
  const std::string height = size.empty() ? " --px " + std::to_string(kCell) : " -s " + size;
  const testing_exporter::Result r = testing_exporter::Run(
      "--font-file " + Quote(font) + height + " --chars " + chars + " --layout packed " + options +
      " --descriptor " + Quote(dir / "font.fnt") + " " + Quote(dir / "font.png"));
  EXPECT_EQ(r.code, 0) << r.err;
  return field_reference::ReadDescriptor(ReadFile(dir / "font.fnt"));
}

struct Figures {
  Match all;
  double worst_iou = 1.0;
  char32_t worst = 0;
  std::string gross;  // the glyphs with gross errors
};

// Every glyph of the descriptor drawn from page at scale, thresholded at edge, against FreeType.
template <typename Page>
Figures Measure(const Descriptor& d, const Page& page, const Face& face, int scale, double edge,
                double range) {
  Figures f;
  for (const auto& [code, ch] : d.chars) {
    if (ch.at("width") == 0) continue;
    const Match m =
        Compare(page, ch, scale, edge, range, face.Render(code, scale, d.common.at("base")));
    f.all.Add(m);
    if (m.iou() < f.worst_iou) f.worst_iou = m.iou(), f.worst = code;
    if (m.gross) f.gross += " U+" + std::to_string(code);
  }
  return f;
}

class FieldReconstruction : public testing::TestWithParam<std::string> {};

// The field's edge lies on FreeType's outline at 1x, 2x and 4x: the glyphs' shapes overlap
// FreeType's by 95% at 2x and 4x, their edges lie a quarter pixel apart on average at each
// scale, and no glyph's field strays half a pixel from the outline (the corners of the
// smallest marks round off by less). A plain bitmap declared as a field fails the same
// measure.
TEST_P(FieldReconstruction, EdgesLieOnTheOutlineAtEveryScale) {
  const std::string& font = GetParam();
  const Face face(font, kCell);
  ASSERT_TRUE(face.ok()) << font;
  // The default range, and a wider one: the field's steps follow the range it declares.
  for (const int range : {4, 8}) {
    ScratchDir dir;
    const Descriptor d = Export(dir, font, "--sdf --distance-range " + std::to_string(range));
    ASSERT_EQ(d.field_type, "sdf");
    ASSERT_EQ(d.field.at("distanceRange"), range);
    const Plane page = ReadAlpha(dir / "font.png");
    ASSERT_GT(page.width, 0);
    for (const int scale : {1, 2, 4}) {
      const Figures f = Measure(d, page, face, scale, 128, range);
      std::printf(
          "%s, range %d, %dx: IoU %.4f (the least a glyph's %.4f, U+%04X), mean edge "
          "displacement %.3f px\n",
          font.c_str(), range, scale, f.all.iou(), f.worst_iou, static_cast<unsigned>(f.worst),
          f.all.mean_displacement());
      if (scale > 1) {
        EXPECT_GE(f.all.iou(), 0.95) << scale << "x";
      }
      EXPECT_LE(f.all.mean_displacement(), 0.25) << scale << "x";
      EXPECT_EQ(f.gross, "") << scale << "x: fields far from the outline";
    }
  }

  // The ink of the same glyphs, thresholded where the field would be: coverage is no distance.
  ScratchDir plain_dir;
  const Descriptor plain = Export(plain_dir, font, "--mode antialiased");
  const Figures f = Measure(plain, ReadAlpha(plain_dir / "font.png"), face, 4, 128, 4);
  std::printf(
      "%s plain ink as a field, 4x: IoU %.4f (worst %.4f), mean edge displacement %.3f px\n",
      font.c_str(), f.all.iou(), f.worst_iou, f.all.mean_displacement());
  EXPECT_GT(f.all.mean_displacement(), 0.25);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FieldReconstruction,
                         testing::Values(kDejaVuSans, kLiberationItalic),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.index == 0 ? std::string("DejaVuSans")
                                                   : std::string("LiberationSerifItalic");
                         });

// The multi-channel field draws the same edges as the single one: every glyph's median on
// FreeType's outline at 1x, 2x and 4x, with no clash left to draw an edge the outline lacks.
TEST_P(FieldReconstruction, MultiChannelEdgesLieOnTheOutline) {
  const std::string& font = GetParam();
  const Face face(font, kCell);
  ASSERT_TRUE(face.ok()) << font;
  for (const int range : {4, 8}) {
    ScratchDir dir;
    const Descriptor d = Export(dir, font, "--msdf --distance-range " + std::to_string(range));
    ASSERT_EQ(d.field_type, "msdf");
    ASSERT_EQ(d.field.at("distanceRange"), range);
    // The glyphs are in red, green and blue; alpha is one.
    EXPECT_EQ(d.common.at("alphaChnl"), 4);
    EXPECT_EQ(d.common.at("redChnl"), 0);
    const Channels page = ReadChannels(dir / "font.png");
    ASSERT_GT(page.width(), 0);
    for (const int scale : {1, 2, 4}) {
      const Figures f = Measure(d, page, face, scale, 128, range);
      std::printf(
          "%s msdf, range %d, %dx: IoU %.4f (the least a glyph's %.4f, U+%04X), mean edge "
          "displacement %.3f px\n",
          font.c_str(), range, scale, f.all.iou(), f.worst_iou, static_cast<unsigned>(f.worst),
          f.all.mean_displacement());
      if (scale > 1) {
        EXPECT_GE(f.all.iou(), 0.95) << scale << "x";
      }
      EXPECT_LE(f.all.mean_displacement(), 0.25) << scale << "x";
      EXPECT_EQ(f.gross, "") << scale << "x: fields far from the outline";
    }
  }
}

// A CFF face's cubic outlines give the same: FontAwesome's icons, whose outlines are cubic
// curves, drawn from the multi-channel field against FreeType at 1x, 2x and 4x.
TEST(MultiChannelField, OfCubicOutlinesLiesOnTheOutline) {
  const std::string font = "/usr/share/fonts/opentype/font-awesome/FontAwesome.otf";
  const Face face(font, kCell);
  ASSERT_TRUE(face.ok()) << font;
  ScratchDir dir;
  const Descriptor d = Export(dir, font, "--msdf", "0xF000-0xF04F");
  const Channels page = ReadChannels(dir / "font.png");
  ASSERT_GT(page.width(), 0);
  for (const int scale : {1, 2, 4}) {
    const Figures f = Measure(d, page, face, scale, 128, 4);
    std::printf("%s msdf, %dx: IoU %.4f (the least a glyph's %.4f, U+%04X), mean edge "
                "displacement %.3f px\n",
                font.c_str(), scale, f.all.iou(), f.worst_iou, static_cast<unsigned>(f.worst),
                f.all.mean_displacement());
    if (scale > 1) {
      EXPECT_GE(f.all.iou(), 0.95) << scale << "x";
    }
    EXPECT_LE(f.all.mean_displacement(), 0.25) << scale << "x";
    EXPECT_EQ(f.gross, "") << scale << "x: fields far from the outline";
  }
}

// A font merged from two files keeps each glyph's channels: the second font's icons are on
// the page as their own outlines, beside the first font's letters.
TEST(MultiChannelField, OfEachMergedFontIsOnThePage) {
  const std::string icons = "/usr/share/fonts/opentype/font-awesome/FontAwesome.otf";
  ScratchDir dir;
  const Descriptor d = Export(dir, kDejaVuSans, "--font-file " + Quote(icons) +
                                                    " --chars 0xF000-0xF00F --msdf",
                              "65-80");
  const Channels page = ReadChannels(dir / "font.png");
  ASSERT_GT(page.width(), 0);
  for (const auto& [font, first, last] :
       {std::tuple{kDejaVuSans, U'A', U'P'}, std::tuple{icons, U'\uF000', U'\uF00F'}}) {
    const Face face(font, kCell);
    ASSERT_TRUE(face.ok()) << font;
    Descriptor part = d;
    std::erase_if(part.chars, [&](const auto& c) { return c.first < first || c.first > last; });
    ASSERT_EQ(part.chars.size(), static_cast<size_t>(last - first + 1)) << font;
    const Figures f = Measure(part, page, face, 2, 128, 4);
    EXPECT_GE(f.all.iou(), 0.95) << font;
    EXPECT_EQ(f.gross, "") << font << ": fields far from the outline";
  }
}

// At 4x the multi-channel field's edge reaches the outline's corners, within half a pixel,
// where the single field's rounds them off. A corner whose stroke is thinner than a page pixel
// is beyond the page's reach (Liberation Serif Italic's W, at the notch of its hairline: 0.9
// px): one in fifty may lie further, within a pixel.
TEST_P(FieldReconstruction, MultiChannelCornersStaySharp) {
  const std::string& font = GetParam();
  const Face face(font, kCell);
  ASSERT_TRUE(face.ok()) << font;
  constexpr int kScale = 4;
  ScratchDir msdf_dir, sdf_dir;
  const Descriptor msdf = Export(msdf_dir, font, "--msdf", "65,77,87,107,52,38,64");
  const Descriptor sdf = Export(sdf_dir, font, "--sdf", "65,77,87,107,52,38,64");
  const Channels msdf_page = ReadChannels(msdf_dir / "font.png");
  const Plane sdf_page = ReadAlpha(sdf_dir / "font.png");
  double msdf_worst = 0, msdf_sum = 0, sdf_sum = 0;
  int corners = 0, sdf_rounded = 0, msdf_far = 0;
  std::string far;
  for (const auto& [code, ch] : msdf.chars) {
    // Turns of more than 30 degrees between edges of a page pixel or longer.
    for (const field_reference::Corner& c :
         face.Corners(code, kScale, msdf.common.at("base"), 0.52, 1.0)) {
      const double m = CornerOffset(msdf_page, ch, kScale, 128, c, 4.0);
      const double s = CornerOffset(sdf_page, sdf.chars.at(code), kScale, 128, c, 4.0);
      msdf_worst = std::max(msdf_worst, m);
      msdf_sum += m, sdf_sum += s, ++corners;
      sdf_rounded += s > 0.5;
      msdf_far += m > 0.5;
      if (m > 0.5) {
        char text[64];
        std::snprintf(text, sizeof text, " %c (%.1f, %.1f): %.2f", static_cast<char>(code), c.x,
                      c.y, m);
        far += text;
      }
    }
  }
  std::printf("%s at %dx, %d corners: msdf mean %.3f px, worst %.3f px; sdf mean %.3f px, "
              "%d beyond 0.5 px\n",
              font.c_str(), kScale, corners, msdf_sum / corners, msdf_worst, sdf_sum / corners,
              sdf_rounded);
  ASSERT_GT(corners, 20);
  if (!far.empty()) std::printf("beyond half a pixel:%s\n", far.c_str());
  EXPECT_LE(msdf_far * 50, corners) << far;
  EXPECT_LE(msdf_worst, 1.0) << far;
  EXPECT_LE(msdf_sum / corners, 0.15);
  EXPECT_GT(sdf_rounded, corners / 2) << "the single field keeps the corners as well";
}

// A bitmap face's field comes from its strike by bsdf: at or above the edge exactly where the
// strike has ink (bsdf puts a one-pixel stroke's centre on the edge, not inside), the border
// of 2 around the bitmap FreeType gives, placed by the bitmap's own offsets.
TEST(BitmapFaceField, IsInsideWhereTheStrikeHasInk) {
  const std::string font = std::string(GLYPHGRID_FIXTURES) + "/fonts/glyphgrid-fixture.bdf";
  ScratchDir dir;
  const Descriptor d = Export(dir, font, "--sdf", "33-126", "12");
  const Plane page = ReadAlpha(dir / "font.png");
  FT_Library library;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, font.c_str(), 0, &face), 0);
  ASSERT_EQ(FT_Select_Size(face, 0), 0);
  int checked = 0;
  for (const auto& [code, ch] : d.chars) {
    ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_DEFAULT), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    auto ink = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < static_cast<int>(bm.width) && y < static_cast<int>(bm.rows) &&
             (bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8) & 1);
    };
    bool any = false;
    for (int y = 0; y < static_cast<int>(bm.rows); ++y)
      for (int x = 0; x < static_cast<int>(bm.width); ++x) any = any || ink(x, y);
    if (!any) continue;
    SCOPED_TRACE(static_cast<unsigned>(code));
    EXPECT_EQ(ch.at("width"), static_cast<int>(bm.width) + 4);
    EXPECT_EQ(ch.at("height"), static_cast<int>(bm.rows) + 4);
    EXPECT_EQ(ch.at("xoffset"), face->glyph->bitmap_left - 2);
    for (int v = 0; v < ch.at("height"); ++v)
      for (int u = 0; u < ch.at("width"); ++u)
        EXPECT_EQ(page.At(ch.at("x") + u, ch.at("y") + v) >= 128, ink(u - 2, v - 2))
            << u << "," << v;
    ++checked;
  }
  EXPECT_GT(checked, 90);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// A bitmap face has no outline to draw a multi-channel field from: the export fails saying so,
// and writes nothing.
TEST(BitmapFaceField, HasNoMultiChannelField) {
  const std::string font = std::string(GLYPHGRID_FIXTURES) + "/fonts/glyphgrid-fixture.bdf";
  ScratchDir dir;
  const testing_exporter::Result r = testing_exporter::Run(
      "--font-file " + Quote(font) + " -s 12 --layout packed --msdf --descriptor " +
      Quote(dir / "font.fnt") + " " + Quote(dir / "font.png"));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("a bitmap face has none"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "font.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "font.fnt"));
}

// What a field needs is asked for before any work, each refusal naming what to change.
TEST(FieldOptions, RefusedWithTheirFix) {
  const std::string font = "--font-file " + Quote(kDejaVuSans) + " ";
  const std::string packed = font + "--layout packed --descriptor d.fnt ";
  const std::pair<std::string, std::string> cases[] = {
      {font + "--sdf --descriptor d.fnt x.png", "--sdf needs --layout packed"},
      {font + "--sdf --layout packed x.png", "--layout packed needs --descriptor"},
      {packed + "--sdf -m antialiased x.png", "leave out --mode antialiased"},
      {packed + "--sdf -m grey x.png", "leave out --mode grey."},
      {packed + "--sdf --descriptor-format binary x.png", "the binary descriptor has no place"},
      {packed + "--sdf --bdf x.bdf x.png", "--bdf cannot hold a distance field"},
      {packed + "--sdf --distance-range 5 x.png", "an even number of pixels from 4 to 64"},
      {packed + "--sdf --distance-range 66 x.png", "an even number of pixels from 4 to 64"},
      {packed + "--distance-range 8 x.png", "--distance-range needs --sdf or --msdf."},
      {packed + "--msdf --sdf x.png", "use either --sdf or --msdf"},
      {packed + "--msdf --no-alpha x.png", "leave out --no-alpha"},
      {packed + "--msdf -m grey x.png", "--msdf draws the field from the outlines"},
      {packed + "--msdf --bdf x.bdf x.png", "without --msdf"},
      {font + "--msdf --descriptor d.fnt x.png", "--msdf needs --layout packed"},
  };
  for (const auto& [args, message] : cases) {
    ScratchDir dir;
    const testing_exporter::Result r =
        testing_exporter::Run(args, "cd " + Quote(dir.path()) + " && exec");
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
  }
}

// The JSON descriptor is the object parse-bmfont-ascii and parse-bmfont-xml give for the text
// and XML forms of the same export, a field's distanceField among its members.
TEST(JsonDescriptor, IsWhatTheWebsParsersGive) {
  for (const std::string& args : {std::string("-f 'DejaVu Sans' -y Bold -s 3 -m antialiased"),
                                  std::string("-f 'Liberation Serif' -y Italic --px -30"),
                                  "--font-file " + Quote(kLiberationItalic) +
                                      " --px 42 --chars 32-126,160-255 --layout packed --sdf"}) {
    ScratchDir dir;
    for (const char* form : {"font.fnt", "font.xml", "font.json"}) {
      const testing_exporter::Result r = testing_exporter::Run(
          args + " --descriptor " + Quote(dir / form) + " " + Quote(dir / "a&b.png"));
      ASSERT_EQ(r.code, 0) << args << ": " << r.err;
    }
    const std::string err = dir / "node.err";
    const int status =
        std::system((kNode + Quote(std::string(GLYPHGRID_PIXI) + "/bmfont_json.mjs") + " " +
                     Quote(dir / "font.fnt") + " " + Quote(dir / "font.xml") + " " +
                     Quote(dir / "font.json") + " >" + Quote(dir / "node.out") + " 2>" + Quote(err))
                        .c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77 || code == 127) GTEST_SKIP() << "the npm parsers cannot run: " << ReadFile(err);
    EXPECT_EQ(code, 0) << args << ": " << ReadFile(dir / "node.out") << ReadFile(err);
  }
}

// --- PixiJS 8 ------------------------------------------------------------------------------

// A screenshot's ink: 1 - red / 255 of black text on white.
Plane ReadInk(const std::string& file) {
  const std::string bytes = ReadFile(file);
  Plane plane;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_ihdr ihdr{};
  size_t length = 0;
  if (!ctx || spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) ||
      spng_get_ihdr(ctx.get(), &ihdr) ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length))
    return plane;
  std::vector<uint8_t> rgba(length);
  if (spng_decode_image(ctx.get(), rgba.data(), length, SPNG_FMT_RGBA8, 0)) return plane;
  plane.width = static_cast<int>(ihdr.width);
  plane.height = static_cast<int>(ihdr.height);
  for (size_t i = 0; i < rgba.size(); i += 4)
    plane.values.push_back(static_cast<uint8_t>(255 - rgba[i]));
  return plane;
}

// How a line Pixi drew matches FreeType's rendering of it: the shapes' intersection over union
// (half ink), the edges' mean offset (ink more than FreeType's where its pixels are about half
// covered: a bolder or thinner line) and mean distance, and how many pixels are partly inked
// beside FreeType's count (the edges' width).
struct LineMatch {
  double iou = 0, offset = 0, distance = 0, width_ratio = 0;
  std::string Describe() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "IoU %.4f, edge offset %+.3f px, mean edge distance %.3f px, "
                  "edge width %.2f x FreeType's",
                  iou, offset, distance, width_ratio);
    return text;
  }
  // The figures the field's fonts are held to.
  bool Holds(int scale) const {
    return (scale == 1 || iou >= 0.95) && std::abs(offset) <= 0.15 && distance <= 0.25 &&
           width_ratio >= 0.6 && width_ratio <= 1.6;
  }
};

// The line of text Pixi drew at scale with its top-left at (left, top), against FreeType's
// glyphs at the pens Pixi's layout gives them: each advance and kerning pair of the descriptor
// at scale, the baseline lineHeight below the top (Pixi moves each glyph down by lineHeight -
// base from where the descriptor's offsets put it).
LineMatch CompareLine(const Plane& shot, const Descriptor& d, const Face& face,
                      const std::u32string& text, int scale, int left, int top) {
  const int line = d.common.at("lineHeight");
  Plane reference;
  reference.width = shot.width;
  reference.height = shot.height;
  reference.values.assign(shot.values.size(), 0);
  int pen = 0;
  char32_t previous = 0;
  int right = left;
  for (const char32_t c : text) {
    if (auto k = d.kerning.find({previous, c}); k != d.kerning.end()) pen += k->second;
    previous = c;
    const field_reference::Coverage g = face.Render(c, scale, line);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        const int px = left + pen * scale + g.left + x, py = top + g.top + y;
        if (px < 0 || py < 0 || px >= reference.width || py >= reference.height) continue;
        uint8_t& v = reference.values[static_cast<size_t>(py) * reference.width + px];
        v = static_cast<uint8_t>(std::min(255, v + g.values[static_cast<size_t>(y) * g.width + x]));
      }
    pen += d.chars.at(c).at("xadvance");
    right = std::max(right, left + pen * scale + g.left + g.width);
  }
  double inter = 0, uni = 0, offset = 0, distance = 0;
  int edges = 0, partial_shot = 0, partial_reference = 0;
  // The line alone: Pixi draws nothing above its top, and the next line lies one and a half
  // sizes below it.
  const int y0 = top, y1 = top + line * scale * 5 / 4;
  for (int y = std::max(0, y0); y < std::min(shot.height, y1); ++y)
    for (int x = 0; x < std::min(shot.width, right + 8 * scale); ++x) {
      const double ours = shot.At(x, y) / 255.0, theirs = reference.At(x, y) / 255.0;
      inter += ours >= 0.5 && theirs >= 0.5;
      uni += ours >= 0.5 || theirs >= 0.5;
      partial_shot += ours > 0.1 && ours < 0.9;
      partial_reference += theirs > 0.1 && theirs < 0.9;
      if (theirs >= 0.25 && theirs <= 0.75) {
        // Near an edge crossing a pixel, its coverage moves with the edge: a pixel's worth
        // of ink for a pixel's shift.
        offset += ours - theirs;
        distance += std::abs(ours - theirs);
        ++edges;
      }
    }
  LineMatch m;
  m.iou = uni > 0 ? inter / uni : 0;
  m.offset = edges ? offset / edges : 0;
  m.distance = edges ? distance / edges : 0;
  m.width_ratio = partial_reference ? static_cast<double>(partial_shot) / partial_reference : 0;
  return m;
}

// Draws text in the font of dir's descriptor with Pixi at sizes cell, 2 x cell and 4 x cell;
// the line tops, or a reason to skip when Chromium or the packages cannot start.
struct Drawn {
  std::vector<int> tops;
  int left = 0;
  std::string skipped;
};
Drawn DrawWithPixi(const ScratchDir& dir, const std::string& descriptor, const std::string& text,
                   const std::string& shot) {
  Drawn drawn;
  const std::string out = dir / "pixi.out", err = dir / "pixi.err";
  const std::string sizes =
      std::to_string(kCell) + "," + std::to_string(2 * kCell) + "," + std::to_string(4 * kCell);
  const int status =
      std::system((kNode + Quote(std::string(GLYPHGRID_PIXI) + "/draw.mjs") + " " +
                   Quote(dir.path()) + " " + Quote(descriptor) + " " + Quote(shot) + " " +
                   Quote(text) + " " + sizes + " >" + Quote(out) + " 2>" + Quote(err))
                      .c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 77 || code == 127) {
    drawn.skipped = code == 127 ? "node is not installed" : ReadFile(err);
    return drawn;
  }
  EXPECT_EQ(code, 0) << ReadFile(err);
  // {"field":...,"tops":[16,79,205],"left":16,...}
  const std::string json = ReadFile(out);
  const size_t tops = json.find("\"tops\":[");
  if (tops == std::string::npos) return drawn;
  std::istringstream list(json.substr(tops + 8));
  for (int top; list >> top;) {
    drawn.tops.push_back(top);
    if (list.peek() == ',')
      list.get();
    else
      break;
  }
  const size_t left = json.find("\"left\":");
  if (left != std::string::npos) drawn.left = std::stoi(json.substr(left + 7));
  return drawn;
}

class PixiField : public testing::TestWithParam<std::string> {};

// PixiJS 8, loading the XML descriptor with its own loader and drawing with its own distance
// field shader, draws a line whose edges lie where FreeType's do at 1x, 2x and 4x, as wide
// and neither bolder nor thinner; the same page's ink declared a field (a plain bitmap) does
// not.
TEST_P(PixiField, DrawsTheOutlineAtEveryScale) {
  const std::string& font = GetParam();
  const Face face(font, kCell);
  ASSERT_TRUE(face.ok()) << font;
  const std::string text = "AMWk4&@ Rag";
  const std::u32string codes(text.begin(), text.end());
  struct Case {
    const char* what;
    const char* options;
    bool field;  // drawn from a field the exporter wrote
  };
  // The field in alpha (the exporter's default), in the colour channels of an opaque page, and
  // the multi-channel field, which Pixi draws with its own shader for fieldType msdf.
  for (const Case& c : {Case{"field", "--sdf", true}, Case{"grey field", "--sdf --no-alpha", true},
                        Case{"multi-channel field", "--msdf", true},
                        Case{"plain ink", "--mode antialiased", false}}) {
    ScratchDir dir;
    const testing_exporter::Result r = testing_exporter::Run(
        "--font-file " + Quote(font) + " --px " + std::to_string(kCell) + " --chars " + kLatin +
        " --layout packed " + c.options + " --descriptor " + Quote(dir / "font.xml") + " " +
        Quote(dir / "font.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string xml = ReadFile(dir / "font.xml");
    if (!c.field) {
      xml.insert(xml.rfind("</font>"),
                 "  <distanceField fieldType=\"sdf\" distanceRange=\"4\"/>\n");
      testing_files::WriteFile(dir / "font.xml", xml);
    }
    const Descriptor d = field_reference::ReadDescriptor(xml);
    const Drawn drawn = DrawWithPixi(dir, "font.xml", text, dir / "shot.png");
    if (!drawn.skipped.empty()) GTEST_SKIP() << "PixiJS cannot run: " << drawn.skipped;
    ASSERT_EQ(drawn.tops.size(), 3u);
    const Plane shot = ReadInk(dir / "shot.png");
    ASSERT_GT(shot.width, 0);
    bool holds = true;
    for (int i = 0; i < 3; ++i) {
      const int scale = 1 << i;
      const LineMatch m = CompareLine(shot, d, face, codes, scale, drawn.left, drawn.tops[i]);
      std::printf("%s, %s, %dx: %s\n", font.c_str(), c.what, scale, m.Describe().c_str());
      if (c.field) {
        EXPECT_TRUE(m.Holds(scale)) << scale << "x: " << m.Describe();
      }
      holds = holds && m.Holds(scale);
    }
    if (!c.field) {
      EXPECT_FALSE(holds) << "a plain bitmap passed for a field";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, PixiField, testing::Values(kDejaVuSans, kLiberationItalic),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.index == 0 ? std::string("DejaVuSans")
                                                   : std::string("LiberationSerifItalic");
                         });

}  // namespace
