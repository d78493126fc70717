// The still of the Colour Chart Match window with the chart laid over it:
// patch outlines graded by the match, reference-colour dots and four
// draggable corner handles; and the grid of per-patch swatches.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <vector>

#include "workspace/colourmatch/geometry.h"
#include "workspace/colourmatch/solve.h"

namespace brv {

class ChartView : public QWidget {
 public:
  explicit ChartView(QWidget* parent = nullptr);

  QImage picture;
  cm::Corners corners{};
  cm::Orientation orientation;
  const cm::Chart* chart = nullptr;
  std::vector<double> deltaE;
  std::vector<bool> used;
  QString message;
  std::function<void()> onMoved;
  std::function<void()> onReleased;
  int dragged = -1;
  QPointF grabOffset;

  // Where the picture is drawn, in widget pixels.
  QRectF pictureRect() const;
  QPointF toWidget(double u, double v) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class PatchGrid : public QWidget {
 public:
  explicit PatchGrid(QWidget* parent = nullptr);

  const cm::Chart* chart = nullptr;
  cm::SolveResult fit;
  std::vector<cm::Rgb> measured;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brv
