// The resource script of the dialog program as data: the About box (100), the converter
// dialog (102) with the initial items of its style and size lists, the Options dialog (103)
// with its lists, the choice of a collection's face (104), characters typed for a sheet
// (105), a further font of the Options (111), the About menu string (101) and the program
// icon (128). Positions and sizes are dialog units.
#include "afxres.h"
#include "glyphgrid_version.h"
#include "resource.h"

#include "glyphgrid16.xpm"
#include "glyphgrid32.xpm"

namespace {

// Every control in these tables starts from this style except the Stop button of the sheet view,
// which has WS_CHILD alone. Without WS_VISIBLE a control is created hidden, and the program has to
// show it itself.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Each row gives class, text, id, x, y, width, height and style. For the SS_ICON control the text
// is no caption but the number of the icon resource to draw. The version line is joined from
// adjacent literals at compile time, so GLYPHGRID_VERSION has to be a string literal macro. Id 1
// is what the Enter key sends through the default button.
constexpr DLGITEMTEMPLATE kAboutItems[] = {
    {CtlClass::Static, "128", IDC_STATIC, 10, 15, 21, 20, kChild | SS_ICON},
    // The version as the exporter's --version gives it, and the copyright file's terms.
    {CtlClass::Static, "Glyphgrid converter version " GLYPHGRID_VERSION, IDC_STATIC, 50, 10,
     120, 8, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
    {CtlClass::Static,
     "Copyright (C) 2026 The Glyphgrid developers. No licence is stated yet: see "
     "/usr/share/doc/glyphgrid/copyright.",
     IDC_STATIC, 50, 22, 120, 40, kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Button, "OK", 1 /* IDOK */, 68, 70, 40, 14,
     kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
};

// CBS_SIMPLE keeps the list open below an edit field, so the height of 75 in the rows covers both,
// and a text that is not in the list, such as the size 13, can still be typed. CBS_DISABLENOSCROLL
// greys the scroll bar when all items fit instead of removing it.
constexpr DWORD kSimpleCombo = kChild | CBS_SIMPLE | CBS_DISABLENOSCROLL | WS_VSCROLL | WS_TABSTOP;
// WS_DISABLED makes these fields start greyed, so nothing can be typed until the program enables
// them. ES_AUTOHSCROLL lets the text run past the 40 units of the box.
constexpr DWORD kColorEdit =
    kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED | WS_TABSTOP;

// The order of rows is the tab order, and an Alt letter on a static label moves the focus to the
// next control that can take it. A label therefore stands directly before its field: Alt+Y on the
// style label reaches IDC_STYLELIST. WS_GROUP on Monochrome opens the radio group and the one on
// the "Min color" label ends it, so the two buttons exclude each other and nothing else. Of the
// three combo boxes only the face box sorts; sorted as text, the size 10 would come before 8.
constexpr DLGITEMTEMPLATE kConverterItems[] = {
    {CtlClass::Static, "&Font:", IDC_STATIC, 10, 5, 17, 8, kChild | SS_LEFT | WS_GROUP},
    // The face box scrolls sideways so that a font file's whole path can be typed into it.
    {CtlClass::ComboBox, "", IDC_FONTLIST, 10, 15, 105, 75,
     kSimpleCombo | CBS_SORT | CBS_AUTOHSCROLL},
    {CtlClass::Static, "Font st&yle:", IDC_STATIC, 125, 5, 33, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_STYLELIST, 125, 15, 65, 75, kSimpleCombo},
    {CtlClass::Static, "&Size:", IDC_STATIC, 200, 5, 16, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_SIZELIST, 200, 15, 45, 75, kSimpleCombo},
    {CtlClass::Button, "Preview:", IDC_STATIC, 10, 95, 235, 95, kChild | BS_GROUPBOX},
    {CtlClass::Button, "preview", IDC_PREVIEW, 20, 105, 215, 80,
     kChild | BS_OWNERDRAW | WS_DISABLED | WS_TABSTOP},
    {CtlClass::Button, "Output:", IDC_STATIC, 10, 195, 175, 45, kChild | BS_GROUPBOX},
    {CtlClass::Button, "&Monochrome", IDC_MONOCHROME, 20, 210, 57, 10,
     kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {CtlClass::Button, "&Antialiased", IDC_ANTIALIASED, 20, 225, 50, 10,
     kChild | BS_AUTORADIOBUTTON},
    {CtlClass::Static, "M&in color:", IDC_STATIC, 90, 210, 32, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_MINCOLOR, 90, 220, 40, 14, kColorEdit},
    {CtlClass::Static, "Ma&x color:", IDC_STATIC, 135, 210, 34, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_MAXCOLOR, 135, 220, 40, 14, kColorEdit},
    {CtlClass::Button, "&Export", IDC_EXPORT, 195, 205, 50, 14,
     kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {CtlClass::Button, "&Quit", IDC_QUIT, 195, 225, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    // Added controls take free places, after the others in the tab order: Browse above the
    // face box's end, the column right of the first controls for the rest.
    {CtlClass::Button, "&Browse...", IDC_BROWSE, 70, 2, 45, 12,
     kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {CtlClass::Button, "&Options...", IDC_OPTIONS, 255, 205, 50, 14,
     kChild | BS_PUSHBUTTON | WS_TABSTOP},
    // Beside the preview: the whole sheet, in a window of its own.
    {CtlClass::Button, "S&heet...", IDC_SHEET, 255, 105, 50, 14,
     kChild | BS_PUSHBUTTON | WS_TABSTOP},
    // Beside the face box: the face of a collection its path names.
    {CtlClass::Static, "", IDC_FACEINDEX, 255, 15, 55, 24, kChild | SS_LEFT | SS_NOPREFIX},
};

// Each row is a message for the combo box with that id, and as neither list sorts, rows appear in
// this order. The style words matter beyond display: the font description looks for "Bold" and
// "Italic" with this spelling and case, so "Bold Italic" gives weight 700 and italic, and
// "Regular" gives 400 and upright. Sizes are multiplied by 10, or by 80 for Antialiased output,
// and must fit 16 bits: 72 gives 5760, while the largest Antialiased size is 32767 / 80 = 409.
constexpr DLGINITITEM kConverterInit[] = {
    {IDC_STYLELIST, CB_ADDSTRING, "Regular"},
    {IDC_STYLELIST, CB_ADDSTRING, "Italic"},
    {IDC_STYLELIST, CB_ADDSTRING, "Bold"},
    {IDC_STYLELIST, CB_ADDSTRING, "Bold Italic"},
    {IDC_SIZELIST, CB_ADDSTRING, "8"},
    {IDC_SIZELIST, CB_ADDSTRING, "9"},
    {IDC_SIZELIST, CB_ADDSTRING, "10"},
    {IDC_SIZELIST, CB_ADDSTRING, "11"},
    {IDC_SIZELIST, CB_ADDSTRING, "12"},
    {IDC_SIZELIST, CB_ADDSTRING, "14"},
    {IDC_SIZELIST, CB_ADDSTRING, "16"},
    {IDC_SIZELIST, CB_ADDSTRING, "18"},
    {IDC_SIZELIST, CB_ADDSTRING, "20"},
    {IDC_SIZELIST, CB_ADDSTRING, "22"},
    {IDC_SIZELIST, CB_ADDSTRING, "24"},
    {IDC_SIZELIST, CB_ADDSTRING, "26"},
    {IDC_SIZELIST, CB_ADDSTRING, "28"},
    {IDC_SIZELIST, CB_ADDSTRING, "36"},
    {IDC_SIZELIST, CB_ADDSTRING, "48"},
    {IDC_SIZELIST, CB_ADDSTRING, "72"},
};

// CBS_DROPDOWNLIST has no edit field, so the user can only pick an existing item. CBS_SORT is left
// out, so an item's index stays its place in the order of adding. The heights in the rows include
// the opened list, which is why they may overlap the controls below.
constexpr DWORD kDropList = kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// BS_DEFPUSHBUTTON makes Enter press this button from most other controls, so a dialog should have
// one such button. WS_GROUP closes the group of the controls before it, which keeps the arrow keys
// from running between them and the buttons.
constexpr DWORD kOkButton = kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP;
// The style alone cancels nothing: the Browse, Add, Edit and Remove buttons use it too, and it is
// id 2 that Escape and the window's close button send. Without WS_GROUP a Cancel button belongs to
// the group opened by OK, so the arrow keys move between the two.
constexpr DWORD kCancelButton = kChild | BS_PUSHBUTTON | WS_TABSTOP;

// The same bits as kColorEdit without WS_DISABLED, so these fields accept typing from the start
// unless the program disables them.
constexpr DWORD kOptionEdit = kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// Radio buttons exclude each other from one WS_GROUP to the next. The flag on Auto opens the PNG
// group of three and the one on Text the descriptor group of four; without the latter all seven
// would form one group, and choosing XML would clear Grey. The Alt letters here take the whole
// alphabet but Q and Z, so a new control with another letter would share its key with an existing
// one. The three swatches are SS_BITMAP controls and stay blank until the program gives them an
// image.
constexpr DLGITEMTEMPLATE kOptionsItems[] = {
    {CtlClass::Static, "&Characters:", IDC_STATIC, 7, 9, 45, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_CHARSET, 55, 7, 110, 120, kDropList},
    {CtlClass::Static, "", IDC_CHARCOUNT, 55, 23, 168, 8, kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Static, "Height in &pixels:", IDC_STATIC, 7, 39, 60, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_PX, 70, 37, 40, 14, kOptionEdit},
    {CtlClass::Static, "empty: the size box's", IDC_STATIC, 115, 39, 108, 8,
     kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Static, "&Hinting:", IDC_STATIC, 7, 59, 45, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_HINTING, 55, 57, 60, 60, kDropList},
    {CtlClass::Static, "Le&vels:", IDC_STATIC, 122, 59, 26, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_LEVELS, 150, 57, 73, 40, kDropList},
    {CtlClass::Button, "PNG sheet:", IDC_STATIC, 7, 75, 216, 26, kChild | BS_GROUPBOX},
    {CtlClass::Button, "A&uto", IDC_PNG_AUTO, 15, 86, 60, 10,
     kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {CtlClass::Button, "&Grey", IDC_PNG_GREY, 80, 86, 60, 10, kChild | BS_AUTORADIOBUTTON},
    {CtlClass::Button, "&Alpha", IDC_PNG_ALPHA, 145, 86, 60, 10, kChild | BS_AUTORADIOBUTTON},
    {CtlClass::Button, "BMFont descriptor:", IDC_STATIC, 7, 106, 216, 26, kChild | BS_GROUPBOX},
    {CtlClass::Button, "&Text", IDC_DESCRIPTOR_TEXT, 15, 117, 45, 10,
     kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {CtlClass::Button, "&XML", IDC_DESCRIPTOR_XML, 65, 117, 45, 10, kChild | BS_AUTORADIOBUTTON},
    {CtlClass::Button, "&Binary", IDC_DESCRIPTOR_BINARY, 115, 117, 50, 10,
     kChild | BS_AUTORADIOBUTTON},
    {CtlClass::Button, "&JSON", IDC_DESCRIPTOR_JSON, 170, 117, 45, 10, kChild | BS_AUTORADIOBUTTON},
    {CtlClass::Static, "&Layout:", IDC_STATIC, 7, 141, 45, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_LAYOUT, 55, 139, 110, 40, kDropList},
    {CtlClass::Static, "Pa&dding:", IDC_STATIC, 7, 159, 35, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_PADDING, 45, 157, 40, 14, kOptionEdit},
    {CtlClass::Static, "&Spacing:", IDC_STATIC, 90, 159, 33, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_SPACING, 125, 157, 35, 14, kOptionEdit},
    {CtlClass::Static, "Pag&e:", IDC_STATIC, 165, 159, 22, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_PAGESIZE, 188, 157, 35, 14, kOptionEdit},
    {CtlClass::Static, "Distance &field:", IDC_STATIC, 7, 179, 55, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_FIELD, 65, 177, 95, 40, kDropList},
    {CtlClass::Static, "Ra&nge:", IDC_STATIC, 163, 179, 27, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_DISTANCERANGE, 192, 177, 31, 14, kOptionEdit},
    // Fonts after the main dialog's, each with characters of its own.
    {CtlClass::Static, "Fu&rther fonts:", IDC_STATIC, 7, 199, 50, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_MOREFONTS, 60, 197, 163, 60, kDropList},
    {CtlClass::Button, "Add f&ont...", IDC_ADDFONT, 60, 215, 52, 14, kCancelButton},
    {CtlClass::Button, "Ed&it...", IDC_EDITFONT, 116, 215, 52, 14, kCancelButton},
    {CtlClass::Button, "Re&move", IDC_REMOVEFONT, 171, 215, 52, 14, kCancelButton},
    // What is drawn around and under the glyphs, each colour with a swatch of it.
    {CtlClass::Button, "Effects (colours RRGGBB or RRGGBBAA):", IDC_STATIC, 7, 234, 216, 78,
     kChild | BS_GROUPBOX},
    {CtlClass::Static, "Outline stro&ke:", IDC_STATIC, 15, 248, 55, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_OUTLINE, 72, 246, 28, 14, kOptionEdit},
    {CtlClass::Static, "px", IDC_STATIC, 103, 248, 12, 8, kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Static, "Fill:", IDC_STATIC, 128, 248, 33, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_FILLCOLOR, 163, 246, 40, 14, kOptionEdit},
    {CtlClass::Static, "", IDC_FILLSWATCH, 206, 247, 12, 12, kChild | SS_BITMAP | WS_BORDER},
    {CtlClass::Button, "Shado&w:", IDC_SHADOW, 15, 265, 55, 10,
     kChild | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP},
    {CtlClass::Edit, "", IDC_SHADOWOFFSET, 72, 263, 45, 14, kOptionEdit},
    {CtlClass::Static, "Outline:", IDC_STATIC, 128, 265, 33, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_OUTLINECOLOR, 163, 263, 40, 14, kOptionEdit},
    {CtlClass::Static, "", IDC_OUTLINESWATCH, 206, 264, 12, 12, kChild | SS_BITMAP | WS_BORDER},
    {CtlClass::Static, "DX,DY[,blur] px", IDC_STATIC, 72, 280, 54, 8,
     kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Static, "Shadow:", IDC_STATIC, 128, 282, 33, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_SHADOWCOLOR, 163, 280, 40, 14, kOptionEdit},
    {CtlClass::Static, "", IDC_SHADOWSWATCH, 206, 281, 12, 12, kChild | SS_BITMAP | WS_BORDER},
    {CtlClass::Button, "Gl&yph and outline in channels of their own, for shaders", IDC_CHANNELS,
     15, 297, 200, 10, kChild | BS_AUTOCHECKBOX | WS_TABSTOP},
    {CtlClass::Button, "OK", 1 /* IDOK */, 117, 318, 50, 14, kOkButton},
    {CtlClass::Button, "Cancel", 2 /* IDCANCEL */, 173, 318, 50, 14, kCancelButton},
};

// IDC_MOREFACE starts empty and is filled at run time; SS_NOPREFIX shows an ampersand in that text
// as it is instead of underlining the next letter. The Browse button between the file field and
// the characters is also reached by Tab in that place.
constexpr DLGITEMTEMPLATE kMoreFontItems[] = {
    {CtlClass::Static, "Font &file:", IDC_STATIC, 7, 9, 40, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_MOREFILE, 50, 7, 120, 14, kOptionEdit},
    {CtlClass::Button, "&Browse...", IDC_MOREBROWSE, 175, 7, 48, 14, kCancelButton},
    {CtlClass::Static, "", IDC_MOREFACE, 50, 24, 173, 8, kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Static, "&Characters:", IDC_STATIC, 7, 39, 40, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_MORECHARS, 50, 37, 173, 14, kOptionEdit},
    {CtlClass::Static, "Codes and ranges, FROM=>TO to store a glyph under another code",
     IDC_STATIC, 50, 54, 173, 16, kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Button, "OK", 1 /* IDOK */, 117, 75, 50, 14, kOkButton},
    {CtlClass::Button, "Cancel", 2 /* IDCANCEL */, 173, 75, 50, 14, kCancelButton},
};

// In the order of the choices the program reads.
constexpr DLGINITITEM kOptionsInit[] = {
    {IDC_CHARSET, CB_ADDSTRING, "ASCII"},
    {IDC_CHARSET, CB_ADDSTRING, "Latin-1"},
    {IDC_CHARSET, CB_ADDSTRING, "Latin Extended-A"},
    {IDC_CHARSET, CB_ADDSTRING, "Greek"},
    {IDC_CHARSET, CB_ADDSTRING, "Cyrillic"},
    {IDC_CHARSET, CB_ADDSTRING, "From text..."},
    {IDC_CHARSET, CB_ADDSTRING, "From file..."},
    {IDC_HINTING, CB_ADDSTRING, "Native"},
    {IDC_HINTING, CB_ADDSTRING, "Auto"},
    {IDC_HINTING, CB_ADDSTRING, "None"},
    {IDC_LEVELS, CB_ADDSTRING, "Blocks (65)"},
    {IDC_LEVELS, CB_ADDSTRING, "FreeType (256)"},
    {IDC_LAYOUT, CB_ADDSTRING, "Grid"},
    {IDC_LAYOUT, CB_ADDSTRING, "Packed (BMFont)"},
    {IDC_FIELD, CB_ADDSTRING, "None"},
    {IDC_FIELD, CB_ADDSTRING, "SDF (packed)"},
    {IDC_FIELD, CB_ADDSTRING, "MSDF (packed)"},
};

// The list starts empty, as this dialog has no initial items, so the program has to add the faces
// before one can be chosen. Its height of 100 would run from 18 to 118 in a dialog 61 high, but
// that counts the opened list; closed, it ends above the buttons at 40.
constexpr DLGITEMTEMPLATE kFaceChoiceItems[] = {
    {CtlClass::Static, "&Face of the collection:", IDC_STATIC, 7, 7, 186, 8,
     kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_FACES, 7, 18, 186, 100, kDropList},
    {CtlClass::Button, "OK", 1 /* IDOK */, 87, 40, 50, 14, kOkButton},
    {CtlClass::Button, "Cancel", 2 /* IDCANCEL */, 143, 40, 50, 14, kCancelButton},
};

// Apart from the label this repeats kFaceChoiceItems, down to the list's id. An id has to be
// unique only within its own dialog, so both may use IDC_FACES. A change of layout in one does not
// reach the other.
constexpr DLGITEMTEMPLATE kProjectFontItems[] = {
    {CtlClass::Static, "&Font of the project:", IDC_STATIC, 7, 7, 186, 8,
     kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_FACES, 7, 18, 186, 100, kDropList},
    {CtlClass::Button, "OK", 1 /* IDOK */, 87, 40, 50, 14, kOkButton},
    {CtlClass::Button, "Cancel", 2 /* IDCANCEL */, 143, 40, 50, 14, kCancelButton},
};

// The edit field has a single line, so Enter presses OK instead of starting a new line, and a
// longer text scrolls sideways. Its style is spelled out with the bits of kOptionEdit, so a change
// to that constant does not reach this field.
constexpr DLGITEMTEMPLATE kCharTextItems[] = {
    {CtlClass::Static, "&Characters of the sheet:", IDC_STATIC, 7, 7, 206, 8,
     kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_CHARTEXT, 7, 18, 206, 14,
     kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {CtlClass::Button, "OK", 1 /* IDOK */, 107, 40, 50, 14, kOkButton},
    {CtlClass::Button, "Cancel", 2 /* IDCANCEL */, 163, 40, 50, 14, kCancelButton},
};

// Cancel is the default button here, so Enter stops the work just as Escape does. The text has an
// id of its own, unlike the fixed labels with IDC_STATIC, so the program can address and replace
// it. The bar has no tab stop, which leaves Cancel as the one control to take the focus.
constexpr DLGITEMTEMPLATE kProgressItems[] = {
    {CtlClass::Static, "Drawing the characters...", IDC_PROGRESSTEXT, 7, 7, 186, 8,
     kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Progress, "", IDC_PROGRESSBAR, 7, 20, 186, 12, kChild},
    {CtlClass::Button, "Cancel", 2 /* IDCANCEL */, 75, 45, 50, 14,
     kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
};

// The sheet as it will be written, a page at a time, scrolled within its frame; the glyph
// under the pointer, and a line of text set with the sheet. It stays open beside the
// converter dialog and follows its settings.
constexpr DLGITEMTEMPLATE kSheetViewItems[] = {
    {CtlClass::Static, "", IDC_SHEETIMAGE, 7, 7, 386, 190,
     kChild | SS_BITMAP | SS_NOTIFY | WS_HSCROLL | WS_VSCROLL | WS_BORDER},
    {CtlClass::Static, "Pa&ge:", IDC_STATIC, 7, 204, 22, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::ComboBox, "", IDC_PAGE, 30, 202, 62, 120, kDropList},
    {CtlClass::Button, "&Fit", IDC_FIT, 98, 202, 36, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {CtlClass::Button, "Zoom &in", IDC_ZOOMIN, 138, 202, 42, 14,
     kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {CtlClass::Button, "Zoom &out", IDC_ZOOMOUT, 184, 202, 42, 14,
     kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {CtlClass::Static, "", IDC_ZOOMLABEL, 232, 205, 80, 8, kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Static, "", IDC_GLYPHINFO, 7, 221, 386, 17, kChild | SS_LEFT | SS_NOPREFIX},
    {CtlClass::Static, "Sample &text:", IDC_STATIC, 7, 243, 45, 8, kChild | SS_LEFT | WS_GROUP},
    {CtlClass::Edit, "", IDC_SAMPLETEXT, 55, 241, 338, 14,
     kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {CtlClass::Static, "", IDC_SAMPLE, 7, 259, 386, 44, kChild | SS_BITMAP | WS_BORDER},
    {CtlClass::Static, "", IDC_SHEETINFO, 7, 308, 272, 17, kChild | SS_LEFT | SS_NOPREFIX},
    // Shown while a long composition goes on.
    {CtlClass::Button, "&Stop", IDC_STOPSHEET, 285, 310, 50, 14,
     WS_CHILD | BS_PUSHBUTTON | WS_TABSTOP},
    {CtlClass::Button, "Close", 2 /* IDCANCEL */, 343, 310, 50, 14,
     kChild | BS_PUSHBUTTON | WS_TABSTOP},
};

// WS_VISIBLE is absent because a modal dialog is shown once its initialisation is done, so the
// user does not see half-filled controls. DS_SETFONT tells that the template carries a font size
// and name; without it they would not be used. Dialog units are measured from that font, so
// changing it resizes the whole dialog.
constexpr DWORD kModalBox = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;

// A row gives id, style, position, size, caption, font, controls and initial items, with empty
// braces where there are none. Positions are 0, 0 throughout, and DS_CENTER overrides them where
// it is set. Each height is the bottom edge of the lowest push button plus 7: in the Options 318 +
// 14 + 7 = 339. The converter's width comes from its rightmost control in the same way, 255 + 55 +
// 7 = 317. A control added beyond these edges is cut off unless the size grows with it.
constexpr DLGTEMPLATE kDialogs[] = {
    // Centred on the converter dialog, where it was opened from.
    {IDD_ABOUTBOX, kModalBox | DS_CENTER, 0, 0, 177, 91, "About GLYPHGRID", 8, "MS Sans Serif",
     kAboutItems, {}},
    // Wider than its first controls by the column of the added buttons.
    {IDD_GLYPHGRID_DIALOG,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
     0, 0, 317, 246, "Glyphgrid converter", 8, "MS Sans Serif", kConverterItems, kConverterInit},
    {IDD_OPTIONS, kModalBox | DS_CENTER, 0, 0, 230, 339, "Options", 8, "MS Sans Serif",
     kOptionsItems, kOptionsInit},
    {IDD_MOREFONT, kModalBox | DS_CENTER, 0, 0, 230, 96, "Further Font", 8, "MS Sans Serif",
     kMoreFontItems, {}},
    {IDD_PROGRESS, kModalBox | DS_CENTER, 0, 0, 200, 66, "Exporting", 8, "MS Sans Serif",
     kProgressItems, {}},
    {IDD_SHEETVIEW, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 400, 331,
     "Sheet", 8, "MS Sans Serif", kSheetViewItems, {}},
    {IDD_FACECHOICE, kModalBox | DS_CENTER, 0, 0, 200, 61, "Choose Face", 8, "MS Sans Serif",
     kFaceChoiceItems, {}},
    {IDD_CHARTEXT, kModalBox | DS_CENTER, 0, 0, 220, 61, "Characters From Text", 8,
     "MS Sans Serif", kCharTextItems, {}},
    {IDD_PROJECTFONT, kModalBox | DS_CENTER, 0, 0, 200, 61, "Open Project", 8, "MS Sans Serif",
     kProjectFontItems, {}},
};

// In a menu the ampersand underlines the letter that picks the item, here A, S and O, and the dots
// tell the user that a dialog follows.
constexpr STRINGRESOURCE kStrings[] = {
    {IDS_ABOUTBOX, "&About..."},
    {IDS_SAVEPROJECT, "&Save Project..."},
    {IDS_OPENPROJECT, "&Open Project..."},
};

// An XPM file is C source for an array of strings, so including it is enough to build the image
// in. The entries here are plain pointers and carry no length; whoever reads an image takes its
// size and colour count from its first string.
constexpr const char* const* kMainframeImages[] = {glyphgrid32_xpm, glyphgrid16_xpm};

// Both image sizes stand under one id. The About box names this icon by the text "128", not by the
// constant, so that text has to be changed along with the value of IDR_MAINFRAME.
constexpr ICONRESOURCE kIcons[] = {
    {IDR_MAINFRAME, kMainframeImages},
};

// The tables reach the rest of the program only through this object, so a new dialog also needs
// its row in kDialogs; an array of controls alone has no effect. Being constexpr, it is complete
// before any code runs, with no order of initialisation to watch.
constexpr AFX_RESOURCES kResources = {kDialogs, kStrings, kIcons};

}  // namespace

// The one name here with external linkage. The reference is to a constant with static storage, so
// it stays valid for the whole run, can be used even while other static objects are being
// initialised, and is never the caller's to free.
const AFX_RESOURCES& AfxGetResources() { return kResources; }
