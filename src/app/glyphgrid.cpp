#include "glyphgrid.h"

#include "facelist.h"
#include "glyphgridd.h"
#include "intfield.h"

// The face box sorts and finds faces as the exporter lists them, and the colour fields read
// numbers and complain as the exporter's options do.
const AFX_TEXTRULES& AfxGetTextRules() {
  static constexpr AFX_TEXTRULES rules = {FaceNameLess, FaceNameEquals, ParseIntegerField,
                                          kNotAnInteger, RangeMessage};
  return rules;
}

BEGIN_MESSAGE_MAP(CGlyphgridApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

// No name: the application's title is the executable's name.
CGlyphgridApp::CGlyphgridApp() : CWinApp(nullptr) {}

CGlyphgridApp theApp;

BOOL CGlyphgridApp::InitInstance() {
  // Wayland's shells find the desktop entry, with its name and icon, by this id.
  SetAppID("io.github.glyphgrid.Glyphgrid");
  CGlyphgridDlg dlg;
  m_pMainWnd = &dlg;
  // Whatever the dialog ended with, nothing is kept and nothing is reported.
  dlg.DoModal();
  return FALSE;
}
