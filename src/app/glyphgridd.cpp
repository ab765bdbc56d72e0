#include "glyphgridd.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "export.h"
#include "fontdesc.h"
#include "intfield.h"

// --- About box -------------------------------------------------------------------------------

CAboutDlg::CAboutDlg() : CDialog(CAboutDlg::IDD) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

// --- Face of a collection --------------------------------------------------------------------

CFaceDlg::CFaceDlg(std::vector<std::string> faces, CWnd* pParent)
    : CDialog(CFaceDlg::IDD, pParent), faces_(std::move(faces)) {}

void CFaceDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_FACES, m_face);
}

BOOL CFaceDlg::OnInitDialog() {
  // The faces are in the list before the exchange selects one.
  CComboBox list;
  list.SubclassDlgItem(IDC_FACES, this);
  for (size_t i = 0; i < faces_.size(); ++i)
    list.AddString((std::to_string(i) + ": " + faces_[i]).c_str());
  list.Detach();
  return CDialog::OnInitDialog();
}

// --- Converter dialog ------------------------------------------------------------------------

CGlyphgridDlg::CGlyphgridDlg(CWnd* pParent) : CDialog(CGlyphgridDlg::IDD, pParent) {
  m_font = "Times New Roman";
  m_size = "12";
  m_style = "Regular";
  m_maxcolor = 254;
  m_mincolor = 1;
  m_outputmode = 0;
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
  m_options = DialogOptions::Load();
}

void CGlyphgridDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PREVIEW, m_preview);
  DDX_Control(pDX, IDC_MINCOLOR, m_mincolortext);
  DDX_Control(pDX, IDC_MAXCOLOR, m_maxcolortext);
  DDX_Control(pDX, IDC_STYLELIST, m_stylelist);
  DDX_Control(pDX, IDC_SIZELIST, m_sizelist);
  DDX_Control(pDX, IDC_FONTLIST, m_fontlist);
  DDX_CBString(pDX, IDC_FONTLIST, m_font);
  DDX_CBString(pDX, IDC_SIZELIST, m_size);
  DDX_CBString(pDX, IDC_STYLELIST, m_style);
  DDX_Text(pDX, IDC_MAXCOLOR, m_maxcolor);
  DDV_MinMaxInt(pDX, m_maxcolor, kMinColor, kMaxColor);
  DDX_Text(pDX, IDC_MINCOLOR, m_mincolor);
  DDV_MinMaxInt(pDX, m_mincolor, kMinColor, kMaxColor);
  DDX_Radio(pDX, IDC_MONOCHROME, m_outputmode);
}

BEGIN_MESSAGE_MAP(CGlyphgridDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_QUIT, OnQuit)
ON_BN_CLICKED(IDC_EXPORT, OnExport)
ON_BN_CLICKED(IDC_ANTIALIASED, OnAntialiased)
ON_BN_CLICKED(IDC_MONOCHROME, OnMonochrome)
ON_CBN_SELCHANGE(IDC_FONTLIST, OnChange)
ON_CBN_EDITCHANGE(IDC_FONTLIST, OnChange)
ON_CBN_SELCHANGE(IDC_STYLELIST, OnChange)
ON_CBN_EDITCHANGE(IDC_STYLELIST, OnChange)
ON_CBN_SELCHANGE(IDC_SIZELIST, OnChange)
ON_CBN_EDITCHANGE(IDC_SIZELIST, OnChange)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_OPTIONS, OnOptions)
ON_WM_DROPFILES()
ON_BN_CLICKED(IDC_SHEET, OnSheet)
ON_EN_CHANGE(IDC_MINCOLOR, OnColorChange)
ON_EN_CHANGE(IDC_MAXCOLOR, OnColorChange)
END_MESSAGE_MAP()

int enumfontproc(LOGFONT* lpelfe, TEXTMETRIC*, int, LPARAM lParam) {
  auto* combo = reinterpret_cast<CComboBox*>(lParam);
  if (combo->FindStringExact(-1, lpelfe->lfFaceName) == CB_ERR) combo->AddString(lpelfe->lfFaceName);
  return 1;
}

BOOL CGlyphgridDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  CMenu* pSysMenu = GetSystemMenu(FALSE);
  AppendProjectEntries(pSysMenu);
  CString strAboutMenu;
  strAboutMenu.LoadString(IDS_ABOUTBOX);
  if (pSysMenu && !strAboutMenu.IsEmpty()) {
    pSysMenu->AppendMenu(MF_SEPARATOR);
    pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
  }

  {
    CClientDC dc(this);
    EnumFontFamilies(&dc, nullptr, enumfontproc, reinterpret_cast<LPARAM>(&m_fontlist));
  }
  m_fontlist.SelectString(-1, "Times New Roman");
  DragAcceptFiles(TRUE);
  // The focus goes to the first control in tab order, the face box.
  return TRUE;
}

void CGlyphgridDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else if ((nID & 0xFFF0) == IDM_SAVEPROJECT) {
    OnSaveProject();
  } else if ((nID & 0xFFF0) == IDM_OPENPROJECT) {
    OnOpenProject();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

void CGlyphgridDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  const auto cxIcon = static_cast<int16_t>(GetSystemMetrics(SM_CXICON));
  const auto cyIcon = static_cast<int16_t>(GetSystemMetrics(SM_CYICON));
  CRect rect;
  GetClientRect(&rect);
  const auto x = static_cast<int16_t>((rect.Width() - cxIcon + 1) / 2);
  const auto y = static_cast<int16_t>((rect.Height() - cyIcon + 1) / 2);
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CGlyphgridDlg::OnQueryDragIcon() { return m_hIcon; }

void CGlyphgridDlg::OnQuit() { OnCancel(); }

gdi::FontSource CGlyphgridDlg::Source(const std::string& face) const {
  gdi::FontSource source;
  source.face_index = face == m_facefile ? m_faceindex : 0;
  source.hinting = m_options.hinting;
  return source;
}

CFont* CGlyphgridDlg::GetFont(int big, Status* status) {
  CString size, fontname, style;
  m_sizelist.GetWindowText(size);
  m_fontlist.GetWindowText(fontname);
  m_stylelist.GetWindowText(style);
  auto* font = new CFont;
  const Status made =
      CreateFontFromTexts(fontname, style, size, big, Source(fontname), font, m_options.px);
  if (status) *status = made;
  return font;
}

Status CGlyphgridDlg::Request(const Rendering& rendering, ExportSettings* settings) {
  // The boxes' texts as GetFont reads them.
  CString face, style, size;
  m_fontlist.GetWindowText(face);
  m_stylelist.GetWindowText(style);
  m_sizelist.GetWindowText(size);
  settings->face = face;
  settings->style = style;
  settings->size = size;
  settings->px = m_options.px;
  settings->rendering = rendering;
  settings->source = Source(face);
  if (Status s = m_options.Characters(&settings->charset); !s.ok()) return s;
  return m_options.MoreFonts(&settings->fonts);
}

Status CGlyphgridDlg::BmfontRequest(ExportSettings* settings, LayoutOptions* layout) const {
  Status s = m_options.Layout(layout);
  if (s.ok()) s = m_options.Field(&settings->rendering);
  if (s.ok()) s = m_options.Effects(&settings->rendering);
  return s;
}

COLORREF OverGrey(Rgba color, int grey) {
  const int alpha = static_cast<int>(color & 0xFF);
  const auto over = [&](int shift) {
    const int c = static_cast<int>((color >> shift) & 0xFF);
    return (c * alpha + grey * (255 - alpha) + 127) / 255;
  };
  return RGB(over(24), over(16), over(8));
}

void ShowError(const Status& status) {
  AfxMessageBox(status.detail().empty() ? status.message()
                                        : status.message() + "\n" + status.detail(),
                MB_OK, 0);
}

Status CGlyphgridDlg::SaveChars(const ExportOutputs& outputs, const FontMetrics& metrics) {
  return WriteOutputs(outputs, chars, metrics);
}

namespace {

// The formats Save As offers, in the table's order: those with a type of their own.
std::vector<const FormatInfo*> SaveAsFormats() {
  std::vector<const FormatInfo*> offered;
  for (const FormatInfo& f : Formats())
    if (f.label) offered.push_back(&f);
  return offered;
}

// The Save As filter: every format offered, then all files.
std::string SaveAsFilter() {
  std::string filter;
  for (const FormatInfo* f : SaveAsFormats())
    filter += std::string(f->label) + "|*" + f->endings[0] + "|";
  return filter + "All Files (*.*)|*.*||";
}

// The endings of the formats for a message, each once: ".pcx, .png, .fnt or .h".
std::string EndingList() {
  std::vector<std::string> endings;
  for (const FormatInfo* f : SaveAsFormats())
    if (std::find(endings.begin(), endings.end(), f->endings[0]) == endings.end())
      endings.emplace_back(f->endings[0]);
  std::string list;
  for (size_t i = 0; i < endings.size(); ++i)
    list += (i == 0 ? "" : i + 1 == endings.size() ? " or " : ", ") + endings[i];
  return list;
}

// What a Save As answer asks for: the typed name's ending where it names a format, else the
// type chosen (1 for the table's first format). A file that names the sheet (BMFont's
// NAME.fnt) gets its sheet NAME.png beside it; one that holds the sheet itself (the C header)
// is written alone. Under All Files a name whose ending names no format is refused, where a
// PCX would be written under a name that says otherwise; a name without an ending is a PCX.
Status OutputsOfSaveAs(const std::string& path, DWORD type, ExportOutputs* outputs_out) {
  const std::vector<const FormatInfo*> formats = SaveAsFormats();
  const FormatInfo* chosen = type >= 1 && type <= formats.size() ? formats[type - 1] : nullptr;
  // The type chosen stands when the name has its ending: formats may share one (.h).
  if (!chosen || !HasEnding(*chosen, path))
    for (const FormatInfo* f : formats)
      if (f->role == FormatRole::Sheet ? HasEnding(*f, path) : EndsWith(path, f->endings[0])) {
        chosen = f;
        break;
      }
  const std::string name_only = std::filesystem::path(path).filename().string();
  if (!chosen && name_only.find('.') != std::string::npos && name_only.find('.') != 0)
    return Status::Error(name_only + ": that ending names no format. End the name in " +
                         EndingList() + ", or choose a type.");
  ExportOutputs& outputs = *outputs_out;
  if (!chosen || chosen->role == FormatRole::Sheet) {
    outputs = ExportOutputs::Sheet(path, chosen);
    return Status();
  }
  const std::string ending = chosen->endings[0];
  const bool ends = EndsWith(path, ending);
  const std::string name = ends ? path.substr(0, path.size() - ending.size()) : path;
  outputs = ExportOutputs();
  if (chosen->needs & kNamesSheet) outputs.files.push_back({FindFormat("png"), name + ".png"});
  outputs.files.push_back({chosen, ends ? path : path + ending});
  return Status();
}

// The user's settings of the folders the file dialogs opened in last, one for each dialog, so
// that a font browsed for never decides where a sheet is saved.
constexpr char kFolders[] = "Folders";
constexpr char kSaveAsFolder[] = "saveAs";
constexpr char kBrowseFolder[] = "browse";

// The folder kept for the dialog, while it is there; else empty, for the current folder.
std::string KeptFolder(const char* entry) {
  const std::string folder = AfxGetApp()->GetProfileString(kFolders, entry);
  std::error_code ignored;
  return !folder.empty() && std::filesystem::is_directory(folder, ignored) ? folder : std::string();
}

void KeepFolder(const char* entry, const std::string& chosen) {
  AfxGetApp()->WriteProfileString(kFolders, entry,
                                  std::filesystem::path(chosen).parent_path().string().c_str());
}

// The work of f on a thread of its own; when it takes longer than delay milliseconds, a
// progress box with Cancel until it ends. A question f asks is asked meanwhile. Returns f's
// result.
Status RunWithProgress(CWnd* owner, Progress* progress, int delay, CWorkQuestion* question,
                       const std::function<Status()>& f) {
  std::atomic<bool> finished{false};
  Status result;
  std::thread worker([&] {
    result = f();
    finished = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
  while (!finished && std::chrono::steady_clock::now() < until) {
    question->AskWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!finished) {
    CProgressDlg box(progress, [&] { return finished.load(); }, owner, question);
    box.DoModal();
  }
  worker.join();
  return result;
}

}  // namespace

// --- Progress --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(Progress* progress, std::function<bool()> finished, CWnd* pParent,
                           CWorkQuestion* question)
    : CDialog(IDD, pParent),
      progress_(progress),
      finished_(std::move(finished)),
      question_(question) {}

bool CWorkQuestion::Ask(const std::string& text) {
  std::unique_lock<std::mutex> lock(mutex_);
  text_ = text;
  waiting_ = true;
  answered_.wait(lock, [this] { return !waiting_; });
  return answer_;
}

void CWorkQuestion::AskWaiting() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The message box runs timers of its own; a question is asked once.
    if (!waiting_ || asking_) return;
    asking_ = true;
    text = text_;
  }
  const bool yes = AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
  std::lock_guard<std::mutex> lock(mutex_);
  asking_ = false;
  answer_ = yes;
  waiting_ = false;
  answered_.notify_all();
}

BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  bar_.SubclassDlgItem(IDC_PROGRESSBAR, this);
  SetTimer(1, 30);
  OnTimer(1);
  return TRUE;
}

void CProgressDlg::OnTimer(UINT_PTR) {
  if (finished_()) {
    KillTimer(1);
    EndDialog(progress_->Cancelled() ? IDCANCEL : IDOK);
    return;
  }
  if (question_) question_->AskWaiting();
  // What the work does now, and how much of it is left.
  // Characters while drawing, files (a sheet's every page) while writing.
  const bool writing = progress_->stage == ProgressStage::Writing;
  const int done = writing ? progress_->written.load() : progress_->done.load();
  const int total = writing ? progress_->files.load() : progress_->total.load();
  std::string text;
  switch (progress_->stage.load()) {
    case ProgressStage::Drawing: text = "Drawing the characters..."; break;
    case ProgressStage::Placing: text = "Placing the glyphs..."; break;
    case ProgressStage::Writing:
      text = "Writing file " + GroupedCount(std::min(total, done + 1)) + " of " +
             GroupedCount(total) + "...";
      break;
  }
  if (CWnd* label = GetDlgItem(IDC_PROGRESSTEXT); label && !progress_->Cancelled())
    label->SetWindowText(text.c_str());
  bar_.SetRange32(0, std::max(1, total));
  bar_.SetPos(progress_->stage == ProgressStage::Placing ? 0 : done);
}

void CProgressDlg::OnCancel() {
  // The work stops at its next character and removes what it wrote; the box ends with it.
  progress_->cancel = true;
  if (CWnd* text = GetDlgItem(IDC_PROGRESSTEXT)) text->SetWindowText("Cancelling...");
  if (CWnd* button = GetDlgItem(IDCANCEL)) button->EnableWindow(FALSE);
}

