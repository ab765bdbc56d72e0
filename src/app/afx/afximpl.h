// Inside the framework: the Qt widgets that stand for the dialog window and its controls.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <memory>
#include <vector>

#include "afxwin.h"

class QButtonGroup;
class QMenu;

namespace afx {

// The properties of an image static's label: the image's size, the scale it is shown at and
// the image pixel last under the pointer.
inline constexpr char kImageSizeProperty[] = "afxImageSize";
inline constexpr char kImageScaleProperty[] = "afxImageScale";
inline constexpr char kImagePointProperty[] = "afxImagePoint";

// A loaded icon resource: one image per size.
class Icon {
 public:
  explicit Icon(const ICONRESOURCE& resource);
  // The image of exactly size pixels, else the largest.
  const QImage& Image(int size) const;
  QIcon ToQIcon() const;

 private:
  std::vector<QImage> images_;  // largest first
};

// The painter of the paint a widget is in, for CPaintDC; null outside a paint.
QPainter* ActivePainter(const QWidget* widget);
class PaintScope {
 public:
  PaintScope(QWidget* widget, QPainter* painter);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  QWidget* widget_;
};

// One control of the dialog, in template order.
struct Control {
  int id;
  DWORD style;
  CtlClass cls;
  QWidget* widget;
};

// The window of a CDialog, built from its template.
class DialogWindow : public QDialog {
 public:
  DialogWindow(CDialog* dialog, const DLGTEMPLATE& tmpl, QWidget* owner);
  ~DialogWindow() override;

  QWidget* ControlWidget(int id) const;
  int ControlId(const QWidget* widget) const;
  // The radio buttons of the group that starts with control id, in template order.
  std::vector<QAbstractButton*> RadioGroup(int id) const;
  CMenu* SystemMenu() { return &system_menu_; }
  void RebuildSystemMenu();
  void ShowSystemMenu(const QPoint& globalPos);
  // Dialog units to pixels with the dialog font's base units.
  QRect MapDialogRect(int x, int y, int cx, int cy) const;
  // The first control that takes the focus by tabbing, or null.
  QWidget* FirstTabStop() const;
  // The command Enter gives when no push button has the focus: the default push button's
  // id, or IDOK.
  int DefaultCommand() const;
  // Whether dropped files go to the dialog as WM_DROPFILES, wherever they are dropped.
  void AcceptFiles(bool accept);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void reject() override;

 private:
  void Command(int id);
  // A right-click, on the dialog or on any of its controls: the system menu.
  void ContextMenuRequest(const QContextMenuEvent& event);
  // A drag or drop of local files while they are accepted: taken, and a drop sent on; false
  // for any other event.
  bool DropRequest(QEvent* event);
  // The control's widget, by its kind, then placed and given its state.
  QWidget* Build(const DLGITEMTEMPLATE& item);
  void Place(QWidget* widget, const DLGITEMTEMPLATE& item);

  CDialog* dialog_;
  const DLGTEMPLATE& template_;
  int base_x_ = 4;
  int base_y_ = 8;
  std::vector<Control> controls_;
  std::vector<QButtonGroup*> groups_;
  QMenu* menu_;
  CMenu system_menu_;
  bool accept_files_ = false;
};

// A simple combo box: an edit field with an always visible list below it.
class SimpleComboBox : public QWidget {
 public:
  // notify receives CBN_SELCHANGE and CBN_EDITCHANGE for changes the user makes.
  SimpleComboBox(QWidget* parent, DWORD style, std::function<void(UINT)> notify);

  QLineEdit* edit() const { return edit_; }
  QListWidget* list() const { return list_; }
  int AddString(const QString& text);
  // The first item after startAfter (-1: from the top, wrapping round) whose whole text,
  // or whose beginning, is text, letter case ignored; CB_ERR if none.
  int Find(int startAfter, const QString& text, bool exact) const;
  // Selects row and shows its text; notifies when the user made the change.
  void Select(int row, bool byUser);
  // Selects row (-1: none) in the list and scrolls it into view; the field keeps its text.
  void Highlight(int row);
  int CurrentRow() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitList();

  QLineEdit* edit_;
  QListWidget* list_;
  bool sorted_;
  bool selecting_ = false;
  std::function<void(UINT)> notify_;
};

// Refuses text wider than its edit field, for fields that do not scroll sideways.
class FitWidthValidator : public QValidator {
 public:
  explicit FitWidthValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}
  State validate(QString& input, int& pos) const override;

 private:
  QLineEdit* edit_;
};

// An owner-drawn button: erased, then drawn by the parent's WM_DRAWITEM handling.
class OwnerDrawButton : public QPushButton {
 public:
  OwnerDrawButton(QWidget* parent, int id);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int id_;
};

// The dialog window that control widget belongs to, or null.
DialogWindow* DialogOf(const QWidget* widget);

}  // namespace afx
