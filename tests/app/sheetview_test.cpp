// The sheet view as a workbench: pages shown one at a time as the exporter writes them, the
// glyph under the pointer described as the descriptor gives it, and the sample line set as an
// engine sets the descriptor's font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include "png_reference.h"
#include "scratch_dir.h"
#include "support.h"

namespace {

using testing_files::ReadFile;
using testing_files::ScratchDir;

// A click through Qt's events, so the handler has run by the time this returns.
void Click(CWnd& dlg, int id) { QTest::mouseClick(ButtonOf(dlg, id), Qt::LeftButton); }

// Lets events through while waiting, up to 20 seconds, and returns false if the view is still busy
// then.
bool Settled(CSheetViewDlg& view) {
  return QTest::qWaitFor([&] { return !view.Busy(); }, 20000);
}

// Null when the widget is not a QLabel. The callers use the result directly, so id must name a
// label.
QLabel* Label(CWnd& dlg, int id) { return dynamic_cast<QLabel*>(Widget(dlg, id)); }

// The pointer moved over widget to at, as the window system reports it there.
void PointAt(QWidget* widget, QPoint at) {
  // Carries the position within the widget and on the screen, with no button held. sendEvent
  // delivers it at once, so the view's text can be read on the next line, and the real pointer
  // stays where it is.
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// A BMFont text descriptor's chars and kerning pairs, as an engine reads them.
struct Descriptor {
  // The fields of a char line, in pixels: the rectangle on its page, the offsets from the pen to
  // that rectangle, and how far the pen moves on.
  struct Char {
    int x, y, width, height, xoffset, yoffset, xadvance, page;
  };
  std::map<uint32_t, Char> chars;
  // Keyed by the pair in order, since A before V and V before A may be kerned differently.
  std::map<std::pair<uint32_t, uint32_t>, int> kerning;
  // Taken from the common line; stays 0 if the text has none.
  int pages = 0;
};

Descriptor ReadDescriptor(const std::string& text) {
  Descriptor d;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    uint32_t id, first, second;
    Descriptor::Char c;
    int amount, pages;
    // sscanf returns how many fields it filled, so a line counts only when all of them were read
    // in this order. Lines such as the counts of chars and kernings fail at the first word that
    // differs and are passed over. The common line has other fields ahead of its pages, so its
    // scan starts at " pages=".
    if (std::sscanf(line.c_str(),
                    "char id=%u x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d "
                    "page=%d",
                    &id, &c.x, &c.y, &c.width, &c.height, &c.xoffset, &c.yoffset, &c.xadvance,
                    &c.page) == 9)
      d.chars[id] = c;
    else if (std::sscanf(line.c_str(), "kerning first=%u second=%u amount=%d", &first, &second,
                         &amount) == 3)
      d.kerning[{first, second}] = amount;
    else if (line.rfind("common ", 0) == 0 && line.find(" pages=") != std::string::npos &&
             std::sscanf(line.c_str() + line.find(" pages="), " pages=%d", &pages) == 1)
      d.pages = pages;
  }
  return d;
}

// DejaVu Sans at size 3 on 64-pixel pages, packed: a set on several pages.
void PackedOptions(CGlyphgridDlg& dlg) {
  // The page size must agree with largest_page in ExportPacked, or the view and the exporter would
  // place the glyphs differently.
  dlg.m_options.layout = LayoutKind::Packed;
  dlg.m_options.page_size = "64";
}

// The style and everything else stay at the defaults, as they do in a dialog that Show has filled.
ExportSettings Settings(const char* face, const char* size, int antialias) {
  ExportSettings s;
  s.face = face;
  s.size = size;
  s.rendering.antialias = antialias;
  return s;
}

void Show(CGlyphgridDlg& dlg, const ExportSettings& s) {
  dlg.m_fontlist.SetWindowText(s.face.c_str());
  dlg.m_sizelist.SetWindowText(s.size.c_str());
  Click(dlg, s.rendering.antialias ? IDC_ANTIALIASED : IDC_MONOCHROME);
}

// Opens the sheet view of dlg with the settings, and waits until it shows them.
CSheetViewDlg& OpenView(CGlyphgridDlg& dlg, const ExportSettings& s) {
  Show(dlg, s);
  Click(dlg, IDC_SHEET);
  // EXPECT and not ASSERT, which can't be used in a function that returns a value.
  EXPECT_TRUE(Settled(*dlg.m_sheetview));
  // Refers to the view held by dlg, so it must not be used after dlg is gone.
  return *dlg.m_sheetview;
}

// The exporter's packed BMFont of the settings, its grey pages beside it.
Descriptor ExportPacked(const ExportSettings& s, const std::string& fnt, const std::string& png) {
  ExportOutputs outputs;
  outputs.files.push_back({FindFormat("png"), png});
  outputs.files.push_back({FindFormat("descriptor"), fnt});
  // Grey pages hold one value for each pixel, which can be compared directly with the view's
  // image.
  outputs.options.indexed = true;
  outputs.layout.kind = LayoutKind::Packed;
  outputs.layout.largest_page = {64, 64};
  GlyphTable glyphs;
  const Status status = RunExport(s, outputs, &glyphs);
  EXPECT_TRUE(status.ok()) << status.message();
  return ReadDescriptor(ReadFile(fnt));
}

TEST(SheetView, ShowsThePackedPagesOneAtATimeAsTheExporterWritesThem) {
  ScratchDir dir;
  const ExportSettings s = Settings("DejaVu Sans", "3", 1);
  const Descriptor d = ExportPacked(s, dir / "f.fnt", dir / "f.png");
  // With at least three pages the first, the middle and the last tried below are three different
  // ones: 0, 1 and 2 when there are three.
  ASSERT_GT(d.pages, 2);
  CGlyphgridDlg dlg;
  PackedOptions(dlg);
  RunModal(dlg, [&] {
    CSheetViewDlg& view = OpenView(dlg, s);
    ASSERT_EQ(view.parts(), d.pages);
    auto* pages = dynamic_cast<QComboBox*>(Widget(view, IDC_PAGE));
    ASSERT_EQ(pages->count(), d.pages);
    EXPECT_TRUE(pages->isEnabled());
    for (const int page : {0, d.pages / 2, d.pages - 1}) {
      SCOPED_TRACE(page);
      pages->setCurrentIndex(page);
      // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
      // test emits it itself.
      emit pages->activated(page);
      EXPECT_EQ(view.part(), page);
      // A set on several pages is written with the page's number, from 0, before the ending:
      // f_0.png, f_1.png and so on.
      const std::string file = ReadFile(dir / ("f_" + std::to_string(page) + ".png"));
      sheet_reference::Image want;
      // An empty string means the file was decoded; anything else is the reason it wasn't.
      ASSERT_EQ(sheet_reference::DecodePng(reinterpret_cast<const uint8_t*>(file.data()),
                                           file.size(), &want),
                "");
      EXPECT_EQ(view.image().width, want.width);
      EXPECT_EQ(view.image().height, want.height);
      EXPECT_TRUE(view.image().pixels == want.pixels);
      // The status names the page by the number its file has.
      EXPECT_NE(Label(view, IDC_SHEETINFO)->text().toStdString().find(
                    "page " + std::to_string(page) + " of " + std::to_string(d.pages)),
                std::string::npos)
          << Label(view, IDC_SHEETINFO)->text().toStdString();
    }
  });
}

TEST(SheetView, TheGlyphUnderThePointerIsDescribedAsTheDescriptorGivesIt) {
  ScratchDir dir;
  const ExportSettings s = Settings("DejaVu Sans", "3", 1);
  const Descriptor d = ExportPacked(s, dir / "f.fnt", dir / "f.png");
  CGlyphgridDlg dlg;
  PackedOptions(dlg);
  RunModal(dlg, [&] {
    CSheetViewDlg& view = OpenView(dlg, s);
    // At zoom 2 the view must divide the pointer's position by the zoom, which a test at zoom 1
    // would not show.
    Click(view, IDC_ZOOMIN);
    ASSERT_EQ(view.zoom(), 2);
    auto* area = dynamic_cast<QScrollArea*>(Widget(view, IDC_SHEETIMAGE));
    QWidget* picture = area->widget();
    QLabel* info = Label(view, IDC_GLYPHINFO);
    // Every glyph of the first page, pointed at in the middle of its box.
    int seen = 0;
    for (const auto& [code, c] : d.chars) {
      // Glyphs without ink, such as the space, and very thin ones have no box with a clear middle
      // to point at.
      if (c.page != 0 || c.width < 2 || c.height < 2) continue;
      const GlyphBox* box = nullptr;
      // The place to point at comes from the view's own layout, while the text expected comes from
      // the exported descriptor, so the two are checked against each other.
      for (const GlyphBox& g : view.sheet()->layout.glyphs)
        if (g.code == code) box = &g;
      ASSERT_NE(box, nullptr);
      // Each sheet pixel covers two widget pixels, and the 1 picks the second of them. A box at x
      // 10 with width 7 has its middle at 13, so the pointer goes to 27, and 27 / 2 is 13 again.
      PointAt(picture, QPoint((box->x + box->width / 2) * 2 + 1,
                                       (box->y + box->height / 2) * 2 + 1));
      const std::string text = info->text().toStdString();
      char want[32];
      // At least four hex digits and then the decimal code: 0x41 gives "U+0041 (65)".
      std::snprintf(want, sizeof want, "U+%04X (%u)", code, code);
      EXPECT_NE(text.find(want), std::string::npos) << text;
      EXPECT_NE(text.find("advance " + std::to_string(c.xadvance)), std::string::npos) << text;
      EXPECT_NE(text.find("on page 0"), std::string::npos) << text;
      // The descriptor's rectangle holds the glyph's box; its offset is the box's less the
      // padding (none here).
      EXPECT_NE(text.find("offsets " + std::to_string(c.xoffset) + ", " +
                          std::to_string(c.yoffset)),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("box " + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " +
                          std::to_string(c.width) + " x " + std::to_string(c.height)),
                std::string::npos)
          << text;
      ++seen;
    }
    // Guards against a loop that skipped nearly everything and so checked nothing.
    EXPECT_GT(seen, 5);
  });
}

TEST(SheetView, ZoomFitAndTheStatusLinesStayCurrentAndWhole) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    CSheetViewDlg& view = OpenView(dlg, Settings("DejaVu Sans", "3", 1));
    QLabel* zoom = Label(view, IDC_ZOOMLABEL);
    EXPECT_EQ(zoom->text().toStdString(), "zoom 1x");
    Click(view, IDC_ZOOMIN);
    Click(view, IDC_ZOOMIN);
    EXPECT_EQ(zoom->text().toStdString(), "zoom 3x");
    Click(view, IDC_ZOOMOUT);
    EXPECT_EQ(zoom->text().toStdString(), "zoom 2x");
    // Fitted: the whole page in the frame, and the label says at what scale.
    Click(view, IDC_FIT);
    // Zoom 0 stands for fitted; the scale really used is then given by scale().
    EXPECT_EQ(view.zoom(), 0);
    auto* area = dynamic_cast<QScrollArea*>(Widget(view, IDC_SHEETIMAGE));
    const QSize shown = dynamic_cast<QLabel*>(area->widget())->pixmap().size();
    // The room there would be without scroll bars, so a bar still showing from the earlier zoom
    // does not change the result.
    const QSize room = area->maximumViewportSize();
    EXPECT_LE(shown.width(), room.width());
    EXPECT_LE(shown.height(), room.height());
    // At twice the scale the page would stick out in at least one direction, so the fit really
    // uses the frame and isn't merely small enough.
    EXPECT_TRUE(shown.width() * 2 > room.width() || shown.height() * 2 > room.height());
    EXPECT_EQ(zoom->text().toStdString().rfind("fitted, ", 0), 0u) << zoom->text().toStdString();
    // From the fitted scale, Zoom in goes to the next whole zoom above it.
    const int fitted = static_cast<int>(view.scale());
    Click(view, IDC_ZOOMIN);
    EXPECT_EQ(view.zoom(), fitted + 1);
    // Every line of the view fits its label, a long status too.
    dlg.m_options.charset = CharSetSource::Latin1;
    dlg.m_sizelist.SetWindowText("2");
    // Makes the dialog pass on the new size, and with it the character set changed in m_options
    // just before.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SIZELIST, CBN_EDITCHANGE));
    ASSERT_TRUE(Settled(view));
    // The position is scaled by the zoom to hit sheet pixel 3, 3, so that the glyph line has text
    // to measure. The view has left the fitted state by now, so the zoom is not 0.
    PointAt(area->widget(), QPoint(3 * view.zoom(), 3 * view.zoom()));
    for (const int id : {IDC_SHEETINFO, IDC_ZOOMLABEL, IDC_GLYPHINFO}) {
      QLabel* label = Label(view, id);
      SCOPED_TRACE(label->text().toStdString());
      EXPECT_FALSE(label->text().isEmpty());
      // The height the text needs when wrapped at the label's width must not exceed the height the
      // label has.
      EXPECT_LE(label->heightForWidth(label->width()), label->height());
      EXPECT_LE(label->fontMetrics().boundingRect(label->text()).width(),
                label->width() * (label->heightForWidth(label->width()) /
                                  std::max(1, label->fontMetrics().height())));
    }
  });
}

