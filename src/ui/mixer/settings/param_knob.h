// The small rotary control of the compressor and gate editors: a 270 degree
// arc, a knob body with a pointer, the parameter's name and its value. It is
// dragged up and down (Shift for fine steps), turned with the wheel and
// reset with a double click; the value is mapped linearly or
// logarithmically onto the travel and rounded to the knob's decimals.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace brv {

class ParamKnob : public QWidget {
  Q_OBJECT
 public:
  ParamKnob(const QString& label, double minimum, double maximum, double defaultValue,
            const QString& unit, int decimals, bool logarithmic, QWidget* parent = nullptr);

  double toNorm(double v) const;
  double fromNorm(double t) const;
  // Loads a value without emitting.
  void setValue(double v);
  // The value as the knob shows it.
  QString valueText() const;

  std::function<QString(double)> formatter;
  QString label;
  QString unit;
  double minimum;
  double maximum;
  double defaultValue;
  double value;
  int decimals;
  bool logarithmic;
  double dragStartNorm = 0;
  int dragStartY = 0;

 Q_SIGNALS:
  void valueChanged(double v);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double rounded(double v) const;
};

}  // namespace brv
