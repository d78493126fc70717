// The on-screen picture of one compositor view. The compositor draws, on
// its own thread, a copy of the view at about the widget's pixel size; the
// view draws the newest finished copy as one textured quad in a letterboxed
// rectangle (the copy's texture is shared through the OpenGL share group,
// nothing passes through the CPU), then an optional 2D overlay painted with
// QPainter. It never waits for the compositor: while no copy has finished
// it shows its clear colour and the overlay.
//
// On the frames it would repaint on, the view paints again only when its
// picture (the copy's texture, size or frame), its size, its overlay or its
// look differs from what it painted: a still picture costs no paint.
//
// The compositor draws a copy only in a frame that a view asked for it:
// the view asks before each engine frame it will repaint on, so a view that
// does not repaint (hidden, or a thumbnail between its repaints) has
// nothing drawn for it, not even the input or layer view it shows. A
// multiview is planned only while something wants it: for one, the view
// holds an interest while it is shown.
#pragma once

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/view_kind.h"
#include "ui/monitors/output_size.h"
#include "ui/monitors/repaint_check.h"

class QPainter;

namespace brv {

class Engine;

// The rectangle a picture of the output's aspect takes in a W x H widget,
// centred (the whole widget without letterbox). An output height below 2
// counts as 1.
QRect videoRectFor(int width, int height, int outputWidth, int outputHeight, bool letterbox);

// Of how many engine frames a view repaints on one: input thumbnails
// (interval 2 or more on an input view) at most about 15 times a second
// and no more often than the performance setting allows. While an output's
// encoder falls behind, every view repaints at most about 5 times a second,
// so the encoder gets the time the monitors would take.
int repaintDivisor(int interval, bool inputView, double fps, int previewSkip, bool encoderBehind = false);

// The views the frame plan names only while something holds an interest
// in them (the multiviews); the others are drawn when a reader takes them.
bool plannedOnDemand(const ViewKind& kind);

// The compositor textures a view has adopted, by native handle, with their
// size. At most six: a seventh handle, or a new size of a known one while
// six are held, empties the cache first.
class AdoptedTextures {
 public:
  static constexpr std::size_t kMax = 6;
  // True when the handle is new to the cache (or came back at another
  // size): its sampling state must be set up once.
  bool adopt(std::uint64_t handle, QSize size);
  // Records the filter an adopted texture samples with; true when it
  // differs from the one recorded (or none was), so it must be set.
  bool setFilter(std::uint64_t handle, int filter);
  std::size_t size() const { return entries_.size(); }
  bool holds(std::uint64_t handle) const { return entries_.count(handle) != 0; }
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    QSize size;
    int filter = 0;
  };
  std::map<std::uint64_t, Entry> entries_;
};

class GLView : public QOpenGLWidget {
  Q_OBJECT
 public:
  // `interval`: repaint on every interval-th engine frame (1 for monitors,
  // 2 for thumbnails).
  GLView(Engine& engine, const ViewKind& kind, int interval, QWidget* parent);
  ~GLView() override;

  bool letterbox = true;
  // Paint at once on a due frame (fullscreen windows) instead of scheduling.
  bool syncRepaint = false;
  bool mirror = false;
  QColor clearColour = Qt::black;
  bool checkerboard = false;
  // Painted over the picture with its rectangle, once per paint.
  ViewOverlay overlay;
  // Called before each paint and due frame: a host widget hands over its
  // settings here.
  std::function<void(GLView&)> beforePaint;

  const ViewKind& kind() const { return kind_; }
  void setKind(const ViewKind& kind);
  QRect videoRect() const;
  bool interestHeld() const { return interestHeld_; }
  int interval() const { return interval_; }
  const AdoptedTextures& adopted() const { return adopted_; }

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
  void initializeGL() override;
  void paintGL() override;

 private:
  struct Gl;
  void onFrame();
  ViewLook look() const;
  // Whether the newest picture differs from the one painted last.
  bool newPicture();
  // Asks for the copy this view paints, drawn in the next engine frame.
  void requestCopy();
  // The pixel size of the picture's rectangle.
  QSize picturePixels() const;
  void releaseGl();
  // The picture of the newest copy read back, where the device shares no
  // OpenGL texture.
  QImage readBack(const QRect& rect, qreal dpr);

  Engine& engine_;
  ViewKind kind_;
  int interval_;
  int frameCounter_ = 0;
  bool interestHeld_ = false;
  QPoint pressPos_;
  AdoptedTextures adopted_;
  // The compositor's copy the last paint drew (invalid when it drew none).
  DisplayTexture paintedCopy_;
  // Where no texture is shared: the newest picture read back, painted
  // until a different one comes.
  QImage readBack_;
  RepaintCheck repaintCheck_;
  std::unique_ptr<Gl> gl_;
};

}  // namespace brv
