// Command targets, message maps, window objects and their default message processing.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "afximpl.h"
#include "afxwin.h"

// --- Resources -------------------------------------------------------------------------------

const DLGTEMPLATE* AfxFindDialogTemplate(UINT id) {
  // A linear search in which the first matching id wins. The result points into the resource
  // table, so the caller does not own it.
  for (const DLGTEMPLATE& t : AfxGetResources().dialogs)
    if (t.id == id) return &t;
  return nullptr;
}

const char* AfxFindString(UINT id) {
  for (const STRINGRESOURCE& s : AfxGetResources().strings)
    if (s.id == id) return s.text;
  return nullptr;
}

const ICONRESOURCE* AfxFindIcon(UINT id) {
  for (const ICONRESOURCE& i : AfxGetResources().icons)
    if (i.id == id) return &i;
  return nullptr;
}

BOOL CString::LoadString(UINT nID) {
  const char* text = AfxFindString(nID);
  // An unknown id leaves the string empty rather than with its old text; the return value tells
  // this apart from a resource that is itself empty.
  assign(text ? text : "");
  return text != nullptr;
}

int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
      // The style has one size for large icons, so width and height give the same number.
      return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
    default:
      return 0;
  }
}

// --- Command targets -------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root of every map chain: its only entry is the terminator with a null function, and its
  // null base function ends the walk in FindMessageEntry.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the map of the object's own class first and then each base map, so a derived class's
// entry hides a base entry for the same message, code and id. A null pfn ends a table, so no real
// entry may have one.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
      if (e->nMessage == nMessage && e->nCode == nCode && e->nID == nID) return e;
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
  if (!e) return FALSE;
  // The id and code are packed again as WM_COMMAND carries them, id in the low word and code in
  // the high word. The handler's result is dropped: finding an entry is what counts as handled.
  e->pfn(this, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0);
  return TRUE;
}

// Begin sends 1 and End sends -1, so the calls belong in pairs. Both need the application object
// to exist.
void CCmdTarget::BeginWaitCursor() { AfxGetApp()->DoWaitCursor(1); }
void CCmdTarget::EndWaitCursor() { AfxGetApp()->DoWaitCursor(-1); }

// --- Window objects --------------------------------------------------------------------------

namespace {
// Window objects the program bound to widgets.
std::unordered_map<const QWidget*, CWnd*>& PermanentMap() {
  static std::unordered_map<const QWidget*, CWnd*> map;
  return map;
}
// Window objects the framework made for GetDlgItem, each gone with its widget.
std::unordered_map<const QWidget*, std::unique_ptr<CWnd>>& TemporaryMap() {
  static std::unordered_map<const QWidget*, std::unique_ptr<CWnd>> map;
  return map;
}
}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // Detaching first removes the map entry and the destroyed connection, both of which hold a
  // pointer to this object.
  Detach();
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  auto it = PermanentMap().find(hWnd);
  return it == PermanentMap().end() ? nullptr : it->second;
}

BOOL CWnd::Attach(HWND hWnd) {
  // Keeps the binding one to one: an object holds one widget at most, and a widget has one
  // permanent object at most. Either side being taken already, or a null handle, fails without
  // changing anything.
  if (!hWnd || m_hWnd || FromHandlePermanent(hWnd)) return FALSE;
  m_hWnd = hWnd;
  PermanentMap()[hWnd] = this;
  // link_ is the context object of the connection, so resetting it in Detach disconnects the
  // lambda and its captured this.
  link_ = std::make_unique<QObject>();
  QObject::connect(hWnd, &QObject::destroyed, link_.get(), [this, hWnd] {
    // The widget is going away, so only the map key and the stored handle are cleared; nothing is
    // called on the widget itself.
    PermanentMap().erase(hWnd);
    m_hWnd = nullptr;
  });
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hWnd = m_hWnd;
  // The entry is erased only if it is this object's own. A temporary object from GetDlgItem may
  // hold the same handle as a permanent one bound later, and its end must not unbind that one.
  if (hWnd && FromHandlePermanent(hWnd) == this) PermanentMap().erase(hWnd);
  link_.reset();
  m_hWnd = nullptr;
  return hWnd;
}

