// The drawing of the Render Graph: one bar per frame of the last 10 seconds
// at the moment it began, as tall as the render thread worked on it (render,
// outputs, other work), the frame budget as a dashed line, the interval
// between frames as a thin line, and marker lanes for flywheel, late,
// dropped and (clocked) no-picture frames. Pointing at a frame shows its
// numbers; a left press runs `onClick`.
#pragma once

#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "render/compositor/frame_log.h"

namespace brv {

class Engine;

class GraphView : public QWidget {
 public:
  // Without frames the budget line follows `engine`'s frame rate.
  explicit GraphView(const Engine& engine, QWidget* parent = nullptr);

  std::function<void()> onClick;
  std::vector<render::FrameRecord> frames;  // oldest first
  std::int64_t nowNs = 0;                   // steady time of the snapshot
  std::int64_t nowMs = 0;                   // wall-clock time of the snapshot
  int scaleFrames = 0;                      // 0 Auto, else 2, 4 or 10 budgets
  int hoverIndex = -1;
  bool showInterval = true;
  bool paused = false;

  QStringList hoverLines(int index) const;
  // Picks the frame under the stored mouse position again (after new frames).
  void hitTest();
  // The top of the value scale for the current frames, in ms.
  double scaleTopMs() const;
  // Where the bars are drawn, as of the last paint.
  QRect plotRect() const { return plot_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void layout();
  void drawGraph(QPainter& p);
  void drawBackground();
  double xOf(std::int64_t t) const;
  int yOf(double ms) const;
  double budgetMs() const;

  QRect plot_, lanes_;
  double yMaxMs_ = 40;
  bool fourLanes_ = false;
  QPoint mousePos_;
  QPixmap background_;
  QString backgroundKey_;
 private:
  const Engine& engine_;
};

// The step of a value grid for a scale top of `f` ms (1, 2, 2.5, 5 x 10^n).
double niceStep(double f);

}  // namespace brv
