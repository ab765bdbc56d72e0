// The application framework the dialog program is written against, standing on Qt 6
// Widgets: the application object, windows and dialogs built from resource templates,
// the controls, the system menu, message maps, window drawing contexts, the data
// exchange, message boxes and the wait cursor. Only what the program calls is here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "afxres.h"
#include "gdi.h"

class QObject;
class QPainter;
class QWidget;

namespace afx {
class DialogWindow;
class Icon;
}  // namespace afx

class CWnd;
class CWindowDC;
class CMenu;

using WPARAM = uintptr_t;
using UINT_PTR = uintptr_t;
using LRESULT = intptr_t;
using WORD = uint16_t;
using LPCSTR = const char*;
using HWND = QWidget*;
using HICON = const afx::Icon*;
using HCURSOR = HICON;  // an icon and a cursor handle are interchangeable here, as there
using HDC = CWindowDC*;
using LPRECT = CRect*;

constexpr WORD LOWORD(WPARAM w) { return static_cast<WORD>(w & 0xFFFF); }
constexpr WORD HIWORD(WPARAM w) { return static_cast<WORD>((w >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}

// Window messages that the framework routes.
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_APP = 0x8000;  // the first message id of the program's own

// System commands; the low four bits of a command id are the system's own.
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_CLOSE = 0xF060;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr UINT ID_HELP = 0xE145;

// Control notifications.
constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT EN_CHANGE = 0x0300;

constexpr UINT STN_CLICKED = 0;
// The framework's own: the pointer moved over an SS_NOTIFY image (CStatic::GetImagePoint).
constexpr UINT STN_HOVER = 0x4001;

constexpr int CB_ERR = -1;

// Message boxes.
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_TYPEMASK = 0x0F;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONMASK = 0xF0;

// Menus.
constexpr UINT MF_STRING = 0x000;
constexpr UINT MF_SEPARATOR = 0x800;

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
         (static_cast<COLORREF>(b & 0xFF) << 16);
}

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
int GetSystemMetrics(int nIndex);

// Owner drawing.
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr UINT ODS_DISABLED = 0x4;

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  CRect rcItem;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

#define afx_msg

// The files of one drop on a window that accepts them (CWnd::DragAcceptFiles), local paths
// in the order the drag gave them; alive while the WM_DROPFILES handler runs.
struct AFX_DROPFILES {
  std::vector<std::string> files;
};
using HDROP = const AFX_DROPFILES*;
// With iFile 0xFFFFFFFF the number of files; else file iFile's path into lpszFile (cch bytes
// with the ending null, cut to fit), returning its length without the null; with a null
// lpszFile only the length.
UINT DragQueryFile(HDROP hDrop, UINT iFile, char* lpszFile, UINT cch);

// A string of the framework; UTF-8 bytes.
class CString : public std::string {
 public:
  using std::string::string;
  CString() = default;
  CString(const std::string& s) : std::string(s) {}
  CString(std::string&& s) : std::string(std::move(s)) {}
  // Loads string resource id; an absent string leaves the text empty.
  BOOL LoadString(UINT nID);
  BOOL IsEmpty() const { return empty(); }
};

// --- The program's rules for text ------------------------------------------------------------

// Where what the framework shows or reads must agree with the program's other front ends, the
// program gives the rule, as it gives its resources: it defines AfxGetTextRules.
struct AFX_TEXTRULES {
  // The order of sorted lists: whether a sorts before b.
  bool (*pfnListLess)(const std::string& a, const std::string& b);
  // Whether a list search finds item a for text b; a search for a beginning compares as many
  // of the item's first bytes as the text has.
  bool (*pfnListEquals)(const std::string& a, const std::string& b);
  // The integer fields of the data exchange: false when the text holds no integer.
  bool (*pfnParseInteger)(const std::string& text, int16_t* value);
  const char* pszNotAnInteger;                           // the message when it holds none
  std::string (*pfnRangeMessage)(int minVal, int maxVal);  // the message of DDV_MinMaxInt
};
const AFX_TEXTRULES& AfxGetTextRules();

// --- Message maps ----------------------------------------------------------------------------

class CCmdTarget;

// One binding: a message (and for WM_COMMAND a notification code and control id) to a
// handler, called through a thunk that unpacks the message's parameters.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  LRESULT (*pfn)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;  // ends with an entry whose pfn is null
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                \
    using ThisClass [[maybe_unused]] = theClass;                                   \
    using TheBaseClass = baseClass;                                                \
    static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                  \
  { 0, 0, 0, nullptr }                                                     \
  }                                                                        \
  ;                                                                        \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, \
                                        messageEntries};                   \
  return &messageMap;                                                      \
  }