// Looks the control up by id in the parent's dialog and binds this object to it. Fails when there
// is no parent, no dialog window or no such control, and in the cases where Attach refuses.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  afx::DialogWindow* window = pParent ? afx::DialogOf(pParent->m_hWnd) : nullptr;
  QWidget* control = window ? window->ControlWidget(static_cast<int>(nID)) : nullptr;
  return control ? Attach(control) : FALSE;
}

CWnd* CWnd::GetDlgItem(int nID) const {
  afx::DialogWindow* window = afx::DialogOf(m_hWnd);
  QWidget* control = window ? window->ControlWidget(nID) : nullptr;
  if (!control) return nullptr;
  // A bound object comes first, so callers reach the program's own class. Otherwise one temporary
  // object is made for the control and handed out again on later calls; the map owns it, so
  // callers must not delete it.
  if (CWnd* bound = FromHandlePermanent(control)) return bound;
  std::unique_ptr<CWnd>& temporary = TemporaryMap()[control];
  if (!temporary) {
    temporary = std::make_unique<CWnd>();
    // The handle is set directly rather than through Attach, which would enter the object in the
    // permanent map and block a later binding of the control.
    temporary->m_hWnd = control;
    QObject::connect(control, &QObject::destroyed, [control] { TemporaryMap().erase(control); });
  }
  return temporary.get();
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
  afx::DialogWindow* window = afx::DialogOf(m_hWnd);
  auto* button = window ? dynamic_cast<QAbstractButton*>(window->ControlWidget(nIDButton)) : nullptr;
  // An id that is missing or belongs to something other than a button reads as unchecked.
  return button && button->isChecked() ? 1 : 0;
}

CWnd* CWnd::GetParent() const {
  // Finds only a parent widget with a permanent object; for one that has none the result is null.
  return m_hWnd ? FromHandlePermanent(m_hWnd->parentWidget()) : nullptr;
}

void CWnd::GetWindowText(CString& rString) const {
  // Cleared first, so a call without a widget gives an empty string and not the caller's old text.
  rString.clear();
  if (!m_hWnd) return;
  // Where the text lives depends on the kind of widget, so the casts pick the source; a widget
  // that matches none of them gives its window title.
  if (auto* combo = dynamic_cast<afx::SimpleComboBox*>(m_hWnd))
    rString = combo->edit()->text().toStdString();
  else if (auto* edit = dynamic_cast<QLineEdit*>(m_hWnd))
    rString = edit->text().toStdString();
  else if (auto* button = dynamic_cast<QAbstractButton*>(m_hWnd))
    rString = button->text().toStdString();
  else if (auto* label = dynamic_cast<QLabel*>(m_hWnd))
    rString = label->text().toStdString();
  else if (auto* list = dynamic_cast<QComboBox*>(m_hWnd))
    rString = list->currentText().toStdString();
  else
    rString = m_hWnd->windowTitle().toStdString();
}

