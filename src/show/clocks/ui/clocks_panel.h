// The production clocks in the main window: a strip of two tiles under the
// T-bar, or, where the strip cannot be placed, a label in the status bar.
// Both show only while the option "productionClocks" of the transition
// display is on. GUI thread only.
#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>
#include <QWidget>

class QMainWindow;
class QPainter;
class QRectF;
class QColor;

namespace brv::show {

// Text at `pixelSize` in the display font, made smaller until it fits the
// rectangle's width (and elided when even the smallest size is too wide).
void drawFit(QPainter& painter, const QRectF& rect, const QString& text, int pixelSize, bool bold,
             const QColor& colour, Qt::Alignment alignment = Qt::AlignCenter);

// One clock tile; repaints only when what it shows changed.
class ClockView : public QWidget {
 public:
  ClockView(int index, int height, QWidget* parent);
  void refresh();
  const QString& shown() const { return shown_; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int index_;
  QString shown_;
};

// Tile height of a size name: 64, 48 or 34 px.
int clockTileHeight(const QString& size);

// Places the strip after the T-bar of `window`; nothing when there is none.
void installProductionClocks(QMainWindow* window);
// Whether a strip is placed (then the status label stays hidden).
bool productionClocksInstalled();
// The status-bar label, created hidden.
QWidget* createProductionClocksStatus(QWidget* parent);
// The label's rich text for both clocks now.
QString productionClocksStatusHtml();

}  // namespace brv::show
