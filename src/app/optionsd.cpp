/*
 * Keeps the converter's options: loads and saves them as entries of one settings section, turns
 * them into what an export takes, and runs the dialogs that edit them. A DialogOptions holds
 * listed choices as enum values and free fields as the text typed, so that text is parsed, and can
 * be refused, when Field, Effects, Layout, Characters or MoreFonts is called. Tables of pairs tie
 * an enum value to its settings word and to its place in a list or radio group, so a table's order
 * must match its control's. The options dialog works on a copy, edited_, and the caller's options
 * change and are saved once OK has passed its checks.
 */
#include "optionsd.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <utility>

#include "export.h"
#include "glyphgridd.h"
#include "intfield.h"
#include "options.h"
#include "pack.h"

namespace {

// Load and Save must name the same section: with another name here, settings already kept would
// not be found and the defaults would apply.
constexpr char kSection[] = "Options";

// Each choice as the settings file keeps it: a word, so that a file stays readable and a
// reordered list does not change what it means. The lists are in the order of the dialog's
// items.
constexpr std::pair<CharSetSource, const char*> kCharSetWords[] = {
    {CharSetSource::Ascii, "ascii"},   {CharSetSource::Latin1, "latin-1"},
    {CharSetSource::LatinExtendedA, "latin-extended-a"},
    {CharSetSource::Greek, "greek"},   {CharSetSource::Cyrillic, "cyrillic"},
    {CharSetSource::Text, "text"},     {CharSetSource::File, "file"},
    {CharSetSource::Block, "block"},
};
// The dialog's list holds the choices above but the block, then every block.
constexpr int kFirstBlockItem = static_cast<int>(std::size(kCharSetWords)) - 1;

// The order of the rows is the order of the blocks in the dialog's list, where block n (from 0) is
// item kFirstBlockItem + n. The settings keep a block by its name, so rows can be added or moved
// without changing a saved choice.
constexpr UnicodeBlock kBlocks[] = {
#include "unicode_blocks.inc"
};
constexpr std::pair<gdi::Hinting, const char*> kHintingWords[] = {
    {gdi::Hinting::Native, "native"}, {gdi::Hinting::Auto, "auto"}, {gdi::Hinting::None, "none"}};
// Shown as radio buttons: a row's position is the button's place in its group, counted from the
// one DDX_Radio names.
constexpr std::pair<PngSheet, const char*> kPngWords[] = {
    {PngSheet::Auto, "auto"}, {PngSheet::Grey, "grey"}, {PngSheet::Alpha, "alpha"}};
constexpr std::pair<LayoutKind, const char*> kLayoutWords[] = {
    {LayoutKind::Grid, "grid"}, {LayoutKind::Packed, "packed"}};
constexpr std::pair<DescriptorFormat, const char*> kDescriptorWords[] = {
    {DescriptorFormat::Text, "text"}, {DescriptorFormat::Xml, "xml"},
    {DescriptorFormat::Binary, "binary"}, {DescriptorFormat::Json, "json"}};
constexpr std::pair<FieldKind, const char*> kFieldWords[] = {
    {FieldKind::None, "none"}, {FieldKind::Sdf, "sdf"}, {FieldKind::Msdf, "msdf"}};
// A flag kept as a word like the other choices, so that the list of levels can go through IndexOf
// and AtIndex too.
constexpr std::pair<bool, const char*> kLevelWords[] = {{false, "blocks"}, {true, "grey"}};

// An entry that is absent or holds a word the table lacks leaves *value as it was, which in Load
// is the default of a fresh DialogOptions.
template <class T, size_t N>
void ReadWord(const char* entry, const std::pair<T, const char*> (&words)[N], T* value) {
  const CString word = AfxGetApp()->GetProfileString(kSection, entry);
  for (const auto& [v, w] : words)
    if (word == w) *value = v;
}

// A value without a row in the table writes nothing and the entry keeps its earlier word, so a new
// enumerator needs its row before it can be saved.
template <class T, size_t N>
void WriteWord(const char* entry, const std::pair<T, const char*> (&words)[N], T value) {
  for (const auto& [v, w] : words)
    if (v == value) AfxGetApp()->WriteProfileString(kSection, entry, w);
}

// The position of a value in its list, which is also its item's in the dialog's box.
template <class T, size_t N>
int IndexOf(const std::pair<T, const char*> (&words)[N], T value) {
  for (size_t i = 0; i < N; ++i)
    if (words[i].first == value) return static_cast<int>(i);
  // A value without a row shows as the first item, the same fallback AtIndex takes the other way.
  return 0;
}

// Turns a control's selection back into its value. A box with nothing selected reports -1, which
// gives the first choice, as an index past the table does.
template <class T, size_t N>
T AtIndex(const std::pair<T, const char*> (&words)[N], int index) {
  return index >= 0 && static_cast<size_t>(index) < N ? words[index].first : words[0].first;
}

// The entries of further font i (from 1): its file, "Characters" and "Face".
std::string FontEntry(size_t i, const char* part = "") {
  // For example, the second font's entries are "furtherFont2", "furtherFont2Characters" and
  // "furtherFont2Face".
  return "furtherFont" + std::to_string(i) + part;
}

// The Status is dropped because the lists are the literals in PresetCharSet; lists typed by the
// user go to ParseCharSet directly, where a refusal can be shown.
CharSet Parsed(const char* list) {
  CharSet set;
  ParseCharSet(list, &set);
  return set;
}

}  // namespace

