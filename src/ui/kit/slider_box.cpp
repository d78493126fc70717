#include "ui/kit/slider_box.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

namespace brv {

SliderBox::SliderBox(const QString& label, double minimum, double maximum, double step,
                     int decimals, std::optional<double> resetValue, const QColor& labelColour,
                     int labelWidth, int sliderWidth, QWidget* parent)
    : QWidget(parent), step_(step > 0 ? step : 1) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(6);
  layout->setContentsMargins(0, 1, 0, 1);
  label_ = new QLabel(label, this);
  label_->setFixedWidth(labelWidth);
  if (labelColour.isValid())
    label_->setStyleSheet(QString("color:%1;font-weight:600;").arg(labelColour.name()));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setFixedWidth(sliderWidth);
  slider_->setRange(static_cast<int>(std::lround(minimum / step_)),
                    static_cast<int>(std::lround(maximum / step_)));
  number_ = new QDoubleSpinBox(this);
  number_->setFixedWidth(76);
  number_->setDecimals(decimals);
  number_->setSingleStep(step_);
  number_->setRange(minimum, maximum);
  layout->addWidget(label_);
  layout->addWidget(slider_);
  layout->addWidget(number_);
  if (resetValue) {
    auto* reset = new QPushButton("Reset", this);
    layout->addWidget(reset);
    const double value = *resetValue;
    connect(reset, &QPushButton::clicked, this, [this, value] {
      {
        const QSignalBlocker a(slider_), b(number_);
        number_->setValue(value);
        slider_->setValue(static_cast<int>(std::lround(value / step_)));
      }
      report(value);
    });
  }
  layout->addStretch();

  connect(slider_, &QSlider::valueChanged, this, [this](int position) {
    const double value = step_ * position;
    {
      const QSignalBlocker blocker(number_);
      number_->setValue(value);
    }
    report(value);
  });
  connect(number_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    {
      const QSignalBlocker blocker(slider_);
      slider_->setValue(static_cast<int>(std::lround(value / step_)));
    }
    report(value);
  });
}

void SliderBox::setValue(double value) {
  if (number_->hasFocus()) return;
  const QSignalBlocker a(slider_), b(number_);
  number_->setValue(value);
  slider_->setValue(static_cast<int>(std::lround(value / step_)));
}

double SliderBox::value() const { return number_->value(); }

void SliderBox::report(double value) {
  if (onChange) onChange(value);
}

}  // namespace brv
