/*
 * Draws a position as a box in the frame and turns mouse moves into position changes. A press
 * records the starting point and position, and each move works from that start rather than from
 * the last step, so rounding and snapping do not add up. The result leaves through onChange and
 * comes back through showPosition, which repaints. While a drag lasts, the guide lines are kept in
 * a state shared with the monitors' overlay.
 */
#include "ui/inputsettings/position_box.h"

#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/inputsettings/picture_geometry.h"
#include "ui/monitors/output_size.h"

namespace brv {

PositionBox::PositionBox(QWidget* parent) : QWidget(parent) {}

PositionBox::~PositionBox() {
  // The guide state is shared, so it is cleared only if this box's own drag filled it; otherwise
  // the lines of another box would vanish.
  if (dragging_) positionGuideState() = PositionGuideState();
}

BoxGeometry PositionBox::geometryOf(const Position& p) const {
  const QSize out = monitorOutputSize();
  return boxGeometry(p, input_, isLayer_, out.width(), out.height());
}

void PositionBox::showPosition(const InputState& input, const Position& position, bool isLayer) {
  input_ = input;
  position_ = position;
  isLayer_ = isLayer;
  // Comes after the three assignments, because the guides are computed from the stored input and
  // position.
  if (dragging_) publishGuides();
  update();
}

void PositionBox::publishGuides() {
  PositionGuideState& state = positionGuideState();
  state.inputKey = input_.key;
  guideLines(geometryOf(position_), width(), height(), state.xs, state.ys);
  if (onGuides) onGuides();
}

void PositionBox::mousePressEvent(QMouseEvent* event) {
  pressPoint_ = event->position();
  dragStart_ = position_;
  // Uses the whole picture's width, not the cropped part's, with a floor of 0.01 so that dragZoom
  // never starts from zero.
  startScale_ = std::max(geometryOf(position_).width, 0.01);
  dragging_ = true;
  publishGuides();
  update();
}

void PositionBox::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !onChange) return;
  const double dx = event->position().x() - pressPoint_.x();
  const double dy = event->position().y() - pressPoint_.y();
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Modifiers are read on each move, so pressing Shift during a drag switches from moving to
  // resizing. The change then writes the zoom alone and leaves the pan where the last move put it.
  if (mods & Qt::ShiftModifier) {
    const double zoom = dragZoom(dragStart_, startScale_, dx, width());
    onChange([zoom](Position& p) { p.zoom = zoom; });
    return;
  }
  double panX = 0, panY = 0;
  dragPan(dragStart_, geometryOf(dragStart_), dx, dy, width(), height(),
          !(mods & Qt::ControlModifier), panX, panY);
  onChange([panX, panY](Position& p) {
    p.panX = panX;
    p.panY = panY;
  });
}

void PositionBox::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
  // Cleared before onGuides runs, so that a repaint it triggers finds no lines.
  positionGuideState() = PositionGuideState();
  if (onGuides) onGuides();
  update();
}

void PositionBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter);
}

const QImage& PositionBox::background() {
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  // The cached image is reused until the size in device pixels or the pixel ratio changes; a 224 x
  // 126 box at ratio 2 needs 448 x 252.
  if (background_.size() == pixels && background_.devicePixelRatio() == dpr) return background_;
  background_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  background_.setDevicePixelRatio(dpr);
  QPainter painter(&background_);
  painter.setRenderHint(QPainter::Antialiasing);
  const int w = width(), h = height();
  painter.fillRect(rect(), QColor("#3A0000"));
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, w - 1, h - 1);
  painter.setPen(QPen(QColor(255, 255, 255, 60), 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
  painter.drawLine(QPointF(w / 2.0, 0), QPointF(w / 2.0, h));
  painter.drawLine(QPointF(0, h / 2.0), QPointF(w, h / 2.0));
  return background_;
}

void PositionBox::paint(QPainter& painter) {
  // In bands of fewer than 96 rows: Qt's raster engine hands a fill of
  // more rows to its worker threads and waits for them, which costs more
  // than the fill of a picture this small.
  constexpr int kBand = 64;
  for (int y = 0; y < height(); y += kBand) {
    painter.save();
    // Intersecting keeps the clip the painter came with. Each band paints the whole box again, and
    // save and restore drop its clip, pens and hints before the next.
    painter.setClipRect(QRect(0, y, width(), kBand), Qt::IntersectClip);
    paintBand(painter);
    painter.restore();
  }
}

void PositionBox::paintBand(QPainter& painter) {
  const int w = width(), h = height();
  // The still parts come from an image: a drag repaints the box on every
  // step, and dotted antialiased lines are slow to stroke.
  painter.drawImage(QRectF(0, 0, w, h), background());
  const BoxGeometry g = geometryOf(position_);
  // At least 2 pixels each way, so a box zoomed to nothing can still be seen.
  const QRectF boxRect(g.left * w, g.top * h, std::max(g.visibleWidth * w, 2.0),
                       std::max(g.visibleHeight * h, 2.0));
  const QColor edge("#FF3B3B"), fill(220, 0, 0, 140);
  if (std::fmod(position_.rotate, 360.0) == 0) {
    // Unrotated, the box sits on whole pixels: plain fills, no
    // antialiasing (the common case while dragging).
    const QRect r = boxRect.toRect();
    // The fill is translucent and stays one pixel inside, so it does not tint the edge. The
    // outline is shortened by one because drawRect with a one-pixel pen covers an extra column and
    // row.
    painter.fillRect(r.adjusted(1, 1, -1, -1), fill);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
  } else {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // Turns about the centre of the whole picture, which differs from the box's own centre when
    // the crop is uneven.
    painter.translate(g.centreX * w, g.centreY * h);
    painter.rotate(position_.rotate);
    painter.translate(-g.centreX * w, -g.centreY * h);
    painter.setPen(edge);
    painter.setBrush(fill);
    painter.drawRect(boxRect);
    painter.restore();
  }
  if (!dragging_) return;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QColor("#FFD400"));
  const PositionGuideState& guides = positionGuideState();
  for (double x : guides.xs) {
    // Keeps the line at fraction 1 inside the box: at a width of 224 it is drawn at 223.
    const int X = std::min(int(std::round(x * w)), w - 1);
    painter.drawLine(X, 0, X, h);
  }
  for (double y : guides.ys) {
    const int Y = std::min(int(std::round(y * h)), h - 1);
    painter.drawLine(0, Y, w, Y);
  }
  const QSize out = monitorOutputSize();
  if (small_.pixelSize() != 10 || small_.family() != font().family()) {
    small_ = font();
    small_.setPixelSize(10);
  }
  painter.setFont(small_);
  painter.setPen(Qt::white);
  // The distance of the visible part's centre from the frame's, in output pixels: left 0.25 and
  // width 0.6 put it at 0.55, which is 96 px on a 1920 wide output.
  const long offsetX = std::lround((g.left + g.visibleWidth / 2 - 0.5) * out.width());
  const long offsetY = std::lround((g.top + g.visibleHeight / 2 - 0.5) * out.height());
  // One line at the bottom left: drawn at its baseline, without a layout.
  painter.drawText(QPointF(4, h - 3 - QFontMetricsF(small_).descent()),
                   QString("Δx: %1 px  Δy: %2 px").arg(offsetX).arg(offsetY));
}

}  // namespace brv
