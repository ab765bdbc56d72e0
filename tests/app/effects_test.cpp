// The effects in the dialog: the Options' outline, shadow and colours fill the request the
// exporter makes of the same values, are kept between runs and go into a project; the sheet
// view and its sample line show the RGBA pages they make.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "png_reference.h"
#include "scratch_dir.h"
#include "support.h"

namespace {

using testing_files::ReadFile;
using testing_files::ScratchDir;

void Click(CWnd& dlg, int id) { QTest::mouseClick(ButtonOf(dlg, id), Qt::LeftButton); }

// Runs act in the Options dialog of dlg, opened with its button.
void InOptions(CGlyphgridDlg& dlg, const std::function<void(CDialog&)>& act) {
  bool done = false;
  OnNextDialog(dlg, [&](CDialog& options) {
    act(options);
    if (IsOpen(options)) Press(options, Qt::Key_Escape);
    done = true;
  });
  Click(dlg, IDC_OPTIONS);
  EXPECT_TRUE(done);
}

QComboBox* DropListOf(CWnd& dlg, int id) { return dynamic_cast<QComboBox*>(Widget(dlg, id)); }

// Chooses item of a drop-down list as the user does.
void Choose(CWnd& dlg, int id, int item) {
  DropListOf(dlg, id)->setCurrentIndex(item);
  emit DropListOf(dlg, id)->activated(item);
}

// The request of a BMFont's Export, from the dialog's boxes, of rendering.
ExportSettings BmfontSettings(CGlyphgridDlg& dlg, const Rendering& rendering = Rendering{}) {
  ExportSettings settings;
  LayoutOptions layout;
  Status s = dlg.Request(rendering, &settings);
  if (s.ok()) s = dlg.BmfontRequest(&settings, &layout);
  EXPECT_TRUE(s.ok()) << s.message();
  return settings;
}

::Effects RequestedEffects(CGlyphgridDlg& dlg) { return BmfontSettings(dlg).rendering.effects; }

auto Fields(const ::Effects& e) {
  return std::tie(e.outline, e.fill, e.outline_color, e.shadow, e.shadow_dx, e.shadow_dy,
                  e.shadow_blur, e.shadow_color, e.channels);
}

// The colour the swatch shows at pixel x, y of its picture.
QRgb SwatchAt(CWnd& options, int id, int x, int y) {
  auto* label = dynamic_cast<QLabel*>(Widget(options, id));
  const QImage image = label->pixmap().toImage();
  return image.isNull() ? 0 : image.pixel(x, y) & 0xFFFFFF;
}

TEST(OptionsEffects, TheFieldsFillTheRequestAndAreKeptForTheNextRun) {
  DialogOptions().Save();
  {
    Seams seams;
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      // None at first: the request is the one it always was.
      EXPECT_FALSE(RequestedEffects(dlg).any());
      EXPECT_EQ(Fields(RequestedEffects(dlg)), Fields(::Effects{}));
      InOptions(dlg, [&](CDialog& options) {
        EXPECT_FALSE(Widget(options, IDC_SHADOWOFFSET)->isEnabled());
        EXPECT_FALSE(Widget(options, IDC_SHADOWCOLOR)->isEnabled());
        // The empty fields' swatches show the defaults: white fill, black outline.
        EXPECT_EQ(SwatchAt(options, IDC_FILLSWATCH, 0, 0), 0xFFFFFFu);
        EXPECT_EQ(SwatchAt(options, IDC_OUTLINESWATCH, 0, 0), 0x000000u);
        Choose(options, IDC_LAYOUT, 1);
        EditOf(options, IDC_OUTLINE)->setText("1.5");
        EditOf(options, IDC_FILLCOLOR)->setText("ff0000");
        EditOf(options, IDC_OUTLINECOLOR)->setText("00FF0080");
        Click(options, IDC_SHADOW);
        EXPECT_TRUE(Widget(options, IDC_SHADOWOFFSET)->isEnabled());
        EditOf(options, IDC_SHADOWOFFSET)->setText("2,-1,0.5");
        EditOf(options, IDC_SHADOWCOLOR)->setText("0000FF");
        // Half-transparent green over each grey of the chequer; a text that is no colour
        // shows none.
        auto* swatch = dynamic_cast<QLabel*>(Widget(options, IDC_OUTLINESWATCH));
        const int square = swatch->pixmap().width() / 2;
        const int ground = kChequerGreys[0];
        const int grey = (ground * 127 + 127) / 255, green = (255 * 128 + ground * 127 + 127) / 255;
        EXPECT_EQ(SwatchAt(options, IDC_OUTLINESWATCH, 0, 0), qRgb(grey, green, grey) & 0xFFFFFFu);
        EXPECT_NE(SwatchAt(options, IDC_OUTLINESWATCH, square, 0),
                  SwatchAt(options, IDC_OUTLINESWATCH, 0, 0));
        EXPECT_EQ(SwatchAt(options, IDC_FILLSWATCH, 0, 0), 0xFF0000u);
        EditOf(options, IDC_SHADOWCOLOR)->setText("0000F");
        EXPECT_EQ(SwatchAt(options, IDC_SHADOWSWATCH, 0, 0), 0u);
        EditOf(options, IDC_SHADOWCOLOR)->setText("0000FF");
        Press(options, Qt::Key_Return);
        EXPECT_FALSE(IsOpen(options));
      });
      const ::Effects want{96, 0xFF0000FF, 0x00FF0080, true, 128, -64, 32, 0x0000FFFF, false};
      EXPECT_EQ(Fields(RequestedEffects(dlg)), Fields(want));
      // The Antialiased mode draws them from FreeType's levels, as the exporter does; the
      // Monochrome one hard-edged.
      const Rendering antialiased = BmfontSettings(dlg, Rendering{1}).rendering;
      EXPECT_EQ(std::tie(antialiased.antialias, antialiased.grey), std::make_tuple(0, true));
      const Rendering monochrome = BmfontSettings(dlg, Rendering{0}).rendering;
      EXPECT_EQ(std::tie(monochrome.antialias, monochrome.grey), std::make_tuple(0, false));
      // The other formats are written without them, on the grid.
      ExportSettings grid;
      ASSERT_TRUE(dlg.Request(Rendering{}, &grid).ok());
      EXPECT_FALSE(grid.rendering.effects.any());
    });
    EXPECT_TRUE(seams.Messages().empty());
  }
  // The next run starts from them, as typed.
  Seams seams;
  CGlyphgridDlg again;
  EXPECT_EQ(again.m_options.outline, "1.5");
  EXPECT_EQ(again.m_options.fill_color, "ff0000");
  EXPECT_TRUE(again.m_options.shadow);
  RunModal(again, [&] {
    InOptions(again, [&](CDialog& options) {
      EXPECT_EQ(EditOf(options, IDC_SHADOWOFFSET)->text().toStdString(), "2,-1,0.5");
      EXPECT_TRUE(ButtonOf(options, IDC_SHADOW)->isChecked());
      EXPECT_TRUE(Widget(options, IDC_SHADOWOFFSET)->isEnabled());
      // The shadow turned off keeps its texts but asks for none; the glyph and its outline
      // go into channels of their own.
      Click(options, IDC_SHADOW);
      EXPECT_FALSE(Widget(options, IDC_SHADOWOFFSET)->isEnabled());
      Click(options, IDC_CHANNELS);
      Press(options, Qt::Key_Return);
    });
    const ::Effects e = RequestedEffects(again);
    EXPECT_FALSE(e.shadow);
    EXPECT_TRUE(e.channels);
    EXPECT_EQ(e.outline, 96);
  });
  EXPECT_EQ(again.m_options.shadow_offset, "2,-1,0.5");
  EXPECT_TRUE(DialogOptions::Load().channels);
  // An outline of 0 is none, as an empty one is; the exporter's --outline has no 0.
  for (const char* none : {"", "0", "0.0"}) {
    DialogOptions o;
    o.outline = none;
    Rendering r{1};
    EXPECT_TRUE(o.Effects(&r).ok()) << none;
    EXPECT_FALSE(r.effects.any()) << none;
    EXPECT_EQ(r.antialias, 1) << none;
  }
  DialogOptions().Save();
}

