// Dialogs: the modal run of a CDialog and the window built from its template.
#include <algorithm>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QCheckBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QScreen>
#include <QShortcut>
#include <cmath>
#include <cstdlib>

#include "afximpl.h"
#include "afxwin.h"

// --- CDialog ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {

// A window of size centred on area, moved as little as keeps it within the work area of its
// screen, as a centred dialog stays on its monitor: a tall one over a small owner near the
// screen's top is otherwise cut off there, its title bar out of reach.
QRect Centred(const QWidget* window, const QRect& area) {
  QRect placed(QPoint(), window->size());
  placed.moveCenter(area.center());
  if (const QScreen* screen = window->screen()) {
    const QRect work = screen->availableGeometry();
    placed.moveLeft(std::clamp(placed.left(), work.left(),
                               std::max(work.left(), work.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), work.top(),
                              std::max(work.top(), work.bottom() + 1 - placed.height())));
  }
  return placed;
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : template_id_(nIDTemplate), parent_(pParentWnd) {}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
  const DLGTEMPLATE* tmpl = AfxFindDialogTemplate(template_id_);
  if (!tmpl || m_hWnd) return -1;
  // Owned by the given parent, else by the application's main window when that exists.
  QWidget* owner = parent_ ? parent_->GetSafeHwnd() : nullptr;
  if (!owner) {
    CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    if (main && main != this) owner = main->GetSafeHwnd();
  }
  auto window = std::make_unique<afx::DialogWindow>(this, *tmpl, owner);
  Attach(window.get());
  ended_ = false;
  modal_result_ = -1;

  // Window managers show a minimised window by its window icon, so the drag icon is it.
  if (auto icon = reinterpret_cast<HICON>(SendMessage(WM_QUERYDRAGICON)))
    window->setWindowIcon(icon->ToQIcon());
  // The template's position is relative to the owner's client area, else to the screen.
  if (tmpl->style & DS_CENTER) {
    // Centred on the owner's window, else on the screen's work area.
    QRect area = owner ? owner->geometry()
                       : (window->screen() ? window->screen()->availableGeometry() : QRect());
    window->setGeometry(Centred(window.get(), area));
  } else {
    QPoint position = window->MapDialogRect(tmpl->x, tmpl->y, 0, 0).topLeft();
    if (owner) position = owner->mapToGlobal(position);
    window->move(position);
  }

  if (OnInitDialog()) {
    // The first tab stop takes the focus with its text selected, as tabbing there would.
    if (QWidget* first = window->FirstTabStop()) {
      first->setFocus(Qt::TabFocusReason);
      if (auto* edit = dynamic_cast<QLineEdit*>(first)) edit->selectAll();
    }
  }
  if (!ended_) window->exec();
  window.reset();
  // The owner becomes the active window again, as it does when a modal dialog ends there.
  if (owner) owner->activateWindow();
  return modal_result_;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  const DLGTEMPLATE* tmpl = AfxFindDialogTemplate(nIDTemplate);
  if (!tmpl || m_hWnd) return FALSE;
  template_id_ = nIDTemplate;
  parent_ = pParentWnd;
  QWidget* owner = parent_ ? parent_->GetSafeHwnd() : nullptr;
  if (!owner) {
    CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    if (main && main != this) owner = main->GetSafeHwnd();
  }
  // Owned by the window of the dialog object from now on, and destroyed by DestroyWindow.
  auto* window = new afx::DialogWindow(this, *tmpl, owner);
  Attach(window);
  ended_ = false;
  if (owner) {
    if (tmpl->style & DS_CENTER)
      window->setGeometry(Centred(window, owner->geometry()));
    else
      window->move(owner->mapToGlobal(window->MapDialogRect(tmpl->x, tmpl->y, 0, 0).topLeft()));
  }
  OnInitDialog();
  if (tmpl->style & WS_VISIBLE) window->show();
  return TRUE;
}

