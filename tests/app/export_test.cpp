// The export command: its orders, its failures, and the file it writes, which is the
// exporter's file for the same settings byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>

#include "export.h"
#include "fontdesc.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Export : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("glyphgrid-app-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    start_ = fs::current_path();
  }
  // The current folder as the test found it.
  void TearDown() override {
    fs::current_path(start_);
    fs::remove_all(dir_);
  }

  // Answers Save As with path, noting the wait cursor count at that moment.
  void SaveAs(const fs::path& path) {
    seams_.saveAs = [this, path](std::string* chosen) {
      waits_at_dialog_ = AfxGetApp()->m_nWaitCursorCount;
      *chosen = path.string();
      return IDOK;
    };
  }
  static void Click(CGlyphgridDlg& dlg, int id) { QTest::mouseClick(ButtonOf(dlg, id), Qt::LeftButton); }
  static void Settings(CGlyphgridDlg& dlg, const ExportSettings& s) {
    dlg.m_fontlist.SetWindowText(s.face.c_str());
    dlg.m_stylelist.SetWindowText(s.style.c_str());
    dlg.m_sizelist.SetWindowText(s.size.c_str());
    Click(dlg, s.rendering.antialias ? IDC_ANTIALIASED : IDC_MONOCHROME);
    dlg.m_mincolortext.SetWindowText(std::to_string(s.rendering.mincolor).c_str());
    dlg.m_maxcolortext.SetWindowText(std::to_string(s.rendering.maxcolor).c_str());
  }
  // The exporter's file for the settings.
  std::string Expected(const ExportSettings& s) {
    const fs::path path = dir_ / "expected.pcx";
    GlyphTable chars;
    EXPECT_TRUE(RunExport(s, ExportOutputs::Sheet(path.string()), &chars).ok());
    return ReadFile(path);
  }
  static void ExpectNoWaitCursor() {
    EXPECT_EQ(AfxGetApp()->m_nWaitCursorCount, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }

  fs::path dir_;
  fs::path start_;
  Seams seams_;
  int waits_at_dialog_ = -1;
};

TEST_F(Export, AsksForTheFileInTheSaveAsDialog) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    Click(dlg, IDC_EXPORT);
    ASSERT_EQ(seams_.fileDialogs.size(), 1u);
    EXPECT_EQ(seams_.fileDialogs[0].owner, dlg.GetSafeHwnd());
  });
  ASSERT_EQ(seams_.fileDialogs.size(), 1u);
  const afx::FileDialogRequest& r = seams_.fileDialogs[0];
  EXPECT_FALSE(r.open);
  EXPECT_EQ(r.title, "Export Font");
  ASSERT_EQ(r.filters.size(), 10u);
  EXPECT_EQ(r.filters[0].description, "PCX Files (*.pcx)");
  EXPECT_EQ(r.filters[0].patterns, "*.pcx");
  EXPECT_EQ(r.filters[1].description, "PNG Files (*.png)");
  EXPECT_EQ(r.filters[1].patterns, "*.png");
  EXPECT_EQ(r.filters[2].description, "BMFont Files (*.fnt)");
  EXPECT_EQ(r.filters[2].patterns, "*.fnt");
  EXPECT_EQ(r.filters[3].description, "C Header Files (*.h)");
  EXPECT_EQ(r.filters[3].patterns, "*.h");
  EXPECT_EQ(r.filters[4].description, "Adafruit GFX Fonts (*.h)");
  EXPECT_EQ(r.filters[4].patterns, "*.h");
  EXPECT_EQ(r.filters[5].description, "Smooth Fonts (*.vlw)");
  EXPECT_EQ(r.filters[5].patterns, "*.vlw");
  EXPECT_EQ(r.filters[6].description, "BDF Fonts (*.bdf)");
  EXPECT_EQ(r.filters[6].patterns, "*.bdf");
  EXPECT_EQ(r.filters[7].description, "LVGL Fonts (*.c)");
  EXPECT_EQ(r.filters[7].patterns, "*.c");
  EXPECT_EQ(r.filters[8].description, "LVGL Binary Fonts (*.bin)");
  EXPECT_EQ(r.filters[8].patterns, "*.bin");
  EXPECT_EQ(r.filters[9].description, "All Files (*.*)");
  EXPECT_EQ(r.filters[9].patterns, "*.*");
  EXPECT_EQ(r.defaultExt, "pcx");
  EXPECT_EQ(r.fileName, "");
  // The overwrite prompt, the read-only box hidden, the current folder left alone; and with
  // no folder kept yet, the current folder.
  EXPECT_EQ(r.flags, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
  EXPECT_EQ(r.folder, "");
}

