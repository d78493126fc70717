// The picture-in-picture location box of the Overlay Settings window: the
// output frame in small with the overlay's rectangle; drag to move it,
// Shift+drag to resize it. It reports every drag step through `onChanged`.
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>

#include "state/picture.h"

namespace brv {

class PipBox : public QWidget {
 public:
  explicit PipBox(QWidget* parent = nullptr);
  Position position;
  std::function<void(const Position&)> onChanged;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointF pressPoint_;
  Position pressPosition_;
};

}  // namespace brv