// The span views a constant table, so it stays valid for the whole run of the program.
std::span<const UnicodeBlock> UnicodeBlocks() { return kBlocks; }

// The name must match exactly, letter case included. The pointer points into kBlocks, which
// CharSetItem relies on when it subtracts the table's start to get the block's position.
const UnicodeBlock* FindUnicodeBlock(std::string_view name) {
  for (const UnicodeBlock& b : kBlocks)
    if (name == b.name) return &b;
  return nullptr;
}

// The block's characters in code order, both ends included, without those that have no glyph to
// draw. A block U+0000-U+007F gives the 95 characters U+0020 to U+007E, and U+0080-U+00FF gives
// the 96 from U+00A0.
CharSet BlockCharSet(const UnicodeBlock& block) {
  CharSet set;
  for (char32_t c = block.first; c <= block.last; ++c) {
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    // Unicode's noncharacters are U+FDD0-U+FDEF and the last two code points of each plane. The
    // mask drops the plane and the lowest bit, so U+FFFE, U+FFFF and U+1FFFF all come out as
    // 0xFFFE.
    const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    if (!control && !noncharacter) set.push_back(c);
  }
  return set;
}

// The sets are parsed on the first call and kept, so the reference returned stays valid after it.
// Text, File and Block have no preset and get the default set; Characters handles those three
// itself before it comes here.
const CharSet& PresetCharSet(CharSetSource preset) {
  // Each preset holds ASCII first, so a sheet keeps the usual characters at the usual places.
  static const CharSet latin1 = Parsed("32-126,160-255");
  static const CharSet extended_a = Parsed("32-126,160-383");
  // The gaps leave out 0x38B, 0x38D and 0x3A2, which Unicode has not assigned.
  static const CharSet greek = Parsed("32-126,0x384-0x38A,0x38C,0x38E-0x3A1,0x3A3-0x3CE");
  static const CharSet cyrillic = Parsed("32-126,0x400-0x45F");
  switch (preset) {
    case CharSetSource::Latin1: return latin1;
    case CharSetSource::LatinExtendedA: return extended_a;
    case CharSetSource::Greek: return greek;
    case CharSetSource::Cyrillic: return cyrillic;
    default: return DefaultCharSet();
  }
}

// Starts from the defaults and overwrites what the settings hold. Texts are taken as they stand,
// unchecked: a bad padding or colour comes to light when Layout or Effects reads it.
DialogOptions DialogOptions::Load() {
  DialogOptions o;
  ReadWord("characters", kCharSetWords, &o.charset);
  o.chars_text = AfxGetApp()->GetProfileString(kSection, "charactersText");
  o.chars_file = AfxGetApp()->GetProfileString(kSection, "charactersFile");
  o.block = AfxGetApp()->GetProfileString(kSection, "charactersBlock");
  // 0 stands for no height in pixels; the dialog shows it as an empty field and refuses a typed 0.
  o.px = static_cast<int>(AfxGetApp()->GetProfileInt(kSection, "heightInPixels", 0));
  ReadWord("hinting", kHintingWords, &o.hinting);
  ReadWord("pngSheet", kPngWords, &o.png_sheet);
  ReadWord("descriptor", kDescriptorWords, &o.descriptor);
  ReadWord("layout", kLayoutWords, &o.layout);
  o.padding = AfxGetApp()->GetProfileString(kSection, "padding");
  o.spacing = AfxGetApp()->GetProfileString(kSection, "spacing");
  o.page_size = AfxGetApp()->GetProfileString(kSection, "largestPage");
  ReadWord("distanceField", kFieldWords, &o.field);
  ReadWord("antialiasedLevels", kLevelWords, &o.grey);
  o.distance_range = AfxGetApp()->GetProfileString(kSection, "distanceRange");
  o.outline = AfxGetApp()->GetProfileString(kSection, "outline");
  o.fill_color = AfxGetApp()->GetProfileString(kSection, "fillColor");
  o.outline_color = AfxGetApp()->GetProfileString(kSection, "outlineColor");
  o.shadow = AfxGetApp()->GetProfileInt(kSection, "shadow", 0) != 0;
  o.shadow_offset = AfxGetApp()->GetProfileString(kSection, "shadowOffset");
  o.shadow_color = AfxGetApp()->GetProfileString(kSection, "shadowColor");
  o.channels = AfxGetApp()->GetProfileInt(kSection, "channels", 0) != 0;
  // Up to the count kept, which no set could need more of: a font with no file is none.
  const UINT count = AfxGetApp()->GetProfileInt(kSection, "furtherFonts", 0);
  // The count comes from a file that can hold any number, so the second bound keeps a huge one
  // from looping for long.
  for (size_t i = 1; i <= count && i <= kMaxCharSetSize; ++i) {
    FurtherFont f;
    f.file = AfxGetApp()->GetProfileString(kSection, FontEntry(i).c_str());
    // The fonts after a skipped entry move up: of three entries with the second empty, the third
    // becomes fonts[1], and the next Save writes it as entry 2.
    if (f.file.empty()) continue;
    f.chars = AfxGetApp()->GetProfileString(kSection, FontEntry(i, "Characters").c_str());
    // Brings a stored number into the range 0 to 65535, so that 70000 becomes 65535.
    f.face_index = std::clamp(
        static_cast<int>(AfxGetApp()->GetProfileInt(kSection, FontEntry(i, "Face").c_str(), 0)), 0,
        0xFFFF);
    o.fonts.push_back(std::move(f));
  }
  return o;
}

