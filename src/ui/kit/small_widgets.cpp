/*
 * Paints triangles sized by the font after a label's normal text, and a tab whose text is turned
 * to read upwards; the tab emits clicked on the press, without waiting for the release.
 */
#include "ui/kit/small_widgets.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/kit/theme.h"

namespace brv {

void ArrowLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (arrowKind == 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(foregroundRole()));
  const QFontMetricsF fm(font());
  const double cap = std::round(fm.capHeight());
  const double half = cap * 0.5;
  const double w = cap * 0.75;
  const QRect r = contentsRect();
  // Middle of the capitals in a vertically centred line: the baseline less half the cap height.
  // With height 20, font height 15, ascent 12 and cap 8 it lies 2.5 + 12 - 4 = 10.5 below the top.
  const double cy = r.top() + (r.height() - fm.height()) * 0.5 + fm.ascent() - half;
  // Assumes text that starts at the left edge; the size hint does not grow for the arrow, so the
  // label needs spare width.
  const double x0 = r.left() + fm.horizontalAdvance(QLabel::text()) + 5;
  const auto tri = [&p](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF{{a, b, c}}); };
  const auto left = [&](double x) { tri({x, cy}, {x + w, cy - half}, {x + w, cy + half}); };
  const auto right = [&](double x) { tri({x, cy - half}, {x + w, cy}, {x, cy + half}); };
  switch (arrowKind) {
    case 1:
      left(x0);
      right(x0 + w + 1.5);
      break;
    case 2: {
      // At cap 7 the height would be 2.94, so the floor of 3 applies; cap 8 gives 3.36.
      const double h = std::max(cap * 0.42, 3.0);
      tri({x0, cy - 1.25}, {x0 + half, cy - 1.25 - h}, {x0 + cap, cy - 1.25});
      tri({x0, cy + 1.25}, {x0 + cap, cy + 1.25}, {x0 + half, cy + 1.25 + h});
      break;
    }
    case 3:
      left(x0);
      break;
    case 4:
      right(x0);
      break;
    case 5:
      tri({x0, cy + w / 2}, {x0 + half, cy - w / 2}, {x0 + cap, cy + w / 2});
      break;
    case 6:
      tri({x0, cy - w / 2}, {x0 + cap, cy - w / 2}, {x0 + half, cy + w / 2});
      break;
    default:
      break;
  }
}

VTab::VTab(const QString& label, QWidget* parent) : QWidget(parent), text(label) {
  setFixedWidth(20);
  setCursor(Qt::PointingHandCursor);
}

void VTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), active ? theme::tabBlue : QColor(0x2A, 0x4A, 0x66));
  p.setPen(theme::tabBlueText);
  QFont f = font();
  f.setWeight(QFont::Bold);
  f.setPixelSize(10);
  p.setFont(f);
  // After the turn letters rise to the left of their baseline, so it is put 4 pixels right of the
  // centre.
  p.translate(width() * 0.5 + 4, height() * 0.5);
  p.rotate(-90);
  p.drawText(QPointF(-(QFontMetrics(f).horizontalAdvance(text) / 2), 0), text);
}

void VTab::mousePressEvent(QMouseEvent*) { Q_EMIT clicked(); }

}  // namespace brv