TEST(SheetView, GoesRightOfTheDialogElseLeftElseWhereTheSystemPutsIt) {
  const CRect area(0, 0, 1600, 900);
  const CRect view(0, 0, 600, 500);
  struct Case {
    CRect owner;
    // Empty when neither side has room, which leaves the placing to the system.
    std::optional<CRect> place;
  };
  // The view is 600 wide. Right of the first owner it ends at 480 + 600 = 1080, within 1600.
  // Beside the second it would end at 2180, so it goes left, from 500. For the third, 600 + 500
  // passes the bottom at 900, so its top moves up to 400. The fourth fails on both sides, with
  // 1700 on the right and -100 on the left.
  const Case cases[] = {
      {CRect(0, 0, 480, 380), CRect(480, 0, 1080, 500)},
      {CRect(1100, 100, 1580, 480), CRect(500, 100, 1100, 600)},
      // As high as the owner, unless that would put the bottom off the work area.
      {CRect(200, 600, 680, 980), CRect(680, 400, 1280, 900)},
      {CRect(500, 0, 1100, 380), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<CRect> got = PlaceBeside(c.owner, view, area);
    // Both must have a place or both lack one, which is what makes it valid to read c.place below
    // once got is known to hold a value.
    ASSERT_EQ(got.has_value(), c.place.has_value()) << c.owner.left;
    if (got) {
      EXPECT_EQ(std::tie(got->left, got->top, got->right, got->bottom),
                std::tie(c.place->left, c.place->top, c.place->right, c.place->bottom));
    }
  }
}

TEST(SheetView, OpensBesideTheDialogWhereTheScreenHasRoom) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    Click(dlg, IDC_SHEET);
    CRect mine, view;
    dlg.GetWindowRect(&mine);
    dlg.m_sheetview->GetWindowRect(&view);
    const CRect area = dlg.GetWorkArea();
    // The same two conditions under which PlaceBeside finds no place. The skip leaves only this
    // lambda, so the dialog still closes in the normal way.
    if (mine.right + view.Width() > area.right && mine.left - view.Width() < area.left)
      GTEST_SKIP() << "the screen has no room beside the dialog";
    // One window ends before the other begins, so they don't overlap; either side will do.
    EXPECT_TRUE(view.left >= mine.right || view.right <= mine.left)
        << view.left << " " << view.right << " " << mine.left << " " << mine.right;
  });
}

