// The two places where the framework asks the user through a dialog of the toolkit: the
// message box and the file dialog. Each goes through one replaceable handler, so tests
// answer them without a screen; by default Qt's dialogs are shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "afxwin.h"

namespace afx {

struct MessageBoxRequest {
  HWND owner = nullptr;  // the main window, or none
  std::string caption;   // the application's title
  std::string text;
  UINT type = MB_OK;     // always carries an icon: the exclamation when none was asked for
};
// Returns the button pressed: IDOK, or IDYES or IDNO for MB_YESNO.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

struct FileFilter {
  std::string description;  // "PCX Files (*.pcx)"
  std::string patterns;     // "*.pcx", several separated by ';'
};

struct FileDialogRequest {
  HWND owner = nullptr;
  bool open = false;  // false: Save As
  std::string title;
  std::vector<FileFilter> filters;  // the first is selected
  std::string defaultExt;           // added to a name typed without an extension
  std::string fileName;             // the name field's initial text
  std::string folder;               // where it opens: the current folder when empty
  DWORD flags = 0;                  // OFN_ flags
  int* chosenFilter = nullptr;      // receives the 1-based index of the filter chosen, which
                                    // also gives a name typed without one its extension
};
// Returns IDOK with the chosen path's full name in *path, or IDCANCEL.
using FileDialogHandler = std::function<int(const FileDialogRequest&, std::string* path)>;

// Each returns the handler it replaces; an empty handler brings back Qt's dialog.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// Qt's dialogs, the default handlers.
int QtMessageBox(const MessageBoxRequest& request);
int QtFileDialog(const FileDialogRequest& request, std::string* path);

}  // namespace afx
