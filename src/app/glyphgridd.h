// The converter dialog and the About box.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "glyphtable.h"
#include "export.h"
#include "optionsd.h"
#include "previewb.h"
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

class CGlyphgridDlg : public CDialog {
 public:
  enum { IDD = IDD_GLYPHGRID_DIALOG };
  explicit CGlyphgridDlg(CWnd* pParent = nullptr);

  // A new font for the face, style and size the three boxes show now, eight times taller
  // when big; never null, and the caller deletes it. A size whose height does not fit 16
  // bits gives a font without a face, and the reason in *status when status is given.
  CFont* GetFont(int big, Status* status = nullptr);

  GlyphTable chars{DefaultCharSet()};  // entry i holds the set's character i
  CharSet m_charset = DefaultCharSet();  // the characters an export captures, in sheet order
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
  // The font file last chosen by Browse or a drop, and its face: the face box naming that
  // file draws that face.
  std::string m_facefile;
  int m_faceindex = 0;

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
  afx_msg void OnDropFiles(HDROP hDropInfo);
  // Puts a font file into the face box, asking for the face of a collection; a file that is
  // no font is refused with the reason.
  void ChooseFontFile(const std::string& path);

  DECLARE_MESSAGE_MAP()
};

// Adds each font family to the face box (lParam) once, whatever its letter case.
int enumfontproc(LOGFONT* lpelfe, TEXTMETRIC* lpntme, int FontType, LPARAM lParam);
