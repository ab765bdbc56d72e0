#include "glyphgridd.h"

#include <filesystem>
#include <span>
#include <string>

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
END_MESSAGE_MAP()

int enumfontproc(LOGFONT* lpelfe, TEXTMETRIC*, int, LPARAM lParam) {
  auto* combo = reinterpret_cast<CComboBox*>(lParam);
  if (combo->FindStringExact(-1, lpelfe->lfFaceName) == CB_ERR) combo->AddString(lpelfe->lfFaceName);
  return 1;
}

BOOL CGlyphgridDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  CMenu* pSysMenu = GetSystemMenu(FALSE);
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

CFont* CGlyphgridDlg::GetFont(int big, Status* status) {
  CString size, fontname, style;
  m_sizelist.GetWindowText(size);
  m_fontlist.GetWindowText(fontname);
  m_stylelist.GetWindowText(style);
  gdi::FontSource source;
  source.face_index = fontname == m_facefile ? m_faceindex : 0;
  source.hinting = m_options.hinting;
  auto* font = new CFont;
  const Status made = CreateFontFromTexts(fontname, style, size, big, source, font);
  if (status) *status = made;
  return font;
}

Status CGlyphgridDlg::SaveChars(const ExportOutputs& outputs, const FontMetrics& metrics) {
  return WriteOutputs(outputs, chars, metrics);
}

namespace {

// The Save As filter: every format of the table, then all files.
std::string SaveAsFilter() {
  std::string filter;
  for (const FormatInfo& f : Formats())
    filter += std::string(f.label) + "|*" + f.endings[0] + "|";
  return filter + "All Files (*.*)|*.*||";
}

// What a Save As answer asks for: the typed name's ending where it names a format, else the
// type chosen (1 for the table's first format). A file that names the sheet (BMFont's
// NAME.fnt) gets its sheet NAME.png beside it; one that holds the sheet itself (the C header)
// is written alone.
ExportOutputs OutputsOfSaveAs(const std::string& path, DWORD type) {
  const std::span<const FormatInfo> formats = Formats();
  const FormatInfo* chosen = type >= 1 && type <= formats.size() ? &formats[type - 1] : nullptr;
  // The type chosen stands when the name has its ending: formats may share one (.h).
  if (!chosen || !HasEnding(*chosen, path))
    for (const FormatInfo& f : formats)
      if (f.role == FormatRole::Sheet ? HasEnding(f, path) : EndsWith(path, f.endings[0])) {
        chosen = &f;
        break;
      }
  if (!chosen || chosen->role == FormatRole::Sheet)
    return ExportOutputs::Sheet(path, chosen);
  const std::string ending = chosen->endings[0];
  const bool ends = EndsWith(path, ending);
  const std::string name = ends ? path.substr(0, path.size() - ending.size()) : path;
  ExportOutputs outputs;
  if (chosen->needs & kNamesSheet) outputs.files.push_back({FindFormat("png"), name + ".png"});
  outputs.files.push_back({chosen, ends ? path : path + ending});
  return outputs;
}

}  // namespace

void CGlyphgridDlg::OnExport() {
  if (!UpdateData(TRUE)) return;

  CFileDialog dlg(FALSE, "pcx", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  SaveAsFilter().c_str(), this);
  dlg.m_ofn.lpstrTitle = "Export Font";
  if (dlg.DoModal() != IDOK) return;
  ExportOutputs outputs = OutputsOfSaveAs(dlg.GetPathName(), dlg.m_ofn.nFilterIndex);
  outputs.check_places_first = false;
  // Save As asked only about the name chosen; a BMFont's sheet beside it would be replaced too.
  const OutputFile* sheet = outputs.sheet();
  if (sheet && outputs.files.size() > 1 && std::filesystem::exists(sheet->path) &&
      AfxMessageBox(std::filesystem::path(sheet->path).filename().string() +
                        " already exists.\nDo you want to replace it?",
                    MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;

  // The boxes' texts as GetFont reads them, the mode and range as the exchange left them.
  CString face, style, size;
  m_fontlist.GetWindowText(face);
  m_stylelist.GetWindowText(style);
  m_sizelist.GetWindowText(size);
  ExportSettings settings;
  settings.face = face;
  settings.style = style;
  settings.size = size;
  settings.rendering = {m_outputmode > 0 ? 1 : 0, m_mincolor, m_maxcolor};
  settings.charset = m_charset;

  // A file that failed is removed and one it would have replaced is left as it was; the box
  // shows the sentence without the system's reason.
  BeginWaitCursor();
  const Status status = RunExport(settings, outputs, &chars);
  if (!status.ok()) AfxMessageBox(status.message(), MB_OK, 0);
  EndWaitCursor();
}

void CGlyphgridDlg::OnAntialiased() {
  m_maxcolortext.EnableWindow(TRUE);
  m_mincolortext.EnableWindow(TRUE);
}

void CGlyphgridDlg::OnMonochrome() {
  m_maxcolortext.EnableWindow(FALSE);
  m_mincolortext.EnableWindow(FALSE);
}

void CGlyphgridDlg::OnChange() { m_preview.Invalidate(TRUE); }

void CGlyphgridDlg::OnBrowse() {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY,
                  "Font Files|*.ttf;*.otf;*.ttc;*.otc;*.pfa;*.pfb;*.bdf;*.pcf;*.pcf.gz|"
                  "All Files (*.*)|*.*||",
                  this);
  dlg.m_ofn.lpstrTitle = "Font File";
  if (dlg.DoModal() == IDOK) ChooseFontFile(dlg.GetPathName());
}

void CGlyphgridDlg::OnDropFiles(HDROP hDropInfo) {
  // The first file of the drop; a font is one file.
  if (DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0) == 0) return;
  std::string path(DragQueryFile(hDropInfo, 0, nullptr, 0), '\0');
  DragQueryFile(hDropInfo, 0, path.data(), static_cast<UINT>(path.size() + 1));
  ChooseFontFile(path);
}

void CGlyphgridDlg::ChooseFontFile(const std::string& path) {
  const std::vector<std::string> faces = gdi::FontFileFaces(path);
  if (faces.empty()) {
    // The reason the font file cannot be used, as the export would give it.
    CFont font;
    const Status s = CreateFontFromTexts(path, "Regular", "12", 0, gdi::FontSource{path}, &font);
    AfxMessageBox(s.ok() ? path + " is not a font file." : s.message());
    return;
  }
  int index = 0;
  if (faces.size() > 1) {
    CFaceDlg dlg(faces, this);
    if (dlg.DoModal() != IDOK) return;
    index = dlg.m_face;
  }
  m_facefile = path;
  m_faceindex = index;
  m_fontlist.SetWindowText(path.c_str());
  // The list shows no family for a file.
  m_fontlist.SetCurSel(-1);
  OnChange();
}

void CGlyphgridDlg::OnOptions() {
  COptionsDlg dlg(&m_options, [this] { return std::unique_ptr<CFont>(GetFont(0)); }, this);
  if (dlg.DoModal() == IDOK) OnChange();
}
