#include "ui/kit/toast.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/gone_watch.h"
#include "ui/kit/modal.h"
#include "ui/kit/shell.h"

namespace brv {

namespace {

// A toast's widest: a long text wraps within the window it stands over
// (or the screen), a little inside its edges, so that all of it is read.
constexpr int kToastMaxWidth = 900;
constexpr int kToastInset = 24;

constexpr const char* kToastStyle =
    "background:#0A0F14;color:#fff;border:1px solid #3E4854;padding:8px 14px;font-size:12px;";

// The height of a toast of one line.
int oneLineHeight() {
  QLabel probe(QStringLiteral("X"));
  probe.setStyleSheet(kToastStyle);
  probe.ensurePolished();
  return probe.sizeHint().height();
}

// `grewBy`, when given, is what the lines past the first (its own, and
// those wrapping made) added to the toast's height.
QLabel* newToast(const QString& text, int room, int* grewBy = nullptr) {
  auto* label = new QLabel(text);
  label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  label->setObjectName("brvToast");
  label->setStyleSheet(kToastStyle);
  label->ensurePolished();
  label->adjustSize();
  const int widest = std::max(160, std::min(kToastMaxWidth, room - 2 * kToastInset));
  const int oneLine = oneLineHeight();
  // adjustSize keeps a window within part of its screen: the text's own
  // width says whether it fits.
  if (label->sizeHint().width() > widest || label->width() < label->sizeHint().width()) {
    label->setWordWrap(true);
    label->setFixedWidth(widest);
    // The label's own height for a width leaves out the sheet's padding,
    // wrapping the text wider than it is drawn and cutting its last lines:
    // the text is measured where it is drawn, the padding and border added.
    const QRect inside = label->contentsRect();
    const QRect needed = label->fontMetrics().boundingRect(
        QRect(0, 0, inside.width(), 1 << 20), Qt::TextWordWrap | label->alignment(), text);
    label->setFixedHeight(needed.height() + label->height() - inside.height());
  }
  if (grewBy) *grewBy = std::max(0, label->height() - oneLine);
  return label;
}

// The x of a toast of `width` centred on `anchor`, kept inside it.
int centredIn(const QRect& anchor, int width) {
  const int x = (anchor.left() + anchor.right()) / 2 - width / 2;
  return std::max(anchor.left(), std::min(x, anchor.right() + 1 - width));
}

// Shows `label` at x, y, or further up or down (by `step`'s sign) past any
// toast still shown there, so that each keeps its text readable; always
// between the top and the foot of the screen it stands on (a main window
// may reach past the screen's foot).
void placeToast(QLabel* label, int x, int y, int step, int ms) {
  const auto withinScreen = [label, x](int* y) {
    const QScreen* screen = QGuiApplication::screenAt(QPoint(x + label->width() / 2, *y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    *y = std::clamp(*y, room.top(), std::max(room.top(), room.bottom() + 1 - label->height()));
  };
  withinScreen(&y);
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
  withinScreen(&y);
  label->move(x, y);
  label->show();
  QTimer::singleShot(ms, label, &QObject::deleteLater);
}

}  // namespace

void showToast(const QString& text, int ms, const QWidget* over) {
  QRect anchor;
  if (over && over->window()->isVisible())
    anchor = over->window()->geometry();
  else if (QWidget* w = shellWindow())
    anchor = w->geometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    anchor = s->availableGeometry();
  int grewBy = 0;
  QLabel* label = newToast(text, anchor.isValid() ? anchor.width() : kToastMaxWidth, &grewBy);
  // A toast of several lines (its own or wrapped) grows upwards from the
  // foot it stands on.
  placeToast(label, centredIn(anchor, label->width()), anchor.bottom() - 90 - grewBy, -1, ms);
}

void showStartupToast(const QString& text, int ms) {
  const auto onScreen = [] {
    const QWidget* shell = shellWindow();
    return !shell ||
           (shell->isVisible() && shell->windowHandle() && shell->windowHandle()->isExposed());
  };
  if (onScreen()) {
    showToast(text, ms);
    return;
  }
  // Looked at every 100 ms; after a minute it is shown however the window
  // stands, so that it is never lost.
  auto* wait = new QTimer(qApp);
  wait->setInterval(100);
  auto tries = std::make_shared<int>(600);
  QObject::connect(wait, &QTimer::timeout, wait, [wait, tries, onScreen, text, ms] {
    if (!onScreen() && --*tries > 0) return;
    wait->deleteLater();
    // The window's first picture is painted on the turn after its exposure.
    QTimer::singleShot(0, qApp, [text, ms] { showToast(text, ms); });
  });
  wait->start();
}

void showFieldToast(const QString& text, int ms, const QWidget* field) {
  if (!field || !field->isVisible()) {
    showToast(text, ms, field);
    return;
  }
  const QRect at(field->mapToGlobal(QPoint(0, 0)), field->size());
  QScreen* screen = field->screen();
  const QRect room =
      screen ? screen->availableGeometry() : QRect(at.topLeft(), QSize(1 << 20, 1 << 20));
  QLabel* label = newToast(text, screen ? room.width() : kToastMaxWidth);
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
// over it. A window closed already is none: the platform may still name a
// dialog just answered as the active window, and such a dialog is often
// deleted later, from the question's own event loop.
QWidget* messageParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow())
    if (active->windowType() != Qt::ToolTip && active->isVisible()) return active;
  return shellWindow();
}

}  // namespace

bool askYesNo(const QString& text, const QString& title) {
  return showMessage(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                     messageParent()) == QMessageBox::Yes;
}

bool askYesNoAbout(const QString& text, const QString& title, std::function<bool()> present,
                   const QString& gone) {
  return showMessage(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                     messageParent(), [&](QMessageBox& box) {
                       endWhenGone(box, std::move(present), gone);
                     }) == QMessageBox::Yes;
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