// Writes the entries Load reads, under the same names; a name changed in one must change in the
// other, or the value is lost between runs.
void DialogOptions::Save() const {
  WriteWord("characters", kCharSetWords, charset);
  AfxGetApp()->WriteProfileString(kSection, "charactersText", chars_text.c_str());
  AfxGetApp()->WriteProfileString(kSection, "charactersFile", chars_file.c_str());
  AfxGetApp()->WriteProfileString(kSection, "charactersBlock", block.c_str());
  AfxGetApp()->WriteProfileInt(kSection, "heightInPixels", px);
  WriteWord("hinting", kHintingWords, hinting);
  WriteWord("pngSheet", kPngWords, png_sheet);
  WriteWord("descriptor", kDescriptorWords, descriptor);
  WriteWord("layout", kLayoutWords, layout);
  AfxGetApp()->WriteProfileString(kSection, "padding", padding.c_str());
  AfxGetApp()->WriteProfileString(kSection, "spacing", spacing.c_str());
  AfxGetApp()->WriteProfileString(kSection, "largestPage", page_size.c_str());
  WriteWord("distanceField", kFieldWords, field);
  WriteWord("antialiasedLevels", kLevelWords, grey);
  AfxGetApp()->WriteProfileString(kSection, "distanceRange", distance_range.c_str());
  AfxGetApp()->WriteProfileString(kSection, "outline", outline.c_str());
  AfxGetApp()->WriteProfileString(kSection, "fillColor", fill_color.c_str());
  AfxGetApp()->WriteProfileString(kSection, "outlineColor", outline_color.c_str());
  AfxGetApp()->WriteProfileInt(kSection, "shadow", shadow ? 1 : 0);
  AfxGetApp()->WriteProfileString(kSection, "shadowOffset", shadow_offset.c_str());
  AfxGetApp()->WriteProfileString(kSection, "shadowColor", shadow_color.c_str());
  AfxGetApp()->WriteProfileInt(kSection, "channels", channels ? 1 : 0);
  // The entries of fonts removed since go too, so that the file holds only what it means.
  const size_t kept = AfxGetApp()->GetProfileInt(kSection, "furtherFonts", 0);
  // The earlier count has to be read before the new one overwrites it below. With three fonts kept
  // and one left, entries 2 and 3 are removed; a null value deletes an entry, where an empty
  // string would leave it with no text.
  for (size_t i = fonts.size() + 1; i <= kept && i <= kMaxCharSetSize; ++i)
    for (const char* part : {"", "Characters", "Face"})
      AfxGetApp()->WriteProfileString(kSection, FontEntry(i, part).c_str(), nullptr);
  AfxGetApp()->WriteProfileInt(kSection, "furtherFonts", static_cast<int>(fonts.size()));
  for (size_t i = 1; i <= fonts.size(); ++i) {
    const FurtherFont& f = fonts[i - 1];
    AfxGetApp()->WriteProfileString(kSection, FontEntry(i).c_str(), f.file.c_str());
    AfxGetApp()->WriteProfileString(kSection, FontEntry(i, "Characters").c_str(), f.chars.c_str());
    AfxGetApp()->WriteProfileInt(kSection, FontEntry(i, "Face").c_str(), f.face_index);
  }
}

// Builds the whole list aside and hands it over at the end, so a font whose characters cannot be
// parsed leaves *out untouched. The message names that font by its file name without the folder.
Status DialogOptions::MoreFonts(std::vector<MoreFont>* out) const {
  std::vector<MoreFont> made;
  for (const FurtherFont& f : fonts) {
    MoreFont font;
    font.source.file = f.file;
    font.source.face_index = f.face_index;
    if (Status s = ParseCharSet(f.chars, &font.charset, &font.drawn); !s.ok())
      return Status::Error("The characters of " + std::filesystem::path(f.file).filename().string() +
                           ": " + s.message());
    made.push_back(std::move(font));
  }
  *out = std::move(made);
  return Status();
}

// Sets how glyphs are drawn from the distance field and grey choices, on a copy, so that a refusal
// leaves *rendering unchanged. With no field chosen, the range text is not read at all and a bad
// one does not matter.
Status DialogOptions::Field(Rendering* rendering) const {
  Rendering r = *rendering;
  r.field = field;
  if (field != FieldKind::None) {
    if (layout != LayoutKind::Packed)
      return Status::Error("A distance field needs the packed layout: choose Packed (BMFont).");
    // Each limit here has its own sentence saying which control to change, since the dialog shows
    // the message as it is.
    if (field == FieldKind::Msdf && png_sheet == PngSheet::Grey)
      return Status::Error("An MSDF page holds its field in colour: choose the PNG sheet Auto "
                           "or Alpha.");
    if (!distance_range.empty()) {
      int16_t range = 0;
      // An empty text never gets here and keeps the range the rendering came with. "8" is taken,
      // "7" is refused as odd, and "66" lies above the limit.
      if (!ParseIntegerField(distance_range, &range) || range < kMinDistanceRange ||
          range > kMaxDistanceRange || range % 2)
        return Status::Error("Range: enter an even number of pixels from 4 to 64, or leave it "
                             "empty for 4.");
      r.distance_range = range;
    }
    // A field takes the place of antialiasing, whichever of the two the converter dialog has
    // chosen.
    r.antialias = 0;
  } else if (grey && r.antialias) {
    // Grey levels replace the antialiasing by blocks instead of adding to it. With antialiasing
    // off, the choice of levels has no effect and the glyphs stay monochrome.
    r.antialias = 0;
    r.grey = true;
  }
  *rendering = r;
  return Status();
}

