// The application object, the entry point, icons, message boxes, the wait cursor and the
// file dialog, with the seams through which the toolkit's dialogs are reached.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <filesystem>
#include <map>

#include "afxdlgs.h"
#include "afximpl.h"
#include "afxseams.h"
#include "afxwin.h"

namespace {
// Keeps the one registered application object and runs the program around it, from start-up
// through the event loop to the exit code. The CWinApp constructor registers itself in g_app, so
// an object must exist before AfxWinMain, which creates the QApplication, prepares the names and
// then calls InitInstance and Run. Message boxes and file dialogs are packed into request
// structures and handed to a replaceable handler, by default the Qt one further down, whose answer
// comes back as a command id such as IDOK. Settings go through a QSettings opened afresh for each
// call.
CWinApp* g_app = nullptr;

// The handler is a function-local static, built on the first call, so it can be used during the
// start-up of other static objects whatever their order.
afx::MessageBoxHandler& MessageBoxSeam() {
  static afx::MessageBoxHandler handler = afx::QtMessageBox;
  return handler;
}

afx::FileDialogHandler& FileDialogSeam() {
  static afx::FileDialogHandler handler = afx::QtFileDialog;
  return handler;
}
}  // namespace

// --- Application -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName) { g_app = this; }

CWinApp::~CWinApp() {
  // Only the registered object clears the pointer; destroying one that a later object has replaced
  // leaves the newer registration alone.
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
int CWinApp::Run() { return QApplication::exec(); }

void CWinApp::OnHelp() {}

// Builds an icon on first request and hands out the same one afterwards. The static map owns it,
// so callers must not delete the handle. An unknown id gives null and leaves an empty entry, so
// the next request searches again.
HICON CWinApp::LoadIcon(UINT nIDResource) const {
  static std::map<UINT, std::unique_ptr<afx::Icon>> loaded;
  std::unique_ptr<afx::Icon>& icon = loaded[nIDResource];
  if (!icon) {
    const ICONRESOURCE* resource = AfxFindIcon(nIDResource);
    if (!resource) return nullptr;
    icon = std::make_unique<afx::Icon>(*resource);
  }
  return icon.get();
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT) {
  afx::MessageBoxRequest request;
  request.owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
  request.caption = m_pszAppName ? m_pszAppName : "";
  request.text = lpszPrompt ? lpszPrompt : "";
  // A type without icon bits gets the exclamation mark: plain MB_YESNO goes out as MB_YESNO |
  // MB_ICONEXCLAMATION, while MB_ICONQUESTION stays as it is.
  request.type = (nType & MB_ICONMASK) ? nType : (nType | MB_ICONEXCLAMATION);
  return MessageBoxSeam()(request);
}

namespace {
// The settings file of the application: NAME/NAME.conf in the user's configuration folder.
std::unique_ptr<QSettings> Profile(const CWinApp& app) {
  const QString name = QString::fromUtf8(app.m_pszAppName ? app.m_pszAppName : "");
  return std::make_unique<QSettings>(name, name);
}

QString ProfileKey(LPCSTR section, LPCSTR entry) {
  // The slash makes the section a QSettings group: section "Window" and entry "Width" give
  // "Window/Width". Readers and writers must both build their keys here to find each other's
  // values.
  return QString::fromUtf8(section ? section : "") + '/' + QString::fromUtf8(entry ? entry : "");
}
}  // namespace

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) const {
  bool ok = false;
  const int value = Profile(*this)->value(ProfileKey(lpszSection, lpszEntry)).toInt(&ok);
  // The default is used both for a missing entry and for one that does not parse as an integer. A
  // negative value wraps to a large UINT, and a cast back to int restores it.
  return static_cast<UINT>(ok ? value : nDefault);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
  auto profile = Profile(*this);
  profile->setValue(ProfileKey(lpszSection, lpszEntry), nValue);
  // Written out at once, so that the status below also reports a failure to reach the file.
  profile->sync();
  return profile->status() == QSettings::NoError;
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) const {
  const QVariant value = Profile(*this)->value(ProfileKey(lpszSection, lpszEntry));
  // Validity, not emptiness, decides: an entry stored as an empty string comes back empty, and
  // only a missing one yields the default.
  if (!value.isValid()) return CString(lpszDefault ? lpszDefault : "");
  return value.toString().toStdString();
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
  auto profile = Profile(*this);
  // A null value removes the entry, as the platform's did.
  if (lpszValue)
    profile->setValue(ProfileKey(lpszSection, lpszEntry), QString::fromUtf8(lpszValue));
  else
    profile->remove(ProfileKey(lpszSection, lpszEntry));
  profile->sync();
  return profile->status() == QSettings::NoError;
}

