// The converter dialog's shell and settings: how it opens, the exchange and its validation,
// the output mode, the ways of closing it and the About entry.
#include <gtest/gtest.h>

#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "facelist.h"
#include "support.h"

namespace {

// Each test builds a CGlyphgridDlg (one builds a CAboutDlg) or runs the application object. A
// dialog test passes RunModal a lambda, which drives the open dialog through its Qt widgets with
// keys, clicks or texts and compares the widgets with the dialog's members. Members set before
// RunModal are what the opening load shows, and UpdateData(TRUE) copies the fields back and
// validates them. Seams records message boxes and file dialogs where a test expects them. A call
// that blocks in its own modal loop is answered by a zero-delay timer, which must be set before
// the call.
const std::vector<std::string> kStyles = {"Regular", "Italic", "Bold", "Bold Italic"};
// The typing and load tests rely on this order and these values: "2" finds "20" before "22", "7"
// can only find "72", and no size begins with "5".
const std::vector<std::string> kSizes = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                         "20", "22", "24", "26", "28", "36", "48", "72"};

TEST(DialogOpening, ShowsTheDefaultsTheListsAndTheFocusInTheFaceBox) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    EXPECT_EQ(dlg.GetSafeHwnd()->windowTitle().toStdString(), "Glyphgrid converter");

    // Every family once, in the face list's order; no "Times New Roman" among the test fonts,
    // so the field holds the text alone.
    afx::SimpleComboBox* face = ComboOf(dlg, IDC_FONTLIST);
    EXPECT_EQ(ListItems(face), ListFaces());
    // The field shows a text while the list has no selection: a face that is not installed is kept
    // as text, not swapped for another.
    EXPECT_EQ(dlg.m_fontlist.GetCurSel(), CB_ERR);
    EXPECT_EQ(face->edit()->text().toStdString(), "Times New Roman");

    EXPECT_EQ(ListItems(ComboOf(dlg, IDC_STYLELIST)), kStyles);
    EXPECT_EQ(dlg.m_stylelist.GetCurSel(), 0);
    EXPECT_EQ(EditOf(dlg, IDC_STYLELIST)->text().toStdString(), "Regular");
    EXPECT_EQ(ListItems(ComboOf(dlg, IDC_SIZELIST)), kSizes);
    // The index counts from zero: 8, 9, 10, 11 and then 12 at index 4.
    EXPECT_EQ(dlg.m_sizelist.GetCurSel(), 4);
    EXPECT_EQ(EditOf(dlg, IDC_SIZELIST)->text().toStdString(), "12");

    EXPECT_EQ(EditOf(dlg, IDC_MAXCOLOR)->text().toStdString(), "254");
    EXPECT_EQ(EditOf(dlg, IDC_MINCOLOR)->text().toStdString(), "1");
    // The colour fields belong to the antialiased mode, and the dialog opens in monochrome, so
    // they show their values but take no input.
    EXPECT_FALSE(EditOf(dlg, IDC_MAXCOLOR)->isEnabled());
    EXPECT_FALSE(EditOf(dlg, IDC_MINCOLOR)->isEnabled());
    EXPECT_TRUE(ButtonOf(dlg, IDC_MONOCHROME)->isChecked());
    EXPECT_FALSE(ButtonOf(dlg, IDC_ANTIALIASED)->isChecked());
    EXPECT_FALSE(Widget(dlg, IDC_PREVIEW)->isEnabled());

    EXPECT_EQ(QApplication::focusWidget(), face->edit());
    // The whole text is selected, so the first key typed replaces it.
    EXPECT_EQ(face->edit()->selectedText(), face->edit()->text());
  });
}

