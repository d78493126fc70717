// The widget that shows one compositor view in the main window (the
// monitors, the input cards' thumbnails, the big preview). Where drawing
// runs on a GPU it hosts a GLView, which draws the compositor's copy
// without a trip through the CPU. Where the renderer is software (or
// BRV_UI_RASTER=1) no OpenGL widget is made: composing one makes every
// window flush go through the software renderer on the GUI thread, so the
// view paints with QPainter instead, from a copy the compositor reads back
// at the view's own size. Mouse events and the overlay are the same either
// way. Either view has its copy drawn only for the frames it paints on
// (the GL view asks for the copy ahead of them, the painted view takes it
// on each frame it would repaint on), so both hold an interest only in a
// multiview, which is planned only while wanted; and either repaints only
// when the picture, the overlay or the look differs from what it painted.
#pragma once

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/view_kind.h"
#include "ui/monitors/repaint_check.h"

class QPainter;

namespace brv {

class Engine;

class GLView;

// True when monitor views paint with QPainter: BRV_UI_RASTER=1, or the
// GPU device rasterises in software (BRV_UI_RASTER=0 keeps OpenGL).
bool monitorViewsRaster();
// Tests choose the path; nullopt goes back to the rule above.
void setMonitorViewsRasterForTesting(std::optional<bool> raster);

// Paints a picture (premultiplied, top row first) as the OpenGL view
// draws its copy: the clear colour everywhere, the picture stretched into
// `rect`, opaque over black or over the checkerboard, mirrored if asked.
void paintViewPicture(QPainter& painter, const QSize& widget, const QRect& rect,
                      const QImage& picture, const ViewLook& look);

class MonitorView : public QWidget {
  Q_OBJECT
 public:
  // `interval`: repaint on every interval-th engine frame (1 for monitors,
  // 2 for thumbnails).
  MonitorView(Engine& engine, const ViewKind& kind, int interval, QWidget* parent);
  ~MonitorView() override;

  bool letterbox = true;
  // Paint at once on a due frame instead of scheduling.
  bool syncRepaint = false;
  bool mirror = false;
  QColor clearColour = Qt::black;
  bool checkerboard = false;
  // Painted over the picture with its rectangle, once per paint.
  std::function<void(QPainter&, const QRect&)> overlay;

  const ViewKind& kind() const { return kind_; }
  void setKind(const ViewKind& kind);
  QRect videoRect() const;
  // Whether the view holds the engine's interest in its kind now.
  bool interestHeld() const;
  int interval() const { return interval_; }
  // The OpenGL view inside, or null where the view paints with QPainter.
  GLView* glView() const { return gl_; }
  bool raster() const { return gl_ == nullptr; }
  // Schedules a paint of the picture and the overlay.
  void repaintSoon();
  // The picture it paints, the capture's own bytes; null before the first.
  const QImage& shownPicture() const { return last_; }

 Q_SIGNALS:
  void clicked(QMouseEvent* event);
  void doubleClicked(QMouseEvent* event);
  void rightClicked(QMouseEvent* event);
  void pressed(QMouseEvent* event);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void onFrame();
  ViewLook look() const;
  std::string captureId() const;
  // The pixel size of the picture shown in `rect`.
  static QSize picturePixels(const QRect& rect, qreal dpr);
  // Takes the newest copy of the view read back at `rect`'s pixel size, if
  // one came, as `last_`; true when it differs from the picture there.
  bool takePicture(const QRect& rect, qreal dpr);

  Engine& engine_;
  ViewKind kind_;
  int interval_;
  int frameCounter_ = 0;
  bool interestHeld_ = false;
  bool captureHeld_ = false;
  // Out of sight and not hearing the frames until it is painted again.
  bool asleep_ = false;
  QPoint pressPos_;
  GLView* gl_ = nullptr;
  // The picture shown, kept to be painted again until a different one
  // comes: it paints the bytes of `shown_`.
  QImage last_;
  std::vector<std::uint8_t> shown_;
  // Whether a due frame has anything new to paint.
  RepaintCheck repaintCheck_;
  // The capture's bytes, kept between paints: each capture hands the
  // vector before back to the compositor, which records into it again
  // instead of allocating a new one every frame.
  std::vector<std::uint8_t> bytes_;
};

}  // namespace brv