namespace {

}  // namespace

void CGlyphgridDlg::OnExport() {
  if (!UpdateData(TRUE)) return;
  ExportSettings settings;
  if (Status s = Request({m_outputmode > 0 ? 1 : 0, m_mincolor, m_maxcolor}, &settings); !s.ok()) {
    ShowError(s);
    return;
  }

  CFileDialog dlg(FALSE, "pcx", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR,
                  SaveAsFilter().c_str(), this);
  dlg.m_ofn.lpstrTitle = "Export Font";
  const std::string folder = KeptFolder(kSaveAsFolder);
  dlg.m_ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  if (dlg.DoModal() != IDOK) return;
  KeepFolder(kSaveAsFolder, dlg.GetPathName());
  ExportOutputs outputs;
  if (Status s = OutputsOfSaveAs(dlg.GetPathName(), dlg.m_ofn.nFilterIndex, &outputs); !s.ok()) {
    ShowError(s);
    return;
  }
  outputs.check_places_first = false;
  // Save As asked only about the name chosen; a BMFont's sheet beside it would be replaced too.
  const OutputFile* sheet = outputs.sheet();
  if (sheet && outputs.files.size() > 1 && std::filesystem::exists(sheet->path) &&
      AfxMessageBox(std::filesystem::path(sheet->path).filename().string() +
                        " already exists.\nDo you want to replace it?",
                    MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;
  // The options that shape what is written, where it is written.
  const bool described = outputs.Find("descriptor") != nullptr;
  if (sheet && (sheet->format->needs & kTakesAlpha)) {
    outputs.options.alpha = m_options.AlphaSheet(described);
    outputs.options.indexed = described && !outputs.options.alpha;
  }
  if (described) {
    outputs.options.descriptor_format = m_options.descriptor;
    if (Status s = BmfontRequest(&settings, &outputs.layout); !s.ok()) {
      ShowError(s);
      return;
    }
  }

  // A file that failed is removed and one it would have replaced is left as it was, as after
  // a Cancel.
  BeginWaitCursor();
  Progress progress;
  settings.progress = &progress;
  CWorkQuestion question;
  // A set of many pages or much memory is written only when the user says so.
  outputs.confirm_large = [&](const SheetSize& size) {
    if (question.Ask("This export writes " + DescribeSheetSize(size) +
                     ".\nDo you want to write them all?"))
      return true;
    progress.cancel = true;
    return false;
  };
  const Status status =
      RunWithProgress(this, &progress, m_progressdelay, &question,
                      [&] { return RunExport(settings, outputs, &chars); });
  if (!status.ok() && !progress.Cancelled()) ShowError(status);
  EndWaitCursor();
}

void CGlyphgridDlg::OnAntialiased() {
  m_maxcolortext.EnableWindow(TRUE);
  m_mincolortext.EnableWindow(TRUE);
  RefreshSheet();
}

void CGlyphgridDlg::OnMonochrome() {
  m_maxcolortext.EnableWindow(FALSE);
  m_mincolortext.EnableWindow(FALSE);
  RefreshSheet();
}

void CGlyphgridDlg::OnChange() {
  ShowFaceIndex();
  m_preview.Invalidate(TRUE);
  RefreshSheet();
}

void CGlyphgridDlg::OnColorChange() { RefreshSheet(); }

void CGlyphgridDlg::ShowFaceIndex() {
  CString face;
  m_fontlist.GetWindowText(face);
  const bool shown = !m_facename.empty() && face == m_facefile;
  if (CWnd* label = GetDlgItem(IDC_FACEINDEX))
    label->SetWindowText(shown ? ("Face " + std::to_string(m_faceindex) + ": " + m_facename).c_str()
                               : "");
}

std::optional<CRect> PlaceBeside(const CRect& owner, const CRect& window, const CRect& area) {
  const int top = std::clamp(owner.top, area.top, std::max(area.top, area.bottom - window.Height()));
  int left;
  if (owner.right + window.Width() <= area.right)
    left = owner.right;
  else if (owner.left - window.Width() >= area.left)
    left = owner.left - window.Width();
  else
    return std::nullopt;
  return CRect(left, top, left + window.Width(), top + window.Height());
}

void CGlyphgridDlg::OnSheet() {
  if (!m_sheetview) {
    m_sheetview = std::make_unique<CSheetViewDlg>();
    m_sheetview->Create(CSheetViewDlg::IDD, this);
    CRect mine, view;
    GetWindowRect(&mine);
    m_sheetview->GetWindowRect(&view);
    if (const std::optional<CRect> place = PlaceBeside(mine, view, GetWorkArea()))
      m_sheetview->MoveWindowTo(place->left, place->top);
  }
  m_sheetview->ShowWindow(SW_SHOW);
  RefreshSheet();
}

void CGlyphgridDlg::RefreshSheet() {
  if (!m_sheetview || !m_sheetview->IsWindowVisible()) return;
  // The mode and the colour fields as they are now, read as the exchange reads them.
  const bool antialiased = IsDlgButtonChecked(IDC_ANTIALIASED) != 0;
  Rendering rendering{antialiased ? 1 : 0, kMinColor, kMaxColor};
  if (antialiased) {
    CString min, max;
    m_mincolortext.GetWindowText(min);
    m_maxcolortext.GetWindowText(max);
    for (auto [text, value] : {std::pair{&max, &rendering.maxcolor}, std::pair{&min, &rendering.mincolor}})
      if (Status s = ReadColorField(*text, value); !s.ok()) {
        m_sheetview->ShowReason(s.message());
        return;
      }
  }
  ExportSettings settings;
  LayoutOptions layout;
  Status s = Request(rendering, &settings);
  if (s.ok()) s = BmfontRequest(&settings, &layout);
  if (!s.ok()) {
    m_sheetview->ShowReason(s.message());
    return;
  }
  // Colour glyphs in colour where the sheet shown, a BMFont's packed page, is written in RGBA.
  settings.rendering.color = layout.kind == LayoutKind::Packed && m_options.AlphaSheet(true);
  m_sheetview->Compose(settings, layout);
}

std::string AskFontFile(CWnd* parent) {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                  "Font Files|*.ttf;*.otf;*.ttc;*.otc;*.pfa;*.pfb;*.bdf;*.pcf;*.pcf.gz|"
                  "All Files (*.*)|*.*||",
                  parent);
  dlg.m_ofn.lpstrTitle = "Font File";
  const std::string folder = KeptFolder(kBrowseFolder);
  dlg.m_ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  if (dlg.DoModal() != IDOK) return std::string();
  KeepFolder(kBrowseFolder, dlg.GetPathName());
  return dlg.GetPathName();
}

bool AskFontFace(const std::string& path, CWnd* parent, int* index, std::string* name) {
  const std::vector<std::string> faces = gdi::FontFileFaces(path);
  if (faces.empty()) {
    // The reason the font file cannot be used, as the export would give it.
    CFont font;
    const Status s = CreateFontFromTexts(path, "Regular", "12", 0, gdi::FontSource{path}, &font);
    if (s.ok())
      AfxMessageBox(path + " is not a font file.");
    else
      ShowError(s);
    return false;
  }
  int chosen = 0;
  if (faces.size() > 1) {
    CFaceDlg dlg(faces, parent);
    if (dlg.DoModal() != IDOK) return false;
    chosen = dlg.m_face;
  }
  *index = chosen;
  *name = faces.size() > 1 ? faces[static_cast<size_t>(chosen)] : std::string();
  return true;
}

void CGlyphgridDlg::OnBrowse() {
  const std::string path = AskFontFile(this);
  if (!path.empty()) ChooseFontFile(path);
}

void CGlyphgridDlg::OnDropFiles(HDROP hDropInfo) {
  // The first file of the drop; a font is one file.
  if (DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0) == 0) return;
  std::string path(DragQueryFile(hDropInfo, 0, nullptr, 0), '\0');
  DragQueryFile(hDropInfo, 0, path.data(), static_cast<UINT>(path.size() + 1));
  ChooseFontFile(path);
}