// --- The sample line -------------------------------------------------------------------------

TEST(SampleLine, IsSetAsTheDescriptorSaysKerningIncluded) {
  ScratchDir dir;
  // Monochrome, so that a pixel is either ink or not and the sheet and the line can be compared
  // exactly.
  ExportSettings s = Settings("DejaVu Sans", "3", 0);
  const Descriptor d = ExportPacked(s, dir / "f.fnt", dir / "f.png");
  // A font without kerning pairs would leave nothing to put at the start of the text.
  ASSERT_FALSE(d.kerning.empty());
  SheetPreview sheet;
  LayoutOptions packed;
  // The same packing as in ExportPacked, so that both sides place the glyphs alike.
  packed.kind = LayoutKind::Packed;
  packed.largest_page = {64, 64};
  ASSERT_TRUE(PrepareSheet(s, packed, &sheet).ok());
  const SheetIndex index(sheet.layout, sheet.missing);
  // A kerned pair of the font first, then the rest.
  const auto [pair, amount] = *d.kerning.begin();
  // The order matters further down: W is at index 5, where its ink is checked.
  std::u32string text = {pair.first, pair.second, U'x', U'y', U' ', U'W', U'o'};
  const SampleLine line = SetSampleLine(sheet.glyphs, sheet.layout, index, text);
  ASSERT_EQ(line.glyphs.size(), text.size());
  int32_t pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    SCOPED_TRACE(i);
    const auto k = i > 0 ? d.kerning.find({text[i - 1], text[i]}) : d.kerning.end();
    // Kerning moves the pen before the glyph is placed, and the advance moves it afterwards. With
    // an advance of 10 and an amount of -1 the second glyph stands at 9.
    if (k != d.kerning.end()) pen += k->second;
    EXPECT_EQ(line.glyphs[i].pen, pen);
    EXPECT_FALSE(line.glyphs[i].missing);
    pen += d.chars.at(text[i]).xadvance;
  }
  // Shows that the pair's kerning was really applied; without it the second glyph would stand
  // exactly at the first one's advance.
  EXPECT_NE(line.glyphs[1].pen, d.chars.at(pair.first).xadvance);
  // Each glyph's ink where the descriptor puts it: the page's rectangle at pen + offsets.
  const Descriptor::Char& c = d.chars.at(U'W');
  const std::string file = ReadFile(dir / ("f_" + std::to_string(c.page) + ".png"));
  sheet_reference::Image page;
  ASSERT_EQ(sheet_reference::DecodePng(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                       &page),
            "");
  int ink = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      // The pixels are stored row by row, so row c.y + y starts at that many page widths. 254 is
      // the value this test counts as ink on a grey page.
      const bool sheet_ink = page.pixels[static_cast<size_t>((c.y + y) * page.width + c.x + x)] == 254;
      // Origin is the column of the line's picture where the pen starts, so ink left of the pen at
      // the first glyph still has room.
      const int lx = line.origin + line.glyphs[5].pen + c.xoffset + x;
      const uint8_t v = line.pixels[static_cast<size_t>(c.yoffset + y) * line.width + lx];
      // Checked both ways: ink missing from the line fails, and so does ink the sheet doesn't
      // have.
      ASSERT_EQ(sheet_ink, v == kSampleInk) << x << "," << y;
      ink += sheet_ink;
    }
  // Two empty rectangles would also agree, so some ink must have been seen.
  EXPECT_GT(ink, 10);
}