// The Save As type chosen, or the typed name's ending where it has one, says what is written;
// each file is the exporter's for the same settings byte for byte, a BMFont's sheet the alpha
// one that engines tint.
TEST_F(Export, SaveAsTypesWriteTheExportersOutputs) {
  ExportSettings s;
  s.face = "DejaVu Sans";
  s.size = "9";
  s.rendering.antialias = 1;
  struct Case {
    int type;          // 1 PCX, 2 PNG, 3 BMFont, 4 C header, 5 GFX, 6 smooth font, 7 BDF
    std::string name;  // as the Save As dialog returns it
    std::string sheet, descriptor, exporter_args;  // what the exporter writes alike
    std::string header;  // written alone: the sheet is then the exporter's only
    const char* alone = "c-header";  // the format written alone
  };
  const Case cases[] = {
      {2, "a", "a", "", "--format png", ""},
      {1, "b.PNG", "b.PNG", "", "", ""},
      {3, "c.fnt", "c.png", "c.fnt", "", ""},
      {2, "d.fnt", "d.png", "d.fnt", "", ""},
      {3, "e.pcx", "e.pcx", "", "", ""},
      {4, "f", "", "", "", "f.h"},
      {1, "g.H", "", "", "", "g.H"},
      {5, "h.h", "", "", "", "h.h", "gfx"},
      {6, "i", "", "", "", "i.vlw", "vlw"},
      {1, "j.bdf", "", "", "", "j.bdf", "bdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / ("case-" + c.name);
    fs::create_directories(folder / "expected");
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      Settings(dlg, s);
      seams_.saveAsType = c.type;
      SaveAs(folder / c.name);
      Click(dlg, IDC_EXPORT);
    });
    EXPECT_TRUE(seams_.Messages().empty());
    ExportOutputs outputs;
    if (!c.sheet.empty()) {
      const FormatInfo* named = SheetFormatOfName(c.sheet);
      outputs.files.push_back({named ? named : FindFormat(c.exporter_args.empty() ? "pcx" : "png"),
                               (folder / "expected" / c.sheet).string()});
    }
    if (!c.descriptor.empty())
      outputs.files.push_back({FindFormat("descriptor"), (folder / "expected" / c.descriptor).string()});
    if (!c.header.empty())
      outputs.files.push_back({FindFormat(c.alone), (folder / "expected" / c.header).string()});
    outputs.options.alpha = !c.descriptor.empty();
    if (!c.descriptor.empty()) outputs.options.descriptor_format = DescriptorFormat::Text;
    GlyphTable chars;
    ASSERT_TRUE(RunExport(s, outputs, &chars).ok());
    size_t written = 0;
    for (const std::string& name : {c.sheet, c.descriptor, c.header}) {
      if (name.empty()) continue;
      ++written;
      EXPECT_EQ(ReadFile(folder / name), ReadFile(folder / "expected" / name)) << name;
    }
    // Nothing else beside them.
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(folder),
                                                fs::directory_iterator())),
              written + 1);
  }
}

// The dialog runs the exporter's pipeline for any set: a Latin-1 BMFont export writes the
// exporter's sheet and descriptor byte for byte, its table sized by the set.
// Latin-1 chosen in Options, an alpha BMFont from Save As: the exporter's bytes for the same
// settings (glyphgrid-export -f "DejaVu Sans" -s 3 -m antialiased --chars 32-126,160-255
// --alpha --descriptor latin1.fnt latin1.png).
TEST_F(Export, ALatinOneAlphaBMFontIsTheExportersOwn) {
  ExportSettings s;
  s.face = "DejaVu Sans";
  s.size = "3";
  s.rendering.antialias = 1;
  ASSERT_TRUE(ParseCharSet("32-126,160-255", &s.charset).ok());
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    Settings(dlg, s);
    OnNextDialog(dlg, [&](CDialog& options) {
      auto* chars = dynamic_cast<QComboBox*>(Widget(options, IDC_CHARSET));
      chars->setCurrentIndex(1);
      emit chars->activated(1);
      Press(options, Qt::Key_Return);
    });
    Click(dlg, IDC_OPTIONS);
    seams_.saveAsType = 3;
    SaveAs(dir_ / "latin1.fnt");
    Click(dlg, IDC_EXPORT);
  });
  EXPECT_TRUE(seams_.Messages().empty());
  EXPECT_EQ(dlg.chars.size(), 191);
  fs::create_directories(dir_ / "expected");
  ExportOutputs outputs;
  outputs.files = {{FindFormat("png"), (dir_ / "expected" / "latin1.png").string()},
                   {FindFormat("descriptor"), (dir_ / "expected" / "latin1.fnt").string()}};
  outputs.options.alpha = true;
  GlyphTable chars;
  ASSERT_TRUE(RunExport(s, outputs, &chars).ok());
  for (const char* name : {"latin1.png", "latin1.fnt"})
    EXPECT_EQ(ReadFile(dir_ / name), ReadFile(dir_ / "expected" / name)) << name;
  EXPECT_NE(ReadFile(dir_ / "latin1.fnt").find("chars count=191\n"), std::string::npos);
}