TEST(DialogOpening, TabVisitsTheEnabledTabStopsInTemplateOrder) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    // The face field comes last because it has the focus at the start, so nine Tabs make one full
    // round. The disabled colour fields and preview are passed over, and the two mode buttons
    // count as one stop, at the checked one.
    const std::vector<QWidget*> expected = {
        EditOf(dlg, IDC_STYLELIST), EditOf(dlg, IDC_SIZELIST), Widget(dlg, IDC_MONOCHROME),
        Widget(dlg, IDC_EXPORT),    Widget(dlg, IDC_QUIT),     Widget(dlg, IDC_BROWSE),
        Widget(dlg, IDC_OPTIONS),   Widget(dlg, IDC_SHEET),    EditOf(dlg, IDC_FONTLIST)};
    std::vector<QWidget*> visited;
    // The whole round is gathered before comparing, so a failure prints the complete order instead
    // of the first wrong stop.
    for (size_t i = 0; i < expected.size(); ++i) {
      Press(dlg, Qt::Key_Tab);
      visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, expected);
  });
}

TEST(DialogOpening, AccessKeysReachTheirControls) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    Press(dlg, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), EditOf(dlg, IDC_SIZELIST));
    Press(dlg, Qt::Key_Y, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), EditOf(dlg, IDC_STYLELIST));
    // A disabled colour field is not reached; once enabled it is.
    Press(dlg, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), EditOf(dlg, IDC_STYLELIST));
    Press(dlg, Qt::Key_A, Qt::AltModifier);
    // The access key clicks the button as Qt animates a click: a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ButtonOf(dlg, IDC_ANTIALIASED)->isChecked(); }));
    // Enabling comes from the button's click handler, so this can hold only after the wait above
    // has seen the button checked.
    EXPECT_TRUE(EditOf(dlg, IDC_MAXCOLOR)->isEnabled());
    Press(dlg, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), EditOf(dlg, IDC_MAXCOLOR));
    Press(dlg, Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), EditOf(dlg, IDC_MINCOLOR));
    Press(dlg, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), EditOf(dlg, IDC_FONTLIST));
  });
}

TEST(DialogOpening, StyleAndSizeStopAtTheirWidthFaceAndColourFieldsScroll) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    // W is among the widest letters, so forty of them overfill a field that limits its text to its
    // own width.
    const QString typed(40, 'W');
    for (int id : {IDC_STYLELIST, IDC_SIZELIST}) {
      QLineEdit* edit = EditOf(dlg, id);
      edit->clear();
      QTest::keyClicks(edit, typed);
      EXPECT_GT(edit->text().size(), 0) << id;
      EXPECT_LT(edit->text().size(), typed.size()) << id;
      // The accepted text must be narrower than the field, so nothing of it is ever scrolled out
      // of sight.
      EXPECT_LT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width()) << id;
    }
    // A disabled field takes no keys. It is enabled directly here, without changing the output
    // mode.
    dlg.m_mincolortext.EnableWindow(TRUE);
    for (int id : {IDC_FONTLIST, IDC_MINCOLOR}) {
      QLineEdit* edit = EditOf(dlg, id);
      edit->clear();
      QTest::keyClicks(edit, typed);
      EXPECT_EQ(edit->text(), typed) << id;
    }
  });
}

// --- The exchange ----------------------------------------------------------------------------

