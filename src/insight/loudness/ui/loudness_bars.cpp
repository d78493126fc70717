// The bar meters: M, S and I against the target band, and the L and R
// true-peak bars against the limit. Integer rectangles, no antialiasing.
#include <QPainter>
#include <cmath>
#include <limits>

#include "insight/loudness/ui/loudness_graphs.h"

namespace brv::insight {

namespace {

// Maps levels to pixel rows and paints the bars from the widget's public fields. LoudnessScale
// turns the configuration into a range around the target, and paintEvent maps its fractions to
// rows; the true-peak bars use a fixed range of -40 to +3 dBTP instead. They show shownL, shownR
// and the holds rather than the raw readings, so truePeakStep has to advance these between
// repaints. Here -inf means no value, and such a bar or marker is left out.
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

LoudnessScale::LoudnessScale(const LoudnessConfig& c) {
  const bool wide = c.scale == "+18";
  // A target of -23 gives -41 to -14 in steps of 3, or with "+18" -59 to -5 in steps of 6. Any
  // other scale text selects the narrow range.
  lo = c.target - (wide ? 36 : 18);
  hi = c.target + (wide ? 18 : 9);
  step = wide ? 6 : 3;
}

double LoudnessScale::fraction(double v) const { return std::clamp((v - lo) / (hi - lo), 0.0, 1.0); }

void truePeakStep(double v, std::int64_t now, double& shown, double& hold, std::int64_t& holdTime) {
  // Falling from -1 to a reading of -10 shows -3, -5, -7, -9 and then -10: the last step lands on
  // the reading instead of passing it. A rise is shown at once.
  if (std::isfinite(shown) && shown - 2 > v) shown -= 2;
  else shown = v;
  // A reading equal to the hold also restarts its 1500 ms.
  if (!std::isfinite(hold) || hold <= v || now - holdTime > 1500) {
    hold = v;
    holdTime = now;
  }
}

// The readings are filled by position, so this list must follow the field order of loud::Readings.
LoudnessBars::LoudnessBars(QWidget* parent)
    : QWidget(parent),
      readings{-kInf, -kInf, -kInf, 0, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, 0},
      holdL(-kInf),
      holdR(-kInf),
      shownL(-kInf),
      shownR(-kInf) {
  setObjectName(QStringLiteral("LoudnessBars"));
}

LoudnessBars::~LoudnessBars() = default;

void LoudnessBars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  const int B = height() - 1;
  p.fillRect(rect(), QColor("#0A0F14"));
  const LoudnessScale scale(config);
  // Fraction 0 maps to row B - 21 and fraction 1 to row 14. With a height of 300, B is 299 and the
  // scale runs from row 278 up to row 14.
  const auto rowOf = [&](double f) { return (B - 21) - static_cast<int>(std::lround(f * (B - 35))); };
  const auto y = [&](double v) { return rowOf(scale.fraction(v)); };
  const auto yTP = [&](double v) { return rowOf(std::clamp((v + 40) / 43, 0.0, 1.0)); };
  const double target = config.target, tol = config.tolerance;

  // Fills rows from level a up to level b; the lowest segment ends on B - 22.
  const auto segment = [&](auto map, int x0, int x1, double a, double b, bool lowest,
                           const QColor& colour) {
    if (!(b > a)) return;
    const int top = map(b);
    // Ending one row above map(a) keeps a segment off the top row of the one below it. Levels that
    // round to the same row leave bottom above top and draw nothing.
    const int bottom = lowest ? B - 22 : map(a) - 1;
    if (bottom >= top) p.fillRect(QRect(QPoint(x0, top), QPoint(x1, bottom)), colour);
  };
  const auto caption = [&](int x0, int x1, const QString& text) {
    p.setPen(textColour);
    p.drawText(QRect(QPoint(x0, B - 17), QPoint(x1, B - 4)), Qt::AlignCenter, text);
  };