TEST(SampleLine, MarksCharactersTheSetOrTheFaceLacks) {
  ExportSettings s = Settings("DejaVu Sans", "3", 0);
  // The set is A to F and one code the face has no glyph for, which gives the two ways a character
  // can be missing below.
  ASSERT_TRUE(ParseCharSet("65-70,0x4E00", &s.charset).ok());  // DejaVu has no U+4E00
  SheetPreview sheet;
  ASSERT_TRUE(PrepareSheet(s, LayoutOptions(), &sheet).ok());
  const SheetIndex index(sheet.layout, sheet.missing);
  const auto marks = [](const SampleLine& line) {
    int n = 0;
    for (uint8_t v : line.pixels) n += v == kSampleMark;
    return n;
  };
  const SampleLine plain = SetSampleLine(sheet.glyphs, sheet.layout, index, U"ABC");
  EXPECT_EQ(marks(plain), 0);
  // The first text has a character that is in the set but not in the face, the second one that is
  // not in the set at all.
  for (const std::u32string& text : {std::u32string(U"A\u4E00B"), std::u32string(U"AzB")}) {
    const SampleLine line = SetSampleLine(sheet.glyphs, sheet.layout, index, text);
    EXPECT_TRUE(line.glyphs[1].missing);
    EXPECT_FALSE(line.glyphs[0].missing);
    // Only the character outside the set has a negative index; the one the face lacks still has
    // its place in the set.
    EXPECT_EQ(line.glyphs[1].index < 0, text[1] == U'z');
    // More than a stray pixel or two, so the mark can be seen.
    EXPECT_GT(marks(line), 4);
  }
}