namespace {

// An effect's text applied through the exporter's option row of key, as a project or the
// command line applies it; its refusal said for the dialog's field, without the option's name.
Status ApplyEffect(const char* key, const std::string& text, const char* field, Request* request) {
  const Status s = ApplyOption(key, text.c_str(), request);
  if (s.ok()) return s;
  std::string reason = s.message();
  const std::string option = std::string("--") + key + ": ";
  // Finding the prefix at position 0 means the message starts with it. A message "--outline:
  // reason" thus becomes "Outline stroke: reason", while one without the prefix is kept whole.
  if (reason.rfind(option, 0) == 0) reason.erase(0, option.size());
  return Status::Error(std::string(field) + ": " + reason);
}

// An outline's width of nothing but zeros, which the dialog takes for none, as it does an empty
// one; the exporter's option has no 0.
bool NoWidth(const std::string& text) {
  // "", "0" and "0.00" count as no width. "0.5" has another digit, and "." has no zero, so both go
  // on to the exporter's option, which judges them.
  return text.find_first_not_of("0.") == std::string::npos &&
         (text.empty() || text.find('0') != std::string::npos);
}

}  // namespace

// Reads the effect texts into a request of its own, checks them against the other choices, and
// only then puts them into *rendering, keeping what Field set there before. The leading :: is
// needed because inside this class Effects names this method and not the type.
Status DialogOptions::Effects(Rendering* rendering) const {
  // The exporter's request, filled by its own rows, so that the same texts ask for the same
  // effects.
  Request request;
  if (!NoWidth(outline))
    if (Status s = ApplyEffect("outline", outline, "Outline stroke", &request); !s.ok()) return s;
  const std::tuple<const std::string*, const char*, const char*> colors[] = {
      {&fill_color, "fill-color", "Fill colour"},
      {&outline_color, "outline-color", "Outline colour"},
      {&shadow_color, "shadow-color", "Shadow colour"}};
  // An empty colour is left out, so the request keeps its default. The three texts are read even
  // while no outline or shadow is asked for, so an unreadable one is refused then too.
  for (const auto& [text, key, label] : colors)
    if (!text->empty())
      if (Status s = ApplyEffect(key, *text, label, &request); !s.ok()) return s;
  // The offset is read only while the shadow is on; text left in the field of a shadow turned off
  // cannot cause a refusal.
  if (shadow)
    if (Status s = ApplyEffect("shadow", shadow_offset, "Shadow", &request); !s.ok()) return s;
  ::Effects e = request.settings.rendering.effects;
  // Channels hold coverage, which a shader colours: the colours typed are not the page's.
  if (channels) {
    // Goes back to the default colours, so that a colour typed earlier has no influence on a page
    // of channels. The texts themselves stay in the options and apply again when channels is
    // turned off.
    e.fill = ::Effects{}.fill;
    e.outline_color = ::Effects{}.outline_color;
  }
  e.channels = channels;
  // What the export takes them with, as its rulebook has it.
  if (channels && e.outline <= 0)
    return Status::Error("Channels of their own hold the glyph and its outline: give an outline "
                         "stroke too.");
  if (channels && e.shadow)
    return Status::Error("Channels of their own hold the glyph and its outline, not a shadow, "
                         "which a shader draws from them: turn the shadow off.");
  if (e.any() && layout != LayoutKind::Packed)
    return Status::Error("An outline or a shadow grows each glyph's box: choose the layout "
                         "Packed (BMFont).");
  if (e.any() && field != FieldKind::None)
    return Status::Error("An outline or a shadow goes without a distance field, from which a "
                         "shader draws its own: choose the distance field None.");
  if (e.any() && png_sheet == PngSheet::Grey)
    return Status::Error("An outline or a shadow bakes its colours into an RGBA page: choose the "
                         "PNG sheet Auto or Alpha.");
  Rendering r = *rendering;
  r.effects = e;
  // They are drawn from FreeType's coverage, as the exporter draws them; the 8 x 8 blocks are
  // none to stroke.
  if (e.any() && r.antialias) {
    // The same switch to grey levels that Field makes for the grey choice, made here even when the
    // options ask for blocks. If Field has already cleared antialias, there is nothing left to
    // switch.
    r.antialias = 0;
    r.grey = true;
  }
  *rendering = r;
  return Status();
}

// The three texts are read whatever the layout, so an unreadable padding is refused with the grid
// too, although the grid then gets plain default options. An empty text keeps the default of its
// value, and *out is set only on success.
Status DialogOptions::Layout(LayoutOptions* out) const {
  LayoutOptions o;
  o.kind = layout;
  if (!padding.empty())
    if (Status s = ReadPadding(padding, &o.padding); !s.ok()) return Status::Error("Padding: " + s.message());
  if (!spacing.empty())
    if (Status s = ReadSpacing(spacing, &o.spacing); !s.ok()) return Status::Error("Spacing: " + s.message());
  if (!page_size.empty())
    if (Status s = ReadPageSize(page_size, &o.largest_page); !s.ok())
      return Status::Error("Page: " + s.message());
  // The grid takes none of them, and the export refuses them beside it.
  *out = layout == LayoutKind::Packed ? o : LayoutOptions();
  return Status();
}

