// Resource and control ids of the dialog program.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_GLYPHGRID_DIALOG 102
#define IDD_OPTIONS 103
#define IDD_FACECHOICE 104
#define IDD_CHARTEXT 105
#define IDD_PROGRESS 106
#define IDD_SHEETVIEW 107
#define IDD_PROJECTFONT 108
#define IDS_SAVEPROJECT 109
#define IDS_OPENPROJECT 110
#define IDD_MOREFONT 111
#define IDR_MAINFRAME 128

// System-menu command of the About entry; the system keeps the low four bits for itself.
#define IDM_ABOUTBOX 0x0010
// And of the entries that save and open the dialog's settings as a project file.
#define IDM_SAVEPROJECT 0x0100
#define IDM_OPENPROJECT 0x0110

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
#define IDC_SHEET 1017
#define IDC_FACEINDEX 1018

// The Options dialog.
#define IDC_CHARSET 1020
#define IDC_CHARCOUNT 1021
#define IDC_HINTING 1022
#define IDC_PNG_AUTO 1023
#define IDC_PNG_GREY 1024
#define IDC_PNG_ALPHA 1025
#define IDC_DESCRIPTOR_TEXT 1026
#define IDC_DESCRIPTOR_XML 1027
#define IDC_PX 1028
#define IDC_LAYOUT 1029
#define IDC_PADDING 1032
#define IDC_SPACING 1033
#define IDC_PAGESIZE 1034
#define IDC_DESCRIPTOR_BINARY 1035
#define IDC_DESCRIPTOR_JSON 1036
#define IDC_FIELD 1037
#define IDC_DISTANCERANGE 1038
#define IDC_LEVELS 1039
#define IDC_MOREFONTS 1053
#define IDC_ADDFONT 1054
#define IDC_EDITFONT 1055
#define IDC_REMOVEFONT 1056
// Its effects: outline, shadow, their colours with a swatch each, the channels.
#define IDC_OUTLINE 1064
#define IDC_FILLCOLOR 1065
#define IDC_FILLSWATCH 1066
#define IDC_OUTLINECOLOR 1067
#define IDC_OUTLINESWATCH 1068
#define IDC_SHADOW 1069
#define IDC_SHADOWOFFSET 1070
#define IDC_SHADOWCOLOR 1071
#define IDC_SHADOWSWATCH 1072
#define IDC_CHANNELS 1073

// A further font: its file, face and characters.
#define IDC_MOREFILE 1060
#define IDC_MOREBROWSE 1061
#define IDC_MOREFACE 1062
#define IDC_MORECHARS 1063

// Progress, and the sheet's view.
#define IDC_PROGRESSTEXT 1040
#define IDC_PROGRESSBAR 1041
#define IDC_SHEETIMAGE 1042
#define IDC_SHEETINFO 1043
#define IDC_ZOOMIN 1044
#define IDC_ZOOMOUT 1045
#define IDC_STOPSHEET 1046
#define IDC_PAGE 1047
#define IDC_FIT 1048
#define IDC_ZOOMLABEL 1049
#define IDC_GLYPHINFO 1050
#define IDC_SAMPLETEXT 1051
#define IDC_SAMPLE 1052

// The face of a collection, and characters from a text.
#define IDC_FACES 1030
#define IDC_CHARTEXT 1031