void CGlyphgridDlg::ChooseFontFile(const std::string& path) {
  int index = 0;
  std::string name;
  if (!AskFontFace(path, this, &index, &name)) return;
  m_facefile = path;
  m_faceindex = index;
  m_facename = name;
  m_fontlist.SetWindowText(path.c_str());
  // The list shows no family for a file.
  m_fontlist.SetCurSel(-1);
  OnChange();
}

void CGlyphgridDlg::OnOptions() {
  COptionsDlg dlg(&m_options, [this] { return std::unique_ptr<CFont>(GetFont(0)); }, this);
  if (dlg.DoModal() == IDOK) OnChange();
}

// --- Sheet view ------------------------------------------------------------------------------

// One composition: its settings, its own progress and stop, and what it made: the sheet
// prepared and its first part.
struct CSheetViewDlg::Job {
  ExportSettings settings;
  LayoutOptions layout;
  Progress progress;
  std::unique_ptr<SheetPreview> sheet = std::make_unique<SheetPreview>();
  std::vector<Part> parts;
  SheetImage first;
  Status status;
  std::atomic<bool> finished{false};
  std::thread thread;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

namespace {

// The inspector's line for glyph i: character, code, box, page, offsets, advance, whether
// the face lacks it.
std::string DescribeGlyph(const SheetPreview& sheet, const SheetIndex& index, int i) {
  const GlyphBox& g = sheet.layout.glyphs[static_cast<size_t>(i)];
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(g.code));
  std::string text = (Printable(g.code) ? "\"" + Utf8(g.code) + "\" " : std::string()) + code +
                     " (" + std::to_string(g.code) + "): box " + std::to_string(g.x) + ", " +
                     std::to_string(g.y) + ", " + std::to_string(g.width) + " x " +
                     std::to_string(g.height);
  if (sheet.layout.pages.size() > 1) text += " on page " + std::to_string(g.page);
  text += "; offsets " + std::to_string(g.xoffset) + ", " + std::to_string(g.yoffset) +
          "; advance " + std::to_string(g.advance);
  if (index.Missing(g.code)) text += "; the face lacks it";
  return text;
}

constexpr char kPointHint[] =
    "Point at a glyph for its character, code, box, offsets and advance.";

// The parts a sheet is shown in: every page, and a grid page too large to show whole in bands
// of whole cell rows, each of at most max_pixels.
template <typename Part>
std::vector<Part> PartsOf(const SheetLayout& layout, int64_t max_pixels) {
  std::vector<Part> parts;
  for (size_t p = 0; p < std::max<size_t>(1, layout.pages.size()); ++p) {
    const int32_t width = layout.pages.empty() ? layout.sheet.width : layout.pages[p].width;
    const int32_t height = layout.pages.empty() ? layout.sheet.height : layout.pages[p].height;
    int32_t band = height;
    if (layout.kind == LayoutKind::Grid && int64_t{width} * height > max_pixels) {
      const int32_t cell = std::max(1, layout.sheet.cell_height);
      band = std::max<int32_t>(cell, static_cast<int32_t>(max_pixels / std::max(1, width)) / cell * cell);
    }
    for (int32_t y = 0; y < height; y += band)
      parts.push_back({static_cast<int>(p), y, std::min(height, y + band)});
  }
  return parts;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSheetViewDlg, CDialog)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_ZOOMIN, OnZoomIn)