// The set is made anew on each call, so a character file edited since is read with its new
// contents, and one that has gone gives an error here. A block is looked up by its saved name,
// which the table may no longer hold.
Status DialogOptions::Characters(CharSet* set) const {
  switch (charset) {
    case CharSetSource::Text: return CharSetFromText(chars_text, set);
    case CharSetSource::File: return ReadCharSetFile(chars_file, set);
    case CharSetSource::Block:
      if (const UnicodeBlock* b = FindUnicodeBlock(block)) {
        *set = BlockCharSet(*b);
        return Status();
      }
      return Status::Error("No Unicode block is called \"" + block + "\"; choose another.");
    default: *set = PresetCharSet(charset); return Status();
  }
}

// --- Options dialog --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(COptionsDlg, CDialog)
ON_CBN_SELCHANGE(IDC_CHARSET, OnCharsetChange)
ON_CBN_SELCHANGE(IDC_LAYOUT, OnLayoutChange)
ON_BN_CLICKED(IDC_SHADOW, OnShadowChange)
ON_EN_CHANGE(IDC_FILLCOLOR, OnColorChange)
ON_EN_CHANGE(IDC_OUTLINECOLOR, OnColorChange)
ON_EN_CHANGE(IDC_SHADOWCOLOR, OnColorChange)
ON_BN_CLICKED(IDC_ADDFONT, OnAddFont)
ON_BN_CLICKED(IDC_EDITFONT, OnEditFont)
ON_BN_CLICKED(IDC_REMOVEFONT, OnRemoveFont)
END_MESSAGE_MAP()

namespace {

// The item of the characters' list that shows the options' choice.
int CharSetItem(const DialogOptions& o) {
  // The listed choices sit at their table positions, Text at 5 and File at 6. The blocks start at
  // 7, so the third block is item 9; a block name not found shows as item 0.
  if (o.charset != CharSetSource::Block) return IndexOf(kCharSetWords, o.charset);
  const UnicodeBlock* b = FindUnicodeBlock(o.block);
  return b ? kFirstBlockItem + static_cast<int>(b - kBlocks) : 0;
}

// The choice of item i of the characters' list, into o.
void ChooseCharSetItem(int i, DialogOptions* o) {
  // The inverse of CharSetItem. No selection (-1) falls in this branch and gives the first choice,
  // while an item past the last block leaves o as it was. Choosing something else than a block
  // keeps the block's name in o.
  if (i < kFirstBlockItem) {
    o->charset = AtIndex(kCharSetWords, i);
  } else if (static_cast<size_t>(i - kFirstBlockItem) < std::size(kBlocks)) {
    o->charset = CharSetSource::Block;
    o->block = kBlocks[i - kFirstBlockItem].name;
  }
}

}  // namespace

// The members bound to controls are filled from *options before the window exists, and
// OnInitDialog moves them into the controls. options must outlive the dialog, since OnOK writes
// through the pointer.
COptionsDlg::COptionsDlg(DialogOptions* options, std::function<std::unique_ptr<CFont>()> font,
                         CWnd* pParent)
    : CDialog(IDD, pParent), options_(options), edited_(*options), font_(std::move(font)) {
  m_charset = CharSetItem(*options);
  m_hinting = IndexOf(kHintingWords, options->hinting);
  m_px = options->px ? std::to_string(options->px) : "";
  m_layout = IndexOf(kLayoutWords, options->layout);
  m_padding = options->padding;
  m_spacing = options->spacing;
  m_pagesize = options->page_size;
  m_pngsheet = static_cast<int16_t>(IndexOf(kPngWords, options->png_sheet));
  m_descriptor = static_cast<int16_t>(IndexOf(kDescriptorWords, options->descriptor));
  m_field = IndexOf(kFieldWords, options->field);
  m_levels = IndexOf(kLevelWords, options->grey);
  m_distancerange = options->distance_range;
  m_outline = options->outline;
  m_fillcolor = options->fill_color;
  m_outlinecolor = options->outline_color;
  m_shadow = options->shadow ? 1 : 0;
  m_shadowoffset = options->shadow_offset;
  m_shadowcolor = options->shadow_color;
  m_channels = options->channels ? 1 : 0;
}

// Runs both ways: members to controls on UpdateData(FALSE), controls to members on
// UpdateData(TRUE). The indexes exchanged are positions in the word tables, so an item moved in
// the dialog template needs its row moved too.
void COptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CHARSET, m_charsetlist);
  DDX_CBIndex(pDX, IDC_CHARSET, m_charset);
  DDX_Text(pDX, IDC_PX, m_px);
  DDX_CBIndex(pDX, IDC_HINTING, m_hinting);
  DDX_Radio(pDX, IDC_PNG_AUTO, m_pngsheet);
  DDX_Radio(pDX, IDC_DESCRIPTOR_TEXT, m_descriptor);
  DDX_CBIndex(pDX, IDC_LAYOUT, m_layout);
  DDX_Text(pDX, IDC_PADDING, m_padding);
  DDX_Text(pDX, IDC_SPACING, m_spacing);
  DDX_Text(pDX, IDC_PAGESIZE, m_pagesize);
  DDX_CBIndex(pDX, IDC_FIELD, m_field);
  DDX_CBIndex(pDX, IDC_LEVELS, m_levels);
  DDX_Text(pDX, IDC_DISTANCERANGE, m_distancerange);
  DDX_Text(pDX, IDC_OUTLINE, m_outline);
  DDX_Text(pDX, IDC_FILLCOLOR, m_fillcolor);
  DDX_Text(pDX, IDC_OUTLINECOLOR, m_outlinecolor);
  DDX_Check(pDX, IDC_SHADOW, m_shadow);
  DDX_Text(pDX, IDC_SHADOWOFFSET, m_shadowoffset);
  DDX_Text(pDX, IDC_SHADOWCOLOR, m_shadowcolor);
  DDX_Check(pDX, IDC_CHANNELS, m_channels);
}

