#include "ui/kit/toast.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/modal.h"
#include "ui/kit/shell.h"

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
  else if (QWidget* w = shellWindow())
    anchor = w->geometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    anchor = s->availableGeometry();
  // A toast still shown where this one goes keeps its text readable: the
  // new one is stacked above it.
  const int x = (anchor.left() + anchor.right()) / 2 - label->width() / 2;
  int y = anchor.bottom() - 90;
  for (bool moved = true; moved;) {
    moved = false;
    for (QWidget* shown : QApplication::topLevelWidgets()) {
      if (shown == label || shown->objectName() != QLatin1String("brvToast") || !shown->isVisible())
        continue;
      if (shown->geometry().intersects(QRect(x, y, label->width(), label->height()))) {
        y = shown->y() - label->height() - 4;
        moved = true;
      }
    }
  }
  label->move(x, y);
  label->show();
  QTimer::singleShot(ms, label, &QObject::deleteLater);
}

namespace {

// A question or an error stands over the window the operator works in, so
// closing it gives that window back instead of raising the main window
// over it.
QWidget* messageParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow())
    if (active->windowType() != Qt::ToolTip) return active;
  return shellWindow();
}

}  // namespace

bool askYesNo(const QString& text, const QString& title) {
  return showMessage(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                     messageParent()) == QMessageBox::Yes;
}

void showError(const QString& text, const QString& title) {
  qWarning("%s", qPrintable(text));
  showMessage(QMessageBox::Warning, title, text, QMessageBox::Ok, messageParent());
}

void closeInputConfirm(InputList& inputs, const std::string& key) {
  Store& store = Store::get();
  const InputState* input = std::as_const(store).input(key);
  if (!input || store.production.ui.locked) return;
  if (store.settings.options.confirmInputClose &&
      !askYesNo("Close " + QString::fromStdString(input->title) + "?"))
    return;
  inputs.remove(key);
}

}  // namespace brv