  // The small margin keeps the top line when the repeated additions round slightly above hi.
  for (double v = scale.lo; v <= scale.hi + 1e-6; v += scale.step) {
    const int yy = y(v);
    p.setPen(QColor("#2A323A"));
    p.drawLine(30, yy, 135, yy);
    p.setPen(idleColour);
    p.drawText(QRect(QPoint(0, yy - 7), QPoint(27, yy + 6)), Qt::AlignRight | Qt::AlignVCenter,
               fmtLevel(v, 0));
    const double d = v - target;
    p.drawText(QRect(QPoint(137, yy - 7), QPoint(162, yy + 6)), Qt::AlignLeft | Qt::AlignVCenter,
               d > 0.01 ? QStringLiteral("+") + QString::number(d, 'f', 0) : fmtLevel(d, 0));
  }
  {
    const int top = y(target + tol);
    // At least one row, so the band stays visible with a tolerance of 0.
    const int h = std::max(1, y(target - tol) - top);
    p.fillRect(QRect(32, top, 102, h), QColor(47, 194, 79, 45));
  }
  struct Bar {
    double value, max;
    int bg0, bg1;
    const char* caption;
  } bars[] = {{readings.momentary, readings.maxMomentary, 34, 59, "M"},
              {readings.shortTerm, readings.maxShortTerm, 70, 95, "S"},
              {readings.integrated, -kInf, 106, 131, "I"}};
  for (const Bar& b : bars) {
    p.fillRect(QRect(QPoint(b.bg0, 14), QPoint(b.bg1, B - 22)), Qt::black);
    const int x0 = b.bg0 + 1, x1 = b.bg1 - 1;
    const double v = b.value;
    if (std::isfinite(v) && v > scale.lo) {
      // With target -23, tolerance 1 and v = -20 the bar is blue up to -24, green to -22 and red
      // to -20. At v = -23.5 the red call gets b below a and draws nothing. If the tolerance
      // reaches down to scale.lo, the blue part vanishes and green becomes the lowest segment.
      segment(y, x0, x1, scale.lo, std::min(v, target - tol), true, QColor("#1F6FB0"));
      segment(y, x0, x1, target - tol, std::min(v, target + tol), !(target - tol > scale.lo),
              QColor("#23A043"));
      segment(y, x0, x1, target + tol, v, !(target + tol > scale.lo), QColor("#D63A3A"));
    }
    if (std::isfinite(b.max) && b.max > scale.lo) {
      const int ym = y(b.max);
      p.fillRect(QRect(QPoint(x0, ym - 1), QPoint(x1, ym)), Qt::white);
    }
    caption(b.bg0, b.bg1, QString::fromLatin1(b.caption));
  }
  // Drawn after the bars, so the target line stays visible across them.
  QPen dash(Qt::white, 1, Qt::DashLine, Qt::SquareCap);
  p.setPen(dash);
  p.drawLine(32, y(target), 133, y(target));
  p.setPen(idleColour);
  p.drawText(QRect(QPoint(0, 0), QPoint(161, 11)), Qt::AlignCenter, QStringLiteral("LUFS / LU"));

  for (const double v : {3.0, 0.0, -3.0, -6.0, -12.0, -20.0, -30.0, -40.0}) {
    const int yy = yTP(v);
    p.setPen(QColor("#2A323A"));
    p.drawLine(175, yy, 214, yy);
    p.setPen(idleColour);
    p.drawText(QRect(QPoint(216, yy - 7), QPoint(245, yy + 6)), Qt::AlignLeft | Qt::AlignVCenter,
               v > 0 ? QStringLiteral("+") + QString::number(v, 'f', 0) : fmtLevel(v, 0));
  }
  const double limit = config.tpLimit;
  struct Peak {
    double value, hold;
    int bg0, bg1;
    const char* caption;
  } peaks[] = {{shownL, holdL, 178, 193, "L"}, {shownR, holdR, 198, 213, "R"}};
  for (const Peak& b : peaks) {
    p.fillRect(QRect(QPoint(b.bg0, 14), QPoint(b.bg1, B - 22)), Qt::black);
    const int x0 = b.bg0 + 1, x1 = b.bg1 - 1;
    const double v = b.value;
    if (std::isfinite(v) && v > -40) {
      // With a limit of -1 the bar is green up to -7, yellow up to -1 and red above.
      segment(yTP, x0, x1, -40, std::min(v, limit - 6), true, QColor("#23A043"));
      segment(yTP, x0, x1, limit - 6, std::min(v, limit), !(limit - 6 > -40), QColor("#D9B021"));
      segment(yTP, x0, x1, limit, v, !(limit > -40), QColor("#D63A3A"));
    }
    if (std::isfinite(b.hold) && b.hold > -40) {
      const int yh = yTP(b.hold);
      p.fillRect(QRect(QPoint(x0, yh - 1), QPoint(x1, yh)), Qt::white);
    }
    caption(b.bg0, b.bg1, QString::fromLatin1(b.caption));
  }
  p.setPen(QPen(overColour, 1, Qt::DashLine, Qt::SquareCap));
  p.drawLine(176, yTP(limit), 215, yTP(limit));
  p.setPen(idleColour);
  p.drawText(QRect(QPoint(168, 0), QPoint(239, 11)), Qt::AlignCenter, QStringLiteral("dBTP"));
}

}  // namespace brv::insight