BOOL COptionsDlg::OnInitDialog() {
  // The blocks follow the template's items, before the exchange selects one.
  ExecuteDlgInit();
  // A temporary wrapper, because m_charsetlist is not attached until the exchange below runs
  // DDX_Control. It has to be detached before then, so that the control is free for the member.
  CComboBox list;
  list.SubclassDlgItem(IDC_CHARSET, this);
  char range[32];
  for (const UnicodeBlock& b : kBlocks) {
    // The longest text, with two numbers of eight digits, takes 24 characters and a terminator,
    // which the 32 bytes hold.
    std::snprintf(range, sizeof range, " (U+%04X-U+%04X)", static_cast<unsigned>(b.first),
                  static_cast<unsigned>(b.last));
    list.AddString((std::string(b.name) + range).c_str());
  }
  list.Detach();
  // The handlers called next read the controls and not the members, so the exchange must come
  // first; otherwise they would enable fields and paint swatches for an empty dialog.
  UpdateData(FALSE);
  OnLayoutChange();
  OnShadowChange();
  OnColorChange();
  ShowCount();
  ShowFonts(0);
  return TRUE;
}

// Reads the box itself, as m_layout still holds the old choice until the next UpdateData(TRUE).
// The fields switched off keep their text, so going back to the packed layout brings the values
// back.
void COptionsDlg::OnLayoutChange() {
  CComboBox layout;
  layout.SubclassDlgItem(IDC_LAYOUT, this);
  const bool packed = AtIndex(kLayoutWords, layout.GetCurSel()) == LayoutKind::Packed;
  layout.Detach();
  for (const int id : {IDC_PADDING, IDC_SPACING, IDC_PAGESIZE})
    if (CWnd* field = GetDlgItem(id)) field->EnableWindow(packed);
}

void COptionsDlg::OnShadowChange() {
  const bool on = IsDlgButtonChecked(IDC_SHADOW) != 0;
  for (const int id : {IDC_SHADOWOFFSET, IDC_SHADOWCOLOR})
    if (CWnd* field = GetDlgItem(id)) field->EnableWindow(on);
}

// A change of one field redraws all three swatches. An empty field shows the default colour that
// Effects would use, and a text that is no colour yet, as while typing, shows no swatch.
void COptionsDlg::OnColorChange() {
  const ::Effects defaults;
  const std::tuple<int, int, Rgba> fields[] = {
      {IDC_FILLCOLOR, IDC_FILLSWATCH, defaults.fill},
      {IDC_OUTLINECOLOR, IDC_OUTLINESWATCH, defaults.outline_color},
      {IDC_SHADOWCOLOR, IDC_SHADOWSWATCH, defaults.shadow_color}};
  for (const auto& [field, swatch, fallback] : fields) {
    CString text;
    if (CWnd* edit = GetDlgItem(field)) edit->GetWindowText(text);
    // Read as the exporter's --fill-color reads a colour.
    Request request;
    // One option row reads all three fields, as they are written alike. The request is new for
    // each field, so a colour read for one cannot show up in the next.
    const bool shown = text.empty() || ApplyOption("fill-color", text.c_str(), &request).ok();
    const Rgba color = text.empty() ? fallback : request.settings.rendering.effects.fill;
    CStatic picture;
    picture.SubclassDlgItem(static_cast<UINT>(swatch), this);
    AFX_BITMAP8 bitmap;
    // Two squares of the chequer each way, the colour over each.
    bitmap.width = bitmap.height = 4;
    // Halving the coordinates makes squares of two pixels: the first two rows are 0 0 1 1 and the
    // last two 1 1 0 0. The palette then gives each index the colour laid over one of the greys,
    // so a translucent colour shows both.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) bitmap.pixels.push_back(ChequerSquare(x / 2, y / 2) ? 1 : 0);
    bitmap.palette[0] = OverGrey(color, kChequerGreys[0]);
    bitmap.palette[1] = OverGrey(color, kChequerGreys[1]);
    picture.SetBitmap(shown ? &bitmap : nullptr, 0);
    picture.Detach();
  }
}

// Text and file ask for more before they count as chosen. edited_ changes only when that dialog is
// accepted, and the list is then set from edited_, which also undoes a selection that was
// declined.
void COptionsDlg::OnCharsetChange() {
  const int item = m_charsetlist.GetCurSel();
  // Items from kFirstBlockItem on have no row of their own in the table, so they are mapped to
  // Block here.
  const CharSetSource chosen = item < kFirstBlockItem ? AtIndex(kCharSetWords, item) : CharSetSource::Block;
  if (chosen == CharSetSource::Text) {
    CCharTextDlg dlg(this);
    dlg.m_text = edited_.chars_text;
    if (dlg.DoModal() == IDOK) {
      edited_.chars_text = dlg.m_text;
      edited_.charset = chosen;
    }
  } else if (chosen == CharSetSource::File) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY,
                    "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", this);
    dlg.m_ofn.lpstrTitle = "Characters From File";
    if (dlg.DoModal() == IDOK) {
      CharSet set;
      // The file is read once now, so that one with no usable set is refused while the user can
      // still pick another. Only its path is kept; Characters reads it again.
      if (Status s = ReadCharSetFile(dlg.GetPathName(), &set); !s.ok()) {
        AfxMessageBox(s.message());
      } else {
        edited_.chars_file = dlg.GetPathName();
        edited_.charset = chosen;
      }
    }
  } else {
    ChooseCharSetItem(item, &edited_);
  }
  // A text or file declined leaves the choice as it was.
  m_charsetlist.SetCurSel(CharSetItem(edited_));
  ShowCount();
}

