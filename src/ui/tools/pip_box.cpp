/*
 * A press stores the pointer and the position, and moves are worked out from that stored pair, so
 * the rounding to three decimals does not add up over a drag. Dragging and painting share one
 * mapping: a pan of 1 is half the box's width or height, with positive panY upward.
 */
#include "ui/tools/pip_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace brv {

namespace {

double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

}  // namespace

PipBox::PipBox(QWidget* parent) : QWidget(parent) {
  setFixedSize(288, 162);
  setCursor(Qt::SizeAllCursor);
  setToolTip("Drag to move, Shift+drag to resize");
}

void PipBox::mousePressEvent(QMouseEvent* event) {
  pressPoint_ = event->position();
  pressPosition_ = position;
}

void PipBox::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !isEnabled()) return;
  const double w = rect().width(), h = rect().height();
  const double dx = event->position().x() - pressPoint_.x();
  const double dy = event->position().y() - pressPoint_.y();
  Position next = pressPosition_;
  if (event->modifiers() & Qt::ShiftModifier) {
    const double pressWidth = pressPosition_.zoom * pressPosition_.zoomX * w;
    // The rectangle grows about its centre, so its width changes by twice the drag: zoom 0.5 with
    // zoomX 1 is 144 px, and 36 px to the right gives 216 px, zoom 0.75. The 4 px minimum keeps a
    // rectangle to see.
    const double width = std::max(pressWidth + 2 * dx, 4.0);
    // A zoomX of 0 would divide by zero below.
    const double z = pressPosition_.zoomX == 0 ? 1.0 : pressPosition_.zoomX;
    next.zoom = round3(width / (z * w));
  } else {
    next.panX = round3(pressPosition_.panX + 2 * dx / w);
    next.panY = round3(pressPosition_.panY - 2 * dy / h);
  }
  position = next;
  update();
  if (onChanged) onChanged(position);
}

void PipBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double w = rect().width(), h = rect().height();
  p.fillRect(rect(), QColor("#0C0F12"));
  p.setPen(QPen(QColor("#3E4854"), 1));
  p.drawRect(QRectF(0, 0, w - 1, h - 1));
  p.translate(w / 2 + position.panX * w / 2, h / 2 - position.panY * h / 2);
  p.rotate(position.rotate);
  const double rw = position.zoom * position.zoomX * w, rh = position.zoom * position.zoomY * h;
  p.setPen(QPen(QColor("#FF4D4D"), 1));
  p.setBrush(QColor(139, 0, 0, 217));
  p.drawRect(QRectF(-rw / 2, -rh / 2, rw, rh));
}

}  // namespace brv
