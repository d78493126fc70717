/*
 * Paints the play position and marks, and turns mouse input into calls of onSeek and onMarkMenu.
 * The owner sets the public members; a seek from here changes position as well, so the handle
 * moves at once without waiting for the owner's next update. Read-only mode and a duration of 0 or
 * less switch seeking off.
 */
#include "ui/transport/position_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/transport/transport_text.h"

namespace brv {

PositionBar::PositionBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(20);
  setCursor(Qt::PointingHandCursor);
  setToolTip("Click or drag to seek; mouse wheel: one frame (Shift: ten); right-click: Mark In / Out");
}

void PositionBar::seekTo(double x) {
  if (duration <= 0 || !onSeek) return;
  position = transport::seekPosition(x, width(), duration);
  update();
  onSeek(position);
}

void PositionBar::mousePressEvent(QMouseEvent* event) {
  if (readOnly) return;
  if (event->button() == Qt::LeftButton) {
    seekTo(event->position().x());
  } else if (event->button() == Qt::RightButton && onMarkMenu && duration > 0) {
    onMarkMenu(event->globalPosition().toPoint());
  }
}

void PositionBar::mouseMoveEvent(QMouseEvent* event) {
  if (readOnly) return;
  if (event->buttons() & Qt::LeftButton) seekTo(event->position().x());
}

void PositionBar::wheelEvent(QWheelEvent* event) {
  // Ignoring the event lets a parent widget use the wheel when there is nothing to seek.
  if (readOnly || duration <= 0 || !onSeek) {
    event->ignore();
    return;
  }
  const QPoint angle = event->angleDelta();
  // Some platforms report a wheel turned with Shift as horizontal, so the x angle is used when y
  // is 0.
  const int d = angle.y() != 0 ? angle.y() : angle.x();
  event->accept();
  if (d == 0) return;
  position = transport::wheelPosition(position, duration, frameMs, d,
                                      event->modifiers() & Qt::ShiftModifier);
  update();
  onSeek(position);
}

void PositionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double m = height() / 2, tw = width() - 12;
  // Maps a fraction of the duration to a pixel, with 6 pixels free on both sides. At width 212,
  // 0.25 gives 6 + 200 * 0.25 = 56; the clamp keeps marks beyond the duration inside the bar.
  const auto x = [tw](double f) { return 6 + tw * std::clamp(f, 0.0, 1.0); };
  p.setPen(QColor("#3E4854"));
  p.setBrush(QColor("#0C0F12"));
  p.drawRect(QRectF(6, m - 2, tw, 4));
  if (duration <= 0) return;
  p.setPen(Qt::NoPen);
  // One mark is enough for a range: a missing mark-in counts as the start and a missing mark-out
  // as the end.
  if (markIn >= 0 || markOut >= 0) {
    const double from = x(std::max(markIn, 0.0) / duration);
    const double to = x((markOut >= 0 ? markOut : duration) / duration);
    p.fillRect(QRectF(from, m - 2, to - from, 4), QColor("#2E5F8A"));
  }
  for (double mark : {markIn, markOut})
    if (mark >= 0) p.fillRect(QRectF(x(mark / duration) - 1, m - 6, 2, 12), QColor("#FFB000"));
  const double head = x(position / duration);
  p.fillRect(QRectF(6, m - 1, head - 6, 2), QColor("#4DA3FF"));
  if (readOnly) {
    p.fillRect(QRectF(head - 1, m - 5, 2, 10), QColor("#E6E6E6"));
  } else {
    p.setPen(QColor("#1A1A1A"));
    p.setBrush(QColor("#E6E6E6"));
    p.drawRoundedRect(QRectF(head - 5, m - 8, 10, 16), 2, 2);
  }
}

}  // namespace brv