ON_BN_CLICKED(IDC_ZOOMOUT, OnZoomOut)
ON_BN_CLICKED(IDC_FIT, OnFit)
ON_BN_CLICKED(IDC_STOPSHEET, OnStop)
ON_CBN_SELCHANGE(IDC_PAGE, OnPageChange)
ON_EN_CHANGE(IDC_SAMPLETEXT, OnSampleChange)
ON_CONTROL(STN_HOVER, IDC_SHEETIMAGE, OnSheetPointer)
ON_CONTROL(STN_CLICKED, IDC_SHEETIMAGE, OnSheetPointer)
END_MESSAGE_MAP()

CSheetViewDlg::CSheetViewDlg() : CDialog(IDD) {}

CSheetViewDlg::~CSheetViewDlg() {
  if (job_) {
    job_->progress.cancel = true;
    job_->thread.join();
  }
}

BOOL CSheetViewDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  picture_.SubclassDlgItem(IDC_SHEETIMAGE, this);
  sample_picture_.SubclassDlgItem(IDC_SAMPLE, this);
  page_list_.SubclassDlgItem(IDC_PAGE, this);
  page_list_.EnableWindow(FALSE);
  ShowStatus();
  return TRUE;
}

void CSheetViewDlg::OnOK() {
  // Enter in the sample field sets nothing more than typing did; the view stays open.
}

void CSheetViewDlg::OnCancel() {
  // Closed, it composes nothing; the converter's Sheet button shows it again.
  if (job_) job_->progress.cancel = true;
  next_.reset();
  ShowWindow(SW_HIDE);
}

void CSheetViewDlg::Compose(const ExportSettings& settings, const LayoutOptions& layout) {
  next_ = std::make_unique<Request>(Request{settings, layout});
  // A composition of earlier settings stops at its next character; its result is dropped.
  if (job_) {
    job_->progress.cancel = true;
    return;
  }
  Start();
}

void CSheetViewDlg::Start() {
  // The sheet shown so far goes before the next is prepared, so that one is held at a time;
  // its picture stays until the next is there.
  index_.reset();
  sheet_.reset();
  page_list_.EnableWindow(FALSE);
  job_ = std::make_unique<Job>();
  job_->settings = next_->settings;
  job_->layout = next_->layout;
  next_.reset();
  job_->settings.progress = &job_->progress;
  job_->progress.total = static_cast<int>(job_->settings.charset.size());
  Job* job = job_.get();
  job->thread = std::thread([job] {
    job->status = PrepareSheet(job->settings, job->layout, job->sheet.get());
    if (!job->status.ok() || job->progress.Cancelled()) {
      job->sheet.reset();
    } else {
      job->parts = PartsOf<Part>(job->sheet->layout, kMaxPartPixels);
      const Part& first = job->parts.front();
      job->status = ComposeSheetPage(*job->sheet, first.page, first.y0, first.y1, &job->first);
    }
    job->finished = true;
  });
  SetTimer(1, 20);
  if (m_progressdelay <= 0) ShowProgress();
}

void CSheetViewDlg::ShowProgress() {
  // Long work says how far it is, and can be stopped.
  if (std::chrono::steady_clock::now() - job_->started <
          std::chrono::milliseconds(m_progressdelay) ||
      job_->progress.Cancelled())
    return;
  const std::string text =
      job_->progress.stage == ProgressStage::Drawing
          ? "Composing the sheet: " + GroupedCount(job_->progress.done.load()) + " of " +
                GroupedCount(job_->progress.total.load()) + " characters"
          : "Composing the sheet: placing " + GroupedCount(job_->progress.total.load()) +
                " characters on the pages";
  if (CWnd* info = GetDlgItem(IDC_SHEETINFO)) info->SetWindowText(text.c_str());
  if (CWnd* stop = GetDlgItem(IDC_STOPSHEET)) stop->ShowWindow(SW_SHOW);
}

