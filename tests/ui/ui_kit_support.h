// Helpers of the UI kit's tests: answering modal widgets in order, and
// finding toasts.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <functional>
#include <vector>

#include "top_windows.h"
#include "ui/kit/modal.h"

namespace brv::test {

// Answers the modal widgets that come up, in order, one step each; a
// widget beyond the steps is closed. Records what each looked like.
class ModalAnswers {
 public:
  using Step = std::function<void(QWidget&)>;

  explicit ModalAnswers(std::vector<Step> steps) : steps_(std::move(steps)) {
    setModalAnswerer([this](QWidget& modal) {
      QString text = modal.windowTitle();
      for (QLabel* l : modal.findChildren<QLabel*>())
        if (!l->text().isEmpty()) text += " | " + l->text();
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) text += " | " + box->text();
      seen << text;
      if (next_ < steps_.size())
        steps_[next_++](modal);
      else
        modal.close();
    });
  }
  ~ModalAnswers() { setModalAnswerer({}); }
  ModalAnswers(const ModalAnswers&) = delete;
  ModalAnswers& operator=(const ModalAnswers&) = delete;

  int count() const { return static_cast<int>(seen.size()); }
  QStringList seen;

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
};

inline ModalAnswers::Step press(const QString& text) {
  return [text](QWidget& modal) {
    if (!clickModalButton(modal, text)) {
      ADD_FAILURE() << "no button " << text.toStdString() << " in " << modal.windowTitle().toStdString();
      modal.close();
    }
  };
}

inline ModalAnswers::Step closeIt() {
  return [](QWidget& modal) { modal.close(); };
}

inline ModalAnswers::Step pick(const QString& path) {
  return [path](QWidget& modal) {
    auto* menu = qobject_cast<QMenu*>(&modal);
    if (!menu || !chooseMenuPath(*menu, path)) {
      ADD_FAILURE() << "no menu entry " << path.toStdString();
      modal.close();
    }
  };
}

// Accepts a file dialog with `path`; an empty path cancels it.
inline ModalAnswers::Step fileAnswer(const QString& path) {
  return [path](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    if (!dialog) {
      ADD_FAILURE() << "not a file dialog: " << modal.windowTitle().toStdString();
      modal.close();
      return;
    }
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
  };
}

// Runs `step` on the dialog, then presses `button`.
inline ModalAnswers::Step then(std::function<void(QWidget&)> step, const QString& button) {
  return [step, button](QWidget& modal) {
    step(modal);
    clickModalButton(modal, button);
  };
}

// The texts of the toasts on screen, in no particular order.
inline QStringList toastTexts() {
  QStringList out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "brvToast" && w->isVisible()) out << static_cast<QLabel*>(w)->text();
  return out;
}

// Deletes the objects that asked for deleteLater.
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

inline void clearToasts() {
  for (const QPointer<QWidget>& w : topLevelWindows())
    if (w && w->objectName() == "brvToast") delete w.data();
}

}  // namespace brv::test
