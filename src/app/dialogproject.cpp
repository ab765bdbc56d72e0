// The converter dialog's settings as a project file: the main dialog's boxes and the Options
// dialog's choices written as one [[font]] table in the exporter's own keys, and read back
// through the exporter's option rows, so that both programs take the same file.
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "charset.h"
#include "glyphgridd.h"
#include "intfield.h"
#include "project.h"

namespace {

namespace fs = std::filesystem;

using Keys = std::vector<std::pair<std::string, std::string>>;

constexpr char kProjectFilter[] = "Project Files (*.toml)|*.toml|All Files (*.*)|*.*||";

// The presets the Options dialog offers besides the default set and the blocks, for a set read
// back.
constexpr CharSetSource kPresets[] = {CharSetSource::Latin1, CharSetSource::LatinExtendedA,
                                      CharSetSource::Greek, CharSetSource::Cyrillic};

// The set as --chars takes it: runs of consecutive codes as ranges, in the set's order.
std::string CodesText(const CharSet& set) {
  std::string text;
  for (size_t i = 0; i < set.size();) {
    size_t end = i;
    while (end + 1 < set.size() && set[end + 1] == set[end] + 1) ++end;
    if (!text.empty()) text += ",";
    text += std::to_string(set[i]);
    if (end > i) text += "-" + std::to_string(set[end]);
    i = end + 1;
  }
  return text;
}

// The characters of the set as UTF-8, in order: the text the Options dialog types them as.
std::string Utf8Text(const CharSet& set) {
  std::string text;
  for (const char32_t c : set) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

template <typename T, size_t N>
const char* WordOf(const std::pair<const char*, T> (&words)[N], T value) {
  for (const auto& [word, v] : words)
    if (v == value) return word;
  return words[0].first;
}

constexpr std::pair<const char*, gdi::Hinting> kHintings[] = {
    {"native", gdi::Hinting::Native}, {"auto", gdi::Hinting::Auto}, {"none", gdi::Hinting::None}};
constexpr std::pair<const char*, LayoutKind> kLayouts[] = {{"grid", LayoutKind::Grid},
                                                           {"packed", LayoutKind::Packed}};

// A project's font chosen from its several; the first when it has one. False when cancelled.
class CProjectFontDlg : public CDialog {
 public:
  enum { IDD = IDD_PROJECTFONT };
  CProjectFontDlg(std::vector<std::string> names, CWnd* pParent)
      : CDialog(IDD, pParent), names_(std::move(names)) {}

  int m_font = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_FACES, m_font);
  }
  BOOL OnInitDialog() override {
    CComboBox list;
    list.SubclassDlgItem(IDC_FACES, this);
    for (const std::string& name : names_) list.AddString(name.c_str());
    list.Detach();
    return CDialog::OnInitDialog();
  }

 private:
  std::vector<std::string> names_;
};

}  // namespace

void CGlyphgridDlg::AppendProjectEntries(CMenu* menu) {
  if (!menu) return;
  CString save, open;
  save.LoadString(IDS_SAVEPROJECT);
  open.LoadString(IDS_OPENPROJECT);
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, IDM_SAVEPROJECT, save.c_str());
  menu->AppendMenu(MF_STRING, IDM_OPENPROJECT, open.c_str());
}

