// The common dialogs of the framework: the Open and Save As file dialog.
#pragma once

#include "afxwin.h"

constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002;
constexpr DWORD OFN_HIDEREADONLY = 0x0004;
constexpr DWORD OFN_NOCHANGEDIR = 0x0008;  // the process's current folder stays as it was

struct OPENFILENAME {
  DWORD Flags;
  LPCSTR lpstrTitle;  // null: the dialog's own title
  LPCSTR lpstrDefExt;
  LPCSTR lpstrInitialDir;  // null: the current folder
  DWORD nFilterIndex;  // after DoModal, the 1-based index of the file type chosen
};

class CFileDialog : public CObject {
 public:
  // lpszFilter pairs descriptions and patterns, each ended by '|', the list by "||".
  CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
              LPCSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
  // IDOK when the user confirmed a name, whose folder is then the current one unless
  // OFN_NOCHANGEDIR; else IDCANCEL.
  int DoModal();
  // The chosen file's full path.
  CString GetPathName() const { return path_; }

  OPENFILENAME m_ofn;

 private:
  bool open_;
  std::string def_ext_;
  std::string file_name_;
  std::string filter_;
  CWnd* parent_;
  CString path_;
};