#define AFX_THUNK(call)                                               \
  [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT {  \
    (void)wParam;                                                     \
    (void)lParam;                                                     \
    ThisClass* self = static_cast<ThisClass*>(target);                \
    call;                                                             \
  }

#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), AFX_THUNK(self->memberFxn(); return 0)},
#define ON_CONTROL(code, id, memberFxn) \
  {WM_COMMAND, code, static_cast<UINT>(id), AFX_THUNK(self->memberFxn(); return 0)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_WM_SYSCOMMAND() \
  {WM_SYSCOMMAND, 0, 0, AFX_THUNK(self->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, AFX_THUNK(self->OnPaint(); return 0)},
#define ON_WM_DROPFILES() \
  {WM_DROPFILES, 0, 0, AFX_THUNK(self->OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0)},
#define ON_WM_TIMER() \
  {WM_TIMER, 0, 0, AFX_THUNK(self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0)},
#define ON_MESSAGE(message, memberFxn) \
  {message, 0, 0, AFX_THUNK(return self->memberFxn(wParam, lParam))},
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, AFX_THUNK(return reinterpret_cast<LRESULT>(self->OnQueryDragIcon()))},

// Something that receives commands through its message map.
class CCmdTarget : public CObject {
 public:
  // Runs the handler of command id with notification code; FALSE when none is mapped.
  virtual BOOL OnCmdMsg(UINT nID, int nCode);
  // The application's wait cursor, counted: every begin needs one end.
  void BeginWaitCursor();
  void EndWaitCursor();

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The first entry for the message along the chain of maps from this class to its bases.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

// --- Application -----------------------------------------------------------------------------

class CWinApp : public CCmdTarget {
 public:
  // Without a name the application's title is the executable's name without extension.
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The message loop, for applications whose InitInstance keeps running.
  virtual int Run();

  // The id the desktop knows the program by, its desktop entry's name without .desktop; the
  // window system is told it for the windows made afterwards (Wayland's app id).
  void SetAppID(LPCSTR lpcszAppID);
  // Icon resource nIDResource, loaded once and kept for the life of the process.
  HICON LoadIcon(UINT nIDResource) const;
  virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);
  // The user's settings of the program, kept between runs in the user's configuration
  // folder (QSettings: $XDG_CONFIG_HOME/NAME/NAME.conf, NAME the application's title), by
  // section and entry; an absent entry reads as the default.
  UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) const;
  BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
  CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr) const;
  BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
  void DoWaitCursor(int nCode);  // 1 begins, -1 ends
  // The default help command; no help content is installed.
  afx_msg void OnHelp();

  CWnd* m_pMainWnd = nullptr;
  LPCSTR m_pszAppName = nullptr;  // the title of message boxes
  int m_nWaitCursorCount = 0;

 private:
  friend BOOL AfxWinInit(int argc, char** argv);
  std::string app_name_;
  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// Names the application after its executable; a QApplication must exist.
BOOL AfxWinInit(int argc, char** argv);
// The framework's entry point: Qt, the application's names, InitInstance, then Run or exit.
int AfxWinMain(int argc, char** argv);
// A modal message box captioned with the application's title; the exclamation icon when
// nType asks for none. Returns the button pressed.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
inline int AfxMessageBox(const std::string& text, UINT nType = MB_OK, UINT nIDHelp = 0) {
  return AfxMessageBox(text.c_str(), nType, nIDHelp);
}

// --- Windows ---------------------------------------------------------------------------------

// A window object, bound to a Qt widget while that widget exists.
class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  // The window object bound to hWnd, or null.
  static CWnd* FromHandlePermanent(HWND hWnd);
  BOOL Attach(HWND hWnd);
  HWND Detach();
  // Binds this object to control nID of pParent.
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

  // Control nID of this dialog as a window object of the dialog's own, or null.
  CWnd* GetDlgItem(int nID) const;
  // Whether button nIDButton of this dialog is checked: 1, else 0.
  UINT IsDlgButtonChecked(int nIDButton) const;
  CWnd* GetParent() const;

  void GetWindowText(CString& rString) const;
  void SetWindowText(LPCSTR lpszString);
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsIconic() const;
  // Marks the whole window for redrawing, its background erased first when bErase.
  void Invalidate(BOOL bErase = TRUE);
  void GetClientRect(LPRECT lpRect) const;
  // The window's frame on the screen, in screen pixels.
  void GetWindowRect(LPRECT lpRect) const;
  // Moves a top-level window's frame so that its top-left corner is at x, y.
  void MoveWindowTo(int x, int y);
  // The work area of the screen the window is on (the screen less panels), else of the
  // primary screen.
  CRect GetWorkArea() const;
  // Whether files dropped on the window, its controls included, reach it as WM_DROPFILES.
  void DragAcceptFiles(BOOL bAccept = TRUE);
  // The window's own system menu: its standard entries and whatever was appended.
  CMenu* GetSystemMenu(BOOL bRevert) const;

  // Runs the message through the window's message map, else the default processing.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Queues the message for the window's thread, from any thread; it is sent there later,
  // unless the window is gone by then. FALSE without a window.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // WM_TIMER with nIDEvent every nElapse milliseconds, until KillTimer or the window goes.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
  BOOL KillTimer(UINT_PTR nIDEvent);
  BOOL IsWindowVisible() const;
  // Gives the window the keyboard focus.
  void SetFocus();
  // Shows (SW_SHOW) or hides (SW_HIDE) the window, raising a shown top-level window.
  BOOL ShowWindow(int nCmdShow);
  // Destroys the window; the object stays, unbound.
  virtual BOOL DestroyWindow();

 protected:
  friend class CDialog;

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // A message the parent reflects to the control it concerns (owner drawing).
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default processing of the message being handled.
  LRESULT Default();

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();

  HWND m_hWnd = nullptr;

 private:
  struct CurrentMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };
  CurrentMessage current_;
  std::unique_ptr<QObject> link_;  // clears m_hWnd when the widget goes
};

