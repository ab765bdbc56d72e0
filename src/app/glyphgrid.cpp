#include "glyphgrid.h"

#include "glyphgridd.h"

BEGIN_MESSAGE_MAP(CGlyphgridApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

// No name: the application's title is the executable's name.
CGlyphgridApp::CGlyphgridApp() : CWinApp(nullptr) {}

CGlyphgridApp theApp;

BOOL CGlyphgridApp::InitInstance() {
  CGlyphgridDlg dlg;
  m_pMainWnd = &dlg;
  // Whatever the dialog ended with, nothing is kept and nothing is reported.
  dlg.DoModal();
  return FALSE;
}
