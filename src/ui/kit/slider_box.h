// The numeric control of the settings pages: a label, a horizontal slider
// in whole steps and a number field that always agree, and an optional
// "Reset" to a default. Only the operator's changes reach `onChange`;
// `setValue` and `setRange` never do, and `setValue` leaves a field the
// operator is typing in alone.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QDoubleSpinBox;
class QPushButton;
class QSlider;

namespace brv {

class ArrowLabel;

class SliderBox : public QWidget {
  Q_OBJECT
 public:
  // Slider position p stands for p × step; the slider spans
  // round(min / step) to round(max / step), halves away from zero.
  SliderBox(const QString& text, double min, double max, double step, int decimals,
            std::optional<double> defaultValue = std::nullopt, QColor labelColour = QColor(),
            int labelWidth = 110, int sliderWidth = 200, QWidget* parent = nullptr);

  std::function<void(double)> onChange;

  void setValue(double v);
  double value() const;
  void setRange(double min, double max);

  ArrowLabel* label() const { return label_; }
  QSlider* slider() const { return slider_; }
  QDoubleSpinBox* field() const { return field_; }
  QPushButton* resetButton() const { return reset_; }

 private:
  int positionOf(double v) const;

  ArrowLabel* label_;
  QSlider* slider_;
  QDoubleSpinBox* field_;
  QPushButton* reset_ = nullptr;
  double step_;
  std::optional<double> default_;
  bool updating_ = false;
};

}  // namespace brv