// A text that is no value, and effects that the other options or each other refuse, as the
// exporter refuses them, are refused on OK saying what to change; nothing is kept.
TEST(OptionsEffects, WhatTheExporterWouldRefuseIsRefusedSayingWhatToChange) {
  struct Case {
    int field;  // typed into; 0 for none
    const char* text;
    const char* message;  // how the refusal begins
    std::function<void(CDialog&)> also = nullptr;
  };
  const auto grid = [](CDialog& o) { Choose(o, IDC_LAYOUT, 0); };
  const auto channels = [](CDialog& o) { Click(o, IDC_CHANNELS); };
  const Case cases[] = {
      {IDC_OUTLINE, "-1", "Outline stroke: "},      {IDC_OUTLINE, "64.5", "Outline stroke: "},
      {IDC_OUTLINE, "1,5", "Outline stroke: "},     {IDC_OUTLINE, "2px", "Outline stroke: "},
      {IDC_OUTLINE, "0.1", "Outline stroke: "},
      {IDC_FILLCOLOR, "FF00", "Fill colour: "},     {IDC_FILLCOLOR, "#FF00000", "Fill colour: "},
      {IDC_OUTLINECOLOR, "GG0000", "Outline colour: "},
      {IDC_SHADOWCOLOR, "0000FF0", "Shadow colour: "},
      {IDC_SHADOWOFFSET, "", "Shadow: "},           {IDC_SHADOWOFFSET, "2", "Shadow: "},
      {IDC_SHADOWOFFSET, "2,2,-1", "Shadow: "},     {IDC_SHADOWOFFSET, "2,2,1,1", "Shadow: "},
      {IDC_SHADOWOFFSET, "257,0", "Shadow: "},      {IDC_SHADOWOFFSET, "2,.", "Shadow: "},
      {0, "", "An outline or a shadow grows each glyph's box: choose the layout Packed", grid},
      {0, "", "An outline or a shadow goes without a distance field",
       [](CDialog& o) { Choose(o, IDC_FIELD, 1); }},
      {0, "", "An outline or a shadow bakes its colours into an RGBA page",
       [](CDialog& o) {
         QTest::mouseClick(ButtonOf(o, IDC_PNG_GREY), Qt::LeftButton, {}, QPoint(4, 4));
       }},
      {0, "", "Channels of their own hold the glyph and its outline, not a shadow", channels},
      {IDC_OUTLINE, "", "Channels of their own hold the glyph and its outline: give",
       [](CDialog& o) {
         Click(o, IDC_SHADOW);
         Click(o, IDC_CHANNELS);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " " + c.text);
    DialogOptions().Save();
    Seams seams;
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      InOptions(dlg, [&](CDialog& options) {
        Choose(options, IDC_LAYOUT, 1);
        EditOf(options, IDC_OUTLINE)->setText("1");
        Click(options, IDC_SHADOW);
        EditOf(options, IDC_SHADOWOFFSET)->setText("1,1");
        if (c.field) EditOf(options, c.field)->setText(c.text);
        if (c.also) c.also(options);
        Press(options, Qt::Key_Return);
        EXPECT_TRUE(IsOpen(options));
      });
    });
    ASSERT_EQ(seams.Messages().size(), 1u);
    EXPECT_EQ(seams.Messages()[0].rfind(c.message, 0), 0u) << seams.Messages()[0];
    EXPECT_FALSE(dlg.m_options.shadow);
    EXPECT_FALSE(DialogOptions::Load().shadow);
  }
}