struct ColorCase {
  // Also the suffix of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* min;
  const char* max;
  const char* message;  // null: accepted
  int field;            // the field that keeps the focus after the message
  // Expected even when the exchange fails: a number that was read stays stored, and a field that
  // was not read leaves its member at the default, 1 or 254.
  int16_t mincolor, maxcolor;  // the members afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ColorCase. Without it, a failure would print the struct's raw bytes.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

// The cases hold c_str() pointers into these two strings, so the strings must live as long as the
// cases and never be changed. Defined above the table in the same file, they are also initialised
// before it.
const std::string kRange = "Please enter an integer between 1 and 254.";
const std::string kInteger = "Please enter an integer.";

class ColorFields : public testing::TestWithParam<ColorCase> {};

// A rejected case runs the exchange twice: first with the fields disabled, to check the message
// and the members, then with them enabled, to check where the focus lands. For "BothWrong", Max is
// read first and its 0 is stored and refused, so Min's "x" is never looked at and m_mincolor stays
// 1.
TEST_P(ColorFields, AreReadByTheIntegerRuleMaxBeforeMin) {
  const ColorCase& c = GetParam();
  Seams seams;
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    EditOf(dlg, IDC_MINCOLOR)->setText(c.min);
    EditOf(dlg, IDC_MAXCOLOR)->setText(c.max);
    const BOOL saved = dlg.UpdateData(TRUE);
    EXPECT_EQ(saved, c.message == nullptr);
    EXPECT_EQ(dlg.m_mincolor, c.mincolor);
    EXPECT_EQ(dlg.m_maxcolor, c.maxcolor);
    if (!c.message) {
      EXPECT_TRUE(seams.boxes.empty());
      return;
    }
    // This must stop the test on a mismatch, since boxes[0] is read next and would not exist if no
    // box had been shown.
    ASSERT_EQ(seams.Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(seams.boxes[0].caption, AfxGetApp()->m_pszAppName);
    // The type also carries the button bits; the mask leaves only the icon to compare.
    EXPECT_EQ(seams.boxes[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    // The colour fields are read while disabled too; the focus waits for them.
    dlg.m_maxcolortext.EnableWindow(TRUE);
    dlg.m_mincolortext.EnableWindow(TRUE);
    seams.boxes.clear();
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    QLineEdit* field = EditOf(dlg, c.field);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The rejected text is selected whole, ready to be typed over. For "EmptyMax" both sides are
    // empty, so there the focus check alone tells something.
    EXPECT_EQ(field->selectedText(), field->text());
  });
}

// The cases sit on the edges of the rule: 254 passes and 255 fails, and 32768, one more than an
// int16_t holds, gets the integer message instead of the range one. "MinAboveMax" passes because
// the two fields are checked one by one and not against each other.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorFields,
    testing::Values(
        ColorCase{"Blanks", " 12", "\t200 \t", nullptr, 0, 12, 200},
        ColorCase{"PlusSign", "+5", "+254", nullptr, 0, 5, 254},
        ColorCase{"LeadingZeros", "007", "0100", nullptr, 0, 7, 100},
        ColorCase{"MinAboveMax", "200", "100", nullptr, 0, 200, 100},
        ColorCase{"EmptyMax", "1", "", kInteger.c_str(), IDC_MAXCOLOR, 1, 254},
        ColorCase{"TrailingLetter", "12a", "254", kInteger.c_str(), IDC_MINCOLOR, 1, 254},
        ColorCase{"Above32767", "1", "32768", kInteger.c_str(), IDC_MAXCOLOR, 1, 254},
        // A number read but out of range has been stored before the check.
        ColorCase{"Zero", "0", "254", kRange.c_str(), IDC_MINCOLOR, 0, 254},
        ColorCase{"Max255", "1", "255", kRange.c_str(), IDC_MAXCOLOR, 1, 255},
        ColorCase{"Negative", "-3", "254", kRange.c_str(), IDC_MINCOLOR, -3, 254},
        // Both wrong: only the Max message, and Min keeps its value.
        ColorCase{"BothWrong", "x", "0", kRange.c_str(), IDC_MAXCOLOR, 1, 0}),
    [](const testing::TestParamInfo<ColorCase>& p) { return p.param.name; });

TEST(Exchange, LoadSelectsTheFirstItemThatBeginsWithTheTextElseShowsIt) {
  CGlyphgridDlg dlg;
  dlg.m_size = "2";    // "20" is the first size that begins with it
  dlg.m_style = "bold";  // letter case ignored
  dlg.m_font = "No Such Face";
  RunModal(dlg, [&] {
    EXPECT_EQ(EditOf(dlg, IDC_SIZELIST)->text().toStdString(), "20");
    EXPECT_EQ(EditOf(dlg, IDC_STYLELIST)->text().toStdString(), "Bold");
    EXPECT_EQ(dlg.m_fontlist.GetCurSel(), CB_ERR);
    EXPECT_EQ(EditOf(dlg, IDC_FONTLIST)->text().toStdString(), "No Such Face");
    // Saving copies the fields' whole texts, typed or picked.
    EditOf(dlg, IDC_SIZELIST)->setText("13 px");
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_size, "13 px");
    // The member was "bold" before the load. The load put the matching item's own text in the
    // field, so saving brings back the list's spelling.
    EXPECT_EQ(dlg.m_style, "Bold");
    EXPECT_EQ(dlg.m_font, "No Such Face");
  });
}

