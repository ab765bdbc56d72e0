// The export's request as the dialog fills it: the options feeding it, Save As endings, long
// work with its progress and Cancel, and the sheet view composed by the core.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "scratch_dir.h"
#include "sheet_reference.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_files::ReadFile;
using testing_files::ScratchDir;
using testing_files::WriteFile;

// Sends press and release through Qt's mouse events, so the dialog's own handler runs before this
// returns. For a button that opens a modal box, that means only once the box has closed.
void Click(CWnd& dlg, int id) { QTest::mouseClick(ButtonOf(dlg, id), Qt::LeftButton); }

// The boxes and the mode as the settings say.
void Show(CGlyphgridDlg& dlg, const ExportSettings& s) {
  // Only the face, the style, the size and the mode travel through the controls. Other fields of s
  // are not carried over, so a test sets those through m_options or the colour boxes.
  dlg.m_fontlist.SetWindowText(s.face.c_str());
  dlg.m_stylelist.SetWindowText(s.style.c_str());
  dlg.m_sizelist.SetWindowText(s.size.c_str());
  Click(dlg, s.rendering.antialias ? IDC_ANTIALIASED : IDC_MONOCHROME);
}

// The style stays at its default, and the size is text because the dialog's size box holds text.
ExportSettings DejaVu(const char* size, int antialias) {
  ExportSettings s;
  s.face = "DejaVu Sans";
  s.size = size;
  s.rendering.antialias = antialias;
  return s;
}

// --- The options in the request --------------------------------------------------------------

