// What was added to the converter dialog: its first controls as they were, Browse and a
// dropped font file, the Options dialog and the settings it keeps, the About box's place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <cstring>
#include <tuple>
#include <filesystem>
#include <set>

#include "fixture_fonts.h"
#include "scratch_dir.h"
#include "sfnt_files.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_files::ReadFile;
using testing_files::ScratchDir;
using testing_files::WriteFile;

// The path ends in a slash so that file names are appended to it directly; the tests that use it
// need the DejaVu fonts installed there.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// --- The template ----------------------------------------------------------------------------

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// CBS_SIMPLE keeps the list open below its edit field, and CBS_DISABLENOSCROLL greys the scroll
// bar instead of hiding it when every item fits.
constexpr DWORD kSimpleCombo = kChild | CBS_SIMPLE | CBS_DISABLENOSCROLL | WS_VSCROLL | WS_TABSTOP;
// The colour edits start out disabled, yet remain tab stops for when they are enabled.
constexpr DWORD kColorEdit = kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED | WS_TABSTOP;

// The converter dialog's controls before anything was added; the face box scrolls sideways
// for font file paths.
const DLGITEMTEMPLATE kFirstControls[] = {
    {CtlClass::Static, "&Font:", IDC_STATIC, 10, 5, 17, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_FONTLIST, 10, 15, 105, 75, kSimpleCombo | CBS_SORT | CBS_AUTOHSCROLL},
    {CtlClass::Static, "Font st&yle:", IDC_STATIC, 125, 5, 33, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_STYLELIST, 125, 15, 65, 75, kSimpleCombo},
    {CtlClass::Static, "&Size:", IDC_STATIC, 200, 5, 16, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_SIZELIST, 200, 15, 45, 75, kSimpleCombo},
    {CtlClass::Button, "Preview:", IDC_STATIC, 10, 95, 235, 95, kChild | BS_GROUPBOX},
    {CtlClass::Button, "preview", IDC_PREVIEW, 20, 105, 215, 80,
     kChild | BS_OWNERDRAW | WS_DISABLED | WS_TABSTOP},
    {CtlClass::Button, "Output:", IDC_STATIC, 10, 195, 175, 45, kChild | BS_GROUPBOX},
    {CtlClass::Button, "&Monochrome", IDC_MONOCHROME, 20, 210, 57, 10,
     kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {CtlClass::Button, "&Antialiased", IDC_ANTIALIASED, 20, 225, 50, 10, kChild | BS_AUTORADIOBUTTON},
    {CtlClass::Static, "M&in color:", IDC_STATIC, 90, 210, 32, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_MINCOLOR, 90, 220, 40, 14, kColorEdit},
    {CtlClass::Static, "Ma&x color:", IDC_STATIC, 135, 210, 34, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_MAXCOLOR, 135, 220, 40, 14, kColorEdit},
    {CtlClass::Button, "&Export", IDC_EXPORT, 195, 205, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {CtlClass::Button, "&Quit", IDC_QUIT, 195, 225, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
};

// Tells whether two controls share any area. The comparisons are strict, so edges that merely
// touch do not count: a control at x 10 with width 105 ends at 115, and a neighbour starting at
// 115 gives 115 < 115, which is false.
bool Overlap(const DLGITEMTEMPLATE& a, const DLGITEMTEMPLATE& b) {
  return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

TEST(Template, TheFirstControlsStayAsTheyWereAndTheAddedOnesTakeFreePlaces) {
  const DLGTEMPLATE* t = AfxFindDialogTemplate(IDD_GLYPHGRID_DIALOG);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->caption, "Glyphgrid converter");
  EXPECT_EQ(t->style, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                          DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(t->cy, 246);
  const size_t first = std::size(kFirstControls);
  ASSERT_GT(t->items.size(), first);
  for (size_t i = 0; i < first; ++i) {
    const DLGITEMTEMPLATE& want = kFirstControls[i];
    const DLGITEMTEMPLATE& got = t->items[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(got.windowClass, want.windowClass);
    EXPECT_STREQ(got.text, want.text);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(std::tie(got.x, got.y, got.cx, got.cy), std::tie(want.x, want.y, want.cx, want.cy));
    EXPECT_EQ(got.style, want.style);
  }
  // The added controls overlap nothing, lie inside the dialog, and their access keys are
  // their own.
  std::set<char> keys;
  for (const DLGITEMTEMPLATE& item : t->items) {
    const char* amp = std::strchr(item.text, '&');
    if (amp && amp[1]) {
      EXPECT_TRUE(keys.insert(static_cast<char>(std::tolower(amp[1]))).second) << item.text;
    }
  }
  for (size_t i = first; i < t->items.size(); ++i) {
    const DLGITEMTEMPLATE& added = t->items[i];
    SCOPED_TRACE(added.text);
    if (added.windowClass != CtlClass::Static) {
      EXPECT_TRUE(added.style & WS_TABSTOP);
    }
    EXPECT_GE(added.x, 0);
    EXPECT_GE(added.y, 0);
    EXPECT_LE(added.x + added.cx, t->cx);
    EXPECT_LE(added.y + added.cy, t->cy);
    for (const DLGITEMTEMPLATE& other : t->items)
      if (&other != &added) {
        EXPECT_FALSE(Overlap(added, other)) << other.text;
      }
  }
}

// --- Font files ------------------------------------------------------------------------------

// Answers the next file dialog with path, keeping the request.
void AnswerOpen(Seams& seams, const std::string& path) {
  // The saveAs seam answers Open requests as well as Save As. The path is captured by copy, and
  // the answer stays in place until it is replaced, so browsing twice yields the same file twice.
  seams.saveAs = [path](std::string* chosen) {
    *chosen = path;
    return IDOK;
  };
}

// Names the family of the font that the face box's text really leads to, which the text alone
// cannot show for a path or a collection. The caller owns what GetFont returns, so the unique_ptr
// frees it.
std::string FamilyOf(CGlyphgridDlg& dlg) {
  std::unique_ptr<CFont> font(dlg.GetFont(0));
  return font->FamilyName();
}

TEST(Browse, AltBAsksForAFontFileAndPutsItInTheFaceBox) {
  Seams seams;
  const std::string path = kDejaVu + "DejaVuSansMono.ttf";
  AnswerOpen(seams, path);
  CGlyphgridDlg dlg;
  // The current folder belongs to the whole process and answering a file dialog can move it, so it
  // is noted here and restored after the run for the tests that follow.
  const fs::path start = fs::current_path();
  RunModal(dlg, [&] {
    Press(dlg, Qt::Key_B, Qt::AltModifier);
    // The command need not have run when Press returns, so this spins the event loop until the
    // request has been recorded. The assertion leaves only the lambda, which is why the count is
    // asserted again after RunModal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seams.fileDialogs.empty(); }));
    EXPECT_EQ(seams.fileDialogs[0].owner, dlg.GetSafeHwnd());
    EXPECT_EQ(EditOf(dlg, IDC_FONTLIST)->text().toStdString(), path);
    EXPECT_EQ(FamilyOf(dlg), "DejaVu Sans Mono");
  });
  fs::current_path(start);
  ASSERT_EQ(seams.fileDialogs.size(), 1u);
  const afx::FileDialogRequest& r = seams.fileDialogs[0];
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.title, "Font File");
  ASSERT_EQ(r.filters.size(), 2u);
  // Each pattern is looked for separately, so their order and separators in the filter are free.
  for (const char* pattern : {"*.ttf", "*.otf", "*.ttc", "*.otc", "*.pfa", "*.pfb", "*.bdf", "*.pcf"})
    EXPECT_NE(r.filters[0].patterns.find(pattern), std::string::npos) << pattern;
  EXPECT_EQ(r.filters[1].patterns, "*.*");
  EXPECT_TRUE(seams.boxes.empty());
}

TEST(Browse, ACollectionAsksWhichFaceAndDrawsIt) {
  ScratchDir dir;
  const std::string ttc = dir / "pair.ttc";
  WriteFile(ttc, testing_fonts::Collection({ReadFile(kDejaVu + "DejaVuSans.ttf"),
                                            ReadFile(kDejaVu + "DejaVuSerif.ttf")}));
  Seams seams;
  AnswerOpen(seams, ttc);
  CGlyphgridDlg dlg;
  const fs::path start = fs::current_path();
  RunModal(dlg, [&] {
    // Declined: the face box keeps its text.
    OnNextDialog(dlg, [&](CDialog& faces) {
      EXPECT_EQ(faces.GetSafeHwnd()->windowTitle().toStdString(), "Choose Face");
      auto* list = dynamic_cast<QComboBox*>(Widget(faces, IDC_FACES));
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->count(), 2);
      EXPECT_EQ(list->itemText(0).toStdString(), "0: DejaVu Sans Book");
      EXPECT_EQ(list->itemText(1).toStdString(), "1: DejaVu Serif Book");
      EXPECT_EQ(list->currentIndex(), 0);
      Press(faces, Qt::Key_Escape);
    });
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED));
    EXPECT_EQ(EditOf(dlg, IDC_FONTLIST)->text().toStdString(), "Times New Roman");

    OnNextDialog(dlg, [&](CDialog& faces) {
      dynamic_cast<QComboBox*>(Widget(faces, IDC_FACES))->setCurrentIndex(1);
      Press(faces, Qt::Key_Return);
    });
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED));
    EXPECT_EQ(EditOf(dlg, IDC_FONTLIST)->text().toStdString(), ttc);
    EXPECT_EQ(FamilyOf(dlg), "DejaVu Serif");
    // Beside the path, the face it draws, numbered as --face-index numbers it.
    auto* index = dynamic_cast<QLabel*>(Widget(dlg, IDC_FACEINDEX));
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->text().toStdString(), "Face 1: DejaVu Serif Book");
    EXPECT_TRUE(index->isVisible());
    EXPECT_LE(index->heightForWidth(index->width()), index->height());
    // Another text in the box, then the path again by hand: the face chosen for that file.
    auto type = [&](const QString& text) {
      EditOf(dlg, IDC_FONTLIST)->setText(text);
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FONTLIST, CBN_EDITCHANGE));
    };
    type("DejaVu Sans");
    EXPECT_EQ(FamilyOf(dlg), "DejaVu Sans");
    EXPECT_EQ(index->text().toStdString(), "");
    type(QString::fromStdString(ttc));
    EXPECT_EQ(FamilyOf(dlg), "DejaVu Serif");
    EXPECT_EQ(index->text().toStdString(), "Face 1: DejaVu Serif Book");
  });
  fs::current_path(start);
  EXPECT_TRUE(seams.boxes.empty());
}

