// The seek bar of a transport bar: the play position over the duration with
// the mark-in and mark-out range. A click or drag seeks, the wheel steps one
// frame (ten with Shift), a right click asks for the mark menu. Times are
// milliseconds; the transport bar sets the members and repaints.
#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>

namespace brv {

class PositionBar : public QWidget {
 public:
  explicit PositionBar(QWidget* parent = nullptr);

  double position = 0;
  double duration = 0;  // 0 or less: nothing to seek
  double markIn = -1;   // negative: no mark
  double markOut = -1;
  double frameMs = 40;
  std::function<void(double)> onSeek;
  std::function<void(QPoint)> onMarkMenu;
  bool readOnly = false;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void seekTo(double x);
};

}  // namespace brv