struct OptionCase {
  // Also becomes the last part of the test's name through the generator at the end of the table.
  // GoogleTest takes only letters, digits and underscores there, and each name must be unique.
  const char* name;
  std::function<void(DialogOptions&)> options;  // as the Options dialog leaves them
  int type;                                     // the Save As type: 2 PNG, 3 BMFont
  // Runs after the base settings and the output files are set up, so it states only what differs
  // from DejaVu("2", 1) and default outputs.
  std::function<void(ExportSettings&, ExportOutputs&)> exporter;  // the same for the exporter
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionsInTheRequest : public testing::TestWithParam<OptionCase> {};

// What the options ask for reaches the export: each file is the exporter's for the same
// settings, byte for byte.
TEST_P(OptionsInTheRequest, GiveTheExportersFiles) {
  const OptionCase& c = GetParam();
  ScratchDir dir;
  Seams seams;
  ExportSettings s = DejaVu("2", 1);
  CGlyphgridDlg dlg;
  // Written straight into the dialog before it runs, in place of a visit to the Options dialog.
  c.options(dlg.m_options);
  seams.saveAsType = c.type;
  // Stands in for the user's choice in the Save As dialog. The ending agrees with the type, so the
  // two never name different formats here.
  seams.saveAs = [&](std::string* path) {
    *path = dir / (c.type == 3 ? "out.fnt" : "out.png");
    return IDOK;
  };
  // The working directory belongs to the whole process. It is put back after the dialog has run,
  // so nothing the run does to it carries over into later tests or the removal of the scratch
  // directory.
  const fs::path start = fs::current_path();
  RunModal(dlg, [&] {
    Show(dlg, s);
    Click(dlg, IDC_EXPORT);
  });
  fs::current_path(start);
  EXPECT_TRUE(seams.Messages().empty());

  // A BMFont descriptor names its page file, so the expected files need the same names as the
  // dialog's. A folder of their own keeps the two sets apart.
  fs::create_directories(dir / "expected");
  ExportOutputs outputs;
  outputs.files.push_back({FindFormat("png"), dir / "expected/out.png"});
  // The PNG is written for both types; only a BMFont adds the descriptor that goes with it.
  if (c.type == 3) outputs.files.push_back({FindFormat("descriptor"), dir / "expected/out.fnt"});
  // Comes after Show has used s, so a change made here, such as antialias = 0 for a field, was
  // never put into the dialog's controls.
  c.exporter(s, outputs);
  GlyphTable glyphs;
  ASSERT_TRUE(RunExport(s, outputs, &glyphs).ok());
  for (const char* name : {"out.png", "out.fnt"}) {
    // A PNG export has no descriptor on either side to compare.
    if (c.type != 3 && std::string(name) == "out.fnt") continue;
    EXPECT_EQ(ReadFile(dir / name), ReadFile(dir / ("expected/" + std::string(name)))) << name;
  }
}

// A BMFont's pages carry alpha unless the options ask otherwise, while a plain PNG does not. So
// the type 3 cases set alpha on the exporter's side, except BMFontGrey, which sets indexed
// instead, and among the type 2 cases only PngAlpha sets it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsInTheRequest,
    testing::Values(
        OptionCase{"NoneChanged", [](DialogOptions&) {}, 2, [](ExportSettings&, ExportOutputs&) {}},
        OptionCase{"BMFontAlphaByDefault", [](DialogOptions&) {}, 3,
                   [](ExportSettings&, ExportOutputs& o) { o.options.alpha = true; }},
        OptionCase{"BMFontGrey", [](DialogOptions& d) { d.png_sheet = PngSheet::Grey; }, 3,
                   [](ExportSettings&, ExportOutputs& o) { o.options.indexed = true; }},
        OptionCase{"BMFontPacked",
                   [](DialogOptions& d) {
                     d.layout = LayoutKind::Packed;
                     // One number stands for all four sides, "1" giving {1, 1, 1, 1}. The spacing
                     // "2,3" gives {2, 3}, and the single page size "256" a square of 256 x 256.
                     d.padding = "1";
                     d.spacing = "2,3";
                     d.page_size = "256";
                   },
                   3,
                   [](ExportSettings&, ExportOutputs& o) {
                     o.options.alpha = true;
                     o.layout.kind = LayoutKind::Packed;
                     o.layout.padding = {1, 1, 1, 1};
                     o.layout.spacing = {2, 3};
                     o.layout.largest_page = {256, 256};
                   }},
        OptionCase{"BMFontField",
                   [](DialogOptions& d) {
                     // The page size is left alone on both sides, so this case also compares the
                     // default largest page of the packed layout.
                     d.layout = LayoutKind::Packed;
                     d.field = FieldKind::Sdf;
                     d.distance_range = "8";
                   },
                   3,
                   [](ExportSettings& s, ExportOutputs& o) {
                     // The dialog was given antialias 1 and had its Antialiased button clicked, so
                     // the request must come out the same whatever the mode button says.
                     s.rendering.antialias = 0;  // a field has no mode
                     s.rendering.field = FieldKind::Sdf;
                     s.rendering.distance_range = 8;
                     o.options.alpha = true;
                     o.layout.kind = LayoutKind::Packed;
                   }},
        OptionCase{"JsonDescriptor", [](DialogOptions& d) { d.descriptor = DescriptorFormat::Json; },
                   3,
                   [](ExportSettings&, ExportOutputs& o) {
                     o.options.alpha = true;
                     o.options.descriptor_format = DescriptorFormat::Json;
                   }},
        OptionCase{"PngAlpha", [](DialogOptions& d) { d.png_sheet = PngSheet::Alpha; }, 2,
                   [](ExportSettings&, ExportOutputs& o) { o.options.alpha = true; }},
        OptionCase{"XmlDescriptor", [](DialogOptions& d) { d.descriptor = DescriptorFormat::Xml; }, 3,
                   [](ExportSettings&, ExportOutputs& o) {
                     o.options.alpha = true;
                     o.options.descriptor_format = DescriptorFormat::Xml;
                   }},
        OptionCase{"BinaryDescriptor",
                   [](DialogOptions& d) { d.descriptor = DescriptorFormat::Binary; }, 3,
                   [](ExportSettings&, ExportOutputs& o) {
                     o.options.alpha = true;
                     o.options.descriptor_format = DescriptorFormat::Binary;
                   }},
        OptionCase{"Cyrillic", [](DialogOptions& d) { d.charset = CharSetSource::Cyrillic; }, 2,
                   [](ExportSettings& s, ExportOutputs&) {
                     // 95 codes from 32 to 126 and 96 from 0x400 to 0x45F. ASSERT_TRUE needs a
                     // function returning void, and a failure leaves only this lambda while the
                     // test goes on.
                     ASSERT_TRUE(ParseCharSet("32-126,0x400-0x45F", &s.charset).ok());
                   }},
        OptionCase{"GridKeepsNoPadding",
                   [](DialogOptions& d) {
                     // The layout stays the grid, and the exporter's side sets no padding or
                     // spacing: text left in these two fields must have no effect until the layout
                     // is packed.
                     d.padding = "2";
                     d.spacing = "3";
                   },
                   3, [](ExportSettings&, ExportOutputs& o) { o.options.alpha = true; }},
        OptionCase{"NoHinting", [](DialogOptions& d) { d.hinting = gdi::Hinting::None; }, 2,
                   [](ExportSettings& s, ExportOutputs&) { s.source.hinting = gdi::Hinting::None; }},
        // A further font, one of its codes remapped.
        OptionCase{"FurtherFont",
                   [](DialogOptions& d) {
                     // The font's file, then 0, then its character set. The last item draws the
                     // font's glyph of 0x41 under the code 0xE000, so it does not collide with the
                     // main font's own 0x41.
                     d.fonts = {{"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0,
                                 "0x100-0x17F,0x41=>0xE000"}};
                   },
                   3,
                   [](ExportSettings& s, ExportOutputs& o) {
                     o.options.alpha = true;
                     MoreFont f;
                     f.source.file = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
                     // With a third argument ParseCharSet also accepts the => form and hands back
                     // the remapped codes apart from the set.
                     ASSERT_TRUE(ParseCharSet("0x100-0x17F,0x41=>0xE000", &f.charset, &f.drawn).ok());
                     s.fonts.push_back(f);
                   }},
        OptionCase{"HeightInPixels", [](DialogOptions& d) { d.px = 13; }, 2,
                   [](ExportSettings& s, ExportOutputs&) { s.px = 13; }}),
    [](const testing::TestParamInfo<OptionCase>& p) { return p.param.name; });