// --- Typing in the boxes ---------------------------------------------------------------------

TEST(Typing, MovesTheListSelectionToTheFirstItemThatBeginsWithTheText) {
  struct Case {
    int box;
    const char* typed;
    const char* selected;  // null: no item selected
  };
  // In order: the face list scrolls down to the last face, then back up.
  const Case cases[] = {
      {IDC_FONTLIST, "Liberation Serif", "Liberation Serif"},
      {IDC_FONTLIST, "dejavu s", "DejaVu Sans"},
      {IDC_FONTLIST, "No Such Face", nullptr},
      {IDC_STYLELIST, "Bold", "Bold"},
      {IDC_STYLELIST, "bold i", "Bold Italic"},
      {IDC_STYLELIST, "Book", nullptr},
      {IDC_SIZELIST, "24", "24"},
      {IDC_SIZELIST, "7", "72"},
      {IDC_SIZELIST, "5", nullptr},
      {IDC_SIZELIST, "", nullptr},
  };
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    // All cases share one dialog, so each starts from the selection the last one left. A null case
    // therefore also proves that an old selection is cleared: "Book" follows "Bold Italic".
    for (const Case& c : cases) {
      afx::SimpleComboBox* combo = ComboOf(dlg, c.box);
      QLineEdit* edit = combo->edit();
      edit->setFocus();
      // With the old text selected, the first key replaces it. The empty case has no keys to type,
      // so it deletes the selection with Backspace instead.
      edit->selectAll();
      if (*c.typed)
        QTest::keyClicks(edit, c.typed);
      else
        QTest::keyClick(edit, Qt::Key_Backspace);
      Settle();
      // Typing moves the list but must not complete the field: after "7" the list is on "72" and
      // the field still reads "7".
      EXPECT_EQ(edit->text().toStdString(), c.typed);
      QListWidget* list = combo->list();
      if (!c.selected) {
        EXPECT_EQ(combo->CurrentRow(), CB_ERR) << c.typed;
        EXPECT_TRUE(list->selectedItems().isEmpty()) << c.typed;
        continue;
      }
      const int row = combo->CurrentRow();
      ASSERT_NE(row, CB_ERR) << c.typed;
      EXPECT_EQ(list->item(row)->text().toStdString(), c.selected);
      // Being selected is not enough: the item must lie wholly within the visible part of the
      // list, so the list has to scroll to it.
      EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row))))
          << c.typed;
    }
    // The arrows go on from the item typing reached.
    QLineEdit* style = EditOf(dlg, IDC_STYLELIST);
    style->selectAll();
    // "b" reaches "Bold", the third style, and Down then moves one further to "Bold Italic" and
    // writes it in the field. An arrow starting from the earlier selection would end elsewhere.
    QTest::keyClicks(style, "b");
    QTest::keyClick(style, Qt::Key_Down);
    EXPECT_EQ(style->text().toStdString(), "Bold Italic");
  });
}

// --- Output mode -----------------------------------------------------------------------------