// In Qt's Save As, a name typed without an extension gets the one of the type chosen.
TEST_F(Export, TheExtensionFollowsTheTypeChosen) {
  fs::current_path(dir_);
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    Settings(dlg, ExportSettings{});
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      auto* types = box->findChild<QComboBox*>("fileTypeCombo");
      ASSERT_NE(types, nullptr);
      // What a click on "BMFont Files" does.
      types->setCurrentIndex(2);
      emit types->activated(2);
      emit types->textActivated(types->itemText(2));
      box->selectFile("typed");
      QMetaObject::invokeMethod(box, "accept");
    });
    const afx::FileDialogHandler seam = afx::SetFileDialogHandler(afx::QtFileDialog);
    Click(dlg, IDC_EXPORT);
    afx::SetFileDialogHandler(seam);
  });
  EXPECT_TRUE(fs::exists(dir_ / "typed.fnt"));
  EXPECT_TRUE(fs::exists(dir_ / "typed.png"));
}

// Save As asks only about the name chosen: a BMFont's sheet of the same name beside it is
// asked about before it is replaced, and No leaves every file as it was.
TEST_F(Export, ABMFontAsksBeforeReplacingTheSheetBesideIt) {
  const fs::path sheet = dir_ / "pic.png", descriptor = dir_ / "pic.fnt";
  std::ofstream(sheet) << "an earlier sheet";
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    seams_.saveAsType = 3;
    SaveAs(descriptor);
    seams_.answer = IDNO;
    Click(dlg, IDC_EXPORT);
    ASSERT_EQ(seams_.Messages(),
              std::vector<std::string>{"pic.png already exists.\nDo you want to replace it?"});
    EXPECT_EQ(seams_.boxes[0].type & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(ReadFile(sheet), "an earlier sheet");
    EXPECT_FALSE(fs::exists(descriptor));
    EXPECT_EQ(dlg.chars['A' - 32].GetW(), 0);
    seams_.answer = IDYES;
    Click(dlg, IDC_EXPORT);
  });
  EXPECT_EQ(seams_.boxes.size(), 2u);
  EXPECT_EQ(ReadFile(sheet).substr(1, 3), "PNG");
  EXPECT_TRUE(fs::exists(descriptor));
  ExpectNoWaitCursor();
}