// A drop of files anywhere on the dialog, the face box's field too, which would otherwise take
// their names as text.
void Drop(QWidget* target, const std::vector<std::string>& paths) {
  // The data lives on the stack, which suffices because sendEvent delivers both events before this
  // function returns.
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
  data.setUrls(urls);
  data.setText(urls.front().toString());
  const QPoint at = target->rect().center();
  // Qt offers a drop only to a widget that accepted the drag entering it. The events are made by
  // hand here, so that order has to be kept by hand too.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  ASSERT_TRUE(drop.isAccepted());
}

TEST(Drop, AFontFileDroppedOnTheDialogGoesToTheFaceBoxAndOtherFilesAreRefused) {
  ScratchDir dir;
  const std::string text = dir / "notes.txt";
  WriteFile(text, "not a font\n");
  const std::string missing = dir / "gone.ttf";
  struct Case {
    std::string file;
    const char* where;  // "face" or "preview"
    std::string face;     // the face box afterwards
    std::string message;  // empty: none
  };
  // The cases run in order on one dialog. The two refused files expect the face left by the second
  // case, DejaVuSans.ttf, so reordering the rows changes what is expected.
  const Case cases[] = {
      {kDejaVu + "DejaVuSerif.ttf", "face", kDejaVu + "DejaVuSerif.ttf", ""},
      {kDejaVu + "DejaVuSans.ttf", "preview", kDejaVu + "DejaVuSans.ttf", ""},
      {text, "face", kDejaVu + "DejaVuSans.ttf", text + " is not a font file."},
      {missing, "preview", kDejaVu + "DejaVuSans.ttf",
       "Cannot open the font file " + missing + ": No such file or directory."},
  };
  Seams seams;
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      // Without this, messages from earlier cases would be counted in the comparison below.
      seams.boxes.clear();
      QWidget* target = std::string(c.where) == "face" ? EditOf(dlg, IDC_FONTLIST)
                                                       : Widget(dlg, IDC_PREVIEW);
      // Two files are dropped each time and only the first counts: the font cases expect no
      // message about notes.txt coming second.
      Drop(target, {c.file, text});
      EXPECT_EQ(EditOf(dlg, IDC_FONTLIST)->text().toStdString(), c.face);
      EXPECT_EQ(seams.Messages(),
                c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
  });
}