void CGlyphgridDlg::OnSaveProject() {
  // A project's font table names one font: saved without the further fonts, the project
  // would export other files than the dialog does.
  if (!m_options.fonts.empty())
    return ShowError(Status::Error(
        "A project holds one font a table, and the Options add further fonts: remove them "
        "there to save the dialog's settings as a project."));
  CString face, style, size, min, max;
  m_fontlist.GetWindowText(face);
  m_stylelist.GetWindowText(style);
  m_sizelist.GetWindowText(size);
  m_mincolortext.GetWindowText(min);
  m_maxcolortext.GetWindowText(max);
  Keys keys;
  // A font file by its path, with the face of a collection chosen for it.
  if (!face.empty() && face == m_facefile) {
    keys.emplace_back("font-file", face);
    if (m_faceindex) keys.emplace_back("face-index", std::to_string(m_faceindex));
  } else {
    keys.emplace_back("face", face);
  }
  keys.emplace_back("style", style);
  if (m_options.px)
    keys.emplace_back("px", std::to_string(m_options.px));
  else
    keys.emplace_back("size", size);
  // A distance field has no mode: the dialog sets the mode aside for it, the exporter refuses one.
  // The Antialiased mode drawn by FreeType's own levels is the exporter's grey, as it is with
  // effects.
  const bool antialiased = IsDlgButtonChecked(IDC_ANTIALIASED) != 0;
  Rendering drawn{antialiased ? 1 : 0};
  if (Status s = m_options.Effects(&drawn); !s.ok()) return ShowError(s);
  const Effects& effects = drawn.effects;
  if (m_options.field == FieldKind::None)
    keys.emplace_back("mode", !antialiased                   ? "monochrome"
                              : m_options.grey || drawn.grey ? "grey"
                                                             : "antialiased");
  keys.emplace_back("min-color", min);
  keys.emplace_back("max-color", max);
  const DialogOptions& o = m_options;
  if (o.charset == CharSetSource::File) {
    keys.emplace_back("chars-file", o.chars_file);
  } else if (o.charset != CharSetSource::Ascii) {
    CharSet set;
    if (Status s = o.Characters(&set); !s.ok()) return ShowError(s);
    keys.emplace_back("chars", CodesText(set));
  }
  keys.emplace_back("hinting", WordOf(kHintings, o.hinting));
  if (o.png_sheet != PngSheet::Auto)
    keys.emplace_back(o.png_sheet == PngSheet::Alpha ? "alpha" : "no-alpha", "true");
  if (o.descriptor != DescriptorFormat::Text)
    for (const DescriptorFlavour& f : kDescriptorFlavours)
      if (f.format == o.descriptor) keys.emplace_back("descriptor-format", f.name);
  if (o.layout != LayoutKind::Grid) keys.emplace_back("layout", WordOf(kLayouts, o.layout));
  for (const auto& [key, text] : {std::pair{"padding", &o.padding}, {"spacing", &o.spacing},
                                  {"texture", &o.page_size}})
    if (!text->empty()) keys.emplace_back(key, *text);
  if (o.field != FieldKind::None)
    keys.emplace_back(o.field == FieldKind::Msdf ? "msdf" : "sdf", "true");
  if (!o.distance_range.empty()) keys.emplace_back("distance-range", o.distance_range);
  // The effects as typed, each colour only with what it colours, as the exporter takes them:
  // channels hold coverage, not colours.
  const bool colored = !o.channels;
  for (const auto& [key, text, given] :
       {std::tuple{"outline", &o.outline, effects.outline > 0},
        {"fill-color", &o.fill_color, effects.any() && colored},
        {"outline-color", &o.outline_color, effects.outline > 0 && colored},
        {"shadow", &o.shadow_offset, effects.shadow},
        {"shadow-color", &o.shadow_color, effects.shadow}})
    if (given && !text->empty()) keys.emplace_back(key, *text);
  if (effects.channels) keys.emplace_back("channels", "true");

  CFileDialog dlg(FALSE, "toml", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kProjectFilter,
                  this);
  dlg.m_ofn.lpstrTitle = "Save Project";
  if (dlg.DoModal() != IDOK) return;
  const std::string path = dlg.GetPathName();
  // The font is called as its file is.
  const std::string name = fs::path(path).stem().string();
  if (Status s = WriteProject(path, name.empty() ? "font" : name, keys); !s.ok()) ShowError(s);
}