void CWnd::SetWindowText(LPCSTR lpszString) {
  if (!m_hWnd) return;
  const QString text = QString::fromUtf8(lpszString ? lpszString : "");
  if (auto* combo = dynamic_cast<afx::SimpleComboBox*>(m_hWnd))
    combo->edit()->setText(text);
  else if (auto* edit = dynamic_cast<QLineEdit*>(m_hWnd))
    edit->setText(text);
  else if (auto* button = dynamic_cast<QAbstractButton*>(m_hWnd))
    button->setText(text);
  else if (auto* label = dynamic_cast<QLabel*>(m_hWnd))
    label->setText(text);
  else
    m_hWnd->setWindowTitle(text);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
  if (!m_hWnd) return FALSE;
  // The return value is the earlier state, read before the change: true when the window was
  // disabled until now.
  const BOOL wasDisabled = !m_hWnd->isEnabled();
  m_hWnd->setEnabled(bEnable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsIconic() const { return m_hWnd && m_hWnd->isMinimized(); }

void CWnd::Invalidate(BOOL) {
  // Qt repaints whole widgets; the owner-drawn controls erase before they draw.
  if (m_hWnd) m_hWnd->update();
}

void CWnd::GetClientRect(LPRECT lpRect) const {
  *lpRect = m_hWnd ? CRect(0, 0, m_hWnd->width(), m_hWnd->height()) : CRect();
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (!m_hWnd) {
    *lpRect = CRect();
    return;
  }
  // A top-level window is measured with its frame, a child by its place on the screen. Right and
  // bottom are left plus width and top plus height, one past the last pixel: left 10 and width 100
  // give 110, where QRect::right() would give 109.
  const QRect frame = m_hWnd->isWindow() ? m_hWnd->frameGeometry()
                                         : QRect(m_hWnd->mapToGlobal(QPoint()), m_hWnd->size());
  *lpRect = CRect(frame.left(), frame.top(), frame.left() + frame.width(),
                  frame.top() + frame.height());
}

void CWnd::MoveWindowTo(int x, int y) {
  // Only top-level windows move; the call leaves a child control where its layout or parent put
  // it.
  if (m_hWnd && m_hWnd->isWindow()) m_hWnd->move(x, y);
}

CRect CWnd::GetWorkArea() const {
  // Takes the screen the window is on, or the primary screen when there is no window yet. The
  // available geometry leaves out space the desktop reserves, such as a task bar. With no screen
  // at all the rectangle is the default one.
  QScreen* screen = m_hWnd ? m_hWnd->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return CRect();
  const QRect area = screen->availableGeometry();
  return CRect(area.left(), area.top(), area.left() + area.width(), area.top() + area.height());
}

void CWnd::DragAcceptFiles(BOOL bAccept) {
  if (auto* window = dynamic_cast<afx::DialogWindow*>(m_hWnd)) window->AcceptFiles(bAccept != FALSE);
}

UINT DragQueryFile(HDROP hDrop, UINT iFile, char* lpszFile, UINT cch) {
  if (!hDrop) return 0;
  // The index 0xFFFFFFFF asks for the number of files, so it has to be tested before the range
  // check, which would reject it.
  if (iFile == 0xFFFFFFFF) return static_cast<UINT>(hDrop->files.size());
  if (iFile >= hDrop->files.size()) return 0;
  const std::string& path = hDrop->files[iFile];
  // Without a buffer the result is the length of the path in bytes, not counting the terminator,
  // so a caller needs a buffer one larger.
  if (!lpszFile) return static_cast<UINT>(path.size());
  if (cch == 0) return 0;
  // One byte is kept for the terminator: a 10-byte path with cch 5 copies 4 bytes, ends with a
  // zero and returns 4. The check for cch 0 above keeps cch - 1 from wrapping round.
  const size_t n = std::min<size_t>(path.size(), cch - 1);
  std::memcpy(lpszFile, path.data(), n);
  lpszFile[n] = '\0';
  return static_cast<UINT>(n);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
  auto* window = dynamic_cast<afx::DialogWindow*>(m_hWnd);
  if (!window) return nullptr;
  // Reverting rebuilds the menu and returns null; a caller that wants the menu calls again with
  // FALSE.
  if (bRevert) {
    window->RebuildSystemMenu();
    return nullptr;
  }
  return window->SystemMenu();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Keeps the message being handled in current_, so that Default can pass it on unchanged.
  // Handlers may send further messages, so the outer one is put back afterwards. The object has to
  // outlive the call, since current_ is written after the handler returns.
  const CurrentMessage saved = current_;
  current_ = {message, wParam, lParam};
  const LRESULT result = WindowProc(message, wParam, lParam);
  current_ = saved;
  return result;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Returns before the message is handled. The parameters are copied as plain numbers, so whatever
  // a pointer in lParam refers to must stay alive until the event loop delivers it.
  QWidget* window = m_hWnd;
  if (!window) return FALSE;
  // Delivered on the widget's thread; dropped with the widget when it is gone first.
  QMetaObject::invokeMethod(
      window, [this, message, wParam, lParam] { SendMessage(message, wParam, lParam); },
      Qt::QueuedConnection);
  return TRUE;
}

namespace {
// The object name is how KillTimer finds a timer again: id 3 becomes afx-timer-3.
QString TimerName(UINT_PTR id) { return QStringLiteral("afx-timer-%1").arg(id); }
}  // namespace

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
  if (!m_hWnd) return 0;
  // Setting an id that is already running replaces its timer, so one id never ticks twice over.
  KillTimer(nIDEvent);
  // The timer is a child of the widget and is deleted with it, so no tick arrives after the widget
  // is gone.
  auto* timer = new QTimer(m_hWnd);
  timer->setObjectName(TimerName(nIDEvent));
  QObject::connect(timer, &QTimer::timeout, m_hWnd,
                   [this, nIDEvent] { SendMessage(WM_TIMER, nIDEvent, 0); });
  timer->start(static_cast<int>(nElapse));
  return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  // Only direct children are searched; a control inside this window may have its own timer with
  // the same id, which must keep running.
  auto* timer = m_hWnd ? m_hWnd->findChild<QTimer*>(TimerName(nIDEvent), Qt::FindDirectChildrenOnly)
                       : nullptr;
  if (!timer) return FALSE;
  delete timer;
  return TRUE;
}

void CWnd::SetFocus() {
  if (m_hWnd) m_hWnd->setFocus(Qt::OtherFocusReason);
}

BOOL CWnd::IsWindowVisible() const { return m_hWnd && m_hWnd->isVisible(); }

BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_hWnd) return FALSE;
  // Visibility is read before the change, because the result reports the earlier state.
  const BOOL was = m_hWnd->isVisible();
  if (nCmdShow == SW_HIDE) {
    m_hWnd->hide();
  } else {
    m_hWnd->show();
    // Raising and activating make sense only for a top-level window; a child is merely shown.
    if (m_hWnd->isWindow()) {
      m_hWnd->raise();
      m_hWnd->activateWindow();
    }
  }
  return was;
}