// --- Options ---------------------------------------------------------------------------------

// A click on a radio button's circle; Qt's buttons take clicks on their circle and text only.
void ClickRadio(QAbstractButton* radio) {
  // The default click point is the centre, which can lie beyond a short label in a wide button and
  // so hit nothing.
  QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
}

QComboBox* DropListOf(CWnd& dlg, int id) { return dynamic_cast<QComboBox*>(Widget(dlg, id)); }

std::string CountText(CWnd& options) {
  auto* label = dynamic_cast<QLabel*>(Widget(options, IDC_CHARCOUNT));
  // A missing label yields a text that no expected count matches, so the test fails readably
  // instead of crashing.
  return label ? label->text().toStdString() : "(no count)";
}

// Chooses item index of the options' character box as the user does.
void ChooseCharacters(CWnd& options, int index) {
  QComboBox* box = DropListOf(options, IDC_CHARSET);
  box->setCurrentIndex(index);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by
  // hand. Dialogs opened by the choice have ended when this returns.
  emit box->activated(index);
}

// Opens the Options dialog of dlg by its access key, runs act in it, and waits for it to end.
void InOptions(CGlyphgridDlg& dlg, const std::function<void(CDialog&)>& act) {
  // The handler refers to this local, so the function waits for it before returning. Nothing here
  // closes the dialog: act must end with Return to keep its changes or Escape to drop them.
  bool done = false;
  OnNextDialog(dlg, [&](CDialog& options) {
    act(options);
    done = true;
  });
  Press(dlg, Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
}

TEST(Options, OpenWithAltOStartFromTheDefaultsAndKeepWhatOkSaysBetweenRuns) {
  const QString file = QSettings(QCoreApplication::applicationName(), QCoreApplication::applicationName()).fileName();
  ASSERT_EQ(file.toStdString().rfind(qgetenv("XDG_CONFIG_HOME").toStdString(), 0), 0u);
  QFile::remove(file);
  {
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      InOptions(dlg, [&](CDialog& options) {
        EXPECT_EQ(options.GetSafeHwnd()->windowTitle().toStdString(), "Options");
        QComboBox* chars = DropListOf(options, IDC_CHARSET);
        QStringList items;
        for (int i = 0; i < 7; ++i) items << chars->itemText(i);
        EXPECT_EQ(items.join('|').toStdString(),
                  "ASCII|Latin-1|Latin Extended-A|Greek|Cyrillic|From text...|From file...");
        EXPECT_EQ(chars->count(), 7 + static_cast<int>(UnicodeBlocks().size()));
        EXPECT_EQ(chars->currentIndex(), 0);
        EXPECT_EQ(DropListOf(options, IDC_HINTING)->currentText().toStdString(), "Native");
        EXPECT_TRUE(ButtonOf(options, IDC_PNG_AUTO)->isChecked());
        EXPECT_TRUE(ButtonOf(options, IDC_DESCRIPTOR_TEXT)->isChecked());
        // Liberation Serif stands in for Times New Roman, and has all of ASCII.
        EXPECT_EQ(CountText(options), "95 characters, 0 missing from the face");
        ChooseCharacters(options, 1);
        DropListOf(options, IDC_HINTING)->setCurrentIndex(2);
        ClickRadio(ButtonOf(options, IDC_PNG_ALPHA));
        ClickRadio(ButtonOf(options, IDC_DESCRIPTOR_BINARY));
        ClickRadio(ButtonOf(options, IDC_DESCRIPTOR_XML));
        Press(options, Qt::Key_Return);
      });
      EXPECT_EQ(dlg.m_options.charset, CharSetSource::Latin1);
      EXPECT_EQ(dlg.m_options.hinting, gdi::Hinting::None);
      EXPECT_EQ(dlg.m_options.png_sheet, PngSheet::Alpha);
      EXPECT_EQ(dlg.m_options.descriptor, DescriptorFormat::Xml);
    });
  }
  const std::string saved = ReadFile(file.toStdString());
  for (const char* line : {"characters=latin-1", "hinting=none", "pngSheet=alpha", "descriptor=xml"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;

  // The next run starts from them; changes left by Cancel or Escape are forgotten.
  CGlyphgridDlg again;
  EXPECT_EQ(again.m_options.charset, CharSetSource::Latin1);
  EXPECT_EQ(again.m_options.hinting, gdi::Hinting::None);
  RunModal(again, [&] {
    InOptions(again, [&](CDialog& options) {
      EXPECT_EQ(DropListOf(options, IDC_CHARSET)->currentIndex(), 1);
      EXPECT_TRUE(ButtonOf(options, IDC_PNG_ALPHA)->isChecked());
      ChooseCharacters(options, 4);
      ClickRadio(ButtonOf(options, IDC_PNG_GREY));
      Press(options, Qt::Key_Escape);
    });
    EXPECT_EQ(again.m_options.charset, CharSetSource::Latin1);
    EXPECT_EQ(again.m_options.png_sheet, PngSheet::Alpha);
    // The main dialog's own controls start from their defaults whatever the options.
    EXPECT_EQ(EditOf(again, IDC_SIZELIST)->text().toStdString(), "12");
  });
  EXPECT_EQ(ReadFile(file.toStdString()), saved);
  QFile::remove(file);
}

// Every block of Unicode's Blocks.txt is a preset after the others, by its name and range;
// a block chosen is kept by its name between runs.
TEST(Options, EveryUnicodeBlockIsAPresetKeptByItsName) {
  std::vector<std::string> want;
  {
    std::ifstream blocks("/usr/share/unicode/Blocks.txt");
    for (std::string line; std::getline(blocks, line);) {
      unsigned first, last;
      char name[128];
      if (std::sscanf(line.c_str(), "%x..%x; %127[^\n]", &first, &last, name) != 3 ||
          std::strstr(name, "Surrogates"))
        continue;
      char item[192];
      std::snprintf(item, sizeof item, "%s (U+%04X-U+%04X)", name, first, last);
      want.push_back(item);
    }
  }
  ASSERT_GT(want.size(), 300u);
  const QString file = QSettings(QCoreApplication::applicationName(), QCoreApplication::applicationName()).fileName();
  {
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      dlg.m_fontlist.SetWindowText("DejaVu Sans");
      InOptions(dlg, [&](CDialog& options) {
        QComboBox* chars = DropListOf(options, IDC_CHARSET);
        std::vector<std::string> got;
        for (int i = 7; i < chars->count(); ++i) got.push_back(chars->itemText(i).toStdString());
        EXPECT_EQ(got, want);
        const int hiragana = chars->findText("Hiragana (U+3040-U+309F)");
        ASSERT_GE(hiragana, 7);
        ChooseCharacters(options, hiragana);
        // U+3040, U+3097 and U+3098 are unassigned; DejaVu has no kana.
        EXPECT_EQ(CountText(options), "96 characters, 96 missing from the face");
        const int latin = chars->findText("Basic Latin (U+0000-U+007F)");
        ChooseCharacters(options, latin);
        // The controls are left out.
        EXPECT_EQ(CountText(options), "95 characters, 0 missing from the face");
        ChooseCharacters(options, hiragana);
        Press(options, Qt::Key_Return);
      });
      EXPECT_EQ(dlg.m_options.charset, CharSetSource::Block);
      CharSet set;
      ASSERT_TRUE(dlg.m_options.Characters(&set).ok());
      EXPECT_EQ(set.front(), U'\u3040');
      EXPECT_EQ(set.back(), U'\u309F');
    });
  }
  const std::string saved = ReadFile(file.toStdString());
  EXPECT_NE(saved.find("characters=block"), std::string::npos) << saved;
  EXPECT_NE(saved.find("charactersBlock=Hiragana"), std::string::npos) << saved;
  CGlyphgridDlg again;
  RunModal(again, [&] {
    InOptions(again, [&](CDialog& options) {
      EXPECT_EQ(DropListOf(options, IDC_CHARSET)->currentText().toStdString(),
                "Hiragana (U+3040-U+309F)");
      Press(options, Qt::Key_Escape);
    });
  });
  // A block no longer known says so instead of a set.
  again.m_options.block = "No Such Block";
  CharSet set;
  EXPECT_EQ(again.m_options.Characters(&set).message(),
            "No Unicode block is called \"No Such Block\"; choose another.");
}

