/*
 * Draws the outlines of one input's layers and turns mouse and arrow-key input into changes to
 * them. The layers live in the store and are looked up by key on each use, while the selection is
 * a set of list indices that must be checked against the current list. A press chooses the drag
 * mode and takes a snapshot; each move works out the layers afresh from that snapshot and stores
 * them without marking the production unsaved; the release runs the commit callback. Positions
 * arrive in widget pixels, are converted to output pixels for the arithmetic, and end up as pan,
 * zoom or crop values.
 */
#include "ui/inputselect/layer_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <cmath>

#include "app/store.h"
#include "state/production_state.h"
#include "ui/inputselect/layer_geometry.h"

namespace brv::layers {

namespace {

// The layer's corners are worked out in output pixels and then mapped to widget pixels, so hit
// tests and painting share the same shape.
QPolygonF widgetQuad(const LayerState& layer, QSizeF widget, QSizeF frame) {
  QPolygonF poly;
  for (const QPointF& p : layerQuad(layer, frame)) poly << toWidget(p, widget, frame);
  return poly;
}

// Clockwise from the top left, and handle numbers rely on this order: 0 and 3 are the left
// corners, 0 and 1 the top ones, and (n + 2) % 4 is the opposite one.
std::array<QPointF, 4> corners(const QRectF& box) {
  return {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
}

// Guards the unchecked list access: the selection is kept apart from the stored layers, so an
// index may lie past the end of a shorter list.
bool valid(int i, const std::vector<LayerState>& layers) {
  return i >= 0 && i < static_cast<int>(layers.size());
}

}  // namespace

Canvas::Canvas(const std::string& k, QWidget* parent) : QWidget(parent), key(k) {
  setObjectName("layerCanvas");
  // Without tracking, Qt sends moves only while a button is down, and the cursor could not change
  // on hover.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
}

// Points into the store's own state, or is null when no input has the key. Callers that edit copy
// the list first and hand the copy to apply.
const std::vector<LayerState>* Canvas::layers() const {
  const InputState* input = std::as_const(Store::get()).input(key);
  return input ? &input->layers : nullptr;
}

// Replaces the whole layer list in one store update, then tells the owner and repaints. Drags pass
// false for markUnsaved and arrow keys pass true.
void Canvas::apply(const std::vector<LayerState>& list, bool markUnsaved) {
  Store::get().update(
      [&](ProductionState& p) {
        for (InputState& in : p.inputs)
          if (in.key == key) in.layers = list;
      },
      markUnsaved);
  if (onChanged) onChanged();
  update();
}

// Returns the corner, 0 to 3, less than 8 widget pixels from the point, or -1. Corners exist only
// for a single selection; with requireEditable, a locked or rotated layer has none either.
int Canvas::cornerAt(QPointF point, bool requireEditable) const {
  const auto* list = layers();
  if (!list || selection.size() != 1) return -1;
  const int i = *selection.begin();
  if (!valid(i, *list)) return -1;
  if (requireEditable && (locked.count(i) || isRotated((*list)[i]))) return -1;
  const QSizeF frame = outputFrameSize();
  const QRectF box = widgetQuad((*list)[i], size(), frame).boundingRect();
  const auto c = corners(box);
  for (int k = 0; k < 4; ++k)
    if (std::hypot(c[k].x() - point.x(), c[k].y() - point.y()) < 8.0) return k;
  return -1;
}

// Tests the corners first, then the Alt slide in Crop mode, then the layers themselves. The drag
// modes set here are 1 to move, 2 to resize, 3 to crop by a corner and 4 to slide the picture
// inside its crop; 0 means no drag.
void Canvas::mousePressEvent(QMouseEvent* event) {
  const auto* list = layers();
  if (!list) return;
  setFocus();
  const QSizeF frame = outputFrameSize();
  const QPointF pos = event->position();
  pressOutput_ = toOutput(pos, size(), frame);
  dragMode = 0;
  const int corner = cornerAt(pos, true);
  if (corner >= 0) {
    dragMode = mode == "Crop" ? 3 : 2;
    handle = corner;
    snapshot_ = *list;
    return;
  }
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (mode == "Crop" && (event->modifiers() & Qt::AltModifier) && selection.size() == 1) {
    const int i = *selection.begin();
    if (valid(i, *list) &&
        widgetQuad((*list)[i], size(), frame).boundingRect().contains(pos)) {
      dragMode = 4;
      snapshot_ = *list;
      return;
    }
  }
  int hit = -1;
  // Goes from the last layer to the first because later layers are drawn on top, so the click
  // takes the uppermost shown one.
  for (int i = static_cast<int>(list->size()) - 1; i >= 0; --i)
    if (isShown((*list)[i]) && widgetQuad((*list)[i], size(), frame).containsPoint(pos, Qt::OddEvenFill)) {
      hit = i;
      break;
    }
  // With Ctrl or Meta a click toggles the layer and leaves the rest of the selection alone; on
  // empty space it changes nothing. A plain click on a selected layer keeps the whole selection,
  // so a group can be dragged.
  if (command) {
    if (hit >= 0) {
      if (selection.count(hit))
        selection.erase(hit);
      else
        selection.insert(hit);
    }
  } else if (hit < 0) {
    selection.clear();
  } else if (!selection.count(hit)) {
    selection = {hit};
  }
  if (hit >= 0 && mode != "Border") {
    dragMode = 1;
    snapshot_ = *list;
  }
  if (onChanged) onChanged();
  update();
}

// Starts from the snapshot and the total distance since the press, not from the last move.
// Rounding and snapping therefore do not add up, and moving the pointer back to its start restores
// the layers.
void Canvas::drag(QPointF pos, bool shift) {
  guidesX.clear();
  guidesY.clear();
  std::vector<LayerState> work = snapshot_;
  const QSizeF frame = outputFrameSize();
  const double W = frame.width(), H = frame.height();
  const QPointF now = toOutput(pos, size(), frame);
  double dx = now.x() - pressOutput_.x(), dy = now.y() - pressOutput_.y();
  const int single = selection.size() == 1 ? *selection.begin() : -1;
  if (dragMode == 1) {
    if (snap && !selection.empty()) {
      QRectF u;
      bool first = true;
      for (int i : selection) {
        if (!valid(i, work)) continue;
        const QRectF box = boundingBox(layerQuad(work[i], frame));
        u = first ? box : u.united(box);
        first = false;
      }
      if (!first) {
        // Offers the left edge, centre and right edge of the box around the selection for
        // snapping. The offset goes into the shared distance, so the layers keep their spacing.
        dx += snapOffset({u.left() + dx, u.left() + dx + u.width() / 2, u.left() + dx + u.width()},
                         true, work, selection, size(), frame, guidesX);
        dy += snapOffset({u.top() + dy, u.top() + dy + u.height() / 2, u.top() + dy + u.height()},
                         false, work, selection, size(), frame, guidesY);
      }
    }
    for (int i : selection) {
      if (!valid(i, work) || locked.count(i)) continue;
      // Pan runs over 2 units per frame, hence the factor 2: on a 1920-wide frame, 96 pixels add
      // 0.1. Vertical pan grows upwards while pixels grow downwards, so its sign is turned.
      work[i].position.panX += 2 * dx / W;
      work[i].position.panY -= 2 * dy / H;
    }
  } else if (dragMode == 2 && valid(single, work)) {
    LayerState& l = work[single];
    const QRectF b = boundingBox(layerQuad(l, frame));
    const auto c = corners(b);
    double px = c[handle].x() + dx, py = c[handle].y() + dy;
    if (snap) {
      px += snapOffset({px}, true, work, selection, size(), frame, guidesX);
      py += snapOffset({py}, false, work, selection, size(), frame, guidesY);
    }
    // The opposite corner stays fixed; normalized() keeps the size positive when the pointer is
    // dragged past it.
    const QPointF opposite = c[(handle + 2) % 4];
    QRectF r = QRectF(opposite, QPointF(px, py)).normalized();
    if (!shift) {
      // Without Shift the box keeps its proportions and grows to cover the dragged one. A 400 by
      // 200 box gives a = 2; dragged to 500 by 300 it becomes 600 by 300. The lower bound on the
      // height avoids a division by zero.
      const double a = b.width() / std::max(b.height(), 0.000001);
      const double w = std::max(r.width(), a * r.height());
      const double h = w / a;
      // The box extends from the fixed corner towards the side the pointer is on, so the corrected
      // size does not shift that corner.
      const double left = px < opposite.x() ? opposite.x() - w : opposite.x();
      const double top = py < opposite.y() ? opposite.y() - h : opposite.y();
      r = QRectF(left, top, w, h);
    }
    // A box of 4 output pixels or less in either direction is not applied; the layer then shows
    // its size from the snapshot.
    if (r.width() > 4 && r.height() > 4)
      fitLayerToRect(l, r, frame,
                     !shift && std::abs(l.position.zoomX - l.position.zoomY) < 0.000001);
  } else if (dragMode == 3 && valid(single, work)) {
    LayerState& l = work[single];
    Position& p = l.position;
    // The first crop of a layer starts from the full picture, 0 to 1 both ways, so the corners
    // measured next are those of the uncropped layer.
    if (!l.cropping) {
      l.cropping = true;
      p.cropX1 = p.cropY1 = 0;
      p.cropX2 = p.cropY2 = 1;
    }
    const auto c = corners(boundingBox(layerQuad(l, frame)));
    // Converts the dragged corner from output pixels to the picture's own coordinates, the unit of
    // the crop values.
    const QPointF n = sourcePoint(l, c[handle] + QPointF(dx, dy), frame);
    const bool left = handle == 0 || handle == 3, top = handle == 0 || handle == 1;
    if (left) {
      // The edges stay at least 0.01 apart: with cropX2 at 0.8, a pointer at 0.9 gives cropX1 =
      // 0.79. Shift mirrors the edge about the middle, so 0.2 on the left puts the right one at
      // 0.8.
      p.cropX1 = std::min(n.x(), p.cropX2 - 0.01);
      if (shift) p.cropX2 = std::max(1 - p.cropX1, p.cropX1 + 0.01);
    } else {
      p.cropX2 = std::max(n.x(), p.cropX1 + 0.01);
      if (shift) p.cropX1 = std::min(1 - p.cropX2, p.cropX2 - 0.01);
    }
    if (top) {
      p.cropY1 = std::min(n.y(), p.cropY2 - 0.01);
      if (shift) p.cropY2 = std::max(1 - p.cropY1, p.cropY1 + 0.01);
    } else {
      p.cropY2 = std::max(n.y(), p.cropY1 + 0.01);
      if (shift) p.cropY1 = std::min(1 - p.cropY2, p.cropY2 - 0.01);
    }
  } else if (dragMode == 4 && valid(single, work)) {
    Position& p = work[single].position;
    const double sx = p.zoom * p.zoomX, sy = p.zoom * p.zoomY;
    // A zero zoom has no picture to slide: nothing moves.
    if (std::abs(sx) > 1e-9) {
      // Shifts both crop edges by the same share, limited so that the window stays within 0 to 1.
      // With scale 1, a 1920-wide frame and a crop of 0.2 to 0.7, dragging 192 pixels right gives
      // a = -0.1 and a crop of 0.1 to 0.6.
      const double a = std::clamp(-dx / (sx * W), -p.cropX1, 1 - p.cropX2);
      p.cropX1 += a;
      p.cropX2 += a;
      // Pan makes up for the crop shift, so the window stays put on the output while the picture
      // moves under it. In the example above, panX grows by 0.2, which is the same 192 pixels.
      p.panX -= 2 * sx * a;
    }
    if (std::abs(sy) > 1e-9) {
      const double b = std::clamp(-dy / (sy * H), -p.cropY1, 1 - p.cropY2);
      p.cropY1 += b;
      p.cropY2 += b;
      p.panY += 2 * sy * b;
    }
  }
  apply(work, false);
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (dragMode != 0) {
    if (layers()) drag(pos, event->modifiers() & Qt::ShiftModifier);
    return;
  }
  const auto* list = layers();
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (list && selection.size() == 1 && valid(*selection.begin(), *list)) {
    const QSizeF frame = outputFrameSize();
    const LayerState& l = (*list)[*selection.begin()];
    const auto c = corners(widgetQuad(l, size(), frame).boundingRect());
    int near = -1;
    for (int k : {0, 1, 2, 3})
      if (std::hypot(c[k].x() - pos.x(), c[k].y() - pos.y()) < 8.0) near = k;
    if (near >= 0)
      shape = near == 0 || near == 2 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    else if (widgetQuad(l, size(), frame).containsPoint(pos, Qt::OddEvenFill))
      shape = mode == "Crop" ? Qt::OpenHandCursor : Qt::SizeAllCursor;
  }
  setCursor(shape);
}

void Canvas::mouseReleaseEvent(QMouseEvent*) {
  // Runs before dragMode is cleared, so the callback can still see which drag ended. A press that
  // started a drag mode commits even if the pointer never moved.
  if (dragMode != 0 && onCommit) onCommit();
  dragMode = 0;
  guidesX.clear();
  guidesY.clear();
  update();
}

void Canvas::keyPressEvent(QKeyEvent* event) {
  const auto* list = layers();
  const int k = event->key();
  const bool arrow = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down;
  // Other keys, and arrows with nothing selected, go to the base class so that the parent widgets
  // can still handle them.
  if (!list || selection.empty() || !arrow) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Steps are output pixels, not widget pixels: 1, or 10 with Shift, whatever size the canvas has
  // on screen.
  const double step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
  const double dx = k == Qt::Key_Left ? -step : k == Qt::Key_Right ? step : 0;
  const double dy = k == Qt::Key_Up ? -step : k == Qt::Key_Down ? step : 0;
  const QSizeF frame = outputFrameSize();
  std::vector<LayerState> work = *list;
  for (int i : selection) {
    if (!valid(i, work) || locked.count(i)) continue;
    work[i].position.panX += 2 * dx / frame.width();
    work[i].position.panY -= 2 * dy / frame.height();
  }
  apply(work, true);
  if (onCommit) onCommit();
}

void Canvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter);
}

