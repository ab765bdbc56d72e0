// The preview: an owner-drawn button showing a sample line in the dialog's current font.
#pragma once

#include "stdafx.h"

class CPreviewButton : public CButton {
 public:
  CPreviewButton() = default;
  ~CPreviewButton() override = default;
  // Draws "ABCDEFG abcdefg" at the top-left corner with the font the boxes describe; nothing
  // when the face names a font file that cannot be used.
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  DECLARE_MESSAGE_MAP()
};
