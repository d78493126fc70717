/*
 * Keeps a slider of whole positions and a spin box in step by having each one's valueChanged
 * handler write to the other. The shared flag updating_ marks writes made by the code: a handler
 * that sees it set returns at once, which stops the two from echoing each other and keeps
 * programmatic changes from onChange. The step must be set before any position is worked out,
 * since the conversions divide or multiply by it.
 */
#include "ui/kit/slider_box.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/kit/small_widgets.h"

namespace brv {

namespace {

// Clamps before the cast, because converting a double outside int's range is undefined behaviour.
int roundToInt(double v) {
  const double r = std::round(v);  // halves away from zero
  if (r >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (r <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

}  // namespace

SliderBox::SliderBox(const QString& text, double min, double max, double step, int decimals,
                     std::optional<double> defaultValue, QColor labelColour, int labelWidth,
                     int sliderWidth, QWidget* parent)
    : QWidget(parent), step_(step > 0 ? step : 1.0), default_(defaultValue) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 1, 0, 1);
  layout->setSpacing(6);
  label_ = new ArrowLabel(text, this);
  label_->setFixedWidth(labelWidth);
  if (labelColour.isValid())
    label_->setStyleSheet(QString("color:%1;font-weight:600;").arg(labelColour.name()));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setFixedWidth(sliderWidth);
  field_ = new QDoubleSpinBox(this);
  field_->setFixedWidth(76);
  field_->setDecimals(decimals);
  field_->setSingleStep(step_);
  updating_ = true;
  slider_->setRange(positionOf(min), positionOf(max));
  field_->setRange(min, max);
  updating_ = false;
  layout->addWidget(label_);
  layout->addWidget(slider_);
  layout->addWidget(field_);
  if (default_) {
    reset_ = new QPushButton("Reset", this);
    layout->addWidget(reset_);
    connect(reset_, &QPushButton::clicked, this, [this] {
      // With the keyboard focus in the field its text is left as it is, yet onChange still
      // receives the default.
      if (!field_->hasFocus()) {
        updating_ = true;
        field_->setValue(*default_);
        slider_->setValue(positionOf(*default_));
        updating_ = false;
      }
      if (onChange) onChange(*default_);
    });
  }
  layout->addStretch(1);
  connect(slider_, &QSlider::valueChanged, this, [this](int p) {
    if (updating_) return;
    const double v = p * step_;
    updating_ = true;
    field_->setValue(v);
    updating_ = false;
    if (onChange) onChange(v);
  });
  connect(field_, &QDoubleSpinBox::valueChanged, this, [this](double x) {
    if (updating_) return;
    updating_ = true;
    // Typing 1.3 with step 0.25 gives 5.2, so the slider goes to 5, which stands for 1.25; without
    // the flag its handler would write 1.25 back over the typed 1.3.
    slider_->setValue(positionOf(x));
    updating_ = false;
    if (onChange) onChange(x);
  });
}

int SliderBox::positionOf(double v) const { return roundToInt(v / step_); }

void SliderBox::setValue(double v) {
  if (field_->hasFocus()) return;
  // A value the box already shows changes nothing (a drag elsewhere
  // re-reads every box on each step).
  const double shown = std::clamp(QString::number(v, 'f', field_->decimals()).toDouble(),
                                  field_->minimum(), field_->maximum());
  // Compares with what the two widgets would end up showing, rounded and clamped: with two
  // decimals 1.234 matches a field at 1.23.
  if (field_->value() == shown && slider_->value() == std::clamp(positionOf(v), slider_->minimum(),
                                                                 slider_->maximum()))
    return;
  updating_ = true;
  field_->setValue(v);
  slider_->setValue(positionOf(v));
  updating_ = false;
}

double SliderBox::value() const { return field_->value(); }

void SliderBox::setRange(double min, double max) {
  if (field_->minimum() == min && field_->maximum() == max &&
      slider_->minimum() == positionOf(min) && slider_->maximum() == positionOf(max))
    return;
  // Narrowing a range can move the current value and emit valueChanged; the flag keeps that from
  // onChange.
  updating_ = true;
  slider_->setRange(positionOf(min), positionOf(max));
  field_->setRange(min, max);
  updating_ = false;
}

}  // namespace brv
