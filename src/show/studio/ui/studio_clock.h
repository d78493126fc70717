// The studio clock: a resizable "Studio Clock" window and a frameless full
// screen on any display, both showing a `StudioClockView`. GUI thread only.
#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

namespace brv::show {

class StudioClockView : public QWidget {
 public:
  StudioClockView(bool fullscreen, QWidget* parent);
  bool isFullscreenView() const { return fullscreen_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool fullscreen_;
  QTimer timer_;
};

// The display a full-screen request lands on (1-based), 0 to close: `n`
// is 1-based, 0 closes, negative toggles (closes when one is open, else the
// last display); past the end it clamps to the last display.
int studioClockDisplay(int n, int displayCount, bool open);

// Raises the open Studio Clock window, or builds and shows one.
void openStudioClock();
// Opens the full-screen clock on display n (replacing an open one), closes
// it (0) or toggles it (negative).
void studioClockFullscreen(int n);
// The open full-screen view, or null.
QWidget* studioClockFullscreenView();

}  // namespace brv::show