// Padding, spacing and the page are the packed layout's: the grid leaves them disabled.
TEST(Options, TheGridLeavesThePackedLayoutsFieldsDisabled) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    InOptions(dlg, [&](CDialog& options) {
      auto enabled = [&] {
        std::vector<bool> states;
        for (const int id : {IDC_PADDING, IDC_SPACING, IDC_PAGESIZE})
          states.push_back(Widget(options, id)->isEnabled());
        return states;
      };
      QComboBox* layout = DropListOf(options, IDC_LAYOUT);
      EXPECT_EQ(layout->currentIndex(), 0);
      EXPECT_EQ(enabled(), std::vector<bool>(3, false));
      layout->setCurrentIndex(1);
      emit layout->activated(1);
      EXPECT_EQ(enabled(), std::vector<bool>(3, true));
      EditOf(options, IDC_PADDING)->setText("2");
      layout->setCurrentIndex(0);
      emit layout->activated(0);
      EXPECT_EQ(enabled(), std::vector<bool>(3, false));
      layout->setCurrentIndex(1);
      emit layout->activated(1);
      Press(options, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.m_options.padding, "2");
    // Opened again with the packed layout, its fields take input.
    InOptions(dlg, [&](CDialog& options) {
      EXPECT_TRUE(Widget(options, IDC_PADDING)->isEnabled());
      Press(options, Qt::Key_Escape);
    });
  });
}

