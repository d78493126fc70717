/*
 * Turns mouse events on a monitor view into calls of the browser input hook, with the pointer
 * given as a fraction of the page. The filter looks up the shown input anew for each event it
 * handles, so a switch of input needs no notice here. pagePoint then undoes the placement of the
 * page in the picture, and the filter's result decides whether the view gets the event too.
 */
#include "ui/monitors/browser_view_forwarder.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

#include "app/store.h"
#include "engine/catalog_slots.h"
#include "ui/monitors/monitor_view.h"
#include "ui/monitors/output_size.h"

namespace brv {

QPointF pagePoint(QPointF p, const QRectF& r, QSize page, QSize output, const Position& pos) {
  const double nx = (p.x() - r.left()) / std::max(r.width(), 1.0);
  const double ny = (p.y() - r.top()) / std::max(r.height(), 1.0);
  const double a = double(page.width()) / std::max(page.height(), 1);
  const double o = double(output.width()) / std::max(output.height(), 1);
  // The page is fitted whole into the output. A square page on a 1920 x 1080 output has fw 0.5625
  // and fh 1, so unzoomed it starts at 0.21875 of the width.
  const double fw = a > o ? 1.0 : a / o;
  const double fh = a > o ? o / a : 1.0;
  const double sx = pos.zoomX * pos.zoom * fw, sy = pos.zoomY * pos.zoom * fh;
  // A pan of 1 moves the page by half the output; positive panY moves it up.
  const double left = 0.5 + pos.panX / 2 - sx / 2, top = 0.5 - pos.panY / 2 - sy / 2;
  return QPointF((nx - left) / std::max(sx, 1e-6), (ny - top) / std::max(sy, 1e-6));
}

BrowserViewForwarder::BrowserViewForwarder(MonitorView* watched, bool output)
    : QObject(watched), view(watched), isOutput(output) {
  // Moves without a button reach the page too: hover effects show.
  watched->setMouseTracking(true);
}

bool BrowserViewForwarder::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseMove && type != QEvent::Wheel && type != QEvent::Leave)
    return false;
  const auto& hook = Catalog::browserInput();
  if (!hook) return false;
  const ProductionState& p = Store::get().production;
  const auto& key = isOutput ? p.active : p.preview;
  const InputState* in = key ? Store::get().input(*key) : nullptr;
  if (!in || in->type != "Browser") return false;
  // The pointer left the monitor: the page's hover ends with it. The view
  // keeps its own leave too.
  if (type == QEvent::Leave) {
    // A point outside 0 to 1 stands for no place on the page.
    hook(in->key, event, QPointF(-1, -1));
    return false;
  }
  QPointF at;
  if (type == QEvent::Wheel) {
    at = static_cast<QWheelEvent*>(event)->position();
  } else {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The right button stays with the view.
    if (mouse->button() == Qt::RightButton) return false;
    at = mouse->position();
  }
  const QSize page = in->source.browser
                         ? QSize(in->source.browser->width, in->source.browser->height)
                         : QSize(1920, 1080);
  const QPointF uv = pagePoint(at, QRectF(view->videoRect()), page, monitorOutputSize(),
                               in->positionMain);
  const bool outside = uv.x() < 0 || uv.x() > 1 || uv.y() < 0 || uv.y() > 1;
  // Only a press is dropped outside the page; moves and releases still go on, so a drag can end
  // beyond its edge.
  if (type == QEvent::MouseButtonPress && outside) return false;
  const bool taken = hook(in->key, event, uv);
  // The view gets the release even if the page took it.
  return type == QEvent::MouseButtonRelease ? false : taken;
}

}  // namespace brv