TEST(OptionsDialog, TakesAHeightInPixelsOrNoneAndRefusesAnythingElse) {
  struct Case {
    const char* typed;
    int px;         // kept afterwards
    bool refused;
  };
  // Empty text means no height, blanks around a number are ignored, and a negative number is kept
  // with its sign. A zero, trailing letters and a number out of range are refused, which leaves
  // the default of 0.
  const Case cases[] = {{"", 0, false}, {" 24 ", 24, false}, {"-30", -30, false},
                        {"0", 0, true},  {"12px", 0, true},  {"99999", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DialogOptions().Save();  // each case from the defaults
    Seams seams;
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      bool done = false;
      // Has to be registered before the click below, since that click returns only when the
      // Options dialog has closed again. The flag done then proves that the callback really ran.
      OnNextDialog(dlg, [&](CDialog& options) {
        EditOf(options, IDC_PX)->setText(c.typed);
        Press(options, Qt::Key_Return);
        // An accepted height closes the dialog on Enter; a refused one keeps it open for another
        // try.
        EXPECT_EQ(IsOpen(options), c.refused);
        // Without this the refused dialog would stay open and the click that opened it would never
        // return.
        if (IsOpen(options)) Press(options, Qt::Key_Escape);
        done = true;
      });
      Click(dlg, IDC_OPTIONS);
      EXPECT_TRUE(done);
    });
    EXPECT_EQ(dlg.m_options.px, c.px);
    // A refusal gives exactly one message, and an accepted value none.
    EXPECT_EQ(seams.Messages().size(), c.refused ? 1u : 0u);
  }
}

// --- Save As ---------------------------------------------------------------------------------