TEST(OutputMode, ButtonsSwitchTheColourFieldsAndTheExchangeReadsThem) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    QLineEdit* min = EditOf(dlg, IDC_MINCOLOR);
    QLineEdit* max = EditOf(dlg, IDC_MAXCOLOR);
    struct Step {
      int button;
      bool enabled;
      int16_t mode;
    };
    // Each click runs its handler, also on the button already checked.
    for (const Step& s : {Step{IDC_ANTIALIASED, true, 1}, Step{IDC_ANTIALIASED, true, 1},
                          Step{IDC_MONOCHROME, false, 0}, Step{IDC_MONOCHROME, false, 0},
                          Step{IDC_ANTIALIASED, true, 1}}) {
      // The table clicks each button a second time while it is checked, which must leave the
      // fields and the mode as they were.
      QTest::mouseClick(ButtonOf(dlg, s.button), Qt::LeftButton);
      EXPECT_EQ(min->isEnabled(), s.enabled);
      EXPECT_EQ(max->isEnabled(), s.enabled);
      EXPECT_TRUE(ButtonOf(dlg, s.button)->isChecked());
      // The colour fields keep their valid defaults throughout, so the exchange cannot fail here
      // for a reason unrelated to the mode.
      ASSERT_TRUE(dlg.UpdateData(TRUE));
      EXPECT_EQ(dlg.m_outputmode, s.mode);
    }
    // The handlers leave a field as it is once it is in the state they set.
    min->setEnabled(false);
    // The loop ended in antialiased mode, and Min was then disabled by hand. Monochrome thus finds
    // Min already disabled, and a single click on Antialiased must still be enough to enable it
    // again.
    QTest::mouseClick(ButtonOf(dlg, IDC_MONOCHROME), Qt::LeftButton);
    QTest::mouseClick(ButtonOf(dlg, IDC_ANTIALIASED), Qt::LeftButton);
    EXPECT_TRUE(min->isEnabled());
  });
}

TEST(OutputMode, TheLoadChecksTheButtonOfTheMode) {
  CGlyphgridDlg dlg;
  // Set before the dialog opens, because the opening load is what turns the mode into a checked
  // button.
  dlg.m_outputmode = 1;
  RunModal(dlg, [&] {
    EXPECT_FALSE(ButtonOf(dlg, IDC_MONOCHROME)->isChecked());
    EXPECT_TRUE(ButtonOf(dlg, IDC_ANTIALIASED)->isChecked());
  });
}

// --- Closing ---------------------------------------------------------------------------------

struct CloseCase {
  const char* name;
  const char* maxcolor;
  std::function<void(CGlyphgridDlg&)> act;
  int result;  // kLeftOpen: the dialog stayed open
  bool message;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class Closing : public testing::TestWithParam<CloseCase> {};

// A plain function, so that the table can name it as an action and other tests can call it. What
// Enter does depends on the focus at that moment.
void PressEnter(CGlyphgridDlg& d) { Press(d, Qt::Key_Return); }

// The Max text shows whether validation ran: "bad" would bring up a message box if it were read,
// so closing with no box proves that the exchange was skipped.
TEST_P(Closing, QuitEscapeAndCloseDoNotValidateEnterDoes) {
  const CloseCase& c = GetParam();
  Seams seams;
  CGlyphgridDlg dlg;
  const int result = RunModal(dlg, [&] {
    // Max is disabled in the opening mode. Setting its text from code still works, and the
    // exchange reads it all the same.
    EditOf(dlg, IDC_MAXCOLOR)->setText(c.maxcolor);
    c.act(dlg);
    Settle();
  });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(seams.boxes.size(), c.message ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Closing,
    testing::Values(
        CloseCase{"QuitButton", "bad",
                  [](CGlyphgridDlg& d) { QTest::mouseClick(ButtonOf(d, IDC_QUIT), Qt::LeftButton); },
                  IDCANCEL, false},
        CloseCase{"QuitKey", "bad",
                  [](CGlyphgridDlg& d) {
                    Press(d, Qt::Key_Q, Qt::AltModifier);
                    // The access key's click is animated and takes effect a moment later, so the
                    // case waits for the dialog to close before the test goes on.
                    EXPECT_TRUE(QTest::qWaitFor([&] { return !IsOpen(d); }));
                  },
                  IDCANCEL, false},
        CloseCase{"Escape", "bad",
                  [](CGlyphgridDlg& d) { Press(d, Qt::Key_Escape); },
                  IDCANCEL, false},
        CloseCase{"WindowClose", "bad", [](CGlyphgridDlg& d) { d.GetSafeHwnd()->close(); },
                  IDCANCEL, false},
        CloseCase{"SystemMenuClose", "bad",
                  [](CGlyphgridDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); },
                  IDCANCEL, false},
        CloseCase{"EnterValid", "254", PressEnter, IDOK, false},
        CloseCase{"EnterInvalid", "255", PressEnter, kLeftOpen, true},
        CloseCase{"EnterOnQuit", "bad",
                  [](CGlyphgridDlg& d) {
                    // With the focus on Quit, Enter presses Quit and not the default action, so
                    // the bad colour is never validated.
                    Widget(d, IDC_QUIT)->setFocus();
                    PressEnter(d);
                  },
                  IDCANCEL, false}),
    [](const testing::TestParamInfo<CloseCase>& p) { return p.param.name; });

TEST(Closing, EnterOnExportRunsTheExport) {
  Seams seams;
  CGlyphgridDlg dlg;
  const int result = RunModal(dlg, [&] {
    Widget(dlg, IDC_EXPORT)->setFocus();
    PressEnter(dlg);
  });
  // The export asks for a file and leaves the dialog open, whereas Enter in the opening state
  // closes it with IDOK.
  EXPECT_EQ(result, kLeftOpen);
  ASSERT_EQ(seams.fileDialogs.size(), 1u);
}

TEST(Application, InitInstanceRunsTheDialogAndDeclines) {
  // InitInstance blocks while its dialog is open, so the Escape is queued first and delivered by
  // the dialog's own event loop. Set after the call, it would never be reached.
  QTimer::singleShot(0, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
  });
  // By the MFC convention, FALSE means that no main message loop is to follow: the program's work
  // ended with the dialog.
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The id of the desktop entry that dist/ installs.
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "io.github.glyphgrid.Glyphgrid");
}