BOOL CWnd::DestroyWindow() {
  // Detach clears m_hWnd, so the handle is kept in a local for the hide and the delayed delete.
  // From then on this object is unbound and can be attached to another widget.
  HWND window = m_hWnd;
  if (!window) return FALSE;
  Detach();
  window->hide();
  // Later: the window may be in the middle of handling the message that destroys it.
  window->deleteLater();
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The message map gets the first chance and the default processing runs only when nothing
  // handled the message. OnWndMsg reports handling through its return value and the answer through
  // result, so a handler may answer 0 and still count.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    *pResult = 0;
    // Commands are matched by id and notification code, so they take their own route and never
    // reach the plain message lookup below.
    return OnCommand(wParam, lParam);
  }
  if (message == WM_DRAWITEM) {
    // Reflected to the window object of the control, which draws itself.
    auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
    CWnd* control = dis ? FromHandlePermanent(dis->hwndItem) : nullptr;
    // Without a bound object for the control the message counts as unhandled and goes to
    // DefWindowProc.
    return control && control->OnChildNotify(message, wParam, lParam, pResult);
  }
  // Entries for ordinary messages carry code 0 and id 0, which is why both are passed as 0.
  if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0)) {
    *pResult = e->pfn(this, wParam, lParam);
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // The low word holds the command id and the high word the notification code, the layout OnCmdMsg
  // packs again for the handler.
  const UINT id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (OnCmdMsg(id, code)) return TRUE;
  // Commands no window handles go on to the application, as the help command does.
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system and must be masked off
      // before comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Closing goes through SendMessage, so a WM_CLOSE entry in the message map can decide
          // what happens.
          return SendMessage(WM_CLOSE);
        case SC_MINIMIZE:
          if (m_hWnd) m_hWnd->showMinimized();
          return 0;
        default:
          return 0;
      }
    case WM_ICONERASEBKGND:
      // wParam carries the drawing context, and the whole client area is erased with it. The
      // result 1 says the background is done, even when there was no context to draw on.
      if (HDC dc = reinterpret_cast<HDC>(wParam); dc && m_hWnd)
        dc->EraseBackground(CRect(0, 0, m_hWnd->width(), m_hWnd->height()));
      return 1;
    default:
      // Painting, the drag icon (none) and the rest are left to Qt.
      return 0;
  }
}