namespace {

// A further font as its list shows it: "fa-solid.otf (face 1): 0xF000-0xF0FF".
std::string FontItem(const FurtherFont& f) {
  std::string item = std::filesystem::path(f.file).filename().string();
  if (f.face_index) item += " (face " + std::to_string(f.face_index) + ")";
  return item + ": " + f.chars;
}

// The further font the list selects; -1 for none.
int SelectedFont(CWnd* dlg, size_t count) {
  CComboBox list;
  list.SubclassDlgItem(IDC_MOREFONTS, dlg);
  const int i = list.GetCurSel();
  list.Detach();
  // The index is checked against the options' own count, so that a caller can use it on the vector
  // without a further test.
  return i >= 0 && static_cast<size_t>(i) < count ? i : -1;
}

}  // namespace

// Rebuilds the list from edited_.fonts, so that item i is fonts[i], which SelectedFont depends on.
// It has to be called after each change to the vector.
void COptionsDlg::ShowFonts(int selected) {
  CComboBox list;
  list.SubclassDlgItem(IDC_MOREFONTS, this);
  list.ResetContent();
  for (const FurtherFont& f : edited_.fonts) list.AddString(FontItem(f).c_str());
  const int count = static_cast<int>(edited_.fonts.size());
  // After the last of three fonts is removed, selected is 2 and count is 2, so item 1 is selected.
  // An empty list is handled apart, because clamp needs a lower bound no greater than its upper
  // one.
  list.SetCurSel(count ? std::clamp(selected, 0, count - 1) : -1);
  list.Detach();
  for (const int id : {IDC_MOREFONTS, IDC_EDITFONT, IDC_REMOVEFONT})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(count > 0);
}

void COptionsDlg::OnAddFont() {
  CMoreFontDlg dlg(FurtherFont{}, this);
  if (dlg.DoModal() != IDOK) return;
  // The font joins the working copy only; cancelling the options dialog drops it again.
  edited_.fonts.push_back(dlg.font());
  ShowFonts(static_cast<int>(edited_.fonts.size()) - 1);
}

void COptionsDlg::OnEditFont() {
  const int i = SelectedFont(this, edited_.fonts.size());
  if (i < 0) return;
  // The dialog gets a copy of the font, so cancelling it leaves the entry as it was.
  CMoreFontDlg dlg(edited_.fonts[static_cast<size_t>(i)], this);
  if (dlg.DoModal() != IDOK) return;
  edited_.fonts[static_cast<size_t>(i)] = dlg.font();
  ShowFonts(i);
}

void COptionsDlg::OnRemoveFont() {
  const int i = SelectedFont(this, edited_.fonts.size());
  if (i < 0) return;
  edited_.fonts.erase(edited_.fonts.begin() + i);
  // The same index now names the font that followed the removed one; ShowFonts steps back when
  // there was none.
  ShowFonts(i);
}

// Shows how many characters the current choice holds, or why it holds none, such as a file that
// can no longer be read.
void COptionsDlg::ShowCount() {
  CharSet set;
  std::string text;
  if (Status s = edited_.Characters(&set); !s.ok()) {
    text = s.message();
  } else {
    if (edited_.charset == CharSetSource::File)
      text = std::filesystem::path(edited_.chars_file).filename().string() + ": ";
    text += std::to_string(set.size()) + (set.size() == 1 ? " character" : " characters");
    // The dialog may be made without a font function, and the function may give no valid font; the
    // count of missing glyphs is then left out. It is measured against this one font, not against
    // the further fonts.
    const std::unique_ptr<CFont> font = font_ ? font_() : nullptr;
    if (font && font->IsValid())
      text += ", " + std::to_string(MissingGlyphs(font.get(), set).size()) + " missing from the face";
  }
  if (CWnd* count = GetDlgItem(IDC_CHARCOUNT)) count->SetWindowText(text.c_str());
}