// --- Dialogs ---------------------------------------------------------------------------------

class CDataExchange;

// A dialog built from a template; its window exists while DoModal runs.
class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Creates the window from the template, runs it modally and returns what EndDialog was
  // given; -1 when the template is missing.
  virtual int DoModal();
  // Creates the window from the template as a modeless dialog owned by pParentWnd (else the
  // main window), shown when the template says WS_VISIBLE; DestroyWindow ends it.
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  void EndDialog(int nResult);
  // The data exchange: controls to members with validation when bSaveAndValidate, else
  // members to controls. FALSE after a value failed; the user has been told.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  // Applies the template's initial list items and moves the members into the controls.
  virtual BOOL OnInitDialog();

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* pDX);
  BOOL ExecuteDlgInit();
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class afx::DialogWindow;
  UINT template_id_;
  CWnd* parent_;
  int modal_result_ = 0;
  bool ended_ = false;
  DECLARE_MESSAGE_MAP()
};

// --- Controls --------------------------------------------------------------------------------

class CButton : public CWnd {
 public:
  // Draws an owner-drawn button.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// An edit field; the program only enables and disables it.
class CEdit : public CWnd {};

// An image of 8-bit colour indices with its palette, rows top first.
struct AFX_BITMAP8 {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height
  COLORREF palette[256] = {};
};

// An image of colours, rows top first.
struct AFX_BITMAP32 {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;  // width * height
};

// A static control; an SS_BITMAP one shows an image, scrolled within it when it has scroll bars.
class CStatic : public CWnd {
 public:
  // Shows image with each pixel zoom x zoom screen pixels (1 or more); null shows nothing.
  // Zoom 0 fits the image into the control's visible area: whole pixels up to kMaxFitZoom
  // when it is smaller, else scaled down smoothly. Returns the scale shown.
  double SetBitmap(const AFX_BITMAP8* image, int zoom = 1);
  double SetBitmap(const AFX_BITMAP32* image, int zoom = 1);
  static constexpr int kMaxFitZoom = 16;
  // The visible area, in screen pixels from its top-left corner.
  CRect GetViewRect() const;
  // Where the pointer was over the image at the last STN_HOVER or STN_CLICKED, in image
  // pixels; FALSE when it was off the image.
  BOOL GetImagePoint(int* x, int* y) const;
};

// A progress bar.
class CProgressCtrl : public CWnd {
 public:
  void SetRange32(int nLower, int nUpper);
  void SetPos(int nPos);
};

// A combo box; the simple kind: an edit field over an always visible list.
class CComboBox : public CWnd {
 public:
  int GetCount() const;
  int GetCurSel() const;
  // Selects item nSelect (-1: none) and shows its text; returns it, or CB_ERR if there is none.
  int SetCurSel(int nSelect);
  // Adds an item, in order when the box sorts; returns its index.
  int AddString(LPCSTR lpszString);
  void GetLBText(int nIndex, CString& rString) const;
  // Removes every item.
  void ResetContent();
  // The first item after nStartAfter (-1 for all) whose whole text is the string, by the
  // program's list rule (AFX_TEXTRULES); CB_ERR if none.
  int FindStringExact(int nStartAfter, LPCSTR lpszFind) const;
  // Selects the first such item whose text begins with the string and shows its text;
  // CB_ERR, changing nothing, if none.
  int SelectString(int nStartAfter, LPCSTR lpszString);
};

// --- Menus -----------------------------------------------------------------------------------

class QMenu;

// A menu; the system menu of a dialog is shown as the dialog's context menu.
class CMenu : public CObject {
 public:
  explicit CMenu(QMenu* menu) : menu_(menu) {}
  BOOL AppendMenu(UINT nFlags, UINT nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
  int GetMenuItemCount() const;
  // The command id of item nPos; 0 for a separator.
  UINT GetMenuItemID(int nPos) const;
  CString GetMenuString(int nPos) const;

 private:
  QMenu* menu_;
};

// --- Drawing contexts of windows -------------------------------------------------------------

// A drawing context on a window: text comes from the rasteriser as one-bit images and is
// painted with Qt, so a window shows the very pixels a memory context would hold.
class CWindowDC : public CDC {
 public:
  // Draws with painter, in the colours of widget's palette; a null painter draws nothing.
  CWindowDC(QWidget* widget, QPainter* painter);
  ~CWindowDC() override;
  static CDC* FromHandle(HDC hDC) { return hDC; }
  HDC GetSafeHdc() { return this; }
  BOOL DrawIcon(int x, int y, HICON hIcon);
  // Fills the rectangle with the window's background.
  void EraseBackground(const CRect& rect);