TEST(SaveAs, OffersEveryFormatAndRefusesAnEndingThatNamesNoneUnderAllFiles) {
  // Every format with a Save As type of its own: all but the proof, which the sheet view shows.
  std::vector<FormatInfo> formats;
  // A format without a label has no entry in the Save As list.
  for (const FormatInfo& f : Formats())
    if (f.label) formats.push_back(f);
  // Exactly one format may lack a label. A second one would make the numbering of the types below
  // wrong without notice.
  ASSERT_EQ(formats.size() + 1, Formats().size());
  // Save As types count from 1, so the entry after the last format has the number of formats plus
  // one.
  const int all_files = static_cast<int>(formats.size()) + 1;
  struct Case {
    const char* name;
    const char* written;  // null: refused
  };
  // Only the last ending counts, so sheet.pcx.txt is refused although it contains .pcx. A name
  // without an ending is accepted and written under just that name, and capitals in the ending
  // make no difference.
  const Case cases[] = {
      {"sheet.bmp", nullptr}, {"sheet.pcx.txt", nullptr},
      {"sheet.png", "sheet.png"}, {"sheet", "sheet"}, {"sheet.PCX", "sheet.PCX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Seams seams;
    seams.saveAsType = all_files;
    seams.saveAs = [&](std::string* path) {
      *path = dir / c.name;
      return IDOK;
    };
    CGlyphgridDlg dlg;
    const fs::path start = fs::current_path();
    RunModal(dlg, [&] { Click(dlg, IDC_EXPORT); });
    fs::current_path(start);
    // One Save As dialog for each click: a refused name ends the export and does not ask again.
    ASSERT_EQ(seams.fileDialogs.size(), 1u);
    // The table's formats, then all files.
    const std::vector<afx::FileFilter>& filters = seams.fileDialogs[0].filters;
    // An assertion, because the loop below indexes filters by the position in formats.
    ASSERT_EQ(filters.size(), formats.size() + 1);
    for (size_t i = 0; i < formats.size(); ++i) EXPECT_EQ(filters[i].description, formats[i].label);
    if (c.written) {
      EXPECT_TRUE(seams.Messages().empty());
      EXPECT_TRUE(fs::exists(dir / c.written));
      continue;
    }
    // The name, why, and the endings that would do.
    ASSERT_EQ(seams.Messages().size(), 1u);
    const std::string message = seams.Messages()[0];
    // rfind with position 0 returning 0 is a test for a prefix. The message therefore begins with
    // the bare file name, without its folder.
    EXPECT_EQ(message.rfind(std::string(c.name) + ": that ending names no format. End the name in .pcx, .png, .fnt", 0), 0u) << message;
    for (const FormatInfo& f : formats) EXPECT_NE(message.find(f.endings[0]), std::string::npos) << message;
    // The refusal comes before anything is written, so not even an empty file is left behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// --- Long work -------------------------------------------------------------------------------

// A large export: 512 characters drawn 8000 pixels tall for an antialiased sheet of 16000 x
// 33000 pixels, and its descriptor.
ExportSettings LargeExport(const ScratchDir& dir) {
  std::string text;
  // 0x4E00 up to but not including 0x5000 is 512 codes.
  for (char32_t c = 0x4E00; c < 0x5000; ++c) {
    // UTF-8 by hand in three bytes, which is right for codes from 0x800 to 0xFFFF. For 0x4E00 the
    // bytes are E4 B8 80.
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  WriteFile(dir / "cjk.txt", text);
  // Holds only the face, the size and the mode. The caller must point the dialog's options at
  // cjk.txt itself, or the export would use the usual small set.
  return DejaVu("100", 1);
}

TEST(LongWork, CancelDuringALargeExportLeavesNoFileAndNoTemporary) {
  // The character file has a directory apart from the output, so that out can be checked for being
  // entirely empty.
  ScratchDir chars_dir, out;
  Seams seams;
  CGlyphgridDlg dlg;
  const ExportSettings large = LargeExport(chars_dir);
  dlg.m_options.charset = CharSetSource::File;
  dlg.m_options.chars_file = chars_dir / "cjk.txt";
  // Its progress at once, so that Cancel comes early in the work on any machine.
  dlg.m_progressdelay = 0;
  seams.saveAsType = 3;  // a BMFont: two files, each with its temporary
  seams.saveAs = [&](std::string* path) {
    *path = out / "big.fnt";
    return IDOK;
  };
  bool cancelling = false;
  const fs::path start = fs::current_path();
  RunModal(dlg, [&] {
    Show(dlg, large);
    // Registered before the export is started, because the click on Export does not return until
    // the work has ended.
    OnNextDialog(dlg, [&](CDialog& progress) {
      EXPECT_EQ(progress.GetSafeHwnd()->windowTitle().toStdString(), "Exporting");
      // Escape stands for the Cancel button.
      Press(progress, Qt::Key_Escape);
      // The box waits for the work to stop, saying so.
      auto* text = dynamic_cast<QLabel*>(Widget(progress, IDC_PROGRESSTEXT));
      // The box is still there right after Escape, with its button disabled so that a second
      // Cancel is impossible. The test of text comes first because the cast gives null for a
      // widget that is not a label.
      cancelling = text && text->text() == "Cancelling..." && !Widget(progress, IDCANCEL)->isEnabled();
    });
    Click(dlg, IDC_EXPORT);
    // Escape reached only the progress box; the main dialog is still running.
    EXPECT_TRUE(IsOpen(dlg));
  });
  fs::current_path(start);
  // Also fails if no progress box appeared at all, in which case the checks below would not be
  // about a cancelled export.
  EXPECT_TRUE(cancelling);
  EXPECT_TRUE(seams.Messages().empty());
  // The streamed part is evaluated only on failure, when the directory has an entry; reading the
  // first entry of an empty directory would not be valid.
  EXPECT_TRUE(fs::is_empty(out.path())) << fs::directory_iterator(out.path())->path();
  // Each start of the wait cursor must be matched by an end on the cancelled path too.
  EXPECT_EQ(AfxGetApp()->m_nWaitCursorCount, 0);
}

// --- The sheet view --------------------------------------------------------------------------

// Waits until the sheet view has shown the composition of the latest settings.
bool Settled(CSheetViewDlg& view) {
  // Handles events while it waits, so the view can receive its result. It gives up after 20
  // seconds and returns false, which is why callers assert on it.
  return QTest::qWaitFor([&] { return !view.Busy(); }, 20000);
}

TEST(SheetView, ShowsTheSheetTheExporterWritesWithItsRampAndFollowsTheSettings) {
  ScratchDir dir;
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    Show(dlg, DejaVu("3", 1));
    dlg.m_mincolortext.SetWindowText("40");
    dlg.m_maxcolortext.SetWindowText("200");
    Press(dlg, Qt::Key_H, Qt::AltModifier);
    // m_sheetview is null until the view is first opened, so the pointer is tested before it is
    // used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_sheetview && dlg.m_sheetview->IsWindowVisible(); }));
    CSheetViewDlg& view = *dlg.m_sheetview;
    ASSERT_TRUE(Settled(view));

    // The exporter's PCX of the same settings holds the same pixels.
    ExportSettings s = DejaVu("3", 1);
    s.rendering.mincolor = 40;
    s.rendering.maxcolor = 200;
    GlyphTable glyphs;
    ASSERT_TRUE(RunExport(s, ExportOutputs::Sheet(dir / "s.pcx"), &glyphs).ok());
    const std::string pcx = ReadFile(dir / "s.pcx");
    sheet_reference::Image expected;
    // The decoder returns an empty string on success and otherwise the reason, which the assertion
    // then prints.
    ASSERT_EQ(sheet_reference::DecodePcx(reinterpret_cast<const uint8_t*>(pcx.data()), pcx.size(),
                                         &expected),
              "");
    const SheetImage& shown = view.image();
    EXPECT_EQ(shown.width, expected.width);
    EXPECT_EQ(shown.height, expected.height);
    // Compared inside EXPECT_TRUE so that a difference does not print every pixel of both sheets.
    EXPECT_TRUE(shown.pixels == expected.pixels);
    // The ramp between the colour range's ends, as well as its ends and the grid.
    int inside = 0;
    for (uint8_t v : shown.pixels) inside += v > 40 && v < 200;
    // Values strictly between the ends come only from antialiased edges, so a sheet drawn with
    // just two colours would fail here.
    EXPECT_GT(inside, 50);
    // 0 and 255 may occur outside the range 40 to 200. The cast to int prints a failing value as a
    // number and not as a character.
    for (uint8_t v : shown.pixels) ASSERT_TRUE(v == 0 || v == 255 || (v >= 40 && v <= 200)) << int(v);

    // Whole-pixel zoom, in a scrolled frame.
    auto* area = dynamic_cast<QScrollArea*>(Widget(view, IDC_SHEETIMAGE));
    ASSERT_NE(area, nullptr);
    auto* picture = dynamic_cast<QLabel*>(area->widget());
    EXPECT_EQ(picture->pixmap().size(), QSize(shown.width, shown.height));
    Click(view, IDC_ZOOMIN);
    Click(view, IDC_ZOOMIN);
    // The view starts at zoom 1, and each click adds one.
    EXPECT_EQ(view.zoom(), 3);
    EXPECT_EQ(picture->pixmap().size(), QSize(3 * shown.width, 3 * shown.height));
    // A scroll bar has a maximum above 0 only when the picture is wider than the frame.
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);

    // Settings changed twice in a row: only the last one's sheet is shown.
    const int first_width = shown.width;
    dlg.m_sizelist.SetWindowText("9");
    // The edit notification is sent by hand, as typing in the box would send it. There is no wait
    // before the next change, so size 9 is overtaken by size 5.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SIZELIST, CBN_EDITCHANGE));
    dlg.m_sizelist.SetWindowText("5");
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SIZELIST, CBN_EDITCHANGE));
    ASSERT_TRUE(Settled(view));
    ExportSettings five = s;
    five.size = "5";
    GlyphTable again;
    SheetImage expected_five;
    ASSERT_TRUE(ComposeSheetImage(five, LayoutOptions(), &again, &expected_five).ok());
    // Shows that the view really moved on from the sheet at size 3.
    EXPECT_NE(view.image().width, first_width);
    EXPECT_TRUE(view.image().pixels == expected_five.pixels);

    // A colour field that holds no integer: the reason instead of a sheet.
    dlg.m_maxcolortext.SetWindowText("abc");
    // There is no wait between the text and these checks, so the view has to react to a bad value
    // within the call that sets it.
    auto* info = dynamic_cast<QLabel*>(Widget(view, IDC_SHEETINFO));
    EXPECT_EQ(info->text().toStdString(), "Please enter an integer.");
    // The last good sheet is dropped, so that it can't be taken for the current settings' sheet.
    EXPECT_TRUE(view.image().pixels.empty());
  });
}

