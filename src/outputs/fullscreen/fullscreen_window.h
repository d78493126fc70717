// A fullscreen output: a borderless window on a display of its own whose
// picture the compositor's present threads draw. Escape or a double click
// closes it; a click on a box of a multiview puts that box's input into
// preview.
#pragma once

#include <QPoint>
#include <QRectF>
#include <QWindow>
#include <functional>
#include <memory>

#include "engine/view_kind.h"

namespace brv {

class FullscreenWindow;

// The picture of a fullscreen window where the drawing layer cannot present
// into windows: an ordinary monitor view filling the window, made by the
// user interface.
class FullscreenPicture {
 public:
  virtual ~FullscreenPicture() = default;
  virtual void setKind(const ViewKind& view) = 0;
  // The window's new size in device-independent pixels.
  virtual void resize(int width, int height) = 0;
};
using FullscreenFallback = std::function<std::unique_ptr<FullscreenPicture>(FullscreenWindow& host)>;
// Empty until the user interface fills it; without it such a window stays
// black.
FullscreenFallback& fullscreenFallback();

class FullscreenWindow : public QWindow {
  Q_OBJECT

 public:
  FullscreenWindow(int index, const ViewKind& view, bool limited);
  ~FullscreenWindow() override;

  int index() const { return index_; }
  const ViewKind& view() const { return view_; }
  bool limited() const { return limited_; }
  // Whether the window shows a monitor view instead of a compositor screen.
  bool usesFallback() const { return picture_ != nullptr; }
  int screenId() const { return screenId_; }

  void setKind(const ViewKind& view);
  void setLimited(bool on);
  void setHideCursor(bool on);
  // The picture: the largest rectangle of the output's aspect ratio centred
  // in the window.
  QRectF videoRect() const;
  void clickSelect(QPointF point);
  // A press and a release at most 5 pixels apart (horizontal plus vertical).
  static bool isClick(QPoint press, QPoint release);

 protected:
  bool event(QEvent* event) override;
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void attachScreen();
  void resizeScreen();

  int index_;
  ViewKind view_;
  bool limited_;
  bool interest_ = false;
  int screenId_ = 0;
  QPoint pressPos_;
  std::unique_ptr<FullscreenPicture> picture_;
};

}  // namespace brv