// Export writes them into a BMFont (its descriptor saying so), and the other formats, which keep
// the grid, without them: the PCX the one it always was.
TEST(OptionsEffects, ABmfontExportTakesThemAndTheOtherFormatsAreWrittenWithout) {
  DialogOptions().Save();
  ScratchDir dir;
  Seams seams;
  CGlyphgridDlg dlg;
  dlg.m_options.layout = LayoutKind::Packed;
  dlg.m_options.outline = "2";
  dlg.m_options.outline_color = "0000FF";
  RunModal(dlg, [&] {
    dlg.m_fontlist.SetWindowText("DejaVu Sans");
    dlg.m_sizelist.SetWindowText("3");
    for (const auto& [type, name] : {std::pair{3, "f.fnt"}, {1, "g.pcx"}}) {
      seams.saveAsType = type;
      seams.saveAs = [&, name = name](std::string* chosen) {
        *chosen = dir / name;
        return IDOK;
      };
      Click(dlg, IDC_EXPORT);
    }
  });
  EXPECT_EQ(seams.Messages(), std::vector<std::string>{});
  const std::string fnt = ReadFile(dir / "f.fnt");
  EXPECT_NE(fnt.find(" outline=2\n"), std::string::npos) << fnt.substr(0, 200);
  const std::string png = ReadFile(dir / "f.png");
  sheet_reference::Image page;
  ASSERT_EQ(sheet_reference::DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(),
                                       &page),
            "");
  ASSERT_EQ(page.channels, 4);
  int blue = 0;
  for (size_t i = 0; i + 3 < page.pixels.size(); i += 4)
    blue += page.pixels[i] == 0 && page.pixels[i + 1] == 0 && page.pixels[i + 2] == 255 &&
            page.pixels[i + 3] == 255;
  EXPECT_GT(blue, 50);
  ExportSettings plain;
  plain.face = "DejaVu Sans";
  plain.size = "3";
  GlyphTable glyphs;
  ASSERT_TRUE(RunExport(plain, ExportOutputs::Sheet(dir / "plain.pcx"), &glyphs).ok());
  EXPECT_EQ(ReadFile(dir / "g.pcx"), ReadFile(dir / "plain.pcx"));
  DialogOptions().Save();
}

