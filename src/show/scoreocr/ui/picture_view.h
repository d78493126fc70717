// The canvas of the Scoreboard OCR window: the reader's picture with its
// regions drawn over it, coloured by their last read, where the operator
// selects, draws, moves, resizes and deletes regions. It owns no model
// data: the window hands it what to show and hears every edit through the
// four callbacks. Rectangles are fractions of the picture (origin top left).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace brv::ocr {

struct ViewRegion {
  std::string id;
  QString label;
  QString value;  // shown after the name; empty for none
  QRectF rect;
  int state = 0;  // 0 not read yet, 1 accepted, 2 not accepted
  std::vector<double> cuts;  // digit-cell edges across the width, as fractions
};

class PictureView : public QWidget {
 public:
  enum DragMode { None, Create, Move, ResizeTopLeft, ResizeTopRight, ResizeBottomLeft, ResizeBottomRight };

  explicit PictureView(QWidget* parent = nullptr);

  std::function<void(const std::string&)> onSelect;
  std::function<void(const std::string&, const QRectF&)> onChange;
  std::function<void(const QRectF&)> onCreate;
  std::function<void(const std::string&)> onDelete;
  std::string selected;
  QString message;
  QImage picture;
  std::vector<ViewRegion> regions;

  DragMode dragMode() const { return dragMode_; }
  // Where the picture lies in the widget, in pixels.
  QRectF pictureRect() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointF toFraction(const QPointF& widgetPoint) const;
  QRectF toWidget(const QRectF& fractions) const;
  const ViewRegion* selectedRegion() const;
  int handleAt(const QPointF& widgetPoint) const;  // 0..3 or -1

  DragMode dragMode_ = None;
  std::string dragId_;
  QRectF dragRect_;
  QRectF startRect_;
  QPointF pressPoint_;
};

}  // namespace brv::ocr
