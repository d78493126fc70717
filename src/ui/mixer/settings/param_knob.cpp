/*
 * Maps a value onto a travel from 0 to 1 and lets the user move along it. Drag and wheel turn a
 * movement into a position on that travel, convert it back with fromNorm, round and clamp it, and
 * then emit valueChanged. setValue changes the value silently, so an owner can load settings
 * without hearing them back. Painting uses the same mapping, so arc and pointer agree with the
 * editing.
 */
#include "ui/mixer/settings/param_knob.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace brv {

ParamKnob::ParamKnob(const QString& labelText, double min, double max, double def,
                     const QString& unitText, int places, bool log, QWidget* parent)
    : QWidget(parent),
      label(labelText),
      unit(unitText),
      minimum(min),
      maximum(max),
      defaultValue(def),
      value(def),
      decimals(places),
      logarithmic(log) {
  setFixedSize(66, 78);
  setCursor(Qt::SizeVerCursor);
  setToolTip(label + " (drag, mouse wheel, double-click resets)");
}

double ParamKnob::toNorm(double v) const {
  if (logarithmic) return std::log(v / minimum) / std::log(maximum / minimum);
  return (v - minimum) / (maximum - minimum);
}

double ParamKnob::fromNorm(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (logarithmic) return minimum * std::pow(maximum / minimum, t);
  return minimum + t * (maximum - minimum);
}

double ParamKnob::rounded(double v) const {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

void ParamKnob::setValue(double v) {
  // Clamped but not rounded: a loaded value finer than the decimals is kept, and only its text is
  // rounded.
  v = std::clamp(v, minimum, maximum);
  if (v == value) return;
  value = v;
  update();
}

QString ParamKnob::valueText() const {
  if (formatter) return formatter(value);
  QString text = QString::number(value, 'f', decimals);
  if (!unit.isEmpty()) text += " " + unit;
  return text;
}

void ParamKnob::mousePressEvent(QMouseEvent* event) {
  // Each move is measured from this starting point and not from the last event, so rounding errors
  // do not add up during a slow drag.
  dragStartNorm = toNorm(value);
  dragStartY = int(std::lround(event->position().y()));
}

void ParamKnob::mouseMoveEvent(QMouseEvent* event) {
  // Pixels for the full travel. On a linear knob from -100 to 0, dragging up 16 px from the bottom
  // gives -90, or -98 with Shift.
  const double divisor = event->modifiers() & Qt::ShiftModifier ? 800 : 160;
  const int y = int(std::lround(event->position().y()));
  const double t = std::clamp(dragStartNorm + (dragStartY - y) / divisor, 0.0, 1.0);
  const double v = rounded(fromNorm(t));
  if (v == value) return;
  value = std::clamp(v, minimum, maximum);
  update();
  Q_EMIT valueChanged(value);
}

void ParamKnob::mouseDoubleClickEvent(QMouseEvent*) {
  value = defaultValue;
  update();
  Q_EMIT valueChanged(value);
}

void ParamKnob::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch is 120 units and moves 2 % of the travel: 2 on a linear knob from 0 to
  // 100.
  const double t =
      std::clamp(toNorm(value) + event->angleDelta().y() / 120.0 * 0.02, 0.0, 1.0);
  value = std::clamp(rounded(fromNorm(t)), minimum, maximum);
  update();
  Q_EMIT valueChanged(value);
  event->accept();
}

void ParamKnob::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF arc(13, 4, 40, 40);
  const double n = std::clamp(toNorm(value), 0.0, 1.0);
  p.setPen(QPen(QColor("#2A3139"), 4, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
  // Qt counts in sixteenths of a degree: 3600 is 225 degrees, and -4320 sweeps 270 degrees
  // clockwise.
  p.drawArc(arc, 3600, -4320);
  p.setPen(QPen(QColor("#F0B63A"), 4, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
  p.drawArc(arc, 3600, int(n * -4320));
  const QRectF body = arc.adjusted(7, 7, -7, -7);
  QRadialGradient fill(body.center(), 13);
  fill.setColorAt(0, QColor("#4A535D"));
  fill.setColorAt(1, QColor("#252B32"));
  p.setBrush(fill);
  p.setPen(QPen(QColor("#111"), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.drawEllipse(body);
  // The pointer runs from 225 degrees at 0 through 90, straight up, at 0.5 to -45 at 1. The sine
  // is negated because y grows downwards on the screen.
  const double theta = (225.0 - 270.0 * n) * M_PI / 180.0;
  const QPointF c = body.center();
  const QPointF dir(std::cos(theta), -std::sin(theta));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + 4 * dir, c + (26 / 2.2) * dir);
  QFont f = font();
  f.setPixelSize(10);
  p.setFont(f);
  p.setPen(QColor("#8A939C"));
  p.drawText(QRectF(0, 46, width(), 14), Qt::AlignCenter, label);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 60, width(), 16), Qt::AlignCenter, valueText());
}

}  // namespace brv