// The colour pixel i of straight RGBA pixels shows over the sheet view's chequer, at x, y.
QRgb OnChequer(const uint8_t* rgba, int x, int y, int square) {
  const Rgba color = Rgba{rgba[0]} << 24 | Rgba{rgba[1]} << 16 | Rgba{rgba[2]} << 8 | rgba[3];
  const COLORREF c = OverGrey(color, kChequerGreys[ChequerSquare(x / square, y / square)]);
  return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFFu;
}

// The pixels a picture control shows, as the screen has them.
QImage Shown(CWnd& view, int id) {
  QWidget* widget = Widget(view, id);
  if (auto* area = dynamic_cast<QScrollArea*>(widget)) widget = area->widget();
  return dynamic_cast<QLabel*>(widget)->pixmap().toImage();
}

// With effects the pages are RGBA: the view shows the very page the exporter writes, over a
// chequer its transparent parts let through, and the sample line sets the glyphs in the same
// colours.
TEST(EffectsSheetView, ShowsTheRgbaPageTheExporterWritesOverTheChequer) {
  DialogOptions().Save();
  ScratchDir dir;
  Seams seams;
  CGlyphgridDlg dlg;
  dlg.m_options.layout = LayoutKind::Packed;
  dlg.m_options.outline = "1";
  dlg.m_options.fill_color = "FF0000";
  dlg.m_options.outline_color = "0000FF";
  RunModal(dlg, [&] {
    dlg.m_fontlist.SetWindowText("DejaVu Sans");
    dlg.m_sizelist.SetWindowText("4");
    ExportSettings settings;
    ExportOutputs outputs;
    ASSERT_TRUE(dlg.Request(Rendering{}, &settings).ok());
    ASSERT_TRUE(dlg.BmfontRequest(&settings, &outputs.layout).ok());
    ASSERT_TRUE(settings.rendering.rgba());
    outputs.files.push_back({FindFormat("png"), dir / "f.png"});
    outputs.files.push_back({FindFormat("descriptor"), dir / "f.fnt"});
    outputs.options.alpha = true;
    GlyphTable glyphs;
    const Status exported = RunExport(settings, outputs, &glyphs);
    ASSERT_TRUE(exported.ok()) << exported.message();
    const std::string file = ReadFile(dir / "f.png");
    sheet_reference::Image page;
    ASSERT_EQ(sheet_reference::DecodePng(reinterpret_cast<const uint8_t*>(file.data()),
                                         file.size(), &page),
              "");
    ASSERT_EQ(page.channels, 4);

    Click(dlg, IDC_SHEET);
    CSheetViewDlg& view = *dlg.m_sheetview;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.Busy(); }, 20000));
    ASSERT_EQ(view.image().width, page.width);
    ASSERT_EQ(view.image().height, page.height);
    EXPECT_TRUE(view.image().rgba == page.pixels);
    ASSERT_EQ(view.zoom(), 1);
    const QImage shown = Shown(view, IDC_SHEETIMAGE);
    ASSERT_EQ(shown.width(), page.width);
    int mismatched = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        const uint8_t* p = page.pixels.data() + 4 * (static_cast<size_t>(y) * page.width + x);
        mismatched += (shown.pixel(x, y) & 0xFFFFFFu) != OnChequer(p, x, y, 8);
      }
    EXPECT_EQ(mismatched, 0);

    // The stem of I across its middle row: the fill's red with the outline's blue a pixel wide
    // either side (Monochrome: hard-edged), clear beyond.
    const GlyphBox* box = nullptr;
    for (const GlyphBox& g : view.sheet()->layout.glyphs)
      if (g.code == U'I') box = &g;
    ASSERT_NE(box, nullptr);
    const auto kind = [](const uint8_t* p) {
      if (p[3] == 0) return '.';
      if (p[3] != 255) return '?';
      if (p[0] == 255 && p[1] == 0 && p[2] == 0) return 'r';
      return p[0] == 0 && p[1] == 0 && p[2] == 255 ? 'b' : '?';
    };
    std::string row;  // a letter a pixel
    const int32_t mid = box->y + box->height / 2;
    for (int32_t x = box->x; x < box->x + box->width; ++x)
      row += kind(page.pixels.data() + 4 * (static_cast<size_t>(mid) * page.width + x));
    const size_t first = row.find_first_not_of('.'), last = row.find_last_not_of('.');
    ASSERT_NE(first, std::string::npos) << row;
    const std::string inked = row.substr(first, last - first + 1);
    const size_t red0 = inked.find('r'), red1 = inked.rfind('r');
    ASSERT_NE(red0, std::string::npos) << row;
    EXPECT_EQ(inked.find_first_not_of('b'), red0) << row;
    EXPECT_EQ(inked.substr(red0, red1 - red0 + 1), std::string(red1 - red0 + 1, 'r')) << row;
    EXPECT_GE(red1 - red0 + 1, 2u) << row;
    EXPECT_EQ(inked.substr(red1 + 1), std::string(inked.size() - red1 - 1, 'b')) << row;
    for (const size_t outline : {red0, inked.size() - red1 - 1}) {
      EXPECT_GE(outline, 1u) << row;
      EXPECT_LE(outline, 2u) << row;
    }

    // The sample line: its glyphs in the same two colours where they are opaque, nothing where
    // its grey line has no ink.
    const SampleLine& line = view.sample();
    ASSERT_EQ(line.rgba.size(), 4 * line.pixels.size());
    std::map<char, int> kinds;
    for (size_t i = 0; i < line.pixels.size(); ++i) {
      const uint8_t* p = line.rgba.data() + 4 * i;
      ++kinds[kind(p)];
      if (line.pixels[i] == 0) {
        EXPECT_EQ(p[3], 0) << i;
      }
    }
    EXPECT_GT(kinds['r'], 20);
    EXPECT_GT(kinds['b'], 20);
    EXPECT_EQ(kinds['?'], 0);
    EXPECT_FALSE(Shown(view, IDC_SAMPLE).isNull());
  });
  DialogOptions().Save();
}