// In every window, each access key belongs to one control: a label's key moves to its control,
// a button's presses it, and two of one key would leave one of them out of reach.
TEST(AccessKeys, AreUniqueInEveryWindow) {
  size_t keys = 0;
  for (const DLGTEMPLATE& t : AfxGetResources().dialogs) {
    SCOPED_TRACE(t.caption);
    CDialog window(t.id);
    RunModal(window, [&] {
      std::map<QKeySequence, std::string> owners;
      for (QWidget* w : window.GetSafeHwnd()->findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty()) continue;
        const auto [at, fresh] = owners.emplace(key, text.toStdString());
        EXPECT_TRUE(fresh) << key.toString().toStdString() << ": " << at->second << " and "
                           << text.toStdString();
      }
      keys += owners.size();
    });
  }
  // The walk reaches the keys: the converter's own are a dozen.
  EXPECT_GT(keys, 30u);
}

// The missing counts follow from the set's size less the 14 glyphs of the fixture face, since each
// preset includes ASCII: 95 - 14 = 81 and 319 - 14 = 305. Latin-1 adds 160 to 255 to ASCII's 95,
// giving 95 + 96 = 191.
TEST(Options, TheCountSaysHowManyCharactersThereAreAndHowManyTheFaceLacks) {
  struct Case {
    const char* face;
    int preset;
    const char* count;
  };
  // The fixture face has 14 glyphs, all of them ASCII.
  const Case cases[] = {
      {"DejaVu Sans", 0, "95 characters, 0 missing from the face"},
      {"DejaVu Sans", 1, "191 characters, 0 missing from the face"},
      {testing_fonts::kFixtureFace, 0, "95 characters, 81 missing from the face"},
      {testing_fonts::kFixtureFace, 2, "319 characters, 305 missing from the face"},
      {testing_fonts::kFixtureFace, 3, "167 characters, 153 missing from the face"},
      {testing_fonts::kFixtureFace, 4, "191 characters, 177 missing from the face"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.face << " " << c.preset);
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      dlg.m_fontlist.SetWindowText(c.face);
      InOptions(dlg, [&](CDialog& options) {
        ChooseCharacters(options, c.preset);
        EXPECT_EQ(CountText(options), c.count);
        // Escape keeps the preset out of the saved settings, so the next case's new dialog starts
        // from the defaults again.
        Press(options, Qt::Key_Escape);
      });
    });
  }
}

