// The application object of the converter dialog.
#pragma once

#include "stdafx.h"

class CGlyphgridApp : public CWinApp {
 public:
  CGlyphgridApp();
  // Runs the converter dialog modally; FALSE, so the program ends with the dialog.
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CGlyphgridApp theApp;