// Repeats the message that SendMessage stored, with its original parameters, so it is meaningful
// only inside a handler. It calls DefWindowProc directly; going through WindowProc would find the
// same handler again.
LRESULT CWnd::Default() { return DefWindowProc(current_.message, current_.wParam, current_.lParam); }

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnPaint() { Default(); }

// --- Controls --------------------------------------------------------------------------------

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) {
  // Takes the WM_DRAWITEM that the parent's OnWndMsg reflects here and hands it to DrawItem, which
  // a derived button overrides to paint itself. Other notifications are refused.
  if (message != WM_DRAWITEM) return FALSE;
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  *pResult = TRUE;
  return TRUE;
}

namespace {
afx::SimpleComboBox* Combo(HWND hWnd) { return dynamic_cast<afx::SimpleComboBox*>(hWnd); }
// A drop-down list: Qt's combo box, not editable.
QComboBox* DropList(HWND hWnd) { return dynamic_cast<QComboBox*>(hWnd); }
}  // namespace

int CComboBox::GetCount() const {
  // The combo box methods serve two kinds of widget, Qt's drop-down list and the SimpleComboBox; a
  // handle that is neither gives CB_ERR.
  if (auto* list = DropList(m_hWnd)) return list->count();
  auto* combo = Combo(m_hWnd);
  return combo ? combo->list()->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  if (auto* list = DropList(m_hWnd)) return list->currentIndex();
  auto* combo = Combo(m_hWnd);
  return combo ? combo->CurrentRow() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
  if (auto* list = DropList(m_hWnd)) {
    // An index past the end is refused and the selection stays as it was. A negative index passes
    // this test and clears the selection, as -1 does for QComboBox.
    if (nSelect >= list->count()) return CB_ERR;
    list->setCurrentIndex(nSelect);
    return nSelect;
  }
  auto* combo = Combo(m_hWnd);
  if (!combo || nSelect >= combo->list()->count()) return CB_ERR;
  // A negative index takes the highlight away and returns CB_ERR, which here is the normal answer
  // to clearing and not a failure.
  if (nSelect < 0) {
    combo->Highlight(CB_ERR);
    return CB_ERR;
  }
  combo->Select(nSelect, false);
  return nSelect;
}

int CComboBox::AddString(LPCSTR lpszString) {
  const QString text = QString::fromUtf8(lpszString ? lpszString : "");
  if (auto* list = DropList(m_hWnd)) {
    list->addItem(text);
    // The item was added at the end, so its index is the new count less one.
    return list->count() - 1;
  }
  auto* combo = Combo(m_hWnd);
  return combo ? combo->AddString(text) : CB_ERR;
}

void CComboBox::ResetContent() {
  if (auto* list = DropList(m_hWnd)) list->clear();
  if (auto* combo = Combo(m_hWnd)) combo->list()->clear();
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  if (auto* list = DropList(m_hWnd)) {
    // An index outside the list gives an empty string, so the caller's old text never remains.
    rString = nIndex >= 0 && nIndex < list->count() ? list->itemText(nIndex).toStdString() : "";
    return;
  }
  auto* combo = Combo(m_hWnd);
  QListWidgetItem* item = combo ? combo->list()->item(nIndex) : nullptr;
  rString = item ? item->text().toStdString() : std::string();
}