// Positive codes push a wait cursor, negative ones pop one, and zero changes nothing. Qt keeps
// override cursors on a stack, so the count stops a surplus negative call from popping a cursor
// that was pushed elsewhere.
void CWinApp::DoWaitCursor(int nCode) {
  if (nCode > 0) {
    ++m_nWaitCursorCount;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (nCode < 0 && m_nWaitCursorCount > 0) {
    --m_nWaitCursorCount;
    QGuiApplication::restoreOverrideCursor();
  }
}

void CWinApp::SetAppID(LPCSTR lpcszAppID) {
  QGuiApplication::setDesktopFileName(QString::fromUtf8(lpcszAppID ? lpcszAppID : ""));
}

BOOL AfxWinInit(int, char**) {
  CWinApp* app = AfxGetApp();
  if (!app || !QCoreApplication::instance()) return FALSE;
  // The executable's name without its extension.
  app->app_name_ = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
  // A name given to the constructor wins. Otherwise the pointer refers to the buffer of app_name_,
  // so that string must not change while m_pszAppName is in use.
  if (!app->m_pszAppName) app->m_pszAppName = app->app_name_.c_str();
  QGuiApplication::setDesktopFileName(QString::fromStdString(app->app_name_));
  return TRUE;
}

int AfxWinMain(int argc, char** argv) {
  // Must come before AfxWinInit, which returns FALSE while there is no QCoreApplication instance.
  QApplication qt(argc, argv);
  CWinApp* app = AfxGetApp();
  if (!app || !AfxWinInit(argc, argv)) return -1;
  // An InitInstance that returns FALSE has run the whole program already.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
  CWinApp* app = AfxGetApp();
  // Without an application object no box appears and the answer is IDCANCEL.
  return app ? app->DoMessageBox(lpszText, nType, nIDHelp) : IDCANCEL;
}

// --- Icons -----------------------------------------------------------------------------------

namespace afx {

Icon::Icon(const ICONRESOURCE& resource) {
  for (const char* const* xpm : resource.images) images_.emplace_back(xpm);
}

// Only an exact width matches; nothing is scaled. Otherwise the first image of the resource is
// returned, so its order matters, and an icon without images gives a null QImage. The reference is
// valid no longer than the Icon itself.
const QImage& Icon::Image(int size) const {
  static const QImage none;
  for (const QImage& image : images_)
    if (image.width() == size) return image;
  return images_.empty() ? none : images_.front();
}

QIcon Icon::ToQIcon() const {
  QIcon icon;
  for (const QImage& image : images_) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

// --- Seams -----------------------------------------------------------------------------------

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  MessageBoxHandler previous = std::move(MessageBoxSeam());
  // An empty handler puts the Qt one back, so the seam can always be called. The previous handler
  // is returned so that a caller can restore it later.
  MessageBoxSeam() = handler ? std::move(handler) : MessageBoxHandler(QtMessageBox);
  return previous;
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  FileDialogHandler previous = std::move(FileDialogSeam());
  FileDialogSeam() = handler ? std::move(handler) : FileDialogHandler(QtFileDialog);
  return previous;
}

int QtMessageBox(const MessageBoxRequest& request) {
  QMessageBox::Icon icon = QMessageBox::Warning;
  switch (request.type & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
  }
  // Two layouts exist: MB_YESNO gives Yes and No, and every other type gets a single OK button and
  // returns IDOK.
  const bool yes_no = (request.type & MB_TYPEMASK) == MB_YESNO;
  QMessageBox box(icon, QString::fromStdString(request.caption),
                  QString::fromStdString(request.text),
                  yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, request.owner);
  // A question that would replace a file defaults to keeping it.
  if (yes_no) box.setDefaultButton(QMessageBox::No);
  // The pointer over the box is the arrow, even while the application shows the wait cursor.
  const bool waiting = QGuiApplication::overrideCursor() != nullptr;
  // Pushed on top of the wait cursor and popped after the box, which leaves the count kept by
  // DoWaitCursor correct.
  if (waiting) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  const int pressed = box.exec();
  if (waiting) QGuiApplication::restoreOverrideCursor();
  if (request.owner) request.owner->activateWindow();
  // Anything but Yes counts as No, including a box dismissed without pressing a button.
  if (yes_no) return pressed == QMessageBox::Yes ? IDYES : IDNO;
  return IDOK;
}

namespace {
// A filter for Qt: the description's pattern list replaced by Qt's patterns, where "*.*"
// (every name, on the platform the filters were written for) is "*".
QString QtFilter(const FileFilter& filter) {
  QStringList patterns;
  for (const QString& p : QString::fromStdString(filter.patterns).split(';', Qt::SkipEmptyParts))
    patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
  QString description = QString::fromStdString(filter.description).trimmed();
  // Drops a trailing pattern list so that it is not shown twice: "Text files (*.txt)" with
  // patterns "*.txt;*.log" becomes "Text files (*.txt *.log)". A description that does not end in
  // a parenthesis is kept whole.
  if (description.endsWith(')') && description.contains('('))
    description = description.left(description.lastIndexOf('(')).trimmed();
  return description + QStringLiteral(" (") + patterns.join(' ') + ')';
}
}  // namespace

// Returns IDOK or IDCANCEL; path and the chosen filter are written only on IDOK.
int QtFileDialog(const FileDialogRequest& request, std::string* path) {
  QFileDialog dialog(request.owner, QString::fromStdString(request.title),
                     request.folder.empty() ? QDir::currentPath()
                                            : QString::fromStdString(request.folder));
  // Qt's own dialog, which honours the default suffix and the overwrite prompt everywhere.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList filters;
  // Kept in the order of request.filters, because positions in this list are used below to get
  // back to the original entry.
  for (const FileFilter& f : request.filters) filters << QtFilter(f);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
  }
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
  if (request.chosenFilter) {
    // The extension follows the type chosen, where the type has one of its own.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
      const qsizetype i = filters.indexOf(chosen);
      const QString pattern =
          i < 0 ? QString() : QString::fromStdString(request.filters[static_cast<size_t>(i)].patterns);
      // "*.txt" has an extension of its own and sets the suffix "txt"; "*.htm;*.html" and "*.*" do
      // not, and fall back to the request's default.
      const bool own = pattern.startsWith(QLatin1String("*.")) && !pattern.contains(';') &&
                       pattern != QLatin1String("*.*");
      dialog.setDefaultSuffix(own ? pattern.mid(2) : QString::fromStdString(request.defaultExt));
    });
  }
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & OFN_OVERWRITEPROMPT));
  dialog.selectFile(QString::fromStdString(request.fileName));
  const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  // The owner is active again, as when a modal dialog of the platform ends.
  if (request.owner) request.owner->activateWindow();
  if (!accepted) return IDCANCEL;
  *path = QFileInfo(dialog.selectedFiles().front()).absoluteFilePath().toStdString();
  // The index counts from 1, as nFilterIndex does; a filter that is not in the list gives -1 + 1 =
  // 0, which DoModal turns into 1.
  if (request.chosenFilter)
    *request.chosenFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return IDOK;
}

}  // namespace afx

