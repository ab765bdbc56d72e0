// The dialog data exchange: members to controls and back, with validation.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

#include "afximpl.h"
#include "afxwin.h"

namespace {
// Finds the line edit behind a control: the one inside a SimpleComboBox, or the control itself. A
// null hWnd falls through both casts and gives null, so callers need only one check.
QLineEdit* EditOf(HWND hWnd) {
  if (auto* combo = dynamic_cast<afx::SimpleComboBox*>(hWnd)) return combo->edit();
  return dynamic_cast<QLineEdit*>(hWnd);
}
}  // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// Records the control as the last one used, which is where Fail looks later. The edit flag is
// cleared here, so a failure after a check box or radio button moves no focus.
HWND CDataExchange::PrepareCtrl(int nIDC) {
  afx::DialogWindow* window = afx::DialogOf(m_pDlgWnd->GetSafeHwnd());
  last_control_ = window ? window->ControlWidget(nIDC) : nullptr;
  last_is_edit_ = false;
  return last_control_;
}

// PrepareCtrl resets last_is_edit_, so the flag has to be set after that call.
HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND hWnd = PrepareCtrl(nIDC);
  last_is_edit_ = true;
  return hWnd;
}

// Once failed_ is set, the exchange functions below return at once, so the first failure ends the
// pass and the members after it keep their values.
void CDataExchange::Fail() {
  failed_ = true;
  if (!last_is_edit_) return;
  if (QLineEdit* edit = EditOf(last_control_)) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
  }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // A control that is already bound is skipped, so running the exchange again over the same
  // members does not bind twice.
  if (pDX->Failed() || rControl.GetSafeHwnd()) return;
  pDX->PrepareCtrl(nIDC);
  rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  if (pDX->Failed()) return;
  auto* combo = dynamic_cast<afx::SimpleComboBox*>(pDX->PrepareCtrl(nIDC));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    value = combo->edit()->text().toStdString();
    return;
  }
  const QString text = QString::fromStdString(value);
  // A text found in the list selects its row; any other text goes into the edit as it is.
  const int row = combo->Find(-1, text, false);
  if (row != CB_ERR)
    combo->Select(row, false);
  else
    combo->edit()->setText(text);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int16_t& value) {
  if (pDX->Failed()) return;
  QLineEdit* edit = EditOf(pDX->PrepareEditCtrl(nIDC));
  if (!edit) return;
  if (!pDX->m_bSaveAndValidate) {
    edit->setText(QString::number(value));
    return;
  }
  // Parsed into a local first, so a rejected text leaves the member with its old value.
  int16_t read = 0;
  const AFX_TEXTRULES& rules = AfxGetTextRules();
  if (!rules.pfnParseInteger(edit->text().toStdString(), &read)) {
    AfxMessageBox(rules.pszNotAnInteger, MB_ICONEXCLAMATION);
    pDX->Fail();
    return;
  }
  value = read;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  if (pDX->Failed()) return;
  QLineEdit* edit = EditOf(pDX->PrepareEditCtrl(nIDC));
  if (!edit) return;
  if (pDX->m_bSaveAndValidate)
    value = edit->text().toStdString();
  else
    edit->setText(QString::fromStdString(value));
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  if (pDX->Failed()) return;
  HWND control = pDX->PrepareCtrl(nIDC);
  if (auto* list = dynamic_cast<QComboBox*>(control)) {
    // Loading an index past the end clears the selection: with 3 rows, index 5 becomes -1.
    if (pDX->m_bSaveAndValidate)
      index = list->currentIndex();
    else
      list->setCurrentIndex(index < list->count() ? index : -1);
  } else if (auto* combo = dynamic_cast<afx::SimpleComboBox*>(control)) {
    if (pDX->m_bSaveAndValidate)
      index = combo->CurrentRow();
    else if (index >= 0 && index < combo->list()->count())
      combo->Select(index, false);
    else
      combo->Highlight(CB_ERR);
  }
}

// Checks only while saving. It names no control of its own: Fail returns the focus to the control
// prepared last, so this call belongs directly after the DDX_Text of the same value.
void DDV_MinMaxInt(CDataExchange* pDX, int16_t value, int minVal, int maxVal) {
  if (pDX->Failed() || !pDX->m_bSaveAndValidate) return;
  if (value >= minVal && value <= maxVal) return;
  AfxMessageBox(AfxGetTextRules().pfnRangeMessage(minVal, maxVal), MB_ICONEXCLAMATION);
  pDX->Fail();
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  if (pDX->Failed()) return;
  auto* box = dynamic_cast<QAbstractButton*>(pDX->PrepareCtrl(nIDC));
  if (!box) return;
  if (pDX->m_bSaveAndValidate)
    value = box->isChecked() ? 1 : 0;
  else
    box->setChecked(value != 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int16_t& value) {
  if (pDX->Failed()) return;
  pDX->PrepareCtrl(nIDC);
  afx::DialogWindow* window = afx::DialogOf(pDX->m_pDlgWnd->GetSafeHwnd());
  if (!window) return;
  const std::vector<QAbstractButton*> buttons = window->RadioGroup(nIDC);
  if (pDX->m_bSaveAndValidate) {
    // The value is the position within the group, counted from 0, and stays -1 when no button is
    // checked.
    value = -1;
    for (size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i]->isChecked()) value = static_cast<int16_t>(i);
    return;
  }
  // Unchecking every button of an exclusive group takes it out of exclusive mode a moment.
  QButtonGroup* group = buttons.empty() ? nullptr : buttons.front()->group();
  const bool exclusive = group && group->exclusive();
  if (group) group->setExclusive(false);
  // A value of 1 checks the second button and unchecks the others; -1 matches no position and
  // leaves them all unchecked.
  for (size_t i = 0; i < buttons.size(); ++i)
    buttons[i]->setChecked(static_cast<int>(i) == value);
  if (group) group->setExclusive(exclusive);
}
