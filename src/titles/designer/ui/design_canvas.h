// The page of the Title Designer: the document drawn to fit the widget over
// a checkerboard, the selected layer outlined with its name tag and one
// resize handle at its bottom-right corner. A click picks a layer, a drag
// moves it (snapping to the page's edges and centre, Shift keeps one axis,
// Alt does not snap) or resizes it from the handle. The canvas never edits
// the document: drags leave as patches through `onChange`.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QWidget>
#include <functional>

#include "state/json_map.h"

namespace brv::titledesign {

class DesignCanvas : public QWidget {
 public:
  explicit DesignCanvas(QWidget* parent);

  json* doc = nullptr;  // read only: edits leave through onChange
  int* selected = nullptr;
  QString baseDir;
  // Title clock time the intro preview started at; 0 while none plays.
  double previewStart = 0;
  std::function<void(int)> onSelect;                // the layer picked, or -1
  std::function<void(int, const json&)> onChange;   // layer index and patch
  std::function<void(int, int, bool)> onHover;      // page point, over the page
  std::function<void()> onRelease;
  std::function<void()> onResize;  // the zoom may have changed

  // 0 idle, 1 moving, 2 resizing.
  int dragMode() const { return dragMode_; }
  bool dragging() const { return dragMode_ != 0; }

  // The page's scale (never below 0.02), its rectangle in the widget and
  // the page point of a widget point.
  double scale() const;
  QRectF pageRect() const;
  QPointF toPage(const QPointF& point) const;
  // The selected visible layer when hit, else the topmost visible layer at
  // a page point (rotation counted), or -1.
  int layerAt(const QPointF& pagePoint) const;
  // The widget point of the resize handle of the selected visible layer, and
  // whether a widget point lies on it (7 px either way).
  bool handlePoint(QPointF* point) const;
  bool hitResizeHandle(const QPointF& point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const json* selectedLayer() const;  // existing and visible, or null
  QTransform layerTransform(const json& layer) const;
  // The checkerboard of the page's size, drawn once per size.
  QImage checker_;
  int dragMode_ = 0;
  QPointF pressPos_;
  double origX_ = 0, origY_ = 0, origW_ = 0, origH_ = 0;
};

}  // namespace brv::titledesign
