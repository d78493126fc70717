// Mouse input to web pages on the monitors: when the input on a monitor is
// a Web Browser input, clicks, drags, moves and wheel turns over its picture
// go to the page, at the point of the page under the pointer, and the
// pointer leaving the monitor ends the page's hover. An event
// filter on a monitor view; the browser module's hook does the sending.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>

namespace brv {

class MonitorView;
struct Position;

// The point of the page (fractions of its width and height) under the
// widget point `p`, for a page of `page` pixels shown at `position` on an
// output of `output` pixels inside the monitor's picture rectangle
// `picture`. Rotation and crop are not taken into account.
QPointF pagePoint(QPointF p, const QRectF& picture, QSize page, QSize output,
                  const Position& position);

class BrowserViewForwarder : public QObject {
 public:
  // Watches `view`, its parent; the owner installs it as the view's filter.
  BrowserViewForwarder(MonitorView* view, bool isOutput);

  bool eventFilter(QObject* watched, QEvent* event) override;

  MonitorView* const view;
  const bool isOutput;
};

}  // namespace brv
