/*
 * Turns mouse positions on a wheel into three channel values and slider steps into doubles, and
 * paints the wheel. The mouse handlers send the result of valuesAt() to onChange without keeping
 * it, so the dot moves only once the owner calls showValues(). paintEvent() runs the same geometry
 * backwards to place the dot, so a change to the radius or the axes in one must be made in the
 * other.
 */
#include "ui/inputsettings/colour_wheel.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "ui/inputsettings/picture_measure.h"

namespace brv {

namespace {

// Red lies at 0 degrees, green at 120 and blue at 240. The three cosines add up to zero, as do the
// sines, which is what keeps the mean.
const double kCos120 = std::cos(2 * M_PI / 3), kSin120 = std::sin(2 * M_PI / 3);
const double kCos240 = std::cos(4 * M_PI / 3), kSin240 = std::sin(4 * M_PI / 3);

}  // namespace

ColourWheel::ColourWheel(double range, QWidget* parent) : QWidget(parent), range_(range) {}

void ColourWheel::showValues(const std::array<double, 3>& values) {
  values_ = values;
  update();
}

// With range 0.5 and a mean of 0, a press at the right rim gives ex = 1 and so 0.5, -0.25, -0.25.
std::array<double, 3> ColourWheel::valuesAt(const QPointF& at) const {
  // 11 is the 3 and 8 pixels that paintEvent() takes off the radius.
  const double inner = width() / 2.0 - 11;
  double ex = (at.x() - width() / 2.0) / inner;
  double ey = -(at.y() - height() / 2.0) / inner;
  double d = std::hypot(ex, ey);
  // A drag beyond the rim keeps its direction and counts as the rim.
  if (d > 1) {
    ex /= d;
    ey /= d;
    d = 1;
  }
  // Near the centre the point snaps to neutral, so three equal values are easy to hit.
  if (d < 0.04) ex = ey = 0;
  const double m = (values_[0] + values_[1] + values_[2]) / 3;
  return {round3(m + range_ * ex), round3(m + range_ * (ex * kCos120 + ey * kSin120)),
          round3(m + range_ * (ex * kCos240 + ey * kSin240))};
}

void ColourWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (onChange) onChange(valuesAt(event->position()));
}

void ColourWheel::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (onChange) onChange(valuesAt(event->position()));
}

void ColourWheel::mouseDoubleClickEvent(QMouseEvent*) {
  const double m = (values_[0] + values_[1] + values_[2]) / 3;
  if (onChange) onChange({m, m, m});
}

void ColourWheel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF c(width() / 2.0, height() / 2.0);
  const double outer = width() / 2.0 - 3, inner = outer - 8;
  QConicalGradient hues(c, 0);
  for (int k = 0; k <= 24; ++k)
    hues.setColorAt(k / 24.0, QColor::fromHsv(int(k / 24.0 * 360) % 360, 255, 255));
  QPainterPath ring;
  ring.addEllipse(c, outer, outer);
  QPainterPath disc;
  disc.addEllipse(c, inner, inner);
  painter.fillPath(ring.subtracted(disc), hues);
  QRadialGradient shade(c, inner);
  shade.setColorAt(0, QColor("#4A4F55"));
  shade.setColorAt(1, QColor("#25292E"));
  painter.fillPath(disc, shade);
  painter.setOpacity(0.22);
  painter.fillPath(disc, hues);
  painter.setOpacity(isEnabled() ? 1 : 0.5);
  painter.setPen(QColor(255, 255, 255, 90));
  painter.drawLine(QPointF(c.x() - inner, c.y()), QPointF(c.x() + inner, c.y()));
  painter.drawLine(QPointF(c.x(), c.y() - inner), QPointF(c.x(), c.y() + inner));
  const double m = (values_[0] + values_[1] + values_[2]) / 3;
  const double r = values_[0] - m, g = values_[1] - m, b = values_[2] - m;
  // Undoes valuesAt(); the squared cosines of the axes add up to 3/2, hence the 2/3. For 0.5,
  // -0.25, -0.25 and range 0.5: 0.75 * 2 / 3 / 0.5 = 1, the right rim.
  const double px = std::clamp((r + g * kCos120 + b * kCos240) * 2 / 3 / range_, -1.0, 1.0);
  const double py = std::clamp((g * kSin120 + b * kSin240) * 2 / 3 / range_, -1.0, 1.0);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(c.x() + px * inner - 5.5, c.y() - py * inner - 5.5, 11, 11));
}

VSlide::VSlide(const QColor& handle, double min, double max, double reset, QWidget* parent)
    : QSlider(Qt::Vertical, parent), min_(min), max_(max), reset_(reset) {
  setRange(0, 1000);
  setFixedHeight(130);
  setTickPosition(QSlider::TicksBothSides);
  setTickInterval(100);
  if (handle.isValid())
    setStyleSheet(QString("QSlider::handle:vertical{background:%1;border:1px solid #000;"
                          "height:10px;margin:0 -4px;}")
                      .arg(handle.name()));
  connect(this, &QSlider::valueChanged, this, [this](int p) {
    // setting_ marks changes made by showValue(), which must not be reported as the user's.
    if (setting_ || !onChange) return;
    onChange(round3(min_ + (max_ - min_) * p / 1000.0));
  });
}

// Rounds to the nearest of 1000 steps: 0.5 in a range of 0 to 2 becomes 250.
void VSlide::showValue(double v) {
  setting_ = true;
  setValue(int(std::lround((v - min_) / (max_ - min_) * 1000)));
  setting_ = false;
}

// Only reports; the handle follows when the owner shows the value.
void VSlide::mouseDoubleClickEvent(QMouseEvent*) {
  if (onChange) onChange(reset_);
}

}  // namespace brv
