// The rundown in the main window when its own window is closed: a line of
// rich text in the status bar (a click opens the Rundown window) and a
// countdown box in the top-right corner of the Output monitor while the show
// runs, which the setting "monitorOverlay" of the settings' "rundown" value
// switches off.
#pragma once

#include <QLabel>

class QPainter;
class QRect;

namespace brv::show {

class RundownStatus : public QLabel {
  Q_OBJECT

 public:
  explicit RundownStatus(QWidget* parent);
  void refresh();
  QString shownHtml;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

QWidget* createRundownStatus(QWidget* parent);
// The status text for the rundown now; empty while it has no segments.
QString rundownStatusHtml();
// True unless the settings' "rundown" object holds "monitorOverlay": false.
bool monitorOverlayOn();
// Draws the countdown on the Output monitor (`program` true).
void drawMonitorCountdown(QPainter& painter, const QRect& area, bool program);

}  // namespace brv::show
