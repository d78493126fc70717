/*
 * Shows the picture scaled to fit the widget and lets the mouse select, move, resize and draw
 * regions over it. Region rectangles are stored as fractions of the picture, and pictureRect() is
 * the base for every conversion to and from widget pixels. A press picks the drag mode and start
 * values, moves recompute only dragRect_ from them, and the release writes the result to the
 * region or hands it to onCreate. Painting reads the same drag state, so a drag is visible before
 * anything is stored.
 */
#include "show/scoreocr/ui/picture_view.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace brv::ocr {

namespace {

constexpr double kHandle = 15;  // the corner handles react in this square
constexpr double kDot = 7;      // and are drawn this big

QRectF handleSquare(const QPointF& corner, double side) {
  return {corner.x() - side / 2, corner.y() - side / 2, side, side};
}

// The index order is shared with handleAt() and with the drag modes that mousePressEvent() derives
// from it; changing it here alone would make a handle resize the wrong corner.
QPointF cornerOf(const QRectF& r, int i) {
  switch (i) {
    case 0:
      return r.topLeft();
    case 1:
      return r.topRight();
    case 2:
      return r.bottomLeft();
    default:
      return r.bottomRight();
  }
}

// Selection wins over the state, so a selected region does not show its state by colour.
QColor regionColour(const ViewRegion& r, bool selected) {
  if (selected) return QColor("#FFD000");
  if (r.state == 1) return QColor("#2ECC71");
  if (r.state == 2) return QColor("#FF5A4E");
  return QColor("#5DADE2");
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(480, 270);
  // Without tracking, Qt sends moves only while a button is down, and the cursor could not change
  // on hover.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

// Keeps 4 pixels free on each side and centres the picture. A 4:3 picture in a 648 x 368 widget
// gets 480 x 360 at (84, 4). With no picture a 16:9 area stands in, so regions still have a place.
QRectF PictureView::pictureRect() const {
  const QSizeF source = picture.isNull() ? QSizeF(16, 9) : QSizeF(picture.size());
  const QSizeF scaled = source.scaled(QSizeF(width() - 8, height() - 8), Qt::KeepAspectRatio);
  return {(width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
          scaled.height()};
}

// Points outside the picture land on its nearest edge, so a drag may leave the picture or the
// widget.
QPointF PictureView::toFraction(const QPointF& p) const {
  const QRectF area = pictureRect();
  const double fx = area.width() > 0 ? (p.x() - area.left()) / area.width() : 0;
  const double fy = area.height() > 0 ? (p.y() - area.top()) / area.height() : 0;
  return {std::clamp(fx, 0.0, 1.0), std::clamp(fy, 0.0, 1.0)};
}

QRectF PictureView::toWidget(const QRectF& f) const {
  const QRectF area = pictureRect();
  return {area.left() + f.x() * area.width(), area.top() + f.y() * area.height(),
          f.width() * area.width(), f.height() * area.height()};
}

// The pointer refers into regions, so don't keep it across a callback that may change that list.
const ViewRegion* PictureView::selectedRegion() const {
  if (selected.empty()) return nullptr;
  for (const ViewRegion& r : regions)
    if (r.id == selected) return &r;
  return nullptr;
}

int PictureView::handleAt(const QPointF& p) const {
  const ViewRegion* r = selectedRegion();
  if (!r) return -1;
  const QRectF box = toWidget(r->rect);
  for (int i = 0; i < 4; ++i)
    if (handleSquare(cornerOf(box, i), kHandle).contains(p)) return i;
  return -1;
}

void PictureView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus();
  const QPointF p = event->position();
  pressPoint_ = toFraction(p);
  // The selected region's handles are tested first, as they reach beyond its box and may lie over
  // another region.
  if (!regions.empty()) {
    const int handle = handleAt(p);
    if (handle >= 0) {
      const ViewRegion* r = selectedRegion();
      dragMode_ = static_cast<DragMode>(ResizeTopLeft + handle);
      dragId_ = r->id;
      startRect_ = dragRect_ = r->rect;
      return;
    }
    // Backwards, because later regions are painted over earlier ones and the topmost should get
    // the click.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
      if (!toWidget(it->rect).contains(p)) continue;
      selected = it->id;
      // Copied before onSelect, which may rebuild regions and leave the iterator dangling.
      const std::string id = it->id;
      const QRectF rect = it->rect;
      if (onSelect) onSelect(id);
      dragMode_ = Move;
      dragId_ = id;
      startRect_ = dragRect_ = rect;
      update();
      return;
    }
  }
  dragMode_ = Create;
  dragRect_ = QRectF(pressPoint_, QSizeF(0, 0));
  update();
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (dragMode_ == None) {
    setCursor(handleAt(p) >= 0 ? Qt::SizeFDiagCursor : Qt::CrossCursor);
    return;
  }
  const QPointF f = toFraction(p);
  const double dx = f.x() - pressPoint_.x(), dy = f.y() - pressPoint_.y();
  const double sx = startRect_.x(), sy = startRect_.y(), sw = startRect_.width(),
               sh = startRect_.height();
  QRectF r;
  // Each resize keeps the opposite corner fixed. With x 0.2 and width 0.3, dragging the top left
  // by dx 0.1 gives x 0.3 and width 0.2, so the right edge stays at 0.5.
  switch (dragMode_) {
    case Create:
      r = QRectF(pressPoint_.x(), pressPoint_.y(), dx, dy);
      break;
    case Move:
      r = QRectF(sx + dx, sy + dy, sw, sh);
      break;
    case ResizeTopLeft:
      r = QRectF(sx + dx, sy + dy, sw - dx, sh - dy);
      break;
    case ResizeTopRight:
      r = QRectF(sx, sy + dy, sw + dx, sh - dy);
      break;
    case ResizeBottomLeft:
      r = QRectF(sx + dx, sy, sw - dx, sh + dy);
      break;
    default:
      r = QRectF(sx, sy, sw + dx, sh + dy);
      break;
  }
  // A corner dragged past its opposite gives a negative size: dx 0.4 in that example gives x 0.6
  // and width -0.1, which becomes x 0.5 and width 0.1.
  r = r.normalized();
  // A move is pushed back inside with its size kept (width 0.3 at x 0.8 goes to 0.7); the
  // intersection below would trim it instead.
  if (dragMode_ == Move) {
    if (r.x() < 0) r.moveLeft(0);
    if (r.y() < 0) r.moveTop(0);
    if (r.x() + r.width() > 1) r.moveLeft(1 - r.width());
    if (r.y() + r.height() > 1) r.moveTop(1 - r.height());
  }
  dragRect_ = r.intersected(QRectF(0, 0, 1, 1));
  update();
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || dragMode_ == None) return;
  const DragMode mode = dragMode_;
  // Cleared before the callbacks, so whatever they trigger sees no drag in progress.
  dragMode_ = None;
  const QRectF area = pictureRect();
  // The minimum sizes are in widget pixels, so a plain click creates nothing however large the
  // picture is.
  const double w = dragRect_.width() * area.width(), h = dragRect_.height() * area.height();
  if (mode == Create) {
    if (w >= 6 && h >= 6 && onCreate) onCreate(dragRect_);
  } else if (dragRect_ != startRect_ && w >= 4 && h >= 4) {
    // Stored here first, since painting goes back to r.rect once the drag ends. A drag that is too
    // small skips this, and the region returns to its old place.
    for (ViewRegion& r : regions)
      if (r.id == dragId_) r.rect = dragRect_;
    const std::string id = dragId_;
    const QRectF rect = dragRect_;
    if (onChange) onChange(id, rect);
  }
  dragId_.clear();
  update();
}