// --- The file dialog -------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                         DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd)
    : m_ofn{},
      open_(bOpenFileDialog != FALSE),
      def_ext_(lpszDefExt ? lpszDefExt : ""),
      file_name_(lpszFileName ? lpszFileName : ""),
      filter_(lpszFilter ? lpszFilter : ""),
      parent_(pParentWnd) {
  m_ofn.Flags = dwFlags;
  // Points into the object's own copy, so the caller's string need not outlive the constructor.
  // Null means that no default extension was given.
  m_ofn.lpstrDefExt = lpszDefExt ? def_ext_.c_str() : nullptr;
}

// Title, folder, extension and flags are read from m_ofn here, so changes a caller makes to it
// after construction take effect. On cancel, path_, the filter index and the current folder keep
// their values.
int CFileDialog::DoModal() {
  afx::FileDialogRequest request;
  CWnd* owner = parent_ ? parent_ : (AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);
  request.owner = owner ? owner->GetSafeHwnd() : nullptr;
  request.open = open_;
  request.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (open_ ? "Open" : "Save As");
  // "Description|patterns|" pairs, the list ended by an empty description.
  for (size_t at = 0; at < filter_.size();) {
    // With "Text|*.txt|All|*.*||" the first bar is at 4 and the pair ends at 10, so the next
    // starts at 11; that one ends at 18, and the bar found right at 19 stops the loop. A last pair
    // without a closing bar is still taken.
    const size_t bar = filter_.find('|', at);
    if (bar == std::string::npos || bar == at) break;
    const size_t end = filter_.find('|', bar + 1);
    const std::string patterns =
        filter_.substr(bar + 1, (end == std::string::npos ? filter_.size() : end) - bar - 1);
    request.filters.push_back({filter_.substr(at, bar - at), patterns});
    if (end == std::string::npos) break;
    at = end + 1;
  }
  request.defaultExt = m_ofn.lpstrDefExt ? m_ofn.lpstrDefExt : "";
  request.fileName = file_name_;
  if (m_ofn.lpstrInitialDir) request.folder = m_ofn.lpstrInitialDir;
  request.flags = m_ofn.Flags;
  // Starts at the first filter, which stands if the handler never writes a choice.
  int chosen = 1;
  request.chosenFilter = &chosen;
  std::string path;
  if (FileDialogSeam()(request, &path) != IDOK) return IDCANCEL;
  path_ = path;
  m_ofn.nFilterIndex = chosen > 0 ? static_cast<DWORD>(chosen) : 1;
  // The folder chosen becomes the process's current one, so the next file dialog opens
  // there, as the platform's did when not asked otherwise. A folder that is not there
  // changes nothing.
  if (!(m_ofn.Flags & OFN_NOCHANGEDIR)) {
    // The error_code overload reports failure here instead of throwing, so a folder that cannot be
    // entered does not undo the user's choice.
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::path(path).parent_path(), ignored);
  }
  return IDOK;
}
