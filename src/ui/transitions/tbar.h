// The T-bar: the slider between the monitors with which the operator drags
// a manual transition. It turns mouse positions into a position from 0 to 1
// and emits it; the owner drives the engine and sets the shown value.
#pragma once

#include <QWidget>

namespace brv {

class TBar : public QWidget {
  Q_OBJECT
 public:
  explicit TBar(QWidget* parent);

  // Position of the handle, 0 (left) to 1 (right); the owner assigns it and
  // calls update().
  double value = 0;
  bool dragging = false;

  // The position for a pointer at x in a bar `width` pixels wide.
  static double positionAt(double x, int width);

 Q_SIGNALS:
  void moved(double position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The common blink phase of alert marks: true in the first half of every
// wall-clock second.
bool alertBlinkOn();

}  // namespace brv
