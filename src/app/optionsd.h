// The Options dialog: what an export takes besides the main dialog's own settings, kept
// between runs in the user's settings (the main dialog's controls start from their defaults).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bmfont.h"
#include "charset.h"
#include "gdi.h"
#include "layout.h"
#include "resource.h"
#include "status.h"
#include "stdafx.h"

// The characters of the sheet: a preset, the characters of a text, those of a text file, or
// a Unicode block.
enum class CharSetSource { Ascii, Latin1, LatinExtendedA, Greek, Cyrillic, Text, File, Block };

// A block of Unicode's Blocks.txt: its first and last code and its name.
struct UnicodeBlock {
  char32_t first;
  char32_t last;
  const char* name;
};
// Every block but the surrogates', in the order of their codes.
std::span<const UnicodeBlock> UnicodeBlocks();
// The block called name, or null.
const UnicodeBlock* FindUnicodeBlock(std::string_view name);
// The characters of a block: its codes but the controls and the noncharacters.
CharSet BlockCharSet(const UnicodeBlock& block);

// The kind of a PNG sheet: the format's own (indexed grey, alpha beside a BMFont descriptor,
// which engines tint), or always one of the two.
enum class PngSheet { Auto, Grey, Alpha };

struct MoreFont;

// A font after the main dialog's, with characters of its own.
struct FurtherFont {
  std::string file;
  int face_index = 0;  // the face of a collection
  std::string chars;   // as the exporter's --chars reads them, FROM=>TO included
  bool operator==(const FurtherFont&) const = default;
};

struct DialogOptions {
  CharSetSource charset = CharSetSource::Ascii;
  std::string chars_text;  // the characters of CharSetSource::Text, as typed
  std::string chars_file;  // the text file of CharSetSource::File, read at each export
  std::string block;       // the name of CharSetSource::Block's block
  int px = 0;  // the cell's height in pixels (negative: the characters'); 0: the size box's
  gdi::Hinting hinting = gdi::Hinting::Native;
  PngSheet png_sheet = PngSheet::Auto;
  DescriptorFormat descriptor = DescriptorFormat::Text;
  // Where the glyphs of a BMFont's sheet go; the other formats keep the grid. The texts are
  // the exporter's --padding, --spacing and --texture; empty for their defaults.
  LayoutKind layout = LayoutKind::Grid;
  std::string padding;
  std::string spacing;
  std::string page_size;
  // A BMFont's glyphs as distance fields, over the range's text (--distance-range; empty for
  // its default); with the packed layout only.
  FieldKind field = FieldKind::None;
  std::string distance_range;
  // Fonts after the main dialog's, in order: each character comes from the first font given
  // it that has it.
  std::vector<FurtherFont> fonts;
  // How the Antialiased mode draws: 8 x 8 blocks counted (65 levels), or FreeType's own
  // antialiasing at the size (256 levels, -m grey).
  bool grey = false;
  // What is drawn around and under the glyphs, as the exporter's --outline, --fill-color,
  // --outline-color, --shadow and --shadow-color take them: their texts as typed, empty for
  // the defaults (no outline, white, black, black); the shadow's DX,DY[,BLUR] taken while it
  // is on. channels: --channels, the glyph and its outline each in a channel of its own.
  std::string outline;
  std::string fill_color;
  std::string outline_color;
  bool shadow = false;
  std::string shadow_offset;
  std::string shadow_color;
  bool channels = false;

  // From the user's settings; an entry absent or not understood keeps its default.
  static DialogOptions Load();
  void Save() const;
  // The characters chosen; an error saying why when the text or the file holds none.
  Status Characters(CharSet* set) const;
  // The further fonts as the export takes them; an error naming the font whose characters
  // are wrong.
  Status MoreFonts(std::vector<MoreFont>* fonts) const;
  // The layout the options ask for, the packed one's texts read (and checked for the grid
  // too); an error saying what to write for a text that is wrong.
  Status Layout(LayoutOptions* layout) const;
  // The distance field the options ask for, in rendering (the mode set aside, as a field has
  // none), else an Antialiased rendering drawn by FreeType's levels where they are chosen; an
  // error saying what to change for a range that is wrong or a field on the grid.
  Status Field(Rendering* rendering) const;
  // The effects the options ask for, into rendering, an Antialiased one drawn by FreeType's
  // levels with them (as the exporter draws them); an error naming the field whose text is
  // wrong and saying what to write, or what to change for effects the other options refuse.
  Status Effects(Rendering* rendering) const;
  // Whether an alpha sheet is written for a PNG, a BMFont descriptor beside it or not.
  bool AlphaSheet(bool with_descriptor) const {
    return png_sheet == PngSheet::Alpha || (png_sheet == PngSheet::Auto && with_descriptor);
  }
};

// The characters of a preset (never Text or File).
const CharSet& PresetCharSet(CharSetSource preset);

class COptionsDlg : public CDialog {
 public:
  enum { IDD = IDD_OPTIONS };
  // font gives a new font of the main dialog's current settings, for the count of the
  // characters the face lacks; the dialog edits *options and saves them on OK.
  COptionsDlg(DialogOptions* options, std::function<std::unique_ptr<CFont>()> font,
              CWnd* pParent = nullptr);

  CComboBox m_charsetlist;
  int m_charset;
  int m_hinting;
  CString m_px;
  int m_layout;
  CString m_padding;
  CString m_spacing;
  CString m_pagesize;
  int16_t m_pngsheet;
  int16_t m_descriptor;
  int m_field;
  int m_levels;
  CString m_distancerange;
  CString m_outline;
  CString m_fillcolor;
  CString m_outlinecolor;
  int m_shadow;
  CString m_shadowoffset;
  CString m_shadowcolor;
  int m_channels;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  afx_msg void OnCharsetChange();
  // The packed layout's fields take input only while it is chosen.
  afx_msg void OnLayoutChange();
  // The shadow's fields take input only while it is on.
  afx_msg void OnShadowChange();
  // Each colour field's swatch shows its colour over a chequer, which its alpha lets through;
  // none while the text is no colour.
  afx_msg void OnColorChange();
  afx_msg void OnAddFont();
  afx_msg void OnEditFont();
  afx_msg void OnRemoveFont();
  // Lists the further fonts, item selected; Edit and Remove take a font only when there is one.
  void ShowFonts(int selected);
  // Shows how many characters the choice holds and how many of them the face lacks.
  void ShowCount();

  DECLARE_MESSAGE_MAP()

 private:
  DialogOptions* options_;
  DialogOptions edited_;  // what OK keeps
  std::function<std::unique_ptr<CFont>()> font_;
};

// Asks for a further font: its file (Browse... asks which face of a collection) and its
// characters.
class CMoreFontDlg : public CDialog {
 public:
  enum { IDD = IDD_MOREFONT };
  CMoreFontDlg(FurtherFont font, CWnd* pParent = nullptr);

  CString m_file;
  CString m_chars;
  const FurtherFont& font() const { return font_; }  // what OK took

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Refuses an empty file, one that is no font, and characters the exporter would refuse.
  void OnOK() override;
  afx_msg void OnBrowse();
  void ShowFace();

  DECLARE_MESSAGE_MAP()

 private:
  FurtherFont font_;
  std::string face_name_;  // of a collection's face chosen by Browse
};

// Asks for the characters of a sheet as a line of text.
class CCharTextDlg : public CDialog {
 public:
  enum { IDD = IDD_CHARTEXT };
  explicit CCharTextDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}

  CString m_text;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  // Refuses a text that holds no character, saying why.
  void OnOK() override;
};
