// Running the dialog headless: the modal run, the seams answered, the controls found.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "afximpl.h"
#include "afxseams.h"
#include "glyphgrid.h"
#include "glyphgridd.h"

// Answers the framework's message boxes and file dialogs while it lives, recording them.
class Seams {
 public:
  Seams();
  ~Seams();
  Seams(const Seams&) = delete;
  Seams& operator=(const Seams&) = delete;

  std::vector<afx::MessageBoxRequest> boxes;
  std::vector<afx::FileDialogRequest> fileDialogs;
  // The Save As answer: IDOK with a path, or IDCANCEL. Cancels unless set.
  std::function<int(std::string* path)> saveAs;
  int saveAsType = 1;  // the 1-based Save As type an answer chooses
  int answer = IDOK;  // the button every message box is answered with
  // Runs while a message box is up, to look at the state at that moment.
  std::function<void(const afx::MessageBoxRequest&)> onMessage;

  std::vector<std::string> Messages() const;

 private:
  afx::MessageBoxHandler previous_box_;
  afx::FileDialogHandler previous_file_;
};

// Runs dlg modally as the application's main window; body runs once the window is up, and
// the dialog is ended after it with kLeftOpen unless body ended it. Returns DoModal's result.
constexpr int kLeftOpen = 1000;
int RunModal(CDialog& dlg, const std::function<void()>& body);

QWidget* Widget(CWnd& dlg, int id);
// The edit field of an edit control or of a combo box.
QLineEdit* EditOf(CWnd& dlg, int id);
afx::SimpleComboBox* ComboOf(CWnd& dlg, int id);
QAbstractButton* ButtonOf(CWnd& dlg, int id);
// Whether the dialog's modal run is still going on.
bool IsOpen(CWnd& dlg);
// A key pressed and released in dlg's window, as the user types it: shortcuts included.
void Press(CWnd& dlg, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Lets queued events run (repaints, deferred focus), without waiting for time to pass.
void Settle();
std::vector<std::string> ListItems(afx::SimpleComboBox* combo);
// Runs act on the framework dialog that the next modal run opens over owner, once it is up;
// act ends it. A test failure when none opens.
void OnNextDialog(CWnd& owner, std::function<void(CDialog&)> act);