int CComboBox::FindStringExact(int nStartAfter, LPCSTR lpszFind) const {
  auto* combo = Combo(m_hWnd);
  return combo ? combo->Find(nStartAfter, QString::fromUtf8(lpszFind ? lpszFind : ""), true)
               : CB_ERR;
}

int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString) {
  auto* combo = Combo(m_hWnd);
  if (!combo) return CB_ERR;
  const int i = combo->Find(nStartAfter, QString::fromUtf8(lpszString ? lpszString : ""), false);
  // The selection changes only on a match; without one it stays and CB_ERR is returned.
  if (i != CB_ERR) combo->Select(i, false);
  return i;
}

namespace {
// The image of width x height pixels, colour_at(x, y) each, scaled down to w x h by the mean of
// the colours each screen pixel covers: only the result is held, whatever the image's size.
template <typename ColorAt>
QImage ScaledDown(int width, int height, const ColorAt& color_at, int w, int h) {
  QImage out(w, h, QImage::Format_RGB32);
  // Three running sums, red, green and blue, for each column of one output row. 64 bits hold the
  // total even where one output pixel covers a very large part of the image.
  std::vector<uint64_t> sums(static_cast<size_t>(w) * 3);
  std::vector<int> first_column(static_cast<size_t>(w) + 1);
  // The source column where each output column starts, with one extra entry for the end. A width
  // of 10 scaled to 4 gives 0, 2, 5, 7, 10, so the output columns cover 2, 3, 2 and 3 source
  // columns with no gap or overlap. The product is taken in 64 bits so that it cannot overflow an
  // int.
  for (int x = 0; x <= w; ++x)
    first_column[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * width / w);
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(int64_t{y} * height / h);
    // At least one source row is taken for each output row, so the count divided by below is never
    // 0.
    const int y1 = std::max(y0 + 1, static_cast<int>(int64_t{y + 1} * height / h));
    std::fill(sums.begin(), sums.end(), 0);
    for (int sy = y0; sy < y1; ++sy) {
      for (int x = 0; x < w; ++x) {
        const int x1 = std::max(first_column[x] + 1, first_column[x + 1]);
        for (int sx = first_column[x]; sx < x1; ++sx) {
          const COLORREF c = color_at(sx, sy);
          // A COLORREF has red in its low byte, then green, then blue.
          sums[3 * x] += c & 0xFF;
          sums[3 * x + 1] += (c >> 8) & 0xFF;
          sums[3 * x + 2] += (c >> 16) & 0xFF;
        }
      }
    }
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // The number of source pixels summed for this column, worked out with the same lower limit
      // of one column as in the loop above; the two must agree or the mean comes out wrong.
      const uint64_t n = uint64_t(y1 - y0) *
                         uint64_t(std::max(first_column[x] + 1, first_column[x + 1]) - first_column[x]);
      line[x] = qRgb(static_cast<int>(sums[3 * x] / n), static_cast<int>(sums[3 * x + 1] / n),
                     static_cast<int>(sums[3 * x + 2] / n));
    }
  }
  return out;
}

QLabel* ImageLabel(HWND hWnd) {
  // The picture's label is either the control itself or the widget inside a scroll area. Anything
  // else gives null.
  auto* area = dynamic_cast<QScrollArea*>(hWnd);
  return dynamic_cast<QLabel*>(area ? area->widget() : hWnd);
}
}  // namespace

CRect CStatic::GetViewRect() const {
  // The viewport size as it would be without scroll bars, so the fitted zoom does not depend on
  // whether bars happen to be showing.
  if (auto* area = dynamic_cast<QScrollArea*>(m_hWnd))
    return CRect(0, 0, area->maximumViewportSize().width(), area->maximumViewportSize().height());
  return m_hWnd ? CRect(0, 0, m_hWnd->width(), m_hWnd->height()) : CRect();
}

