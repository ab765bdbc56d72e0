// Resource and control ids of the dialog program.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_GLYPHGRID_DIALOG 102
#define IDR_MAINFRAME 128

// System-menu command of the About entry; the system keeps the low four bits for itself.
#define IDM_ABOUTBOX 0x0010

#define IDC_QUIT 1001
#define IDC_EXPORT 1002
#define IDC_FONTLIST 1006
#define IDC_STYLELIST 1007
#define IDC_SIZELIST 1008
#define IDC_MONOCHROME 1009
#define IDC_ANTIALIASED 1010
#define IDC_MINCOLOR 1011
#define IDC_MAXCOLOR 1012
#define IDC_PREVIEW 1014