TEST(Options, FromTextAndFromFileTakeTheirCharactersAndADeclinedChoiceKeepsTheLast) {
  ScratchDir dir;
  const std::string file = dir / "words.txt";
  // Nine letters but six different ones; repeats and line ends add nothing to the set.
  WriteFile(file, "abcabc\nxyz\n");
  Seams seams;
  CGlyphgridDlg dlg;
  const fs::path start = fs::current_path();
  RunModal(dlg, [&] {
    dlg.m_fontlist.SetWindowText("DejaVu Sans");
    InOptions(dlg, [&](CDialog& options) {
      // A text with no character is refused; one with some is taken.
      OnNextDialog(options, [&](CDialog& text) {
        EXPECT_EQ(text.GetSafeHwnd()->windowTitle().toStdString(), "Characters From Text");
        Press(text, Qt::Key_Return);
        // The refusal is shown while Return is handled, and the text dialog stays open so that the
        // entry can be corrected.
        ASSERT_EQ(seams.Messages().size(), 1u);
        EXPECT_EQ(seams.Messages()[0].rfind("The text holds no characters", 0), 0u);
        EXPECT_TRUE(IsOpen(text));
        EditOf(text, IDC_CHARTEXT)->setText(QString::fromUtf8("Grüße, Ελλάδα"));
        Press(text, Qt::Key_Return);
      });
      ChooseCharacters(options, 5);
      // Thirteen characters are typed, the comma and the space among them, but λ occurs twice,
      // which leaves 12.
      EXPECT_EQ(CountText(options), "12 characters, 0 missing from the face");
      // Declined: the last choice stays.
      OnNextDialog(options, [&](CDialog& text) { Press(text, Qt::Key_Escape); });
      // Latin-1 opens no dialog, so the Escape armed above waits for the From text choice that
      // follows, and the box then falls back to index 1.
      ChooseCharacters(options, 1);
      ChooseCharacters(options, 5);
      EXPECT_EQ(DropListOf(options, IDC_CHARSET)->currentIndex(), 1);
      AnswerOpen(seams, file);
      ChooseCharacters(options, 6);
      EXPECT_EQ(CountText(options), "words.txt: 6 characters, 0 missing from the face");
      Press(options, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.m_options.charset, CharSetSource::File);
    EXPECT_EQ(dlg.m_options.chars_file, file);
    // The text accepted earlier is kept although the file is now the source in use.
    EXPECT_EQ(dlg.m_options.chars_text, "Grüße, Ελλάδα");
    CharSet set;
    ASSERT_TRUE(dlg.m_options.Characters(&set).ok());
    EXPECT_EQ(set, (CharSet{'a', 'b', 'c', 'x', 'y', 'z'}));
  });
  fs::current_path(start);
  // Only From file goes through the file dialog; From text has a dialog of its own.
  ASSERT_EQ(seams.fileDialogs.size(), 1u);
  EXPECT_TRUE(seams.fileDialogs[0].open);
}

std::vector<std::string> FontItems(CWnd& options) {
  std::vector<std::string> items;
  QComboBox* box = DropListOf(options, IDC_MOREFONTS);
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

// Further fonts are added in a dialog of their own that refuses what the export would, edited,
// removed, and kept between runs with nothing left of a font removed.
TEST(Options, FurtherFontsAreAddedEditedRemovedAndKept) {
  const QString conf = QSettings(QCoreApplication::applicationName(), QCoreApplication::applicationName()).fileName();
  QFile::remove(conf);
  ScratchDir dir;
  const std::string text = dir / "notes.txt";
  WriteFile(text, "not a font");
  const std::string ttc = dir / "pair.ttc";
  WriteFile(ttc, testing_fonts::Collection({ReadFile(kDejaVu + "DejaVuSans.ttf"),
                                            ReadFile(kDejaVu + "DejaVuSerif.ttf")}));
  const std::string serif = kDejaVu + "DejaVuSerif.ttf";
  Seams seams;
  const fs::path start = fs::current_path();
  {
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      InOptions(dlg, [&](CDialog& options) {
        EXPECT_FALSE(ButtonOf(options, IDC_EDITFONT)->isEnabled());
        EXPECT_FALSE(ButtonOf(options, IDC_REMOVEFONT)->isEnabled());
        OnNextDialog(options, [&](CDialog& more) {
          EXPECT_EQ(more.GetSafeHwnd()->windowTitle().toStdString(), "Further Font");
          const std::pair<std::string, std::string> refused[] = {
              {"", "Choose the font file"},
              {text, "notes.txt"},
              {serif, "Characters: "},  // none given
          };
          for (const auto& [file, message] : refused) {
            seams.boxes.clear();
            EditOf(more, IDC_MOREFILE)->setText(QString::fromStdString(file));
            Press(more, Qt::Key_Return);
            ASSERT_EQ(seams.Messages().size(), 1u) << file;
            EXPECT_NE(seams.Messages()[0].find(message), std::string::npos) << seams.Messages()[0];
            EXPECT_TRUE(IsOpen(more));
          }
          EditOf(more, IDC_MORECHARS)->setText("0x100-0x17F, 0x41=>0xE000");
          Press(more, Qt::Key_Return);
        });
        Press(options, Qt::Key_O, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FontItems(options).size() == 1; }));
        // The second by Browse..., a collection's second face.
        AnswerOpen(seams, ttc);
        OnNextDialog(options, [&](CDialog& more) {
          OnNextDialog(more, [&](CDialog& faces) {
            dynamic_cast<QComboBox*>(Widget(faces, IDC_FACES))->setCurrentIndex(1);
            Press(faces, Qt::Key_Return);
          });
          Press(more, Qt::Key_B, Qt::AltModifier);
          ASSERT_TRUE(QTest::qWaitFor([&] { return EditOf(more, IDC_MOREFILE)->text().toStdString() == ttc; }));
          EXPECT_EQ(dynamic_cast<QLabel*>(Widget(more, IDC_MOREFACE))->text().toStdString(),
                    "Face 1: DejaVu Serif Book");
          EditOf(more, IDC_MORECHARS)->setText("0x2500-0x257F");
          Press(more, Qt::Key_Return);
        });
        Press(options, Qt::Key_O, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FontItems(options).size() == 2; }));
        EXPECT_EQ(FontItems(options),
                  (std::vector<std::string>{"DejaVuSerif.ttf: 0x100-0x17F, 0x41=>0xE000",
                                            "pair.ttc (face 1): 0x2500-0x257F"}));
        EXPECT_EQ(DropListOf(options, IDC_MOREFONTS)->currentIndex(), 1);
        // The first removed; the second edited keeps its face.
        DropListOf(options, IDC_MOREFONTS)->setCurrentIndex(0);
        Press(options, Qt::Key_M, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FontItems(options).size() == 1; }));
        OnNextDialog(options, [&](CDialog& more) {
          EXPECT_EQ(EditOf(more, IDC_MOREFILE)->text().toStdString(), ttc);
          EXPECT_EQ(EditOf(more, IDC_MORECHARS)->text().toStdString(), "0x2500-0x257F");
          EditOf(more, IDC_MORECHARS)->setText("0x2500-0x250F");
          Press(more, Qt::Key_Return);
        });
        Press(options, Qt::Key_I, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] {
          return FontItems(options) == std::vector<std::string>{"pair.ttc (face 1): 0x2500-0x250F"};
        }));
        Press(options, Qt::Key_Return);
      });
    });
  }
  {
    CGlyphgridDlg dlg;
    EXPECT_EQ(dlg.m_options.fonts, (std::vector<FurtherFont>{{ttc, 1, "0x2500-0x250F"}}));
    std::vector<MoreFont> fonts;
    ASSERT_TRUE(dlg.m_options.MoreFonts(&fonts).ok());
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].source.face_index, 1);
    EXPECT_EQ(fonts[0].charset.size(), 16u);
    // Two kept, then one: the second's entries are gone from the file.
    dlg.m_options.fonts.push_back({serif, 0, "0x2500"});
    dlg.m_options.Save();
    dlg.m_options.fonts.pop_back();
    dlg.m_options.Save();
    EXPECT_EQ(DialogOptions::Load().fonts, dlg.m_options.fonts);
    QSettings kept(conf, QSettings::IniFormat);
    for (const QString& key : kept.allKeys()) EXPECT_FALSE(key.contains("furtherFont2")) << key.toStdString();
    // Characters that a settings file holds wrong stop the export, naming the font.
    dlg.m_options.fonts[0].chars = "0x100-";
    const Status s = dlg.m_options.MoreFonts(&fonts);
    EXPECT_EQ(s.message().rfind("The characters of pair.ttc: ", 0), 0u) << s.message();
  }
  fs::current_path(start);
}

