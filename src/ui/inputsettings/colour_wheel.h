// The two controls of the Colour Correction page. A ColourWheel turns a
// point on a hue wheel into red, green and blue offsets that keep their
// mean, and shows the values back as a dot; a VSlide is a vertical slider
// over a range of doubles that reports with three decimals and returns to
// its reset value on a double click. Neither writes anything: each reports
// to its callback, and the owner shows the stored values back without a
// report.
#pragma once

#include <QSlider>
#include <QWidget>
#include <array>
#include <functional>

namespace brv {

class ColourWheel : public QWidget {
  Q_OBJECT
 public:
  // `range`: the offset at the rim.
  explicit ColourWheel(double range, QWidget* parent = nullptr);

  std::function<void(const std::array<double, 3>&)> onChange;
  void showValues(const std::array<double, 3>& values);
  const std::array<double, 3>& values() const { return values_; }
  // The values a press at `at` reports.
  std::array<double, 3> valuesAt(const QPointF& at) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double range_;
  std::array<double, 3> values_{0, 0, 0};
};

class VSlide : public QSlider {
  Q_OBJECT
 public:
  // `handle` may be invalid (the style's handle).
  VSlide(const QColor& handle, double min, double max, double reset, QWidget* parent = nullptr);

  std::function<void(double)> onChange;
  void showValue(double v);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  double min_, max_, reset_;
  bool setting_ = false;
};

}  // namespace brv
