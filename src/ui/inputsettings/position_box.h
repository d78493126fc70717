// The small picture of the production frame on the Position page: the
// edited picture (or layer) as a red box that a drag moves, snapping its
// edges and centre to the frame's edges and centre unless Ctrl or Shift is
// held, and that a Shift-drag resizes. It writes nothing itself: each drag
// step hands a change of the position to `onChange`, and the page feeds
// the stored position back. While a drag lasts it publishes the guide
// lines the monitors draw.
#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>
#include <functional>

#include "state/input_state.h"

class QPainter;

namespace brv {

struct BoxGeometry;

class PositionBox : public QWidget {
  Q_OBJECT
 public:
  using Change = std::function<void(Position&)>;
  explicit PositionBox(QWidget* parent = nullptr);
  ~PositionBox() override;

  std::function<void(const Change&)> onChange;
  // Called after the guide lines changed (published or cleared).
  std::function<void()> onGuides;

  // What the page shows: the input, the target's position, whether it is
  // a layer. Republishes the guides during a drag, then repaints.
  void showPosition(const InputState& input, const Position& position, bool isLayer);
  bool dragging() const { return dragging_; }
  // Paints the box at the widget's size (its paint event calls this).
  void paint(QPainter& painter);
  BoxGeometry geometryOf(const Position& p) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void publishGuides();

  // The frame, its border and its centre lines at the current size.
  const QImage& background();
  void paintBand(QPainter& painter);

  QImage background_;
  QFont small_;  // the offsets' font
  InputState input_;
  Position position_;
  Position dragStart_;
  bool isLayer_ = false;
  bool dragging_ = false;
  QPointF pressPoint_;
  double startScale_ = 1;
};

}  // namespace brv
