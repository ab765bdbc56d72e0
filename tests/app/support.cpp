#include "support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

Seams::Seams() {
  previous_box_ = afx::SetMessageBoxHandler([this](const afx::MessageBoxRequest& request) {
    boxes.push_back(request);
    if (onMessage) onMessage(request);
    return answer;
  });
  previous_file_ =
      afx::SetFileDialogHandler([this](const afx::FileDialogRequest& request, std::string* path) {
        fileDialogs.push_back(request);
        if (request.chosenFilter) *request.chosenFilter = saveAsType;
        return saveAs ? saveAs(path) : IDCANCEL;
      });
}

Seams::~Seams() {
  afx::SetMessageBoxHandler(previous_box_);
  afx::SetFileDialogHandler(previous_file_);
}

std::vector<std::string> Seams::Messages() const {
  std::vector<std::string> texts;
  for (const auto& b : boxes) texts.push_back(b.text);
  return texts;
}

int RunModal(CDialog& dlg, const std::function<void()>& body) {
  theApp.m_pMainWnd = &dlg;
  QTimer::singleShot(0, [&] {
    Settle();
    body();
    if (IsOpen(dlg)) dlg.EndDialog(kLeftOpen);
  });
  return dlg.DoModal();
}

QWidget* Widget(CWnd& dlg, int id) {
  CWnd* control = dlg.GetDlgItem(id);
  return control ? control->GetSafeHwnd() : nullptr;
}

QLineEdit* EditOf(CWnd& dlg, int id) {
  if (auto* combo = ComboOf(dlg, id)) return combo->edit();
  return dynamic_cast<QLineEdit*>(Widget(dlg, id));
}

afx::SimpleComboBox* ComboOf(CWnd& dlg, int id) {
  return dynamic_cast<afx::SimpleComboBox*>(Widget(dlg, id));
}

QAbstractButton* ButtonOf(CWnd& dlg, int id) { return dynamic_cast<QAbstractButton*>(Widget(dlg, id)); }

bool IsOpen(CWnd& dlg) { return dlg.GetSafeHwnd() && dlg.GetSafeHwnd()->isVisible(); }

void Press(CWnd& dlg, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(dlg.GetSafeHwnd()->windowHandle(), key, modifiers);
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

std::vector<std::string> ListItems(afx::SimpleComboBox* combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->list()->count(); ++i)
    items.push_back(combo->list()->item(i)->text().toStdString());
  return items;
}