void Canvas::paint(QPainter& painter) const {
  const auto* list = layers();
  if (!list) return;
  // The outlines and guides span the canvas's height: drawn in bands of
  // fewer than 96 rows, since Qt's raster engine hands a fill or stroke
  // over more rows to its worker threads and waits for them, which costs
  // far more than these thin lines take to draw. Labels and handles are
  // small and drawn once, over every outline.
  constexpr int kBand = 64;
  for (int y = 0; y < height(); y += kBand) {
    painter.save();
    // Intersecting keeps a clip the caller has already set; save and restore remove the band's
    // clip before the next one.
    painter.setClipRect(QRect(0, y, width(), kBand), Qt::IntersectClip);
    paintOutlines(painter, *list);
    painter.restore();
  }
  paintMarks(painter, *list);
}

QColor Canvas::outlineColour(int layer) const {
  return selection.count(layer) ? QColor("#FFD800") : QColor(0, 160, 255, 200);
}

void Canvas::paintOutlines(QPainter& painter, const std::vector<LayerState>& list) const {
  const QSizeF frame = outputFrameSize();
  const QRectF area = pictureRect(width(), height());
  // Straight lines on whole pixels need no antialiasing (several times
  // quicker, and a dashed one far more so); only rotated layers use it.
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen dashed(QColor(255, 255, 255, 40), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
  painter.setPen(dashed);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area.toRect());
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const LayerState& l = list[i];
    if (!isShown(l)) continue;
    const bool selected = selection.count(i) != 0;
    const bool isLocked = locked.count(i) != 0;
    painter.setPen(QPen(outlineColour(i), selected ? 2 : 1,
                        isLocked ? Qt::DotLine : Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(selected ? QBrush(QColor(255, 216, 0, 28)) : Qt::NoBrush);
    const QPolygonF quad = widgetQuad(l, size(), frame);
    const bool plain = !isRotated(l);
    painter.setRenderHint(QPainter::Antialiasing, !plain);
    if (plain)
      painter.drawRect(quad.boundingRect().toRect());
    else
      painter.drawPolygon(quad, Qt::OddEvenFill);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor("#2EE06A"), 1));
  // QRect's bottom() and right() are the last pixels inside the rectangle, so the guides end
  // within the picture area.
  const QRect pixels = area.toRect();
  // Guides are kept in output pixels and mapped here, so they stay in the right place at any
  // canvas size.
  for (double x : guidesX) {
    const int wx = qRound(toWidget(QPointF(x, 0), size(), frame).x());
    painter.drawLine(wx, pixels.top(), wx, pixels.bottom());
  }
  for (double y : guidesY) {
    const int wy = qRound(toWidget(QPointF(0, y), size(), frame).y());
    painter.drawLine(pixels.left(), wy, pixels.right(), wy);
  }
}