// Save As and Browse each open where they chose last, kept in the user's settings across a
// restart; neither moves the other, nor the current folder.
TEST_F(Export, SaveAsAndBrowseKeepFoldersOfTheirOwnAcrossARestart) {
  const fs::path sheets = dir_ / "sheets";
  const fs::path fonts = dir_ / "fonts";
  fs::create_directories(sheets);
  fs::create_directories(fonts);
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "face.ttf");
  auto answer = [&](const fs::path& path) {
    seams_.saveAs = [path](std::string* chosen) {
      *chosen = path.string();
      return IDOK;
    };
  };
  {
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      answer(sheets / "sheet.pcx");
      Click(dlg, IDC_EXPORT);
      answer(fonts / "face.ttf");
      Click(dlg, IDC_BROWSE);
      // A font browsed for in between: the next Save As still opens where the sheet went.
      answer(sheets / "again.pcx");
      Click(dlg, IDC_EXPORT);
    });
  }
  ASSERT_EQ(seams_.fileDialogs.size(), 3u);
  EXPECT_EQ(seams_.fileDialogs[0].folder, "");
  EXPECT_EQ(seams_.fileDialogs[1].folder, "");
  EXPECT_EQ(seams_.fileDialogs[2].folder, sheets.string());
  EXPECT_EQ(fs::current_path(), start_);
  EXPECT_TRUE(fs::exists(sheets / "again.pcx"));
  // In the user's settings file (the program's is glyphgrid/glyphgrid.conf), each under its
  // own name.
  const std::string app = AfxGetApp()->m_pszAppName;
  const std::string conf = ReadFile(fs::path(getenv("XDG_CONFIG_HOME")) / app / (app + ".conf"));
  EXPECT_NE(conf.find("saveAs=" + sheets.string()), std::string::npos) << conf;
  EXPECT_NE(conf.find("browse=" + fonts.string()), std::string::npos) << conf;

  // After a restart, Qt's own dialogs open in those folders.
  std::vector<std::string> opened;
  CGlyphgridDlg again;
  RunModal(again, [&] {
    const afx::FileDialogHandler seam = afx::SetFileDialogHandler(afx::QtFileDialog);
    for (const int button : {IDC_BROWSE, IDC_EXPORT}) {
      QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
          opened.push_back(box->directory().absolutePath().toStdString());
          box->reject();
        }
      });
      Click(again, button);
    }
    afx::SetFileDialogHandler(seam);
  });
  EXPECT_EQ(opened, (std::vector<std::string>{fonts.string(), sheets.string()}));
  // A kept folder that is gone opens the current folder.
  fs::remove_all(sheets);
  CGlyphgridDlg third;
  RunModal(third, [&] { Click(third, IDC_EXPORT); });
  EXPECT_EQ(seams_.fileDialogs.back().folder, "");
}

// A set of more than 64 pages is written only when the user says so, the question saying how
// many; the progress counts the files as they are written.
TEST_F(Export, AHugeSetAsksFirstAndSaysHowManyPages) {
  ExportSettings s;
  s.face = "DejaVu Sans";
  s.size = "2";
  ASSERT_TRUE(ParseCharSet("32-126,160-591", &s.charset).ok());
  ExportOutputs expected;
  expected.files = {{FindFormat("png"), (dir_ / "e.png").string()},
                    {FindFormat("descriptor"), (dir_ / "e.fnt").string()}};
  expected.layout.kind = LayoutKind::Packed;
  expected.layout.largest_page = {32, 32};
  SheetSize size;
  expected.confirm_large = [&](const SheetSize& asked) {
    size = asked;
    return false;
  };
  GlyphTable chars;
  EXPECT_EQ(RunExport(s, expected, &chars).message(), kCancelled);
  ASSERT_GT(size.pages, kLargeSetPages);
  EXPECT_TRUE(fs::is_empty(dir_));
  // Pages of 32 x 32 pixels at most, a byte a pixel; the last may be smaller.
  EXPECT_LE(size.bytes, uint64_t{32} * 32 * size.pages);
  EXPECT_GT(size.bytes, uint64_t{32} * 32 * (size.pages - 1));

  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    seams_.boxes.clear();
    seams_.answer = answer;
    CGlyphgridDlg dlg;
    dlg.m_options.charset = CharSetSource::Text;
    CharSet set;
    ASSERT_TRUE(ParseCharSet("33-126,160-591", &set).ok());
    for (const char32_t c : set) {
      dlg.m_options.chars_text += static_cast<char>(c < 0x80 ? c : 0xC0 | (c >> 6));
      if (c >= 0x80) dlg.m_options.chars_text += static_cast<char>(0x80 | (c & 0x3F));
    }
    dlg.m_options.chars_text = " " + dlg.m_options.chars_text;
    dlg.m_options.layout = LayoutKind::Packed;
    dlg.m_options.page_size = "32";
    RunModal(dlg, [&] {
      Settings(dlg, s);
      seams_.saveAsType = 3;
      SaveAs(dir_ / "huge.fnt");
      Click(dlg, IDC_EXPORT);
    });
    ASSERT_EQ(seams_.boxes.size(), 1u);
    EXPECT_EQ(seams_.boxes[0].text, "This export writes " + std::to_string(size.pages) +
                                        " pages (1 MB of pixels).\nDo you want to write them all?");
    EXPECT_EQ(seams_.boxes[0].type & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(fs::exists(dir_ / "huge.fnt"), answer == IDYES);
    EXPECT_EQ(fs::exists(dir_ / ("huge_" + std::to_string(size.pages - 1) + ".png")), answer == IDYES);
    ExpectNoWaitCursor();
  }
  // Without a question the export runs through, counting every page and the descriptor.
  expected.confirm_large = nullptr;
  Progress progress;
  s.progress = &progress;
  ASSERT_TRUE(RunExport(s, expected, &chars).ok());
  EXPECT_EQ(progress.stage, ProgressStage::Writing);
  EXPECT_EQ(progress.files, static_cast<int>(size.pages) + 1);
  EXPECT_EQ(progress.written, progress.files.load());
}