BOOL CStatic::GetImagePoint(int* x, int* y) const {
  const QLabel* label = ImageLabel(m_hWnd);
  if (!label) return FALSE;
  // The point and the image size are properties kept on the label. After ShowNothing the size is
  // the invalid QSize, -1 by -1, so the test below rejects whatever point is left.
  const QPoint point = label->property(afx::kImagePointProperty).toPoint();
  const QSize size = label->property(afx::kImageSizeProperty).toSize();
  if (point.x() < 0 || point.y() < 0 || point.x() >= size.width() || point.y() >= size.height())
    return FALSE;
  *x = point.x();
  *y = point.y();
  return TRUE;
}

namespace {

// Shows image, width x height pixels, in label at zoom (0: fitted into view), the smooth
// scaling down of scaled_down(w, h) where it is smaller than its pixels; returns the scale.
template <typename ScaledDownTo>
double ShowImage(QLabel* label, bool scrolled, const CRect& view, const QImage& image, int zoom,
                 const ScaledDownTo& scaled_down) {
  // Stored in image pixels, not screen pixels, because GetImagePoint checks its point against this
  // size.
  label->setProperty(afx::kImageSizeProperty, image.size());
  double scale = std::max(1, zoom);
  if (zoom <= 0) {
    // The tighter direction decides. A 100 x 50 image in a 400 x 300 view gives the smaller of 4
    // and 6, so 4; a 1000 x 500 image gives the smaller of 0.4 and 0.6 and is shown at 400 x 200.
    scale = std::min(static_cast<double>(view.Width()) / image.width(),
                     static_cast<double>(view.Height()) / image.height());
    // Enlarging uses whole factors only, so 2.7 becomes 2, and kMaxFitZoom limits it. Factors
    // below 1 are left as they are.
    if (scale >= 1) scale = std::min<double>(CStatic::kMaxFitZoom, std::floor(scale));
    // Keeps the scale above zero when the view has no area: the longer side then still comes out
    // as one pixel.
    scale = std::max(scale, 1.0 / std::max(image.width(), image.height()));
  }
  label->setProperty(afx::kImageScaleProperty, scale);
  // Whole screen pixels for each image pixel, with no smoothing between them; an image larger
  // than its place is scaled down smoothly, as a picture is.
  const int w = std::max(1, static_cast<int>(std::lround(image.width() * scale)));
  // A long, thin image can round to no height at all, so each side is held to at least 1 pixel.
  const int h = std::max(1, static_cast<int>(std::lround(image.height() * scale)));
  label->setPixmap(QPixmap::fromImage(
      scale >= 1 ? image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                 : scaled_down(w, h)));
  // The label takes the size of its new pixmap, which is what the scroll area scrolls over.
  if (scrolled) label->adjustSize();
  return scale;
}

// Shows nothing in label; false when there is an image to show.
bool ShowNothing(QLabel* label, bool scrolled, int width, int height) {
  // Runs before an image is built or a scale is worked out, as both need a width and height above
  // zero. Callers pass 0 for a null image.
  if (width > 0 && height > 0) return false;
  label->setPixmap(QPixmap());
  if (scrolled) label->adjustSize();
  label->setProperty(afx::kImageSizeProperty, QSize());
  return true;
}

}  // namespace