// The sample line sets a glyph in the colours its page holds, Monochrome or from FreeType's
// levels (which the Antialiased mode takes with effects); its grey line keeps those levels, with
// effects or without.
TEST(EffectsSheetView, TheSampleLineSetsAGlyphAsItsPageHoldsIt) {
  const struct {
    bool antialiased;
    bool grey;     // the Levels box's FreeType
    bool effects;  // an outline, and the fill half transparent
  } modes[] = {{false, false, true}, {true, false, true}, {true, true, false}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(std::to_string(mode.antialiased) + std::to_string(mode.grey) +
                 std::to_string(mode.effects));
    DialogOptions().Save();
    Seams seams;
    CGlyphgridDlg dlg;
    dlg.m_options.layout = LayoutKind::Packed;
    dlg.m_options.grey = mode.grey;
    if (mode.effects) {
      dlg.m_options.outline = "1";
      dlg.m_options.fill_color = "FF000080";
    }
    RunModal(dlg, [&] {
      dlg.m_fontlist.SetWindowText("DejaVu Sans");
      dlg.m_sizelist.SetWindowText("3");
      Click(dlg, mode.antialiased ? IDC_ANTIALIASED : IDC_MONOCHROME);
      Click(dlg, IDC_SHEET);
      CSheetViewDlg& view = *dlg.m_sheetview;
      ASSERT_TRUE(QTest::qWaitFor([&] { return !view.Busy(); }, 20000));
      ASSERT_NE(view.sheet(), nullptr);
      ASSERT_EQ(view.parts(), 1);
      EditOf(view, IDC_SAMPLETEXT)->setText("A");
      const SampleLine& line = view.sample();
      ASSERT_EQ(line.glyphs.size(), 1u);
      const GlyphBox& box = view.sheet()->layout.glyphs[static_cast<size_t>(line.glyphs[0].index)];
      const SheetImage& page = view.image();
      ASSERT_EQ(page.rgba.empty(), !mode.effects);
      ASSERT_EQ(line.rgba.size(), mode.effects ? 4 * line.pixels.size() : 0);
      const int32_t top = std::min(0, box.yoffset);
      int inked = 0;
      std::set<uint8_t> levels;
      for (int32_t y = 0; y < box.height; ++y)
        for (int32_t x = 0; x < box.width; ++x) {
          const size_t at = static_cast<size_t>(box.yoffset - top + y) * line.width +
                            static_cast<size_t>(line.origin + box.xoffset + x);
          const size_t on_page =
              static_cast<size_t>(box.y + y) * page.width + static_cast<size_t>(box.x + x);
          if (line.pixels[at]) levels.insert(line.pixels[at]);
          inked += line.pixels[at] != 0;
          if (!mode.effects) continue;
          const uint8_t* want = page.rgba.data() + 4 * on_page;
          const uint8_t* got = line.rgba.data() + 4 * at;
          EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(want, want + 4))
              << x << "," << y;
        }
      EXPECT_GT(inked, 10);
      // Monochrome is ink or none; the others have levels between.
      EXPECT_EQ(levels.size() > 2, mode.antialiased) << levels.size();
    });
  }
  DialogOptions().Save();
}