// The progress box says what the work does now and counts what is left of it; a question the
// work asks meanwhile is put to the user by the box, and the work has the answer.
TEST_F(Export, TheProgressBoxFollowsTheStagesAndAsksTheWorksQuestion) {
  Progress progress;
  progress.total = 40;
  progress.done = 10;
  CWorkQuestion question;
  std::atomic<bool> finished{false};
  CProgressDlg box(&progress, [&] { return finished.load(); }, nullptr, &question);
  seams_.answer = IDYES;
  bool answer = false;
  RunModal(box, [&] {
    auto* text = dynamic_cast<QLabel*>(Widget(box, IDC_PROGRESSTEXT));
    auto* bar = dynamic_cast<QProgressBar*>(Widget(box, IDC_PROGRESSBAR));
    auto shows = [&](const char* want, int value, int maximum) {
      QTest::qWait(60);
      EXPECT_EQ(text->text().toStdString(), want);
      EXPECT_EQ(bar->value(), value);
      EXPECT_EQ(bar->maximum(), maximum);
    };
    shows("Drawing the characters...", 10, 40);
    progress.stage = ProgressStage::Placing;
    shows("Placing the glyphs...", 0, 40);
    progress.files = 2988;
    progress.stage = ProgressStage::Writing;
    shows("Writing file 1 of 2,988...", 0, 2988);
    progress.written = 2987;
    shows("Writing file 2,988 of 2,988...", 2987, 2988);
    std::thread worker([&] { answer = question.Ask("Write them all?"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seams_.boxes.empty(); }));
    worker.join();
    finished = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !IsOpen(box); }));
  });
  EXPECT_TRUE(answer);
  ASSERT_EQ(seams_.boxes.size(), 1u);
  EXPECT_EQ(seams_.boxes[0].text, "Write them all?");
}

TEST_F(Export, CancelCapturesAndWritesNothing) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    seams_.saveAs = [&](std::string*) {
      waits_at_dialog_ = AfxGetApp()->m_nWaitCursorCount;
      return IDCANCEL;
    };
    Click(dlg, IDC_EXPORT);
    EXPECT_EQ(seams_.fileDialogs.size(), 1u);
    EXPECT_TRUE(IsOpen(dlg));
  });
  EXPECT_EQ(waits_at_dialog_, 0);
  for (const CCharacter& c : dlg.chars) EXPECT_EQ(c.GetW(), 0);
  EXPECT_TRUE(seams_.boxes.empty());
  EXPECT_TRUE(fs::is_empty(dir_));
  ExpectNoWaitCursor();
}

TEST_F(Export, ValidatesBeforeAskingForTheFile) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    dlg.m_maxcolortext.SetWindowText("abc");  // disabled in Monochrome, and still read
    Click(dlg, IDC_EXPORT);
  });
  EXPECT_EQ(seams_.Messages(), std::vector<std::string>{"Please enter an integer."});
  EXPECT_TRUE(seams_.fileDialogs.empty());
  EXPECT_EQ(dlg.chars['A' - 32].GetW(), 0);
}

TEST_F(Export, AnUnopenablePathIsReportedAfterTheCaptureAndEndsTheWaitCursor) {
  const fs::path bad = dir_ / "no-such-folder" / "sheet.pcx";
  const fs::path good = dir_ / "sheet.pcx";
  CGlyphgridDlg dlg;
  int waits_at_message = -1;
  int32_t captured_at_message = -1;
  seams_.onMessage = [&](const afx::MessageBoxRequest&) {
    waits_at_message = AfxGetApp()->m_nWaitCursorCount;
    captured_at_message = dlg.chars['A' - 32].GetW();
  };
  RunModal(dlg, [&] {
    SaveAs(bad);
    Click(dlg, IDC_EXPORT);
    // The dialog's own sentence, then the system's reason on a line of its own.
    ASSERT_EQ(seams_.Messages(),
              std::vector<std::string>{"Error opening " + bad.string() + "\nNo such file or directory"});
    EXPECT_EQ(seams_.boxes[0].owner, dlg.GetSafeHwnd());
    ExpectNoWaitCursor();
    // The next export behaves as a first one would.
    seams_.boxes.clear();
    SaveAs(good);
    Click(dlg, IDC_EXPORT);
    EXPECT_TRUE(seams_.boxes.empty());
    EXPECT_TRUE(IsOpen(dlg));
  });
  EXPECT_EQ(waits_at_message, 1);
  EXPECT_GT(captured_at_message, 0);
  EXPECT_EQ(waits_at_dialog_, 0);
  EXPECT_FALSE(fs::exists(bad.parent_path()));
  EXPECT_EQ(ReadFile(good), Expected(ExportSettings{}));
  ExpectNoWaitCursor();
}