void CSheetViewDlg::OnTimer(UINT_PTR) {
  if (!job_) return;
  if (!job_->finished) {
    ShowProgress();
    return;
  }
  if (CWnd* stop = GetDlgItem(IDC_STOPSHEET)) stop->ShowWindow(SW_HIDE);
  job_->thread.join();
  std::unique_ptr<Job> job = std::move(job_);
  if (next_) {
    Start();
    return;
  }
  KillTimer(1);
  if (job->progress.Cancelled()) return;
  if (!job->status.ok()) {
    ShowReason(job->status.message());
    return;
  }
  sheet_ = std::move(job->sheet);
  index_ = std::make_unique<SheetIndex>(sheet_->layout, sheet_->missing);
  parts_ = std::move(job->parts);
  part_ = 0;
  shown_ = std::move(job->first);
  page_list_.ResetContent();
  const bool paged = sheet_->layout.pages.size() > 1;
  // Pages by the number their file and the descriptor give them; a grid by its rows.
  for (const Part& p : parts_)
    page_list_.AddString((paged || parts_.size() == 1 ? std::to_string(p.page)
                                : std::to_string(p.y0) + "-" + std::to_string(p.y1 - 1))
                             .c_str());
  page_list_.SetCurSel(0);
  page_list_.EnableWindow(parts_.size() > 1);
  zoom_ = std::min(zoom_, MaxZoom());
  ShowImage();
  if (!sample_typed_) {
    setting_sample_ = true;
    if (CWnd* text = GetDlgItem(IDC_SAMPLETEXT)) text->SetWindowText(SetText(sheet_->glyphs.set(), 40).c_str());
    setting_sample_ = false;
  }
  ShowSample();
  if (CWnd* info = GetDlgItem(IDC_GLYPHINFO)) info->SetWindowText(kPointHint);
}

void CSheetViewDlg::ShowStatus() {
  if (CWnd* label = GetDlgItem(IDC_ZOOMLABEL)) {
    char text[48];
    if (zoom_ > 0)
      std::snprintf(text, sizeof text, "zoom %dx", zoom_);
    else if (scale_ >= 1)
      std::snprintf(text, sizeof text, "fitted, %dx", static_cast<int>(scale_));
    else
      std::snprintf(text, sizeof text, "fitted, %d %%", std::max(1, static_cast<int>(scale_ * 100)));
    label->SetWindowText(shown_.pixels.empty() ? "" : text);
  }
  if (!sheet_ || shown_.pixels.empty()) return;
  const SheetLayout& layout = sheet_->layout;
  const Part& p = parts_[static_cast<size_t>(part_)];
  const size_t pages = std::max<size_t>(1, layout.pages.size());
  std::string text = std::to_string(shown_.width) + " x " +
                     std::to_string(pages > 1 ? layout.pages[static_cast<size_t>(p.page)].height
                                              : layout.sheet.height) +
                     " pixels";
  if (pages > 1) text += ", page " + std::to_string(p.page) + " of " + GroupedCount(static_cast<long long>(pages));
  if (p.y0 > 0 || p.y1 < (pages > 1 ? layout.pages[static_cast<size_t>(p.page)].height : layout.sheet.height))
    text += ", rows " + std::to_string(p.y0) + " to " + std::to_string(p.y1 - 1);
  text += ", " + GroupedCount(sheet_->glyphs.size()) + " characters";
  if (!sheet_->missing.empty()) text += " (" + GroupedCount(static_cast<long long>(sheet_->missing.size())) + " missing from the face)";
  if (CWnd* info = GetDlgItem(IDC_SHEETINFO)) info->SetWindowText(text.c_str());
}

void CSheetViewDlg::ShowPart(int part) {
  if (!sheet_ || part < 0 || part >= parts() || part == part_) return;
  const Part& p = parts_[static_cast<size_t>(part)];
  SheetImage image;
  if (Status s = ComposeSheetPage(*sheet_, p.page, p.y0, p.y1, &image); !s.ok()) {
    ShowReason(s.message());
    return;
  }
  part_ = part;
  shown_ = std::move(image);
  page_list_.SetCurSel(part);
  zoom_ = std::min(zoom_, MaxZoom());
  ShowImage();
}

void CSheetViewDlg::OnPageChange() { ShowPart(page_list_.GetCurSel()); }

void CSheetViewDlg::ShowReason(const std::string& reason) {
  shown_ = SheetImage();
  index_.reset();
  sheet_.reset();
  parts_.clear();
  part_ = 0;
  page_list_.ResetContent();
  page_list_.EnableWindow(FALSE);
  ShowImage();
  sample_ = SampleLine();
  sample_picture_.SetBitmap(static_cast<const AFX_BITMAP8*>(nullptr));
  if (CWnd* info = GetDlgItem(IDC_SHEETINFO)) info->SetWindowText(reason.c_str());
  if (CWnd* info = GetDlgItem(IDC_GLYPHINFO)) info->SetWindowText("");
}

