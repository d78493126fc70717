/*
 * Draws the title document fitted into the widget and lets the mouse select and move its layers.
 * The document and the selected index are reached through pointers, which may be null, and edits
 * go straight into the document. pageRect is the base of all mapping: painting goes from page to
 * widget with it and mouse handling goes back through toPage, so both must keep using the same
 * rectangle and scale. A drag runs from press through moves to release, with a callback at each
 * stage.
 */
#include "titles/designer/design_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <cmath>

#include "titles/title_json.h"
#include "titles/title_state_ops.h"

namespace brv::titledesign {
namespace {

// At least 1, because the page size is used as a divisor.
double pageWidth(const json& doc) { return std::max(1.0, titles::jsonNumber(doc, "width", 1920)); }
double pageHeight(const json& doc) { return std::max(1.0, titles::jsonNumber(doc, "height", 1080)); }

}  // namespace

DesignCanvas::DesignCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("tdCanvas");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(320, 200);
}

QRectF DesignCanvas::pageRect() const {
  if (!doc) return {};
  const double w = pageWidth(*doc), h = pageHeight(*doc);
  // Leaves 10 pixels on each side. A 1920 x 1080 page in a 980 x 600 widget gets min(0.5, 0.537) =
  // 0.5, so it is drawn 960 x 540 at (10, 30).
  const double s = std::min((width() - 20) / w, (height() - 20) / h);
  // The floor keeps the page size, and with it the divisor in toPage, above zero when the widget
  // is smaller than its margins.
  const double pw = w * std::max(s, 0.02), ph = h * std::max(s, 0.02);
  return {(width() - pw) / 2, (height() - ph) / 2, pw, ph};
}

double DesignCanvas::scale() const { return doc ? pageRect().width() / pageWidth(*doc) : 1.0; }

QPointF DesignCanvas::toPage(const QPointF& point) const {
  const QRectF page = pageRect();
  const double s = scale();
  return {(point.x() - page.left()) / s, (point.y() - page.top()) / s};
}

int DesignCanvas::layerAt(const QPointF& p) const {
  if (!doc || !doc->contains("layers") || !(*doc)["layers"].is_array()) return -1;
  const json& layers = (*doc)["layers"];
  // From last to first, so of overlapping layers the later one is hit.
  for (int i = int(layers.size()) - 1; i >= 0; --i) {
    const json& l = layers[i];
    if (!titles::jsonFlag(l, "visible", true)) continue;
    const double x = titles::jsonNumber(l, "x", 0), y = titles::jsonNumber(l, "y", 0);
    const double w = titles::jsonNumber(l, "w", 0), h = titles::jsonNumber(l, "h", 0);
    // Into the layer's own frame: turned back about its centre.
    QTransform back;
    // Qt applies the last call first: centre to origin, turn back, return. For a 100 x 20 layer at
    // (0, 0) turned by 90 degrees, the point (50, 50) maps to (90, 10) and hits.
    back.translate(x + w / 2, y + h / 2);
    back.rotate(-titles::jsonNumber(l, "rotation", 0));
    back.translate(-(x + w / 2), -(y + h / 2));
    if (QRectF(x, y, w, h).contains(back.map(p))) return i;
  }
  return -1;
}

void DesignCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor("#15191E"));
  if (!doc) return;
  const QRectF page = pageRect();
  // A checkerboard shows where the page is transparent.
  p.save();
  // The 10-pixel tiles can run past the right and bottom edges of the page.
  p.setClipRect(page);
  for (int y = int(page.top()); y < page.bottom(); y += 10)
    for (int x = int(page.left()); x < page.right(); x += 10)
      p.fillRect(x, y, 10, 10, ((x + y) / 10) % 2 ? QColor("#3A3F45") : QColor("#2E3338"));
  p.restore();
  p.save();
  p.translate(page.topLeft());
  p.scale(scale(), scale());
  const std::string bg = titles::jsonString(*doc, "background", "");
  if (!bg.empty()) p.fillRect(QRectF(0, 0, pageWidth(*doc), pageHeight(*doc)), QColor(QString::fromStdString(bg)));
  renderCustomTitle(p, int(pageWidth(*doc)), int(pageHeight(*doc)), *doc, 0, 1, baseDir);
  p.restore();
  const json& layers = (*doc)["layers"];
  // The index is checked again here, as the layer list may have become shorter since the
  // selection.
  if (selected && *selected >= 0 && layers.is_array() && *selected < int(layers.size())) {
    const json& l = layers[*selected];
    const double s = scale();
    const double x = titles::jsonNumber(l, "x", 0), y = titles::jsonNumber(l, "y", 0);
    const double w = titles::jsonNumber(l, "w", 0), h = titles::jsonNumber(l, "h", 0);
    p.save();
    // Drawn in widget pixels, so the outline keeps its width at any scale; the origin sits at the
    // layer's centre because the rotation turns about it.
    p.translate(page.left() + (x + w / 2) * s, page.top() + (y + h / 2) * s);
    p.rotate(titles::jsonNumber(l, "rotation", 0));
    p.setPen(QPen(QColor("#3D8BFF"), 1.5, Qt::DashLine));
    p.drawRect(QRectF(-w * s / 2, -h * s / 2, w * s, h * s));
    p.restore();
  }
}

void DesignCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (!doc || !selected || event->button() != Qt::LeftButton) return;
  const QPointF at = toPage(event->position());
  *selected = layerAt(at);
  // Also called with -1 after a click beside all layers, which clears the selection.
  if (onSelect) onSelect();
  if (*selected < 0) return;
  const json& l = (*doc)["layers"][*selected];
  pressPage_ = at;
  startXY_ = {titles::jsonNumber(l, "x", 0), titles::jsonNumber(l, "y", 0)};
  dragging_ = true;
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !doc || !selected || *selected < 0) return;
  // Measured from the press point, not the last move, so rounding never adds up. At scale 0.5 a
  // move of 25 pixels is 50 page units.
  QPointF delta = toPage(event->position()) - pressPage_;
  if (event->modifiers() & Qt::ShiftModifier) {
    // Shift keeps the larger axis; it is chosen anew at each move, so the direction can change
    // during a drag.
    if (std::abs(delta.x()) >= std::abs(delta.y())) delta.setY(0); else delta.setX(0);
  }
  json& l = (*doc)["layers"][*selected];
  l["x"] = std::round(startXY_.x() + delta.x());
  l["y"] = std::round(startXY_.y() + delta.y());
  if (onChange) onChange();
  update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  // Called after any press that hit a layer, even if nothing moved.
  if (onRelease) onRelease();
}

}  // namespace brv::titledesign