// Qt's box as the framework shows it: the buttons of the type asked for, No the default of a
// question, and the answer given by the button or key pressed.
TEST(MessageBox, ShowsTheButtonsOfTheTypeAndReturnsTheOnePressed) {
  struct Case {
    UINT type;
    QMessageBox::StandardButton click;  // NoButton: press key instead
    Qt::Key key;
    int answer;
  };
  const Case cases[] = {
      {MB_OK, QMessageBox::Ok, Qt::Key_unknown, IDOK},
      {MB_YESNO, QMessageBox::Yes, Qt::Key_unknown, IDYES},
      {MB_YESNO, QMessageBox::No, Qt::Key_unknown, IDNO},
      {MB_YESNO, QMessageBox::NoButton, Qt::Key_Return, IDNO},
      {MB_YESNO, QMessageBox::NoButton, Qt::Key_Escape, IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.click << " " << c.key);
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton preset = QMessageBox::NoButton;
    // QtMessageBox returns only when the box is answered, so the box is inspected and answered
    // from inside its event loop. The lambda writes to locals by reference, which are still alive
    // because the call below has not returned by then.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shown = box->standardButtons();
      preset = box->standardButton(box->defaultButton());
      if (c.click != QMessageBox::NoButton)
        QTest::mouseClick(box->button(c.click), Qt::LeftButton);
      else
        QTest::keyClick(box->windowHandle(), c.key);
    });
    afx::MessageBoxRequest request;
    request.text = "pic.png already exists.\nDo you want to replace it?";
    // The icon bits are added to every type, so the choice of buttons must not depend on the type
    // being a bare MB_OK or MB_YESNO.
    request.type = c.type | MB_ICONEXCLAMATION;
    EXPECT_EQ(afx::QtMessageBox(request), c.answer);
    if (c.type == MB_YESNO) {
      EXPECT_EQ(shown, QMessageBox::Yes | QMessageBox::No);
      EXPECT_EQ(preset, QMessageBox::No);
    } else {
      EXPECT_EQ(shown, QMessageBox::Ok);
    }
  }
}

// --- System menu and About box ---------------------------------------------------------------

