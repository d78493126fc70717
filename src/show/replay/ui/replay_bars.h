// The two strips at the foot of the replay panel: the status line (where
// the controlled channel stands, or what is left of an event run on a
// progress background) and the position bar (the recorded span with the
// events of the current list, their freeze points and the playhead; a click
// or a drag seeks). Both read the replay engine on every paint.
#pragma once

#include <QString>
#include <QWidget>

namespace brv::replayui {

class StatusBar : public QWidget {
 public:
  explicit StatusBar(QWidget* parent = nullptr);
  // What the line shows now, and the progress fill (colours, width in
  // pixels; empty colours: no fill).
  struct Look {
    QString text;
    QString background;
    QString fill;
    int fillWidth = 0;
  };
  Look look() const;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class PositionBar : public QWidget {
 public:
  explicit PositionBar(QWidget* parent = nullptr);
  double zoomSeconds = 0;

  // The span [start, end] the bar shows; false when there is none.
  bool span(double* start, double* end) const;
  // The time at an x position (the seek of a click), or a negative value
  // when there is no span.
  double timeAt(double x) const;
  void seekToX(double x);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent*) override;
};

}  // namespace brv::replayui
