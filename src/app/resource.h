// Resource and control ids of the dialog program.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_GLYPHGRID_DIALOG 102
#define IDD_OPTIONS 103
#define IDD_FACECHOICE 104
#define IDD_CHARTEXT 105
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
#define IDC_BROWSE 1015
#define IDC_OPTIONS 1016

// The Options dialog.
#define IDC_CHARSET 1020
#define IDC_CHARCOUNT 1021
#define IDC_HINTING 1022
#define IDC_PNG_AUTO 1023
#define IDC_PNG_GREY 1024
#define IDC_PNG_ALPHA 1025
#define IDC_DESCRIPTOR_TEXT 1026
#define IDC_DESCRIPTOR_XML 1027

// The face of a collection, and characters from a text.
#define IDC_FACES 1030
#define IDC_CHARTEXT 1031
