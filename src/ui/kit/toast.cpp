#include "ui/kit/toast.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/modal.h"
#include "ui/kit/shell.h"

namespace brv {

namespace {

QLabel* newToast(const QString& text) {
  auto* label = new QLabel(text);
  label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  label->setObjectName("brvToast");
  label->setStyleSheet(
      "background:#0A0F14;color:#fff;border:1px solid #3E4854;padding:8px 14px;font-size:12px;");
  label->adjustSize();
  return label;
}

// Shows `label` at x, y, or further up or down (by `step`'s sign) past any
// toast still shown there, so that each keeps its text readable.
void placeToast(QLabel* label, int x, int y, int step, int ms) {
  for (bool moved = true; moved;) {
    moved = false;
    for (QWidget* shown : QApplication::topLevelWidgets()) {
      if (shown == label || shown->objectName() != QLatin1String("brvToast") || !shown->isVisible())
        continue;
      if (shown->geometry().intersects(QRect(x, y, label->width(), label->height()))) {
        y = step < 0 ? shown->y() - label->height() - 4 : shown->geometry().bottom() + 5;
        moved = true;
      }
    }
  }
  label->move(x, y);
  label->show();
  QTimer::singleShot(ms, label, &QObject::deleteLater);
}

}  // namespace

void showToast(const QString& text, int ms, const QWidget* over) {
  QLabel* label = newToast(text);
  QRect anchor;
  if (over && over->window()->isVisible())
    anchor = over->window()->geometry();
  else if (QWidget* w = shellWindow())
    anchor = w->geometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    anchor = s->availableGeometry();
  const int x = (anchor.left() + anchor.right()) / 2 - label->width() / 2;
  placeToast(label, x, anchor.bottom() - 90, -1, ms);
}

void showFieldToast(const QString& text, int ms, const QWidget* field) {
  if (!field || !field->isVisible()) {
    showToast(text, ms, field);
    return;
  }
  QLabel* label = newToast(text);
  const QRect at(field->mapToGlobal(QPoint(0, 0)), field->size());
  QScreen* screen = field->screen();
  const QRect room =
      screen ? screen->availableGeometry() : QRect(at.topLeft(), QSize(1 << 20, 1 << 20));
  const int x =
      std::clamp(at.left(), room.left(), std::max(room.left(), room.right() + 1 - label->width()));
  // Below the field; above it when the screen ends first.
  if (at.bottom() + 4 + label->height() <= room.bottom())
    placeToast(label, x, at.bottom() + 4, 1, ms);
  else
    placeToast(label, x, at.top() - 4 - label->height(), -1, ms);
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
