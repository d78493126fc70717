// The Button Deck window: the buttons of the current page as a grid that
// follows tally, light and dynamic labels; page tabs, the page menu, edit
// mode (click to edit, drag to swap, a menu per button) and the footer's
// Web Deck, Edit, On Top and Close. One window at a time. GUI thread only.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QTimer;

namespace brv {

class Engine;
class Window;

// Registers the window id "buttonDeck" and the hidden functions that
// drive the window ("__DeckEditor", "__DeckEdit").
void initDeckUi(Engine& engine);
void shutdownDeckUi(Engine& engine);

// Opens the window, or shows, raises and activates the open one.
void openButtonDeck();
// The open window, or null.
Window* buttonDeckWindow();

class DeckGrid : public QWidget {
 public:
  explicit DeckGrid(QWidget* parent);

  // The button of the current page under the point, or -1.
  int cellAt(const QPointF& point) const;
  QRectF cellRect(int index) const;
  // Builds the state signature; repaints when it changed.
  void poll();
  // Draws the button as just pressed, for 160 ms.
  void flash(int index);
  // The right-click menu of a button (the page and index fixed now).
  void showButtonMenu(int index, const QPoint& globalPos);

  bool editMode = false;
  QByteArray lastSignature;
  int pressIndex = -1;
  int dropIndex = -1;
  int flashIndex = -1;
  bool dragging = false;
  QPointF pressPos;
  QPointF dragPos;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QTimer* poll_;
};

// The grid of the open window, or null.
DeckGrid* buttonDeckGrid();

}  // namespace brv