void PictureView::keyPressEvent(QKeyEvent* event) {
  // With nothing selected or no handler, the key goes on to QWidget.
  if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !selected.empty() &&
      onDelete) {
    const std::string id = selected;
    onDelete(id);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor("#141618"));
  const QRectF area = pictureRect();
  if (picture.isNull()) {
    p.fillRect(area, QColor("#202326"));
    p.setPen(QColor("#AEB4BA"));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
               message.isEmpty() ? QStringLiteral("No picture") : message);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(area, picture);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  QFont font = this->font();
  font.setPixelSize(12);
  font.setWeight(QFont::Bold);
  p.setFont(font);
  const QFontMetricsF metrics(font);
  const bool dragging = dragMode_ != None && dragMode_ != Create;
  for (const ViewRegion& r : regions) {
    const QRectF box = toWidget(dragging && r.id == dragId_ ? dragRect_ : r.rect);
    const bool isSelected = r.id == selected;
    const QColor colour = regionColour(r, isSelected);
    QPen outline(colour, isSelected ? 2.0 : 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    QColor faint = colour;
    faint.setAlpha(110);
    p.setPen(QPen(faint, 1, Qt::DotLine));
    // Cuts are fractions of the region's width, so they follow the box while it is resized.
    for (double c : r.cuts) {
      const double x = box.left() + c * box.width();
      p.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
    }
    const QString caption = r.value.isEmpty() ? r.label : r.label + "  " + r.value;
    const double cw = metrics.horizontalAdvance(caption) + 10, ch = metrics.height() + 4;
    // A caption fits if it stays within the widget's height and covers no other region. It is
    // tried above the box, then below; inside the top edge is the last resort and is not tested.
    const auto fits = [&](double top) {
      const QRectF tag(box.left(), top, cw, ch);
      if (tag.top() < 0 || tag.bottom() > height()) return false;
      for (const ViewRegion& other : regions)
        if (other.id != r.id && toWidget(other.rect).intersects(tag)) return false;
      return true;
    };
    double top = box.top() - metrics.height() - 4;
    if (!fits(top)) {
      top = box.bottom() + 1;
      if (!fits(top)) top = box.top() + 1;
    }
    const QRectF tag(box.left(), top, cw, ch);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(tag, 3, 3);
    p.setPen(colour);
    p.drawText(tag, Qt::AlignCenter, caption);
    if (isSelected) {
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      for (int i = 0; i < 4; ++i) p.drawRect(handleSquare(cornerOf(box, i), kDot));
    }
  }
  // The new rectangle is not in regions yet, so the loop above cannot draw it.
  if (dragMode_ == Create) {
    p.setPen(QPen(QColor("#FFD000"), 1.5, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(QColor(255, 208, 0, 30));
    p.drawRect(toWidget(dragRect_));
  }
}

}  // namespace brv::ocr