// Checks everything that can be refused before changing edited_, so after a message the dialog
// stays open with nothing half applied.
void COptionsDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Empty, or a number of pixels as the colour fields read numbers; 0 would ask for no height.
  int16_t px = 0;
  // Spaces and tabs alone count as empty and leave px at 0, which means the size box decides the
  // height.
  if (m_px.find_first_not_of(" \t") != std::string::npos &&
      (!ParseIntegerField(m_px, &px) || px == 0)) {
    AfxMessageBox("Enter the cell's height in pixels, or leave it empty for the size box's.");
    if (CWnd* field = GetDlgItem(IDC_PX)) field->SetFocus();
    return;
  }
  // A trial copy with the fields that the three checks below can refuse. Hinting, levels and
  // descriptor cannot cause a refusal, so they are set after the checks.
  DialogOptions laid = edited_;
  laid.layout = AtIndex(kLayoutWords, m_layout);
  laid.padding = m_padding;
  laid.spacing = m_spacing;
  laid.page_size = m_pagesize;
  laid.field = AtIndex(kFieldWords, m_field);
  laid.distance_range = m_distancerange;
  laid.png_sheet = AtIndex(kPngWords, m_pngsheet);
  laid.outline = m_outline;
  laid.fill_color = m_fillcolor;
  laid.outline_color = m_outlinecolor;
  laid.shadow = m_shadow != 0;
  laid.shadow_offset = m_shadowoffset;
  laid.shadow_color = m_shadowcolor;
  laid.channels = m_channels != 0;
  LayoutOptions checked;
  Rendering field;
  // The results are thrown away, as only the Status matters here. Each check runs only if the one
  // before passed, so the user sees one message at a time, the first.
  Status s = laid.Layout(&checked);
  if (s.ok()) s = laid.Field(&field);
  if (s.ok()) s = laid.Effects(&field);
  if (!s.ok()) {
    AfxMessageBox(s.message());
    return;
  }
  edited_ = laid;
  edited_.px = px;
  // The list already shows the choice in edited_, set by OnCharsetChange, so a text or file chosen
  // there stays with its contents.
  ChooseCharSetItem(m_charset, &edited_);
  edited_.hinting = AtIndex(kHintingWords, m_hinting);
  edited_.grey = AtIndex(kLevelWords, m_levels);
  edited_.png_sheet = AtIndex(kPngWords, m_pngsheet);
  edited_.descriptor = AtIndex(kDescriptorWords, m_descriptor);
  *options_ = edited_;
  // Saved after the caller's options have been replaced, so that the settings file and the running
  // program agree.
  options_->Save();
  EndDialog(IDOK);
}

// --- A further font ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMoreFontDlg, CDialog)
ON_BN_CLICKED(IDC_MOREBROWSE, OnBrowse)
END_MESSAGE_MAP()

CMoreFontDlg::CMoreFontDlg(FurtherFont font, CWnd* pParent)
    : CDialog(IDD, pParent), m_file(font.file), m_chars(font.chars), font_(std::move(font)) {}

void CMoreFontDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_MOREFILE, m_file);
  DDX_Text(pDX, IDC_MORECHARS, m_chars);
}

BOOL CMoreFontDlg::OnInitDialog() {
  UpdateData(FALSE);
  ShowFace();
  return TRUE;
}

// The first face, index 0, shows an empty label. The name is known once a face has been asked for
// in this dialog; a font opened for editing shows its number alone, as in "Face 2".
void CMoreFontDlg::ShowFace() {
  std::string text;
  if (font_.face_index)
    text = "Face " + std::to_string(font_.face_index) + (face_name_.empty() ? "" : ": " + face_name_);
  if (CWnd* label = GetDlgItem(IDC_MOREFACE)) label->SetWindowText(text.c_str());
}

// Nothing changes until both the file and its face are settled, because the answers go into locals
// first.
void CMoreFontDlg::OnBrowse() {
  const std::string path = AskFontFile(this);
  int index = 0;
  std::string name;
  if (path.empty() || !AskFontFace(path, this, &index, &name)) return;
  // Fetches the characters typed so far before m_file is replaced. Without it, the
  // UpdateData(FALSE) below would put the old characters back over them.
  UpdateData(TRUE);
  m_file = path;
  // Keeping font_.file equal to m_file tells OnOK that the face of this file has been asked for
  // already.
  font_.file = path;
  font_.face_index = index;
  face_name_ = name;
  UpdateData(FALSE);
  ShowFace();
}

// Leaves the finished font in font_, where the options dialog fetches it after IDOK. Each refusal
// puts the focus on the field to correct and keeps the dialog open.
void CMoreFontDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  const auto refuse = [this](const std::string& message, int id) {
    AfxMessageBox(message);
    if (CWnd* field = GetDlgItem(id)) field->SetFocus();
  };
  if (m_file.empty()) return refuse("Choose the font file with Browse..., or type its path.", IDC_MOREFILE);
  // A path typed is asked about as one browsed to, its face too: a file that cannot be drawn
  // is refused here with the export's reason.
  int index = font_.face_index;
  // Equal paths mean that the face is settled, by Browse, by an earlier OK or by the font being
  // edited, so the user is not asked again.
  if (m_file != font_.file) {
    if (!AskFontFace(m_file, this, &index, &face_name_)) {
      if (CWnd* field = GetDlgItem(IDC_MOREFILE)) field->SetFocus();
      return;
    }
    // Asked once: characters refused next leave the face chosen.
    font_.file = m_file;
    font_.face_index = index;
    ShowFace();
  }
  CharSet set, drawn;
  // Parsed as MoreFonts will parse it, to catch a bad list while it can still be corrected. The
  // two sets are not kept; the font stores the text.
  if (Status s = ParseCharSet(m_chars, &set, &drawn); !s.ok())
    return refuse("Characters: " + s.message(), IDC_MORECHARS);
  font_ = FurtherFont{m_file, index, m_chars};
  EndDialog(IDOK);
}

// --- Characters from a text ------------------------------------------------------------------

void CCharTextDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CHARTEXT, m_text);
}

// Accepts the text only if a set can be made of it. The set is dropped, since the caller takes
// m_text and Characters makes the set from it when needed.
void CCharTextDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  CharSet set;
  if (Status s = CharSetFromText(m_text, &set); !s.ok()) {
    AfxMessageBox(s.message());
    return;
  }
  EndDialog(IDOK);
}
