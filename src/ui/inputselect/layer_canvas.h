// The Layer Designer's canvas: a transparent surface over the input's live
// picture that draws every layer's outline, number, lock mark, corner
// handles and snap guides, and edits the layers with the mouse (select,
// move, resize by a corner, crop by a corner, slide the picture inside its
// crop) and the arrow keys. Every change is written into the input's
// layers in the store at once.
#pragma once

#include <QPointF>
#include <QWidget>

class QPainter;
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "state/picture.h"

namespace brv::layers {

class Canvas : public QWidget {
 public:
  explicit Canvas(const std::string& key, QWidget* parent = nullptr);

  // Replaces the input's layers (the store marks the production unsaved
  // when asked), then refreshes the owner and repaints.
  void apply(const std::vector<LayerState>& layers, bool markUnsaved);
  // Draws the outlines, numbers, marks, handles and guides (the paint
  // event's work) with a painter on a device of the canvas's size.
  void paint(QPainter& painter) const;

  const std::string key;
  std::set<int> selection;
  std::set<int> locked;
  QString mode = "Move";  // "Move", "Crop" or "Border"
  bool snap = true;
  std::function<void()> onChanged;  // the selection or the layers changed
  std::function<void()> onCommit;   // an edit is complete

  // 0 none, 1 move, 2 resize, 3 crop, 4 pan in crop.
  int dragMode = 0;
  int handle = 0;  // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
  std::vector<double> guidesX, guidesY;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  const std::vector<LayerState>* layers() const;
  // The frame, the layers' outlines and the snap guides (drawn in bands).
  void paintOutlines(QPainter& painter, const std::vector<LayerState>& list) const;
  // The layers' number labels, "locked" marks and the corner handles.
  void paintMarks(QPainter& painter, const std::vector<LayerState>& list) const;
  QColor outlineColour(int layer) const;
  // The single selected, unlocked, unrotated layer's corner near the point.
  int cornerAt(QPointF widgetPoint, bool requireEditable) const;
  void drag(QPointF widgetPoint, bool shift);

  QPointF pressOutput_;
  std::vector<LayerState> snapshot_;
};

}  // namespace brv::layers