// The further fonts' glyphs are on the sheet shown, as the export places them.
TEST(SheetView, ShowsTheFurtherFontsGlyphs) {
  CGlyphgridDlg dlg;
  const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  dlg.m_options.fonts = {{serif, 0, "0x100-0x10F,0x41=>0xE000"}};
  RunModal(dlg, [&] {
    Show(dlg, DejaVu("6", 1));
    Press(dlg, Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_sheetview && dlg.m_sheetview->IsWindowVisible(); }));
    CSheetViewDlg& view = *dlg.m_sheetview;
    ASSERT_TRUE(Settled(view));
    ExportSettings s = DejaVu("6", 1);
    MoreFont f;
    f.source.file = serif;
    ASSERT_TRUE(ParseCharSet("0x100-0x10F,0x41=>0xE000", &f.charset, &f.drawn).ok());
    s.fonts.push_back(f);
    GlyphTable glyphs, alone;
    SheetImage expected, without;
    ASSERT_TRUE(ComposeSheetImage(s, LayoutOptions(), &glyphs, &expected).ok());
    // Composed once more without the further font, to show that the font changes the sheet's
    // height. Otherwise the comparisons below could pass with the font ignored.
    s.fonts.clear();
    ASSERT_TRUE(ComposeSheetImage(s, LayoutOptions(), &alone, &without).ok());
    EXPECT_NE(expected.height, without.height);
    EXPECT_EQ(view.image().height, expected.height);
    EXPECT_TRUE(view.image().pixels == expected.pixels);
    auto* info = dynamic_cast<QLabel*>(Widget(view, IDC_SHEETINFO));
    // 0x100 to 0x10F are 16 codes and 0xE000 is one more, which with the main font's 95 makes 112.
    EXPECT_NE(info->text().toStdString().find("112"), std::string::npos) << info->text().toStdString();
  });
}