namespace {

// An RGBA page's chequer: squares of this many sheet pixels.
constexpr int kChequerPixels = 8;

// Straight RGBA pixels over the chequer, which their transparent parts let through.
AFX_BITMAP32 OverChequer(const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
  AFX_BITMAP32 bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      const uint8_t* p = rgba.data() + 4 * i;
      const Rgba color = Rgba{p[0]} << 24 | Rgba{p[1]} << 16 | Rgba{p[2]} << 8 | p[3];
      bitmap.pixels[i] =
          OverGrey(color, kChequerGreys[ChequerSquare(x / kChequerPixels, y / kChequerPixels)]);
    }
  return bitmap;
}

}  // namespace

void CSheetViewDlg::ShowImage() {
  if (!shown_.rgba.empty()) {
    const AFX_BITMAP32 bitmap = OverChequer(shown_.rgba, shown_.width, shown_.height);
    scale_ = picture_.SetBitmap(&bitmap, zoom_);
    ShowStatus();
    return;
  }
  AFX_BITMAP8 bitmap;
  bitmap.width = shown_.width;
  bitmap.height = shown_.height;
  // Lent to the picture, not copied.
  bitmap.pixels.swap(shown_.pixels);
  // The sheets' grey palette: index k is grey level k.
  for (int k = 0; k < 256; ++k) bitmap.palette[k] = RGB(k, k, k);
  scale_ = picture_.SetBitmap(bitmap.pixels.empty() ? nullptr : &bitmap, zoom_);
  bitmap.pixels.swap(shown_.pixels);
  ShowStatus();
}

void CSheetViewDlg::ShowSample() {
  if (!sheet_) return;
  CString text;
  if (CWnd* field = GetDlgItem(IDC_SAMPLETEXT)) field->GetWindowText(text);
  sample_ = SetSampleLine(sheet_->glyphs, sheet_->layout, *index_, DecodeUtf8(text));
  if (!sample_.rgba.empty()) {
    // In colour over the chequer as the pages are, the marks red over it.
    AFX_BITMAP32 bitmap = OverChequer(sample_.rgba, sample_.width, sample_.height);
    for (size_t i = 0; i < sample_.pixels.size(); ++i)
      if (sample_.pixels[i] == kSampleMark) bitmap.pixels[i] = RGB(220, 0, 0);
    sample_picture_.SetBitmap(&bitmap, 0);
    return;
  }
  AFX_BITMAP8 bitmap;
  bitmap.width = sample_.width;
  bitmap.height = sample_.height;
  bitmap.pixels.swap(sample_.pixels);
  // Ink black on white, the marks red.
  for (int k = 0; k < 256; ++k) {
    const int grey = 255 - std::min(255, k * 255 / kSampleInk);
    bitmap.palette[k] = RGB(grey, grey, grey);
  }
  bitmap.palette[kSampleMark] = RGB(220, 0, 0);
  sample_picture_.SetBitmap(&bitmap, 0);
  bitmap.pixels.swap(sample_.pixels);
}

void CSheetViewDlg::OnSampleChange() {
  if (setting_sample_) return;
  sample_typed_ = true;
  ShowSample();
}

void CSheetViewDlg::OnSheetPointer() {
  int x = 0, y = 0;
  if (!sheet_ || !index_ || parts_.empty() || !picture_.GetImagePoint(&x, &y)) return;
  const Part& p = parts_[static_cast<size_t>(part_)];
  const int i = index_->At(p.page, x, y + p.y0);
  if (CWnd* info = GetDlgItem(IDC_GLYPHINFO))
    info->SetWindowText(i < 0 ? kPointHint : DescribeGlyph(*sheet_, *index_, i).c_str());
}

void CSheetViewDlg::OnStop() {
  if (!job_) return;
  job_->progress.cancel = true;
  next_.reset();
  ShowReason("Stopped; a change of the settings composes the sheet again.");
}

int CSheetViewDlg::MaxZoom() const {
  const int64_t pixels = std::max<int64_t>(1, int64_t{shown_.width} * shown_.height);
  int zoom = 1;
  while (zoom < kMaxZoom && pixels * (zoom + 1) * (zoom + 1) <= kMaxShownPixels) ++zoom;
  return zoom;
}

void CSheetViewDlg::OnZoomIn() {
  // From a fitted page, the next whole zoom above the fitted scale.
  zoom_ = zoom_ == 0 ? static_cast<int>(std::floor(scale_)) + 1 : zoom_ + 1;
  zoom_ = std::clamp(zoom_, 1, MaxZoom());
  ShowImage();
}

void CSheetViewDlg::OnZoomOut() {
  zoom_ = zoom_ == 0 ? std::max(1, static_cast<int>(std::ceil(scale_)) - 1) : zoom_ - 1;
  zoom_ = std::max(1, zoom_);
  ShowImage();
}

void CSheetViewDlg::OnFit() {
  zoom_ = 0;
  ShowImage();
}