// --- About box -------------------------------------------------------------------------------

TEST(AboutBox, OpensCentredOnTheDialog) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    // Moves the dialog off its opening place, so that a box centred on the screen instead would be
    // noticed.
    dlg.GetSafeHwnd()->move(40, 30);
    Settle();
    // about stays at 0,0 if the box never opens, which is far enough from the dialog's centre to
    // fail the check below.
    QPoint about, main = dlg.GetSafeHwnd()->geometry().center();
    OnNextDialog(dlg, [&](CDialog& box) {
      about = box.GetSafeHwnd()->geometry().center();
      Press(box, Qt::Key_Escape);
    });
    dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    // Halving odd sizes can shift a centre by a pixel on each axis, hence the allowance of 2 over
    // both together.
    EXPECT_LE((about - main).manhattanLength(), 2) << about.x() << "," << about.y();
  });
}

// A distance field, single or multi-channel, goes with the packed layout and an even range
// from 4 to 64 (or none typed, for 4), and the multi-channel one with a PNG sheet in colour;
// OK refuses anything else with a message and keeps the dialog open.
// The Options dialog is taller than the converter's: centred on it at the screen's top it would
// reach above the screen, and is moved down into the work area, no further.
TEST(OptionsDialog, OpensCentredOnTheDialogWithinTheScreen) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    const QRect work = dlg.GetSafeHwnd()->screen()->availableGeometry();
    for (const int top : {work.top(), work.top() + 300}) {
      SCOPED_TRACE(top);
      dlg.GetSafeHwnd()->move(work.left() + 40, top);
      Settle();
      const QRect main = dlg.GetSafeHwnd()->geometry();
      QRect options;
      InOptions(dlg, [&](CDialog& box) {
        options = box.GetSafeHwnd()->geometry();
        Press(box, Qt::Key_Escape);
      });
      ASSERT_GT(options.height(), main.height());
      ASSERT_LE(options.height(), work.height());
      // Within the few pixels a platform's frame may move a window by once it is shown.
      EXPECT_LE(std::abs(options.center().x() - main.center().x()), 4);
      const int centred = main.center().y() - options.height() / 2;
      EXPECT_GE(options.top(), work.top());
      EXPECT_LE(std::abs(options.top() - std::max(centred, work.top())), 4) << options.top();
    }
  });
}