TEST(SheetView, ALongCompositionShowsHowFarItIsAndStops) {
  ScratchDir dir;
  std::string text;
  // 0x4E00 up to 0x5DFF is 4096 codes, the number the status must show below with its thousands
  // separator.
  for (char32_t c = 0x4E00; c < 0x5E00; ++c) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  WriteFile(dir / "cjk.txt", text);
  CGlyphgridDlg dlg;
  dlg.m_options.charset = CharSetSource::File;
  dlg.m_options.chars_file = dir / "cjk.txt";
  RunModal(dlg, [&] {
    Show(dlg, DejaVu("8", 1));
    // The view is made by hand, since its progress delay must be set before the first composition
    // starts. The click on the sheet button then uses this view.
    dlg.m_sheetview = std::make_unique<CSheetViewDlg>();
    dlg.m_sheetview->m_progressdelay = 0;  // at once, so that Stop comes early on any machine
    dlg.m_sheetview->Create(CSheetViewDlg::IDD, &dlg);
    CSheetViewDlg& view = *dlg.m_sheetview;
    QWidget* stop = Widget(view, IDC_STOPSHEET);
    // Stop is shown only while there is something to stop.
    EXPECT_FALSE(stop->isVisible());
    Click(dlg, IDC_SHEET);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stop->isVisible(); }));
    auto* info = dynamic_cast<QLabel*>(Widget(view, IDC_SHEETINFO));
    EXPECT_EQ(info->text().toStdString().rfind("Composing the sheet: ", 0), 0u);
    EXPECT_NE(info->text().toStdString().find("4,096 characters"), std::string::npos) << info->text().toStdString();
    Click(view, IDC_STOPSHEET);
    // Stopping is not immediate: the view stays busy until the work has noticed the request.
    ASSERT_TRUE(Settled(view));
    EXPECT_FALSE(stop->isVisible());
    // A stopped composition leaves no partial sheet, and the status says that it was stopped.
    EXPECT_TRUE(view.image().pixels.empty());
    EXPECT_EQ(info->text().toStdString().rfind("Stopped", 0), 0u);
  });
}

}  // namespace
