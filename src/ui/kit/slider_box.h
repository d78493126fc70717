// A labelled slider with a number field beside it, and an optional Reset
// button: the row used for levels, gains and other numeric values. The
// slider counts in steps; the number field shows the value itself.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QDoubleSpinBox;
class QLabel;
class QSlider;

namespace brv {

class SliderBox : public QWidget {
  Q_OBJECT
 public:
  // An invalid colour leaves the label unstyled.
  SliderBox(const QString& label, double minimum, double maximum, double step, int decimals,
            std::optional<double> resetValue, const QColor& labelColour, int labelWidth,
            int sliderWidth, QWidget* parent = nullptr);

  // Called with the new value when the operator moves the slider, edits the
  // number or presses Reset.
  std::function<void(double)> onChange;

  // Sets both controls without calling onChange; does nothing while the
  // number field has the keyboard focus.
  void setValue(double value);
  double value() const;

  QLabel* label() const { return label_; }
  QSlider* slider() const { return slider_; }
  QDoubleSpinBox* numberField() const { return number_; }

 private:
  void report(double value);

  double step_;
  QLabel* label_;
  QSlider* slider_;
  QDoubleSpinBox* number_;
};

}  // namespace brv