void Canvas::paintMarks(QPainter& painter, const std::vector<LayerState>& list) const {
  const QSizeF frame = outputFrameSize();
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = painter.font();
  font.setPixelSize(12);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const LayerState& l = list[i];
    if (!isShown(l)) continue;
    const bool selected = selection.count(i) != 0;
    const bool isLocked = locked.count(i) != 0;
    const QColor colour = outlineColour(i);
    const QRectF box = widgetQuad(l, size(), frame).boundingRect();
    const QRectF label(box.left() + 4, box.top() + 4, 22, 18);
    painter.fillRect(label, colour);
    painter.setPen(Qt::black);
    // Labels count from 1, while selection and locks use indices from 0.
    painter.drawText(label, Qt::AlignCenter, QString::number(i + 1));
    if (isLocked) {
      painter.setPen(colour);
      painter.drawText(QRectF(label.right() + 4, label.top(), 60, 18), Qt::AlignVCenter | Qt::AlignLeft,
                       "locked");
    }
    if (selected && selection.size() == 1 && !isRotated(l)) {
      painter.setPen(QPen(Qt::black, 1));
      painter.setBrush(colour);
      // Each handle is an 8-pixel square centred on its corner. Its tips are about 5.7 pixels
      // away, within the 8-pixel reach of cornerAt, so the whole square can be grabbed.
      for (const QPointF& c : corners(box)) painter.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
    }
  }
}

}  // namespace brv::layers
