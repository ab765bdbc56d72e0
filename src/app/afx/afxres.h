// Resources as data: dialog templates with their controls and initial list items, string
// table entries and icons, in the units and style bits of the old resource format, so the
// tables read like the resource script they stand for.
#pragma once

#include <cstdint>
#include <span>

#include "gdi.h"

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;  // on a top-level window

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CENTER = 0x0800;  // centred on its owner, else on the screen

// Static controls.
constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_ICON = 0x03;
constexpr DWORD SS_BITMAP = 0x0E;  // an image; with scroll bars it scrolls within the control
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_NOTIFY = 0x100;  // clicks, and for an image the pointer's moves, reported

// Buttons; the low four bits are the kind.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;

// Edit fields.
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_AUTOHSCROLL = 0x80;

// Combo boxes; the low two bits are the kind.
constexpr DWORD CBS_SIMPLE = 0x1;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;  // a list that drops down from a field showing its choice
constexpr DWORD CBS_TYPEMASK = 0x3;
constexpr DWORD CBS_AUTOHSCROLL = 0x40;
constexpr DWORD CBS_SORT = 0x100;
constexpr DWORD CBS_DISABLENOSCROLL = 0x800;

// The message of an initial list item.
constexpr UINT CB_ADDSTRING = 0x0143;

constexpr int IDC_STATIC = -1;

enum class CtlClass { Static, Button, Edit, ComboBox, Progress };

// One control of a dialog template; position and size in dialog units.
struct DLGITEMTEMPLATE {
  CtlClass windowClass;
  const char* text;  // a window text, or for an SS_ICON static the icon's id in decimal
  int id;
  int16_t x, y, cx, cy;
  DWORD style;
};

// One initial list item: the message sent to control id with the text, in order.
struct DLGINITITEM {
  int id;
  UINT message;
  const char* text;
};

struct DLGTEMPLATE {
  UINT id;
  DWORD style;
  int16_t x, y, cx, cy;
  const char* caption;
  int16_t pointSize;  // with DS_SETFONT
  const char* faceName;
  std::span<const DLGITEMTEMPLATE> items;
  std::span<const DLGINITITEM> init;
};

struct STRINGRESOURCE {
  UINT id;
  const char* text;
};

// An icon resource: XPM images of the sizes it holds, the largest first.
struct ICONRESOURCE {
  UINT id;
  std::span<const char* const* const> images;
};

struct AFX_RESOURCES {
  std::span<const DLGTEMPLATE> dialogs;
  std::span<const STRINGRESOURCE> strings;
  std::span<const ICONRESOURCE> icons;
};

// The program's resources, linked in as the resource script was compiled into the program.
const AFX_RESOURCES& AfxGetResources();

const DLGTEMPLATE* AfxFindDialogTemplate(UINT id);
const char* AfxFindString(UINT id);
const ICONRESOURCE* AfxFindIcon(UINT id);