TEST(OptionsDialog, TakesADistanceFieldWithThePackedLayoutOnly) {
  struct Case {
    int layout;  // the layout box's item: 0 grid, 1 packed
    const char* range;
    bool refused;
    FieldKind kind = FieldKind::Sdf;  // the field box's item: 1 SDF, 2 MSDF
    bool grey = false;                // the PNG sheet Grey, which cannot hold three channels
  };
  const Case cases[] = {{0, "", true},  {1, "5", true},  {1, "66", true},
                        {1, "", false}, {1, "8", false}, {1, "8", false, FieldKind::Msdf},
                        {0, "", true, FieldKind::Msdf}, {1, "", true, FieldKind::Msdf, true},
                        {1, "", false, FieldKind::Sdf, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layout) + " " + c.range);
    DialogOptions().Save();
    Seams seams;
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      InOptions(dlg, [&](CDialog& options) {
        DropListOf(options, IDC_LAYOUT)->setCurrentIndex(c.layout);
        DropListOf(options, IDC_FIELD)->setCurrentIndex(c.kind == FieldKind::Msdf ? 2 : 1);
        if (c.grey) ClickRadio(ButtonOf(options, IDC_PNG_GREY));
        EditOf(options, IDC_DISTANCERANGE)->setText(c.range);
        Press(options, Qt::Key_Return);
        EXPECT_EQ(IsOpen(options), c.refused);
        if (IsOpen(options)) Press(options, Qt::Key_Escape);
      });
    });
    EXPECT_EQ(seams.Messages().size(), c.refused ? 1u : 0u);
    EXPECT_EQ(dlg.m_options.field, c.refused ? FieldKind::None : c.kind);
    if (!c.refused) {
      Rendering rendering{1};
      ASSERT_TRUE(dlg.m_options.Field(&rendering).ok());
      EXPECT_EQ(rendering.field, c.kind);
      EXPECT_EQ(rendering.distance_range, *c.range ? 8 : 4);
      EXPECT_EQ(rendering.antialias, 0);
    }
  }
}

// The Levels box draws Antialiased with FreeType's own 256 levels (-m grey) and leaves
// Monochrome and a distance field as they are; the choice is kept for the next run.
TEST(OptionsDialog, LevelsChooseFreeTypesAntialiasing) {
  DialogOptions().Save();
  {
    Seams seams;
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      InOptions(dlg, [&](CDialog& options) {
        DropListOf(options, IDC_LEVELS)->setCurrentIndex(1);
        Press(options, Qt::Key_Return);
      });
    });
    EXPECT_TRUE(dlg.m_options.grey);
  }
  DialogOptions options = DialogOptions::Load();
  ASSERT_TRUE(options.grey);
  const struct {
    int antialias;
    FieldKind field;
    bool grey;
  } cases[] = {{1, FieldKind::None, true}, {0, FieldKind::None, false}, {1, FieldKind::Sdf, false}};
  for (const auto& c : cases) {
    options.field = c.field;
    options.layout = LayoutKind::Packed;
    Rendering rendering{c.antialias};
    ASSERT_TRUE(options.Field(&rendering).ok());
    EXPECT_EQ(rendering.grey, c.grey) << c.antialias;
    EXPECT_EQ(rendering.antialias, 0) << c.antialias;
  }
}

}  // namespace
