#include "previewb.h"

#include "fontdesc.h"
#include "glyphgridd.h"

BEGIN_MESSAGE_MAP(CPreviewButton, CButton)
END_MESSAGE_MAP()

void CPreviewButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* cdc = CWindowDC::FromHandle(lpDrawItemStruct->hDC);
  auto* dlg = static_cast<CGlyphgridDlg*>(GetParent());
  // The font of a Monochrome export, whatever the output mode.
  CFont* font = dlg->GetFont(0);
  CFont* oldfont = cdc->SelectObject(font);
  // A font file that cannot be used shows nothing: the context's own font would stand in for
  // a file that the export then refuses.
  CString face;
  dlg->m_fontlist.GetWindowText(face);
  if (oldfont || FaceTextFile(face).empty()) {
    static constexpr char kSample[] = "ABCDEFG abcdefg";
    cdc->TextOut(0, 0, kSample, sizeof kSample - 1);
  }
  cdc->SelectObject(oldfont);
  delete font;
}
