// The converter dialog and the About box.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "glyphtable.h"
#include "export.h"
#include "optionsd.h"
#include "previewb.h"
#include "sampleline.h"
#include "resource.h"
#include "status.h"
#include "stdafx.h"

class CAboutDlg : public CDialog {
 public:
  enum { IDD = IDD_ABOUTBOX };
  CAboutDlg();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  DECLARE_MESSAGE_MAP()
};

// Asks which face of a collection to draw.
class CFaceDlg : public CDialog {
 public:
  enum { IDD = IDD_FACECHOICE };
  CFaceDlg(std::vector<std::string> faces, CWnd* pParent = nullptr);

  int m_face = 0;  // the index chosen

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

 private:
  std::vector<std::string> faces_;
};

// Asks for a font file, opening in the folder a font was opened from last and keeping the
// one chosen; empty when declined.
std::string AskFontFile(CWnd* parent);
// The face of the font file path to draw: the first, or the one chosen when it is a collection
// (name then the face's). False when declined, or after saying why the file cannot be used.
bool AskFontFace(const std::string& path, CWnd* parent, int* index, std::string* name);

// A yes-or-no question that a worker thread puts to the user and waits for; the dialog's
// thread asks it while it waits for the work.
class CWorkQuestion {
 public:
  // On the worker: asks text, blocking until the answer.
  bool Ask(const std::string& text);
  // On the dialog's thread: asks the question waiting, if any.
  void AskWaiting();

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::string text_;      // the question waiting; empty for none
  bool waiting_ = false;  // a question is out
  bool answer_ = false;
  bool asking_ = false;   // the dialog's thread is in its message box
};

// Shows how far an export has come, with Cancel, until finished says it is over. Cancel asks
// the work to stop and waits for it. A question of the work is asked while it waits.
class CProgressDlg : public CDialog {
 public:
  enum { IDD = IDD_PROGRESS };
  CProgressDlg(Progress* progress, std::function<bool()> finished, CWnd* pParent = nullptr,
               CWorkQuestion* question = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);

  DECLARE_MESSAGE_MAP()

 private:
  Progress* progress_;
  std::function<bool()> finished_;
  CWorkQuestion* question_;
  CProgressCtrl bar_;
};

// The sheet as it will be written, beside the converter dialog: prepared by the core on a
// thread of its own for each change of the settings (a result overtaken by a later change
// dropped), then shown a page at a time, each page composed when it is chosen, zoomed by whole
// pixels or fitted to the frame. The glyph under the pointer is described, and a line of text
// is set with the sheet as an engine sets it.
class CSheetViewDlg : public CDialog {
 public:
  enum { IDD = IDD_SHEETVIEW };
  CSheetViewDlg();
  ~CSheetViewDlg() override;

  // Composes the sheet of settings laid out as layout says, stopping the composition of
  // earlier ones.
  void Compose(const ExportSettings& settings, const LayoutOptions& layout);
  // Shows why there is no sheet for the settings, instead of one.
  void ShowReason(const std::string& reason);
  // Whether a composition is under way.
  bool Busy() const { return job_ != nullptr; }
  // The zoom: whole pixels, or 0 while the page is fitted to the frame.
  int zoom() const { return zoom_; }
  // The scale the page is shown at.
  double scale() const { return scale_; }
  // The part of the sheet shown, as the core composed it; empty while there is none.
  const SheetImage& image() const { return shown_; }
  // The parts the sheet is shown in: its pages, a grid too large to show whole in bands of
  // cell rows; and the one shown.
  int parts() const { return static_cast<int>(parts_.size()); }
  int part() const { return part_; }
  void ShowPart(int part);
  // The sheet prepared; null while there is none.
  const SheetPreview* sheet() const { return sheet_.get(); }
  // The sample line as last set.
  const SampleLine& sample() const { return sample_; }

  static constexpr int kMaxZoom = 16;
  // A part shown holds at most this many pixels, and its zoomed picture four bytes for each of
  // at most kMaxShownPixels screen pixels.
  static constexpr int64_t kMaxPartPixels = 8 << 20;
  static constexpr int64_t kMaxShownPixels = 16 << 20;
  int m_progressdelay = 500;  // milliseconds a composition runs before it shows its progress

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnZoomIn();
  afx_msg void OnZoomOut();
  afx_msg void OnFit();
  afx_msg void OnStop();
  afx_msg void OnPageChange();
  afx_msg void OnSampleChange();
  afx_msg void OnSheetPointer();

  DECLARE_MESSAGE_MAP()

 private:
  struct Job;
  // A part of the sheet: rows [y0, y1) of a page.
  struct Part {
    int page;
    int32_t y0, y1;
  };
  void Start();
  void ShowProgress();
  void ShowImage();
  void ShowStatus();
  void ShowSample();
  // The largest whole-pixel zoom whose picture of the part stays within kMaxShownPixels.
  int MaxZoom() const;