TEST_F(Export, ASecondExportReplacesTheFirst) {
  const fs::path path = dir_ / "sheet.pcx";
  ExportSettings first;
  first.face = "DejaVu Sans";
  first.size = "36";
  first.rendering.antialias = 1;
  ExportSettings second;
  second.face = "Liberation Serif";
  second.style = "Bold";
  second.size = "8";
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    SaveAs(path);
    Settings(dlg, first);
    Click(dlg, IDC_EXPORT);
    EXPECT_EQ(ReadFile(path), Expected(first));
    Settings(dlg, second);
    Click(dlg, IDC_EXPORT);
  });
  EXPECT_TRUE(seams_.boxes.empty());
  EXPECT_EQ(ReadFile(path), Expected(second));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
      << "only the sheet and the expected file";
}

}  // namespace

// Names the settings in the test's output.
void PrintTo(const ExportSettings& s, std::ostream* os) {
  *os << s.face << " / " << s.style << " / " << s.size << (s.rendering.antialias ? " antialiased " : " monochrome ")
      << s.rendering.mincolor << "-" << s.rendering.maxcolor;
}

namespace {

class ExportSettingsCase : public Export, public testing::WithParamInterface<ExportSettings> {};

TEST_P(ExportSettingsCase, WritesTheExportersFile) {
  const ExportSettings& s = GetParam();
  const fs::path path = dir_ / "sheet.pcx";
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    SaveAs(path);
    Settings(dlg, s);
    Click(dlg, IDC_EXPORT);
  });
  EXPECT_TRUE(seams_.boxes.empty());
  const std::string written = ReadFile(path);
  EXPECT_FALSE(written.empty());
  EXPECT_TRUE(written == Expected(s)) << s.face << " " << s.style << " " << s.size;
}

ExportSettings Make(const char* face, const char* style, const char* size, int16_t mode,
                    int16_t min = 1, int16_t max = 254) {
  ExportSettings s;
  s.face = face;
  s.style = style;
  s.size = size;
  s.rendering.antialias = mode;
  s.rendering.mincolor = min;
  s.rendering.maxcolor = max;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ExportSettingsCase,
    testing::Values(Make("Times New Roman", "Regular", "12", 0),
                    Make("DejaVu Sans", "Bold Italic", "10", 1, 1, 254),
                    Make("Liberation Mono", "Italic", "8", 1, 200, 100),
                    Make("Glyphgrid Fixture", "Regular", "8", 0),
                    // A font file's path typed as the face.
                    Make("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "Bold", "9",
                         0)));

TEST_F(Export, ASizeTooLargeIsRefusedAndTheOldFileStays) {
  const fs::path path = dir_ / "sheet.pcx";
  { std::ofstream(path) << "old"; }
  LOGFONT lf;
  const Status expected = MakeFontDescription("DejaVu Sans", "Regular", "500", 1, &lf);
  ASSERT_FALSE(expected.ok());
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    SaveAs(path);
    Settings(dlg, Make("DejaVu Sans", "Regular", "500", 1));
    Click(dlg, IDC_EXPORT);
    EXPECT_TRUE(IsOpen(dlg));
  });
  EXPECT_EQ(seams_.Messages(), std::vector<std::string>{expected.message()});
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  ExpectNoWaitCursor();
}

TEST_F(Export, AFailedWriteIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    SaveAs("/dev/full");
    Click(dlg, IDC_EXPORT);
  });
  EXPECT_EQ(seams_.Messages(),
            std::vector<std::string>{"Error writing /dev/full\nNo space left on device"});
  ExpectNoWaitCursor();
}

}  // namespace