TEST(SampleLine, ALongTextStopsAtTheLinesBound) {
  SheetPreview sheet;
  ASSERT_TRUE(PrepareSheet(Settings("DejaVu Sans", "20", 0), LayoutOptions(), &sheet).ok());
  const SheetIndex index(sheet.layout, sheet.missing);
  const SampleLine line =
      SetSampleLine(sheet.glyphs, sheet.layout, index, std::u32string(200000, U'W'));
  EXPECT_LT(line.glyphs.size(), 200000u);
  EXPECT_GT(line.glyphs.size(), 100u);
  // Multiplied in 64 bits, so that a line that is too large can't wrap round and appear to be
  // within the bound.
  EXPECT_LE(int64_t{line.width} * line.height, kMaxSamplePixels);
  EXPECT_EQ(line.pixels.size(), size_t(line.width) * size_t(line.height));
}

TEST(SampleLine, StartsWithTheSetsCharactersAndFollowsWhatIsTyped) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    CSheetViewDlg& view = OpenView(dlg, Settings("DejaVu Sans", "3", 1));
    QLineEdit* field = EditOf(view, IDC_SAMPLETEXT);
    // Until something is typed, the field shows the first 40 characters of the set.
    EXPECT_EQ(field->text().toStdString(), SetText(DefaultCharSet(), 40));
    EXPECT_EQ(view.sample().glyphs.size(), 40u);
    // Typed text is set, scaled to fit its frame, and stays through a change of the settings.
    field->setFocus();
    QTest::keyClicks(field, "Wave");
    // The keys are added to the 40 characters already there, while setText below replaces them
    // all, leaving 3.
    EXPECT_EQ(view.sample().glyphs.size(), 44u);
    field->setText("AVA");
    ASSERT_EQ(view.sample().glyphs.size(), 3u);
    auto* picture = Label(view, IDC_SAMPLE);
    // Holds for both directions, so the line is shown whole and not cut off by its frame.
    EXPECT_LE(picture->pixmap().width(), picture->width());
    EXPECT_LE(picture->pixmap().height(), picture->height());
    EXPECT_FALSE(picture->pixmap().isNull());
    dlg.m_sizelist.SetWindowText("4");
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SIZELIST, CBN_EDITCHANGE));
    ASSERT_TRUE(Settled(view));
    EXPECT_EQ(field->text().toStdString(), "AVA");
    // The text stayed, and the line was set again with the glyphs of the new size.
    EXPECT_EQ(view.sample().height, view.sheet()->layout.line_height);
    // Enter in the field leaves the view open.
    Press(view, Qt::Key_Return);
    EXPECT_TRUE(view.IsWindowVisible());
  });
}

TEST(SampleLine, DecodesUtf8AndReplacesWhatIsNotUtf8) {
  // Sequences of one, two, three and four bytes, the last for a code beyond 0xFFFF.
  EXPECT_EQ(DecodeUtf8("A\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80"), U"A\u00E9\u4E00\U0001F600");
  // A lead byte without its follower gives one replacement, and the bracket after it is kept. A
  // surrogate's three bytes and the two of an overlong slash are replaced byte by byte, which
  // makes the five in a row.
  EXPECT_EQ(DecodeUtf8("\xC3(\xED\xA0\x80\xC0\xAF!"), U"\uFFFD(\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD!");
}

}  // namespace