  std::unique_ptr<Job> job_;         // the composition running, if any
  struct Request {
    ExportSettings settings;
    LayoutOptions layout;
  };
  std::unique_ptr<Request> next_;  // what to compose once it ends
  std::unique_ptr<SheetPreview> sheet_;
  std::unique_ptr<SheetIndex> index_;
  std::vector<Part> parts_;
  int part_ = 0;
  SheetImage shown_;
  SampleLine sample_;
  bool sample_typed_ = false;  // the sample text is the user's, not the set's own
  bool setting_sample_ = false;
  int zoom_ = 1;
  double scale_ = 1;
  CStatic picture_;
  CStatic sample_picture_;
  CComboBox page_list_;
};

class CGlyphgridDlg : public CDialog {
 public:
  enum { IDD = IDD_GLYPHGRID_DIALOG };
  explicit CGlyphgridDlg(CWnd* pParent = nullptr);

  // A new font for the face, style and size the three boxes show now, eight times taller
  // when big; never null, and the caller deletes it. A size whose height does not fit 16
  // bits gives a font without a face, and the reason in *status when status is given.
  CFont* GetFont(int big, Status* status = nullptr);
  // The export's request from the boxes' texts, rendering and the options; an error when the
  // options' characters cannot be had.
  Status Request(const Rendering& rendering, ExportSettings* settings);
  // What a BMFont export, and the sheet view, add to the request from the options: the
  // layout, a distance field and the effects, which the other formats are written without
  // (they keep the grid); an error saying what to change.
  Status BmfontRequest(ExportSettings* settings, LayoutOptions* layout) const;

  GlyphTable chars{DefaultCharSet()};  // entry i holds the set's character i
  CPreviewButton m_preview;
  CEdit m_mincolortext;
  CEdit m_maxcolortext;
  CComboBox m_stylelist;
  CComboBox m_sizelist;
  CComboBox m_fontlist;
  CString m_font;
  CString m_size;
  CString m_style;
  int16_t m_maxcolor;
  int16_t m_mincolor;
  int16_t m_outputmode;  // 0 Monochrome, 1 Antialiased
  HICON m_hIcon;
  DialogOptions m_options;  // the Options dialog's, from the user's settings
  std::unique_ptr<CSheetViewDlg> m_sheetview;  // made when first asked for
  int m_progressdelay = 500;  // milliseconds an export runs before it shows its progress
  // The font file last chosen by Browse or a drop, and its face: the face box naming that
  // file draws that face.
  std::string m_facefile;
  int m_faceindex = 0;
  std::string m_facename;  // the face chosen of a collection; empty for a file of one face

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Composes the sheet from chars, captured with the colour range, and writes the outputs the
  // Save As answer asked for: the pipeline's last step.
  Status SaveChars(const ExportOutputs& outputs, const FontMetrics& metrics);

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnQuit();
  afx_msg void OnExport();
  afx_msg void OnAntialiased();
  afx_msg void OnMonochrome();
  afx_msg void OnChange();
  afx_msg void OnBrowse();
  afx_msg void OnOptions();
  // The dialog's whole state saved as a project of one font, and a project's font opened into
  // it (dialogproject.cpp); the system menu's entries for them.
  void OnSaveProject();
  void OnOpenProject();
  static void AppendProjectEntries(CMenu* menu);
  afx_msg void OnDropFiles(HDROP hDropInfo);
  // Puts a font file into the face box, asking for the face of a collection; a file that is
  // no font is refused with the reason.
  void ChooseFontFile(const std::string& path);
  afx_msg void OnSheet();
  // Beside the face box, the face of the collection it names, if it does.
  void ShowFaceIndex();
  afx_msg void OnColorChange();
  // Composes the sheet view anew, when it is shown, from the settings the controls show now.
  void RefreshSheet();
  // The source of the font the face box names: the face chosen for a collection, the hinting.
  gdi::FontSource Source(const std::string& face) const;

  DECLARE_MESSAGE_MAP()
};

// Where a window goes beside its owner: right of it, else left of it, as high as the owner
// where the work area allows; none when neither side has room.
std::optional<CRect> PlaceBeside(const CRect& owner, const CRect& window, const CRect& area);

// What shows through colours that are not opaque: a chequer of two greys, in squares.
inline constexpr int kChequerGreys[2] = {153, 102};
// Whether square x, y of the chequer (counted from the top-left) is the second grey.
inline bool ChequerSquare(int x, int y) { return ((x ^ y) & 1) != 0; }
// A colour (straight alpha) over an opaque grey, as the screen shows it.
COLORREF OverGrey(Rgba color, int grey);

// The message box of an error: its sentence, then on a line of its own the system's reason
// where there is one.
void ShowError(const Status& status);

// Adds each font family to the face box (lParam) once, whatever its letter case.
int enumfontproc(LOGFONT* lpelfe, TEXTMETRIC* lpntme, int FontType, LPARAM lParam);
