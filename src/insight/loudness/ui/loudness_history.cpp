// The history graph: the short-term curve (amber) over the spread of the
// momentary loudness (blue) per pixel column, newest at the right edge.
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

#include "insight/loudness/ui/loudness_graphs.h"

namespace brv::insight {

// Paints the points the widget was given, newest at the right edge, on the same LoudnessScale as
// the bars. Each paint first draws the target band and the grids, then walks the pixel columns
// from left to right. A column covers a run of points: their finite momentary values give one
// vertical line, and the newest short-term value gives one vertex of the curve. The curve is
// collected in a path and drawn after the columns, so it lies on top.
LoudnessHistory::LoudnessHistory(QWidget* parent)
    : QWidget(parent), integrated(-std::numeric_limits<double>::infinity()) {
  setObjectName(QStringLiteral("LoudnessHistory"));
}

LoudnessHistory::~LoudnessHistory() = default;

void LoudnessHistory::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor("#0A0F14"));
  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  const QRectF P = QRectF(rect()).adjusted(40, 8, -10, -18);
  const double W = std::floor(P.width()), H = P.height();
  if (W <= 0 || H <= 0) return;
  p.fillRect(P, Qt::black);
  const LoudnessScale scale(config);
  const auto yh = [&](double v) { return P.bottom() - H * scale.fraction(v); };
  const double target = config.target, tol = config.tolerance;
  p.fillRect(QRectF(P.left(), yh(target + tol), W, yh(target - tol) - yh(target + tol)),
             QColor(47, 194, 79, 50));
  for (double v = scale.lo; v <= scale.hi + 1e-6; v += scale.step) {
    p.setPen(QColor("#20272E"));
    p.drawLine(QPointF(P.left(), yh(v)), QPointF(P.right(), yh(v)));
    p.setPen(idleColour);
    p.drawText(QRectF(0, yh(v) - 7, 36, 14), Qt::AlignRight | Qt::AlignVCenter, fmtLevel(v, 0));
  }
  const double total = config.historyMin * 60.0;
  // Sets the spacing of the time grid in seconds: 5 minutes give a line each minute, 60 minutes
  // one every 10.
  const double step = total <= 60 ? 10 : total <= 300 ? 60 : total <= 900 ? 180 : total <= 1800 ? 300 : 600;
  for (double t = 0; t <= total + 1e-6; t += step) {
    const double x = P.right() - W * t / total;
    p.setPen(QColor("#20272E"));
    p.drawLine(QPointF(x, P.top()), QPointF(x, P.bottom()));
    p.setPen(idleColour);
    const int s = static_cast<int>(t);
    const QString label = t == 0 ? QStringLiteral("now")
                                 : QStringLiteral("\u2212%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
    p.drawText(QRectF(x - 30, P.bottom() + 3, 60, 14), Qt::AlignCenter, label);
  }
  p.setPen(QPen(Qt::white, 1, Qt::DashLine));
  p.drawLine(QPointF(P.left(), yh(target)), QPointF(P.right(), yh(target)));

  const auto n = static_cast<long long>(points.size());
  if (n > 0) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // Points per pixel column, at ten points a second: 300 s over 600 pixels give 5. The last
    // column then covers n - 5 to n - 1 and the one before it n - 10 to n - 6. Below 1,
    // neighbouring columns share a point, and the min with `newest` keeps the run from being
    // empty.
    const double spp = total * 10 / W;
    QPainterPath curve;
    bool broken = true;
    const int columns = static_cast<int>(W);
    for (int c = 0; c < columns; ++c) {
      const double x = P.left() + c;
      const double back = spp * (columns - 1 - c);
      const long long newest = n - 1 - static_cast<long long>(std::floor(back));
      // With less history than the graph spans, the columns on the left stay empty.
      if (newest < 0) continue;
      const long long oldest =
          std::max(0LL, std::min(newest, n - static_cast<long long>(std::floor(back + spp))));
      double lowM = std::numeric_limits<double>::infinity(), highM = -lowM;
      for (long long i = oldest; i <= newest; ++i) {
        const double m = points[static_cast<std::size_t>(i)].momentary;
        if (!std::isfinite(m)) continue;
        lowM = std::min(lowM, m);
        highM = std::max(highM, m);
      }
      // highM is still -inf when the column has no finite momentary value. A lowM below the scale
      // is clamped to the bottom edge by fraction.
      if (std::isfinite(highM) && highM > scale.lo) {
        p.setPen(QPen(QColor(74, 144, 200, 120), 1));
        p.drawLine(QPointF(x, yh(lowM)), QPointF(x, yh(highM)));
      }
      const double s = points[static_cast<std::size_t>(newest)].shortTerm;
      // Silence or a missing value breaks the curve: the next valid point starts with moveTo, so
      // no line bridges the gap.
      if (!std::isfinite(s) || s <= -70) {
        broken = true;
        continue;
      }
      if (broken) curve.moveTo(x, yh(s));
      else curve.lineTo(x, yh(s));
      broken = false;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(amberColour, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawPath(curve);
  }
  // Below the scale the clamp would pin the line to the bottom edge as if it were a reading there,
  // so it is left out.
  if (std::isfinite(integrated) && integrated > scale.lo) {
    const QColor green("#9BE3A9");
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(green, 1, Qt::DotLine));
    p.drawLine(QPointF(P.left(), yh(integrated)), QPointF(P.right(), yh(integrated)));
    p.drawText(QRectF(P.left() + 4, yh(integrated) - 14, 120, 12), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("I ") + fmtLevel(integrated, 1));
  }
  p.setPen(idleColour);
  p.drawText(QRectF(P.right() - 220, P.top() + 2, 216, 12),
             Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
             QStringLiteral("Short-term (yellow) \u00B7 Momentary range (blue)"));
}

}  // namespace brv::insight
