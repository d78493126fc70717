/*
 * Replays an operator's input event on the widget that shows a browser page. The position, given
 * as fractions of the picture, is scaled to the view, and a new event with the page's coordinates
 * is built from the original and sent synchronously. The result tells whether an event was sent,
 * not whether the page made use of it.
 */
#include "sources/browser/page_events.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>

#include "sources/browser/web_browser_source.h"

namespace brv::browser {

bool forwardInput(WebBrowserSource& source, QEvent* event, QPointF position) {
  QWebEngineView* view = source.view();
  if (!view || !event) return false;
  // Qt WebEngine takes input in a child widget that the view names as its focus proxy; the view
  // itself stands in while there is none.
  QWidget* target = view->focusProxy() ? view->focusProxy() : view;
  // In a view of 1280 x 720, the position (0.5, 0.25) becomes (640, 180), and 1.2 across is held
  // at 1280.
  const QPointF local(std::clamp(position.x(), 0.0, 1.0) * view->width(),
                      std::clamp(position.y(), 0.0, 1.0) * view->height());
  const QPointF global = target->mapToGlobal(local);
  const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();

  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      if (!source.mouseEnabled) return false;
      auto* e = static_cast<QMouseEvent*>(event);
      // A press gives the view the focus, so that keys sent later reach the page, and is preceded
      // by a move without buttons, so the page has its hover at that spot before the button goes
      // down.
      if (event->type() == QEvent::MouseButtonPress) {
        view->setFocus(Qt::OtherFocusReason);
        QMouseEvent hover(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton,
                          e->modifiers(), mouse);
        QCoreApplication::sendEvent(target, &hover);
      }
      QMouseEvent copy(event->type(), local, global, e->button(), e->buttons(), e->modifiers(),
                       mouse);
      QCoreApplication::sendEvent(target, &copy);
      return true;
    }
    case QEvent::Leave: {
      // The pointer left the picture the page is shown in: the page loses
      // its hover as it would when the pointer leaves its window.
      if (!source.mouseEnabled) return false;
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(target, &leave);
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      if (!source.keyboardEnabled) return false;
      auto* e = static_cast<QKeyEvent*>(event);
      // The position plays no part here. The native codes, text and repeat flag are carried over,
      // so the page can tell physical keys, typed characters and held keys apart.
      QKeyEvent copy(event->type(), e->key(), e->modifiers(), e->nativeScanCode(),
                     e->nativeVirtualKey(), e->nativeModifiers(), e->text(), e->isAutoRepeat(),
                     static_cast<quint16>(e->count()), QInputDevice::primaryKeyboard());
      QCoreApplication::sendEvent(target, &copy);
      return true;
    }
    case QEvent::Wheel: {
      if (!source.mouseEnabled) return false;
      auto* e = static_cast<QWheelEvent*>(event);
      QWheelEvent copy(local, global, e->pixelDelta(), e->angleDelta(), e->buttons(),
                       e->modifiers(), e->phase(), e->inverted(), Qt::MouseEventNotSynthesized,
                       mouse);
      QCoreApplication::sendEvent(target, &copy);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace brv::browser