// Sends the system command and reports whether an About box opened, closing it.
bool OpensAbout(CGlyphgridDlg& dlg, const std::function<void()>& send) {
  // Two flags, because "no box opened" is also an answer: fired tells that the check has run,
  // opened what it found.
  bool fired = false, opened = false;
  // Queued before the command is sent, since an About box blocks send until it is closed. If no
  // box opens, send returns at once and the loop after it waits for the timer, which must not fire
  // once the locals it refers to are gone.
  QTimer::singleShot(0, [&] {
    fired = true;
    QWidget* modal = QApplication::activeModalWidget();
    // The dialog is itself modal, so it is the active modal widget when no About box opened.
    // Escape sent to it would close the dialog under test.
    if (modal && modal != dlg.GetSafeHwnd()) {
      opened = modal->windowTitle() == "About GLYPHGRID";
      QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
    }
  });
  send();
  while (!fired) QCoreApplication::processEvents();
  return opened;
}

TEST(SystemMenu, EndsWithTheAboutEntry) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    const int n = menu->GetMenuItemCount();
    // Stops the test before n - 2 could become a negative position.
    ASSERT_GE(n, 2);
    // A separator has the id 0, so this checks the line that sets the About entry apart.
    EXPECT_EQ(menu->GetMenuItemID(n - 2), 0u);
    EXPECT_EQ(menu->GetMenuItemID(n - 1), static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_EQ(menu->GetMenuString(n - 1), "&About...");
    // Choosing it opens the box; the dialog is there unchanged afterwards.
    auto* qmenu = dlg.GetSafeHwnd()->findChild<QMenu*>();
    ASSERT_NE(qmenu, nullptr);
    EXPECT_TRUE(OpensAbout(dlg, [&] { qmenu->actions().back()->trigger(); }));
    EXPECT_TRUE(IsOpen(dlg));
    EXPECT_EQ(EditOf(dlg, IDC_FONTLIST)->text().toStdString(), "Times New Roman");
  });
}

TEST(SystemMenu, OpensOnARightClickAnywhereAndOnTheContextMenuKeys) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    QWidget* window = dlg.GetSafeHwnd();
    auto* menu = window->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // Hides the menu again after looking, so that each request starts with it closed and a menu
    // left open cannot pass for a new one.
    const auto opens = [&](const std::function<void()>& ask) {
      ask();
      Settle();
      const bool shown = menu->isVisible();
      menu->hide();
      Settle();
      return shown;
    };
    // The click goes to the native window and not to a widget, so Qt itself finds the part under
    // the point, as it does for a real mouse.
    const auto rightClick = [&](QPoint at) {
      return opens([&] { QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at); });
    };
    // The centre of every part of the dialog: the controls, disabled ones too, and their edit
    // fields, lists and scroll bars; and the dialog's own ground in its corner.
    int clicked = 0;
    for (QWidget* part : window->findChildren<QWidget*>()) {
      // Hidden parts cannot be clicked, and a child that is a window of its own, such as the menu,
      // does not lie within the dialog's area.
      if (!part->isVisible() || part->isWindow()) continue;
      const QPoint at = part->mapTo(window, part->rect().center());
      EXPECT_TRUE(rightClick(at)) << part->metaObject()->className() << " at " << at.x() << ","
                                  << at.y();
      ++clicked;
    }
    // Guards against a loop that passes because it skipped nearly everything.
    EXPECT_GT(clicked, 25);
    EXPECT_TRUE(rightClick(QPoint(window->width() - 2, window->height() - 2)));
    // The keys, with the focus in a field and on a button.
    QWidget* field = EditOf(dlg, IDC_FONTLIST);
    for (QWidget* focus : {field, Widget(dlg, IDC_EXPORT)}) {
      focus->setFocus();
      for (const auto& [key, modifiers] :
           {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier},
            std::pair{Qt::Key_Space, Qt::AltModifier}})
        EXPECT_TRUE(opens([&] { Press(dlg, key, modifiers); }))
            << QKeySequence(key | modifiers).toString().toStdString() << " on "
            << focus->metaObject()->className();
    }
    EXPECT_TRUE(IsOpen(dlg));
  });
}

