// The page of the Title Designer: the document drawn to fit the widget,
// the selected layer outlined, a click picks the topmost visible layer
// under the pointer and a drag moves it (Shift keeps one axis).
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>

#include "state/json_map.h"

namespace brv::titledesign {

class DesignCanvas : public QWidget {
 public:
  explicit DesignCanvas(QWidget* parent);

  json* doc = nullptr;
  int* selected = nullptr;
  QString baseDir;
  std::function<void()> onSelect;  // a layer was picked (or none)
  std::function<void()> onChange;  // a drag moved the selected layer
  std::function<void()> onRelease;
  bool dragging() const { return dragging_; }

  // Page coordinates of a widget point, and the scale of the page.
  QPointF toPage(const QPointF& point) const;
  double scale() const;
  // The topmost visible layer at a page point (rotation counted), or -1.
  int layerAt(const QPointF& pagePoint) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRectF pageRect() const;
  bool dragging_ = false;
  QPointF pressPage_;
  QPointF startXY_;
};

}  // namespace brv::titledesign