 protected:
  void PutText(int x, int y, const gdi::MonoImage& text) override;

 private:
  QWidget* widget_;
  QPainter* painter_;
};

// The context of the window's paint in progress; outside a paint it draws nothing.
class CPaintDC : public CWindowDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
};

// A context of a window's client area outside painting: for measuring and enumerating.
class CClientDC : public CWindowDC {
 public:
  explicit CClientDC(CWnd* pWnd);
};

// --- Dialog data exchange --------------------------------------------------------------------

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);
  // The control nIDC, remembered as the one a failure returns to.
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Ends the exchange: the focus and a whole selection go to the last edit control
  // prepared, and the remaining DDX/DDV calls do nothing.
  void Fail();
  bool Failed() const { return failed_; }

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;

 private:
  HWND last_control_ = nullptr;
  bool last_is_edit_ = false;
  bool failed_ = false;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Load: select the first item that begins with the text, or else show the text; save:
// the edit field's whole text.
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
// A decimal integer in an edit field: "Please enter an integer." when it is none.
void DDX_Text(CDataExchange* pDX, int nIDC, int16_t& value);
// The edit field's whole text.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// The index of the selected item of a combo box; -1 when none.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// "Please enter an integer between min and max." when the value saved is outside.
void DDV_MinMaxInt(CDataExchange* pDX, int16_t value, int minVal, int maxVal);
// A check box: 1 checked, 0 not.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The index of the checked button in the group that starts at nIDC; -1 when none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int16_t& value);