void CGlyphgridDlg::OnOpenProject() {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kProjectFilter, this);
  dlg.m_ofn.lpstrTitle = "Open Project";
  if (dlg.DoModal() != IDOK) return;
  const std::string path = dlg.GetPathName();
  std::vector<ProjectFont> fonts;
  if (Status s = ReadProject(path, &fonts, "", ProjectUse::Settings); !s.ok())
    return ShowError(s);
  size_t chosen = 0;
  if (fonts.size() > 1) {
    std::vector<std::string> names;
    for (const ProjectFont& f : fonts) names.push_back(f.name);
    CProjectFontDlg choice(names, this);
    if (choice.DoModal() != IDOK) return;
    chosen = static_cast<size_t>(choice.m_font);
  }
  const ProjectFont& font = fonts[chosen];
  const ::Request& r = font.request;
  // The words as the project wrote them, for what the dialog keeps as typed.
  std::map<std::string, std::string> words;
  for (const std::string& setting : font.settings) {
    const size_t eq = setting.find('=');
    words[setting.substr(0, eq)] = setting.substr(eq + 1);
  }
  const auto word = [&](const char* key) {
    const auto it = words.find(key);
    return it == words.end() ? std::string() : it->second;
  };
  int16_t mincolor = 0, maxcolor = 0;
  if (Status s = ReadColorField(r.maxcolor, &maxcolor); !s.ok())
    return ShowError(Status::Error(path + ": max-color: " + s.message()));
  if (Status s = ReadColorField(r.mincolor, &mincolor); !s.ok())
    return ShowError(Status::Error(path + ": min-color: " + s.message()));

  // Whatever the project leaves out is as a fresh start has it.
  DialogOptions o;
  if (words.count("chars-file")) {
    o.charset = CharSetSource::File;
    const fs::path file = word("chars-file");
    o.chars_file =
        file.is_absolute() ? file.string() : (fs::path(path).parent_path() / file).string();
  } else if (words.count("chars")) {
    o.charset = CharSetSource::Text;
    for (const CharSetSource preset : kPresets)
      if (PresetCharSet(preset) == r.settings.charset) o.charset = preset;
    for (const UnicodeBlock& block : UnicodeBlocks())
      if (o.charset == CharSetSource::Text && BlockCharSet(block) == r.settings.charset) {
        o.charset = CharSetSource::Block;
        o.block = block.name;
      }
    if (o.charset == CharSetSource::Text) o.chars_text = Utf8Text(r.settings.charset);
  }
  o.px = static_cast<int>(r.settings.px);
  o.hinting = r.settings.source.hinting;
  o.png_sheet = r.outputs.options.alpha     ? PngSheet::Alpha
                : r.outputs.options.indexed ? PngSheet::Grey
                                            : PngSheet::Auto;
  o.descriptor = r.outputs.options.descriptor_format.value_or(DescriptorFormat::Text);
  o.layout = r.outputs.layout.kind;
  o.padding = word("padding");
  o.spacing = word("spacing");
  o.page_size = word("texture");
  o.field = r.settings.rendering.field;
  o.grey = r.settings.rendering.grey;
  o.distance_range = word("distance-range");
  o.outline = word("outline");
  o.fill_color = word("fill-color");
  o.outline_color = word("outline-color");
  o.shadow = r.settings.rendering.effects.shadow;
  o.shadow_offset = word("shadow");
  o.shadow_color = word("shadow-color");
  o.channels = r.settings.rendering.effects.channels;
  m_options = o;
  m_options.Save();

  const bool file = !r.settings.source.file.empty();
  m_font = file ? r.settings.source.file : r.settings.face;
  m_facefile = file ? r.settings.source.file : std::string();
  m_faceindex = file ? r.settings.source.face_index : 0;
  m_style = r.settings.style;
  m_size = r.settings.size;
  m_outputmode = static_cast<int16_t>(r.settings.rendering.smooth() ? 1 : 0);
  m_mincolor = mincolor;
  m_maxcolor = maxcolor;
  UpdateData(FALSE);
  if (file) m_fontlist.SetCurSel(-1);
  if (m_outputmode)
    OnAntialiased();
  else
    OnMonochrome();
  OnChange();
}