void CDialog::EndDialog(int nResult) {
  modal_result_ = nResult;
  ended_ = true;
  if (auto* window = dynamic_cast<afx::DialogWindow*>(m_hWnd)) window->done(nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return !dx.Failed();
}

BOOL CDialog::OnInitDialog() {
  ExecuteDlgInit();
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::ExecuteDlgInit() {
  const DLGTEMPLATE* tmpl = AfxFindDialogTemplate(template_id_);
  auto* window = dynamic_cast<afx::DialogWindow*>(m_hWnd);
  if (!tmpl || !window) return FALSE;
  for (const DLGINITITEM& item : tmpl->init) {
    if (item.message != CB_ADDSTRING) continue;
    QWidget* control = window->ControlWidget(item.id);
    if (auto* combo = dynamic_cast<afx::SimpleComboBox*>(control))
      combo->AddString(QString::fromUtf8(item.text));
    else if (auto* list = dynamic_cast<QComboBox*>(control))
      list->addItem(QString::fromUtf8(item.text));
  }
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // A dialog closes as Escape does.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// --- The dialog window -----------------------------------------------------------------------

namespace afx {

namespace {

// MulDiv: the product divided, rounded half away from zero.
int MulDiv(int number, int numerator, int denominator) {
  const long long p = static_cast<long long>(number) * numerator;
  const long long q = (std::llabs(p) * 2 + denominator) / (2LL * denominator);
  return static_cast<int>(p < 0 ? -q : q);
}

Qt::WindowFlags FlagsFor(DWORD style) {
  // A window that can be minimised is a normal window to the window manager.
  Qt::WindowFlags flags = (style & WS_MINIMIZEBOX) ? Qt::Window : Qt::Dialog;
  flags |= Qt::CustomizeWindowHint;
  if ((style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

bool IsRadio(const Control& c) {
  return c.cls == CtlClass::Button && (c.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

bool TakesFocus(CtlClass cls, DWORD style) {
  if (cls == CtlClass::Static || cls == CtlClass::Progress) return false;
  return !(cls == CtlClass::Button && (style & BS_TYPEMASK) == BS_GROUPBOX);
}

}  // namespace

DialogWindow* DialogOf(const QWidget* widget) {
  for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
    if (auto* window = dynamic_cast<DialogWindow*>(w)) return window;
  return nullptr;
}

DialogWindow::DialogWindow(CDialog* dialog, const DLGTEMPLATE& tmpl, QWidget* owner)
    : QDialog(owner, FlagsFor(tmpl.style)),
      dialog_(dialog),
      template_(tmpl),
      menu_(new QMenu(this)),
      system_menu_(menu_) {
  setWindowTitle(QString::fromUtf8(tmpl.caption));
  if (tmpl.style & DS_SETFONT) {
    QFont font(QString::fromUtf8(tmpl.faceName));
    font.setPointSize(tmpl.pointSize);
    setFont(font);
  }
  // The dialog base units: the average width of the letters and the font's height.
  const QFontMetrics metrics(font());
  base_x_ = (metrics.horizontalAdvance(
                 QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                 26 +
             1) /
            2;
  base_y_ = metrics.height();
  setFixedSize(MapDialogRect(0, 0, tmpl.cx, tmpl.cy).size());

  // Created in template order, which is the focus chain's order too.
  for (const DLGITEMTEMPLATE& item : tmpl.items)
    controls_.push_back({item.id, item.style, item.windowClass, Build(item)});

  // A static's access key moves the focus to the control after it.
  for (size_t i = 0; i + 1 < controls_.size(); ++i) {
    auto* label = dynamic_cast<QLabel*>(controls_[i].widget);
    if (label && !(controls_[i].style & SS_NOPREFIX) && label->text().contains('&'))
      label->setBuddy(controls_[i + 1].widget);
  }
  // Radio buttons are exclusive within their group: from a WS_GROUP control to the next.
  QButtonGroup* group = nullptr;
  for (const Control& c : controls_) {
    if (c.style & WS_GROUP) group = nullptr;
    if (!IsRadio(c)) continue;
    if (!group) {
      group = new QButtonGroup(this);
      groups_.push_back(group);
    }
    group->addButton(static_cast<QAbstractButton*>(c.widget));
  }

  RebuildSystemMenu();
  connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
    dialog_->SendMessage(WM_SYSCOMMAND, action->data().toUInt(), 0);
  });
  // The desktop's keys for a context menu open it at the control with the focus, where Qt
  // puts a menu asked for by the keyboard; Alt+Space, the platform's key, where the window
  // manager leaves it to the program, opens it at the window's corner, as there.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
    auto* contextKey = new QShortcut(keys, this);
    connect(contextKey, &QShortcut::activated, this, [this] {
      QWidget* focus = focusWidget();
      ShowSystemMenu(focus ? focus->mapToGlobal(
                                 focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center())
                           : mapToGlobal(QPoint(0, 0)));
    });
  }
  auto* systemKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  connect(systemKey, &QShortcut::activated, this,
          [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
}

DialogWindow::~DialogWindow() = default;

namespace {

// The control's notifications to the dialog, as WM_COMMAND with its id.
using Notify = std::function<void(UINT code)>;

QLabel* BuildIconStatic(QWidget* parent, const DLGITEMTEMPLATE& item) {
  auto* label = new QLabel(parent);
  if (const ICONRESOURCE* res = AfxFindIcon(QString::fromUtf8(item.text).toUInt())) {
    const HICON icon = AfxGetApp()->LoadIcon(res->id);
    label->setPixmap(QPixmap::fromImage(icon->Image(GetSystemMetrics(SM_CXICON))));
  }
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QLabel* BuildTextStatic(QWidget* parent, const DLGITEMTEMPLATE& item) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromUtf8(item.text));
  label->setWordWrap(true);
  const DWORD kind = item.style & SS_TYPEMASK;
  label->setAlignment(
      (kind == SS_CENTER ? Qt::AlignHCenter : kind == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
      Qt::AlignTop);
  return label;
}

QGroupBox* BuildGroupBox(QWidget* parent, const DLGITEMTEMPLATE& item) {
  auto* box = new QGroupBox(QString::fromUtf8(item.text), parent);
  // The frame's top line runs through the middle of the title, as the template's positions
  // assume; Qt would put the title above the frame.
  box->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
      " left: 6px; padding: 0 2px; }"));
  return box;
}

template <class Button>
Button* ReportClicks(Button* button, const Notify& notify) {
  QObject::connect(button, &QAbstractButton::clicked, button, [notify] { notify(BN_CLICKED); });
  return button;
}

QRadioButton* BuildRadioButton(QWidget* parent, const DLGITEMTEMPLATE& item, const Notify& notify) {
  auto* radio = new QRadioButton(QString::fromUtf8(item.text), parent);
  radio->setAutoExclusive(false);  // the button group of the template's group rules
  return ReportClicks(radio, notify);
}

QCheckBox* BuildCheckBox(QWidget* parent, const DLGITEMTEMPLATE& item, const Notify& notify) {
  return ReportClicks(new QCheckBox(QString::fromUtf8(item.text), parent), notify);
}

OwnerDrawButton* BuildOwnerDrawButton(QWidget* parent, const DLGITEMTEMPLATE& item,
                                      const Notify& notify) {
  auto* button = new OwnerDrawButton(parent, item.id);
  button->setText(QString::fromUtf8(item.text));
  return ReportClicks(button, notify);
}

QPushButton* BuildPushButton(QWidget* parent, const DLGITEMTEMPLATE& item, const Notify& notify) {
  auto* button = new QPushButton(QString::fromUtf8(item.text), parent);
  // Enter is the dialog's to route; the default button is marked as such.
  button->setAutoDefault(false);
  button->setDefault((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
  return ReportClicks(button, notify);
}

QComboBox* BuildDropList(QWidget* parent, const Notify& notify) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(false);
  // The user's choices only, as the platform reports them.
  QObject::connect(combo, &QComboBox::activated, combo, [notify] { notify(CBN_SELCHANGE); });
  return combo;
}

// Reports the pointer's moves and clicks over an image, in image pixels.
class ImagePointer : public QObject {
 public:
  ImagePointer(QLabel* label, Notify notify) : QObject(label), label_(label), notify_(std::move(notify)) {
    label->setMouseTracking(true);
    label->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::Leave)
      return false;
    QPoint point(-1, -1);
    const double scale = label_->property(kImageScaleProperty).toDouble();
    if (type != QEvent::Leave && scale > 0) {
      const QPointF at = static_cast<QMouseEvent*>(event)->position();
      point = QPoint(static_cast<int>(std::floor(at.x() / scale)),
                     static_cast<int>(std::floor(at.y() / scale)));
    }
    label_->setProperty(kImagePointProperty, point);
    notify_(type == QEvent::MouseButtonPress ? STN_CLICKED : STN_HOVER);
    return false;
  }

 private:
  QLabel* label_;
  Notify notify_;
};

// An image, in a scrolled area when the control has scroll bars.
QWidget* BuildBitmapStatic(QWidget* parent, const DLGITEMTEMPLATE& item, const Notify& notify) {
  const bool scrolls = item.style & (WS_HSCROLL | WS_VSCROLL);
  auto* label = new QLabel(scrolls ? nullptr : parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setProperty(kImagePointProperty, QPoint(-1, -1));
  if (item.style & SS_NOTIFY) new ImagePointer(label, notify);
  if (!scrolls) return label;
  auto* area = new QScrollArea(parent);
  area->setWidget(label);
  area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  area->setBackgroundRole(QPalette::Dark);
  return area;
}

QLineEdit* BuildEdit(QWidget* parent, const DLGITEMTEMPLATE& item, const Notify& notify) {
  auto* edit = new QLineEdit(parent);
  // Every change of the text, the program's own too, as the platform reports them.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [notify] { notify(EN_CHANGE); });
  edit->setFrame((item.style & WS_BORDER) != 0);
  if (!(item.style & ES_AUTOHSCROLL)) edit->setValidator(new FitWidthValidator(edit));
  return edit;
}

}  // namespace

QWidget* DialogWindow::Build(const DLGITEMTEMPLATE& item) {
  const Notify notify = [this, id = item.id](UINT code) {
    dialog_->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                         0);
  };
  QWidget* widget = nullptr;
  switch (item.windowClass) {
    case CtlClass::Static:
      switch (item.style & SS_TYPEMASK) {
        case SS_ICON: widget = BuildIconStatic(this, item); break;
        case SS_BITMAP: widget = BuildBitmapStatic(this, item, notify); break;
        default: widget = BuildTextStatic(this, item); break;
      }
      break;
    case CtlClass::Button:
      switch (item.style & BS_TYPEMASK) {
        case BS_GROUPBOX: widget = BuildGroupBox(this, item); break;
        case BS_AUTORADIOBUTTON: widget = BuildRadioButton(this, item, notify); break;
        case BS_AUTOCHECKBOX: widget = BuildCheckBox(this, item, notify); break;
        case BS_OWNERDRAW: widget = BuildOwnerDrawButton(this, item, notify); break;
        default: widget = BuildPushButton(this, item, notify); break;
      }
      break;
    case CtlClass::Edit:
      widget = BuildEdit(this, item, notify);
      break;
    case CtlClass::Progress:
      widget = new QProgressBar(this);
      break;
    case CtlClass::ComboBox:
      if ((item.style & CBS_TYPEMASK) == CBS_DROPDOWNLIST)
        widget = BuildDropList(this, notify);
      else
        widget = new SimpleComboBox(this, item.style, notify);
      break;
  }
  Place(widget, item);
  return widget;
}

void DialogWindow::Place(QWidget* widget, const DLGITEMTEMPLATE& item) {
  const DWORD style = item.style;
  QRect rect = MapDialogRect(item.x, item.y, item.cx, item.cy);
  // A drop-down list's height in the template counts the list dropped down; the field is as
  // tall as the toolkit draws one.
  if (auto* list = dynamic_cast<QComboBox*>(widget))
    rect.setHeight(std::min(rect.height(), list->sizeHint().height()));
  widget->setGeometry(rect);
  if (style & WS_DISABLED) widget->setEnabled(false);
  if (!(style & WS_VISIBLE)) widget->hide();
  // A control with a focus proxy takes the same policy, so a static's access key reaches it;
  // Tab skips it for its proxy.
  const Qt::FocusPolicy policy = !TakesFocus(item.windowClass, style) ? Qt::NoFocus
                                 : (style & WS_TABSTOP)                ? Qt::StrongFocus
                                                                       : Qt::ClickFocus;
  widget->setFocusPolicy(policy);
  if (widget->focusProxy()) widget->focusProxy()->setFocusPolicy(policy);
  // A right-click on a control, a disabled one too, is the dialog's (eventFilter).
  widget->installEventFilter(this);
  for (QWidget* part : widget->findChildren<QWidget*>())
    part->installEventFilter(this);
}

QWidget* DialogWindow::ControlWidget(int id) const {
  for (const Control& c : controls_)
    if (c.id == id) return c.widget;
  return nullptr;
}

int DialogWindow::ControlId(const QWidget* widget) const {
  for (const Control& c : controls_)
    if (c.widget == widget) return c.id;
  return 0;
}

std::vector<QAbstractButton*> DialogWindow::RadioGroup(int id) const {
  std::vector<QAbstractButton*> buttons;
  bool inGroup = false;
  for (const Control& c : controls_) {
    if (inGroup && (c.style & WS_GROUP)) break;
    if (c.id == id) inGroup = true;
    if (inGroup && IsRadio(c)) buttons.push_back(static_cast<QAbstractButton*>(c.widget));
  }
  return buttons;
}

void DialogWindow::RebuildSystemMenu() {
  menu_->clear();
  if (template_.style & WS_MINIMIZEBOX) system_menu_.AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimize");
  if (template_.style & WS_MINIMIZEBOX) system_menu_.AppendMenu(MF_SEPARATOR);
  system_menu_.AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
}

void DialogWindow::ShowSystemMenu(const QPoint& globalPos) { menu_->popup(globalPos); }

QRect DialogWindow::MapDialogRect(int x, int y, int cx, int cy) const {
  return QRect(MulDiv(x, base_x_, 4), MulDiv(y, base_y_, 8), MulDiv(cx, base_x_, 4),
               MulDiv(cy, base_y_, 8));
}

QWidget* DialogWindow::FirstTabStop() const {
  for (const Control& c : controls_) {
    if (!(c.style & WS_TABSTOP) || !TakesFocus(c.cls, c.style) || !c.widget->isEnabled() ||
        c.widget->isHidden())
      continue;
    return c.widget->focusProxy() ? c.widget->focusProxy() : c.widget;
  }
  return nullptr;
}

int DialogWindow::DefaultCommand() const {
  for (const Control& c : controls_)
    if (c.cls == CtlClass::Button && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return c.id;
  return IDOK;
}

void DialogWindow::Command(int id) {
  dialog_->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Escape:
        Command(IDCANCEL);
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        // Enter on a push button is that button's command, elsewhere the default one.
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        const int id = button ? ControlId(button) : 0;
        Command(id ? id : DefaultCommand());
        return;
      }
      default:
        break;
    }
  }
  QWidget::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The window manager's close is the system menu's Close command.
  event->ignore();
  dialog_->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) { ContextMenuRequest(*event); }

void DialogWindow::AcceptFiles(bool accept) {
  accept_files_ = accept;
  setAcceptDrops(accept);
}

bool DialogWindow::DropRequest(QEvent* event) {
  if (!accept_files_) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  AFX_DROPFILES files;
  for (const QUrl& url : drop->mimeData()->urls())
    if (url.isLocalFile()) files.files.push_back(url.toLocalFile().toStdString());
  // Files are the dialog's wherever they are dropped, an edit field included, which would
  // take their names as text; anything else is left to the control.
  if (files.files.empty()) return false;
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop)
    dialog_->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0);
  return true;
}

void DialogWindow::dragEnterEvent(QDragEnterEvent* event) { DropRequest(event); }
void DialogWindow::dragMoveEvent(QDragMoveEvent* event) { DropRequest(event); }
void DialogWindow::dropEvent(QDropEvent* event) { DropRequest(event); }

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  if (DropRequest(event)) return true;
  // The system menu in place of the menus Qt gives edit fields and scroll bars, and where a
  // disabled control would keep the request from reaching the dialog.
  if (event->type() != QEvent::ContextMenu) return QDialog::eventFilter(watched, event);
  ContextMenuRequest(*static_cast<QContextMenuEvent*>(event));
  return true;
}

void DialogWindow::ContextMenuRequest(const QContextMenuEvent& event) {
  // The keyboard's requests are the shortcuts', on every platform; some platforms send the
  // Menu key as a request too.
  if (event.reason() != QContextMenuEvent::Keyboard) ShowSystemMenu(event.globalPos());
}

void DialogWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintScope scope(this, &painter);
  dialog_->SendMessage(WM_PAINT);
}

void DialogWindow::reject() { Command(IDCANCEL); }

}  // namespace afx