TEST(SystemMenu, TheLowFourBitsOfTheCommandAreMasked) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    // The range starts one below the sixteen ids that count and ends two above. With the low four
    // bits cleared, 0x0010 to 0x001F all become 0x0010, while 0x000F becomes 0 and 0x0020 and
    // 0x0021 become 0x0020.
    for (UINT id = 0x000F; id <= 0x0021; ++id) {
      const bool expected = id >= 0x0010 && id <= 0x001F;
      EXPECT_EQ(OpensAbout(dlg, [&] { dlg.SendMessage(WM_SYSCOMMAND, id, 0); }), expected)
          << std::hex << id;
      EXPECT_TRUE(IsOpen(dlg));
    }
  });
}

// The first line a command prints on standard output.
std::string RunOutput(const char* command) {
  // Stays empty when the command cannot be started or prints nothing. A line longer than the
  // buffer is cut at 255 characters.
  std::string line;
  if (FILE* out = popen(command, "r")) {
    char buf[256];
    if (std::fgets(buf, sizeof buf, out)) line = buf;
    pclose(out);
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

TEST(AboutBox, ShowsTheIconTheVersionAndFocusesOk) {
  CAboutDlg about;
  RunModal(about, [&] {
    QWidget* window = about.GetSafeHwnd();
    EXPECT_EQ(window->windowTitle().toStdString(), "About GLYPHGRID");
    EXPECT_EQ(QApplication::focusWidget(), Widget(about, IDOK));
    std::vector<std::string> texts;
    for (QLabel* label : window->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    // The version the exporter prints, and the terms of the copyright file, each whole.
    ASSERT_EQ(texts.size(), 2u);
    // The command is joined from the exporter's path and its option. Cutting the leading
    // "glyphgrid-export " from what it prints leaves the version alone, so the box and the
    // exporter must agree on it.
    EXPECT_EQ(texts[0], "Glyphgrid converter version " + RunOutput(GLYPHGRID_EXPORT " --version").substr(
                                                             std::string("glyphgrid-export ").size()));
    EXPECT_EQ(texts[1],
              "Copyright (C) 2026 The Glyphgrid developers. No licence is stated yet: see "
              "/usr/share/doc/glyphgrid/copyright.");
    // The height the text needs when wrapped to the label's width must not exceed the label's own
    // height, or its last lines would be cut off.
    for (QLabel* label : window->findChildren<QLabel*>())
      EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
    // Enter gives the default button's command.
    Press(about, Qt::Key_Return);
  });
  // The application object outlives this test but the About box does not, so no main window is
  // left set for the tests that follow.
  theApp.m_pMainWnd = nullptr;
}

// --- Icon ------------------------------------------------------------------------------------

TEST(Icon, IsTheWindowIconInBothSizes) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    const QList<QSize> sizes = dlg.GetSafeHwnd()->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  });
}

TEST(Icon, AMinimisedDialogPaintsItCentred) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    QWidget* window = dlg.GetSafeHwnd();
    window->showMinimized();
    ASSERT_TRUE(dlg.IsIconic());
    QImage shot(window->size(), QImage::Format_ARGB32);
    // Red stands for "not painted", so a pixel the window failed to draw cannot be taken for
    // background.
    shot.fill(Qt::red);
    // A minimised window shows none of its controls.
    window->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QImage& icon = dlg.m_hIcon->Image(32);
    // The added 1 rounds an odd remainder up: for a width of 383, (383 - 32 + 1) / 2 gives 176
    // where plain halving gives 175. For an even remainder it changes nothing.
    const int x = (window->width() - 32 + 1) / 2, y = (window->height() - 32 + 1) / 2;
    // Only fully opaque icon pixels are compared, since the others are blended with the background
    // and differ from the source. The count then proves that about half or more of the 1024 pixels
    // were really checked.
    int compared = 0;
    for (int j = 0; j < 32; ++j)
      for (int i = 0; i < 32; ++i)
        if (qAlpha(icon.pixel(i, j)) == 255) {
          ASSERT_EQ(shot.pixel(x + i, y + j), icon.pixel(i, j)) << i << "," << j;
          ++compared;
        }
    EXPECT_GT(compared, 500);
    // Beside the icon the background is erased.
    EXPECT_EQ(shot.pixel(0, 0), window->palette().color(QPalette::Window).rgba());
    window->showNormal();
  });
}

}  // namespace
