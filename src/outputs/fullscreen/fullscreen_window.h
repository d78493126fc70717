// A fullscreen output: a borderless window on a display of its own whose
// picture the compositor's present threads draw. Escape or a double click
// closes it; a click on a box of a multiview puts that box's input into
// preview.
#pragma once

#include <QPoint>
#include <QRectF>
#include <QWindow>

#include "engine/view_kind.h"

namespace brv {

class FullscreenWindow : public QWindow {
  Q_OBJECT

 public:
  FullscreenWindow(int index, const ViewKind& view, bool limited);
  ~FullscreenWindow() override;

  int index() const { return index_; }
  const ViewKind& view() const { return view_; }
  bool limited() const { return limited_; }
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
};

}  // namespace brv
