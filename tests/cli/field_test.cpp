// Distance-field fonts end to end: the exporter's pages and descriptors, each glyph drawn from
// its field as an engine draws it, against FreeType's rendering of the glyph at that scale.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "exporter_run.h"
#include "field_reference.h"
#include "png_reference.h"
#include "scratch_dir.h"

using field_reference::Compare;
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
constexpr char kLatin[] = "33-126,161-255";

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

// A font exported with extra options into dir as font.fnt and font.png; its descriptor.
Descriptor Export(const ScratchDir& dir, const std::string& font, const std::string& options) {
  const testing_exporter::Result r =
      testing_exporter::Run("--font-file " + Quote(font) + " --px " + std::to_string(kCell) +
                            " --chars " + kLatin + " --layout packed " + options +
                            " --descriptor " + Quote(dir / "font.fnt") + " " + Quote(dir / "font.png"));
  EXPECT_EQ(r.code, 0) << r.err;
  return field_reference::ReadTextDescriptor(ReadFile(dir / "font.fnt"));
}

struct Figures {
  Match all;
  double worst_iou = 1.0;
  char32_t worst = 0;
  std::string gross;  // the glyphs with gross errors
};

// Every glyph of the descriptor drawn from page at scale, thresholded at edge, against FreeType.
Figures Measure(const Descriptor& d, const Plane& page, const Face& face, int scale, double edge,
                double range) {
  Figures f;
  for (const auto& [code, ch] : d.chars) {
    if (ch.at("width") == 0) continue;
    const Match m = Compare(page, ch, scale, edge, range, face.Render(code, scale, d.common.at("base")));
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
  ScratchDir dir;
  const Descriptor d = Export(dir, font, "--sdf");
  ASSERT_EQ(d.field_type, "sdf");
  ASSERT_EQ(d.field.at("distanceRange"), 4);
  const Plane page = ReadAlpha(dir / "font.png");
  ASSERT_GT(page.width, 0);
  for (const int scale : {1, 2, 4}) {
    const Figures f = Measure(d, page, face, scale, 128, 4);
    std::printf("%s %dx: IoU %.4f (the least a glyph's %.4f, U+%04X), mean edge displacement "
                "%.3f px\n", font.c_str(), scale, f.all.iou(), f.worst_iou,
                static_cast<unsigned>(f.worst), f.all.mean_displacement());
    if (scale > 1) {
      EXPECT_GE(f.all.iou(), 0.95) << scale << "x";
    }
    EXPECT_LE(f.all.mean_displacement(), 0.25) << scale << "x";
    EXPECT_EQ(f.gross, "") << scale << "x: fields far from the outline";
  }

  // The ink of the same glyphs, thresholded where the field would be: coverage is no distance.
  ScratchDir plain_dir;
  const Descriptor plain = Export(plain_dir, font, "--mode antialiased");
  const Figures f = Measure(plain, ReadAlpha(plain_dir / "font.png"), face, 4, 128, 4);
  std::printf("%s plain ink as a field, 4x: IoU %.4f (worst %.4f), mean edge displacement %.3f px\n",
              font.c_str(), f.all.iou(), f.worst_iou, f.all.mean_displacement());
  EXPECT_GT(f.all.mean_displacement(), 0.25);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FieldReconstruction, testing::Values(kDejaVuSans, kLiberationItalic),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.index == 0 ? std::string("DejaVuSans")
                                                  : std::string("LiberationSerifItalic");
                         });

}  // namespace
