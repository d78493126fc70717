#include "ui/kit/toast.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/modal.h"
#include "ui/main_window.h"

namespace brv {

void showToast(const QString& text, int ms, const QWidget* over) {
  auto* label = new QLabel(text);
  label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  label->setObjectName("brvToast");
  label->setStyleSheet(
      "background:#0A0F14;color:#fff;border:1px solid #3E4854;padding:8px 14px;font-size:12px;");
  label->adjustSize();
  QRect anchor;
  if (over && over->window()->isVisible())
    anchor = over->window()->geometry();
  else if (QWidget* w = MainWindow::instance())
    anchor = w->geometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    anchor = s->availableGeometry();
  label->move((anchor.left() + anchor.right()) / 2 - label->width() / 2, anchor.bottom() - 90);
  label->show();
  QTimer::singleShot(ms, label, &QObject::deleteLater);
}

bool askYesNo(const QString& text, const QString& title) {
  return showMessage(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                     MainWindow::instance()) == QMessageBox::Yes;
}

void showError(const QString& text, const QString& title) {
  qWarning("%s", qPrintable(text));
  showMessage(QMessageBox::Warning, title, text, QMessageBox::Ok, MainWindow::instance());
}

void closeInputConfirm(InputList& inputs, const std::string& key) {
  Store& store = Store::get();
  const InputState* input = store.input(key);
  if (!input || store.production.ui.locked) return;
  if (store.settings.options.confirmInputClose &&
      !askYesNo("Close " + QString::fromStdString(input->title) + "?"))
    return;
  inputs.remove(key);
}

}  // namespace brv
