#include "ui/kit/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <QWidget>

namespace brv {

namespace {

// The value control `widget` is or is a part of (the line edit of a spin
// box or of an editable combo box), or null. A scroll bar is a slider too,
// but the page's own: it keeps the wheel. A tab bar on a page (the
// Fullscreen 1-4 and External 1-4 selectors) counts: its wheel switches
// the slot the page shows.
bool isValueControl(QWidget* widget) {
  return qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
         qobject_cast<QTabBar*>(widget) ||
         (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget));
}

QWidget* valueControl(QWidget* widget) {
  if (isValueControl(widget)) return widget;
  QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
  return parent && isValueControl(parent) ? parent : nullptr;
}

// The scrolling page `control` sits in: the nearest scroll area above it
// in its window.
QAbstractScrollArea* scrollingPage(QWidget* control) {
  for (QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
  return nullptr;
}

class WheelGuard : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel && event->type() != QEvent::Polish)
      return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* control = widget ? valueControl(widget) : nullptr;
    if (!control) return QObject::eventFilter(watched, event);
    // The wheel gives no focus: a wheel that passes over a control must
    // not make it the one that takes the next turns.
    if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    if (event->type() != QEvent::Wheel || control->hasFocus())
      return QObject::eventFilter(watched, event);
    QAbstractScrollArea* page = scrollingPage(control);
    if (!page) return QObject::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* viewport = page->viewport();
    const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
    QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                          wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                          wheel->source());
    QCoreApplication::sendEvent(viewport, &forwarded);
    // Taken either way: the control never turns, whether the page could
    // scroll further or not.
    wheel->accept();
    return true;
  }
};

}  // namespace

void installWheelGuard() {
  static WheelGuard* guard = nullptr;
  if (guard || !qApp) return;
  guard = new WheelGuard(qApp);
  qApp->installEventFilter(guard);
}

}  // namespace brv
