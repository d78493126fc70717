/*
 * Paints a still with a chart laid over it, lets the user drag four corner handles, and paints
 * per-patch swatches in a second widget. The owner writes the public fields and asks for a
 * repaint; painting only reads them. Corners are kept as fractions of the picture, so they stay on
 * the same picture point when the widget is resized. A press picks a handle, moves rewrite its
 * corner and call onMoved, and the release ends the drag and calls onReleased.
 */
#include "workspace/colourmatch/ui/chart_view.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace brv {

namespace {

// Channels outside 0..1 are painted at the end of the range, so 1.2 shows as 1.0.
QColor swatch(const cm::Rgb& c) {
  return QColor::fromRgbF(static_cast<float>(std::clamp(c[0], 0.0, 1.0)),
                          static_cast<float>(std::clamp(c[1], 0.0, 1.0)),
                          static_cast<float>(std::clamp(c[2], 0.0, 1.0)));
}

}  // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {}

// Fits the picture inside the widget at its own shape, centred, with bars on two sides. A
// 1920x1080 picture in an 800x600 widget gives x 0, y 75, 800 by 450. Without a picture the whole
// widget is used, so the handles still have a place.
QRectF ChartView::pictureRect() const {
  const double W = width(), H = height();
  if (picture.isNull() || picture.height() == 0 || H <= 0) return {0, 0, W, H};
  const double A = static_cast<double>(picture.width()) / picture.height();
  if (W / H > A) return {(W - A * H) / 2, 0, A * H, H};
  return {0, (H - W / A) / 2, W, W / A};
}

QPointF ChartView::toWidget(double u, double v) const {
  const QRectF r = pictureRect();
  return {r.x() + u * r.width(), r.y() + v * r.height()};
}

void ChartView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragged = -1;
  // Only a handle nearer than 22 widget pixels is taken. The limit shrinks to each closer one, so
  // the nearest wins, and at equal distance the lower slot.
  double best = 22.0;
  const QPointF at = event->position();
  for (int slot = 0; slot < 4; ++slot) {
    const QPointF h = toWidget(corners[2 * slot], corners[2 * slot + 1]);
    const double d = std::hypot(at.x() - h.x(), at.y() - h.y());
    if (d < best) {
      best = d;
      dragged = slot;
    }
  }
  if (dragged < 0) return;
  // Remembers how far from the handle's centre the press landed; without it the handle would jump
  // to the pointer on the first move.
  grabOffset = at - toWidget(corners[2 * dragged], corners[2 * dragged + 1]);
  update();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
  if (dragged < 0) return;
  const QRectF r = pictureRect();
  // The reverse of toWidget(): pixels back to fractions, held to 0..1 so that a handle can't leave
  // the picture. An empty rectangle gives 0 rather than a division by zero.
  const QPointF p = event->position() - grabOffset - r.topLeft();
  corners[2 * dragged] = std::clamp(r.width() > 0 ? p.x() / r.width() : 0.0, 0.0, 1.0);
  corners[2 * dragged + 1] = std::clamp(r.height() > 0 ? p.y() / r.height() : 0.0, 0.0, 1.0);
  if (onMoved) onMoved();
  update();
}

void ChartView::mouseReleaseEvent(QMouseEvent*) {
  if (dragged < 0) return;
  // The drag ends before onReleased runs, so the callback sees no handle in hand.
  dragged = -1;
  update();
  if (onReleased) onReleased();
}

void ChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor("#141618"));
  const QRectF pr = pictureRect();
  if (!picture.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pr, picture);
  }
  p.setRenderHint(QPainter::Antialiasing);
  if (chart) {
    for (int i = 0; i < 24; ++i) {
      const auto area = cm::patchSampleArea(*chart, corners, orientation, i);
      QPolygonF poly;
      for (const cm::Point& pt : area) poly << toWidget(pt.x, pt.y);
      QColor colour(255, 255, 255, 220);
      // Without grades for this patch, as during a drag, the outline stays white. With them, an
      // unused patch is grey; otherwise above 5 is red, above 3 amber and the rest green, so
      // exactly 5.0 is amber.
      if (i < static_cast<int>(deltaE.size()) && i < static_cast<int>(used.size())) {
        if (!used[static_cast<size_t>(i)]) colour = QColor("#808080");
        else if (deltaE[static_cast<size_t>(i)] > 5) colour = QColor("#FF4040");
        else if (deltaE[static_cast<size_t>(i)] > 3) colour = QColor("#FFC020");
        else colour = QColor("#40E070");
      }
      p.setBrush(Qt::NoBrush);
      // The wide dark line under the thin coloured one keeps the outline visible on patches of a
      // similar colour.
      p.setPen(QPen(QColor(0, 0, 0, 160), 3));
      p.drawPolygon(poly);
      p.setPen(QPen(colour, 1.4));
      p.drawPolygon(poly);
      const cm::Point c = cm::patchCentre(*chart, corners, orientation, i);
      const QPointF centre = toWidget(c.x, c.y);
      const QPointF diag = poly[2] - poly[0];
      // The dot grows with the outline's diagonal within 2.5 to 6 pixels: a diagonal of 35 gives a
      // radius of 5.
      const double radius = std::clamp(std::hypot(diag.x(), diag.y()) / 7.0, 2.5, 6.0);
      p.setPen(QPen(QColor(0, 0, 0, 200), 1));
      p.setBrush(swatch(cm::referenceVideo(*chart, i)));
      p.drawEllipse(centre, radius, radius);
    }
    QPolygonF frame;
    for (int j = 0; j < 4; ++j) frame << toWidget(corners[2 * j], corners[2 * j + 1]);
    p.setBrush(Qt::NoBrush);
    QPen dashed(QColor(255, 216, 0, 150), 1);
    dashed.setStyle(Qt::DashLine);
    p.setPen(dashed);
    p.drawPolygon(frame);
    QFont font = this->font();
    font.setWeight(QFont::Bold);
    // A font sized in pixels reports a point size of -1, which must not be scaled.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.9);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    for (int j = 0; j < 4; ++j) {
      const QPointF h = frame[j];
      const double x = h.x(), y = h.y();
      const QRectF circle(x - 9, y - 9, 18, 18);
      p.setPen(QPen(Qt::black, 3));
      p.drawEllipse(circle);
      const QPen pen(j == dragged ? QColor("#FFD800") : QColor(Qt::white), 2);
      p.setPen(pen);
      p.drawEllipse(circle);
      p.drawLine(QPointF(x - 4, y), QPointF(x + 4, y));
      p.drawLine(QPointF(x, y - 4), QPointF(x, y + 4));
      const int r = orientation.rotation;
      // Finds which of the chart's named corners lies under handle j. The remainder is taken twice
      // because % can be negative: with rotation 1, handle 0 gives -1 and then 3, or 1 when
      // mirrored.
      const int k = orientation.mirrored ? (((r - j) % 4) + 4) % 4 : (((j - r) % 4) + 4) % 4;
      const QString label =
          QString("%1  %2").arg(j + 1).arg(QString::fromStdString(chart->cornerNames[static_cast<size_t>(k)]));
      // Labels go above handles in the upper half and below those in the lower half, and run
      // towards the middle so that they stay inside the picture's sides.
      const double by = y < pr.y() + pr.height() / 2 ? y - 10 : y + 20;
      const double bx = x > pr.x() + pr.width() / 2 ? x - 13 - metrics.horizontalAdvance(label) : x + 13;
      p.setPen(Qt::black);
      p.drawText(QPointF(bx + 1, by + 1), label);
      p.setPen(QColor("#FFD800"));
      p.drawText(QPointF(bx, by), label);
    }
  }
  if (!message.isEmpty()) {
    const QPointF c = pr.center();
    const QRectF box(c.x() - 170, c.y() - 18, 340, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 190));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, message);
  }
}

PatchGrid::PatchGrid(QWidget* parent) : QWidget(parent) {}

// Each cell is 64 by 62 pixels, filled row by row: with 6 columns, patch 7 starts at 64, 62.
// ColourMatchWindow::showResult() sizes the widget with the same numbers, so change both together.
void PatchGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor("#1B1E22"));
  if (!chart) return;
  QFont font = this->font();
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.82);
  p.setFont(font);
  for (int i = 0; i < 24; ++i) {
    const size_t n = static_cast<size_t>(i);
    const int ox = 64 * (i % chart->columns), oy = 62 * (i / chart->columns);
    const bool fitted = fit.ok && n < fit.targetValues.size();
    p.fillRect(QRect(ox + 3, oy + 3, 60, 22),
               swatch(fitted ? fit.targetValues[n] : cm::referenceVideo(*chart, i)));
    // The measured colour needs no fit, so it is shown even when the match failed; the corrected
    // half then stays empty.
    if (n < measured.size()) p.fillRect(QRect(ox + 3, oy + 25, 30, 18), swatch(measured[n]));
    if (fitted && n < fit.corrected.size()) p.fillRect(QRect(ox + 33, oy + 25, 30, 18), swatch(fit.corrected[n]));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(ox + 3, oy + 3, 59, 39));
    if (!fitted) continue;
    const QRect textRect(ox + 3, oy + 44, 60, 17);
    if (n < fit.used.size() && fit.used[n] && n < fit.before.size() && n < fit.after.size()) {
      const double after = fit.after[n];
      p.setPen(QColor(after > 5 ? "#FF6060" : after > 3 ? "#FFC040" : "#60E080"));
      p.drawText(textRect, Qt::AlignCenter,
                 QString("%1 \u2192 %2").arg(fit.before[n], 0, 'f', 1).arg(after, 0, 'f', 1));
    } else {
      p.setPen(QColor("#8A9098"));
      p.drawText(textRect, Qt::AlignCenter, "left out");
    }
  }
}

}  // namespace brv
