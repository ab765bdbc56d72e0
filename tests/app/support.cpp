/*
 * Drives a dialog from inside its own modal loop, with message boxes and file dialogs answered by
 * code. A Seams object installs those answers for its lifetime, while RunModal queues the test
 * body to run once DoModal is pumping events. The body must call OnNextDialog before the action
 * that opens a second dialog, since that action may block.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <memory>
#include <QTest>
#include <QTimer>

Seams::Seams() {
  previous_box_ = afx::SetMessageBoxHandler([this](const afx::MessageBoxRequest& request) {
    // Recorded first, so onMessage finds its own request at boxes.back(); answer is read last, so
    // onMessage can still change it.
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
  // The installed handlers hold this, so they must go with it; nested Seams must end in reverse
  // order.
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
  // Queued before DoModal blocks, so its event loop fires it.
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
  // Events handled in one pass can post more for the next.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

std::vector<std::string> ListItems(afx::SimpleComboBox* combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->list()->count(); ++i)
    items.push_back(combo->list()->item(i)->text().toStdString());
  return items;
}

void OnNextDialog(CWnd& owner, std::function<void(CDialog&)> act) {
  // Looked for until it is up: an access key clicks its button a moment later.
  auto* poll = new QTimer;
  auto deadline = std::make_shared<QDeadlineTimer>(5000);
  QObject::connect(poll, &QTimer::timeout, [poll, deadline, &owner, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(modal));
    const bool up = dlg && modal != owner.GetSafeHwnd() && modal->isVisible();
    if (!up && !deadline->hasExpired()) return;
    // Stopped before act, whose own event loop could otherwise tick again and call it twice.
    poll->stop();
    poll->deleteLater();
    if (!up) {
      ADD_FAILURE() << "no dialog opened";
      return;
    }
    act(*dlg);
  });
  poll->start(5);
}
