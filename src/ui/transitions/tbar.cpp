/*
 * Draws the T-bar and turns the pointer's place into a value from 0 to 1. A press starts the drag
 * and is then handled as a first move; a move during a drag stores the value, repaints and emits
 * moved; a release just ends the drag.
 */
#include "ui/transitions/tbar.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/kit/theme.h"

namespace brv {

namespace {

QRect corners(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

}  // namespace

TBar::TBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(30);
  setToolTip("Manual fade using first transition effect (T-Bar)");
}

// The handle is 16 pixels wide and starts 4 from the edge, so its centre is at 12 for value 0. In
// a bar 224 wide, x = 112 gives 100 / 200 = 0.5. The floor of 25 keeps the divisor at 1 or more.
double TBar::positionAt(double x, int width) {
  return std::clamp((x - 12.0) / (std::max(width, 25) - 24), 0.0, 1.0);
}

void TBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width(), h = height(), mid = h / 2;
  p.fillRect(corners(4, mid - 3, w - 5, mid + 2), Qt::black);
  p.setPen(QPen(QColor("#C8C8C8"), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(corners(4, mid - 3, w - 6, mid + 1));
  // Uses the same travel of width minus 24 as positionAt; change both together or the handle
  // leaves the pointer.
  const int x = int(std::lround(4 + value * (w - 24)));
  QLinearGradient gradient(x, 2, x + 15, 2);
  gradient.setColorAt(0, QColor("#3A3A3A"));
  gradient.setColorAt(0.5, QColor("#8A8A8A"));
  gradient.setColorAt(1, QColor("#3A3A3A"));
  p.fillRect(corners(x, 2, x + 15, h - 3), gradient);
  const int c = (2 * x + 15) / 2;
  p.fillRect(corners(c - 1, 2, c + 1, h - 3), theme::tbarBlue);
}

void TBar::mousePressEvent(QMouseEvent* event) {
  dragging = true;
  mouseMoveEvent(event);
}

void TBar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging) return;
  value = positionAt(event->position().x(), width());
  update();
  Q_EMIT moved(value);
}

void TBar::mouseReleaseEvent(QMouseEvent*) { dragging = false; }

bool alertBlinkOn() { return (QDateTime::currentMSecsSinceEpoch() / 500) % 2 == 0; }

}  // namespace brv