// A colour font's glyphs are shown in colour where the BMFont's page holds them so (the packed
// layout, the PNG sheet with alpha), and by their alpha on a grey page.
TEST(EffectsSheetView, ShowsColourGlyphsAsTheBmfontPageHoldsThem) {
  const std::string colr = std::string(GLYPHGRID_FIXTURES) + "/color/colr-squares.ttf";
  for (const PngSheet sheet : {PngSheet::Auto, PngSheet::Grey}) {
    SCOPED_TRACE(static_cast<int>(sheet));
    DialogOptions().Save();
    Seams seams;
    CGlyphgridDlg dlg;
    dlg.m_options.layout = LayoutKind::Packed;
    dlg.m_options.png_sheet = sheet;
    dlg.m_options.px = -20;
    dlg.m_options.charset = CharSetSource::Text;
    dlg.m_options.chars_text = "AB";
    RunModal(dlg, [&] {
      dlg.m_fontlist.SetWindowText(colr.c_str());
      Click(dlg, IDC_SHEET);
      CSheetViewDlg& view = *dlg.m_sheetview;
      ASSERT_TRUE(QTest::qWaitFor([&] { return !view.Busy(); }, 20000));
      ASSERT_NE(view.sheet(), nullptr)
          << dynamic_cast<QLabel*>(Widget(view, IDC_SHEETINFO))->text().toStdString();
      const SheetImage& page = view.image();
      ASSERT_EQ(page.rgba.empty(), sheet == PngSheet::Grey);
      if (page.rgba.empty()) return;
      // A's red square, and the half-transparent blue over it.
      int red = 0, blended = 0;
      for (size_t i = 0; i + 3 < page.rgba.size(); i += 4) {
        const uint8_t* p = page.rgba.data() + i;
        red += p[3] == 255 && p[0] > 200 && p[1] < 40 && p[2] < 40;
        blended += p[3] == 255 && p[2] > 60 && p[0] > 60;
      }
      EXPECT_GT(red, 20);
      EXPECT_GT(blended, 4);
      // The sample line in the same colours.
      EditOf(view, IDC_SAMPLETEXT)->setText("A");
      int sample_red = 0;
      const std::vector<uint8_t>& line = view.sample().rgba;
      for (size_t i = 0; i + 3 < line.size(); i += 4)
        sample_red += line[i + 3] == 255 && line[i] > 200 && line[i + 1] < 40 && line[i + 2] < 40;
      EXPECT_EQ(sample_red, red);
    });
  }
  DialogOptions().Save();
}

}  // namespace