double CStatic::SetBitmap(const AFX_BITMAP8* image, int zoom) {
  QLabel* label = ImageLabel(m_hWnd);
  if (!label) return 0;
  // In a scrolled area the label is as large as its picture; alone it keeps the control's size.
  const bool scrolled = dynamic_cast<QScrollArea*>(m_hWnd) != nullptr;
  if (ShowNothing(label, scrolled, image ? image->width : 0, image ? image->height : 0)) return 0;
  // The width is also given as the bytes per line, because the rows lie one after another without
  // padding; by default QImage expects each row to start on a 4-byte boundary.
  QImage indexed(image->pixels.data(), image->width, image->height, image->width,
                 QImage::Format_Indexed8);
  // A full table of 256 colours, so that each possible byte value has an entry. Red and blue
  // change places between COLORREF and QRgb, hence the repacking.
  QList<QRgb> colors(256);
  for (int i = 0; i < 256; ++i) {
    const COLORREF c = image->palette[i];
    colors[i] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  indexed.setColorTable(colors);
  return ShowImage(label, scrolled, GetViewRect(), indexed, zoom, [image](int w, int h) {
    // Reads the colour of one pixel through the palette, row after row: in an image 10 wide, x 3
    // and y 2 is byte 23. The captured image pointer is used only while ShowImage runs.
    const auto at = [image](int x, int y) {
      return image->palette[image->pixels[static_cast<size_t>(y) * image->width + x]];
    };
    return ScaledDown(image->width, image->height, at, w, h);
  });
}

double CStatic::SetBitmap(const AFX_BITMAP32* image, int zoom) {
  QLabel* label = ImageLabel(m_hWnd);
  if (!label) return 0;
  const bool scrolled = dynamic_cast<QScrollArea*>(m_hWnd) != nullptr;
  if (ShowNothing(label, scrolled, image ? image->width : 0, image ? image->height : 0)) return 0;
  QImage colors(image->width, image->height, QImage::Format_RGB32);
  for (int y = 0; y < image->height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(colors.scanLine(y));
    // Source rows are exactly width pixels apart, while the target row comes from scanLine, which
    // knows QImage's own spacing.
    const COLORREF* row = image->pixels.data() + static_cast<size_t>(y) * image->width;
    for (int x = 0; x < image->width; ++x)
      line[x] = qRgb(row[x] & 0xFF, (row[x] >> 8) & 0xFF, (row[x] >> 16) & 0xFF);
  }
  // The scaling down reads the original pixels and not the converted copy, so the colours reach
  // ScaledDown as the COLORREF values it expects.
  return ShowImage(label, scrolled, GetViewRect(), colors, zoom, [image](int w, int h) {
    const auto at = [image](int x, int y) {
      return image->pixels[static_cast<size_t>(y) * image->width + x];
    };
    return ScaledDown(image->width, image->height, at, w, h);
  });
}

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
  if (auto* bar = dynamic_cast<QProgressBar*>(m_hWnd)) bar->setRange(nLower, nUpper);
}

void CProgressCtrl::SetPos(int nPos) {
  if (auto* bar = dynamic_cast<QProgressBar*>(m_hWnd)) bar->setValue(nPos);
}

// --- Menus -----------------------------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, LPCSTR lpszNewItem) {
  if (!menu_) return FALSE;
  // A separator ignores the id and the text.
  if (nFlags & MF_SEPARATOR) {
    menu_->addSeparator();
    return TRUE;
  }
  QAction* action = menu_->addAction(QString::fromUtf8(lpszNewItem ? lpszNewItem : ""));
  // The command id travels in the action's data, where GetMenuItemID reads it back.
  action->setData(nIDNewItem);
  return TRUE;
}

int CMenu::GetMenuItemCount() const {
  // Separators are actions too, so they count as items and take up a position. Without a menu the
  // count is -1.
  return menu_ ? static_cast<int>(menu_->actions().size()) : -1;
}

UINT CMenu::GetMenuItemID(int nPos) const {
  if (!menu_ || nPos < 0 || nPos >= menu_->actions().size()) return static_cast<UINT>(-1);
  QAction* action = menu_->actions().at(nPos);
  // A separator gives 0, and a position outside the menu gives -1 as an unsigned value, so callers
  // can tell the two apart.
  return action->isSeparator() ? 0 : action->data().toUInt();
}

CString CMenu::GetMenuString(int nPos) const {
  // A position outside the menu gives an empty string, the same as an item without text.
  if (!menu_ || nPos < 0 || nPos >= menu_->actions().size()) return {};
  return menu_->actions().at(nPos)->text().toStdString();
}
