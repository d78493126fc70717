/*
 * Paints the title scaled into the widget and turns mouse input into selections and patches. scale
 * and pageRect place the page; toPage and layerTransform derive from them, so painting and hit
 * tests agree. A press stores the pointer position and the layer's original geometry, each move
 * computes a patch from those, and a release ends the drag. Moves and sizes go out through
 * onChange rather than being written here. `doc` and `selected` are pointers owned elsewhere and
 * may be null.
 */
#include "titles/designer/ui/design_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "titles/title_clock.h"
#include "titles/title_json.h"
#include "titles/title_state_ops.h"

namespace brv::titledesign {
namespace {

constexpr double kIntroMs = 600;
// Widget pixels, unlike kMinSize, which is in page units.
constexpr double kSnapPx = 8;
constexpr double kMinSize = 4;
constexpr double kMinScale = 0.02;

double roundAway(double v) { return std::round(v); }  // halves away from zero
double pageWidth(const json& doc) { return titles::jsonNumber(doc, "width", 1920); }
double pageHeight(const json& doc) { return titles::jsonNumber(doc, "height", 1080); }
double num(const json& l, const char* key, double fallback) { return titles::jsonNumber(l, key, fallback); }

// One axis of a move: the page edge, then the centred and the far position.
double snapAxis(double v, double page, double size, double threshold) {
  if (std::abs(v) < threshold) v = 0;
  // The tests run in turn, so a later match wins over an earlier one. On a 1920 page a layer 600
  // wide has its centred position at 660 and its far one at 1320; with a threshold of 8, 655
  // becomes 660.
  const double centred = page / 2 - size / 2, far = page - size;
  if (std::abs(v - centred) < threshold) v = centred;
  if (std::abs(v - far) < threshold) v = far;
  return v;
}

}  // namespace

DesignCanvas::DesignCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("tdCanvas");
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves would arrive only while a button is held, and the hover report and
  // cursor would not follow the pointer.
  setMouseTracking(true);
  setMinimumSize(320, 200);
  setAttribute(Qt::WA_OpaquePaintEvent);  // every paint fills the whole widget
}

double DesignCanvas::scale() const {
  if (!doc) return 1.0;
  // Leaves 12 pixels on each side: a 984 x 564 widget shows a 1920 x 1080 page at 0.5. The lower
  // bound keeps the result above 0 in a tiny widget, since toPage divides by it.
  const double s = std::min((width() - 24) / pageWidth(*doc), (height() - 24) / pageHeight(*doc));
  return std::max(s, kMinScale);
}

QRectF DesignCanvas::pageRect() const {
  if (!doc) return {};
  const double s = scale();
  // Whole pixels here mean that the int casts in paintEvent lose nothing.
  const double dw = roundAway(pageWidth(*doc) * s), dh = roundAway(pageHeight(*doc) * s);
  return {roundAway((width() - dw) / 2), roundAway((height() - dh) / 2), dw, dh};
}

QPointF DesignCanvas::toPage(const QPointF& point) const {
  const QRectF page = pageRect();
  const double s = scale();
  // Points beside the page are not clamped; they give negative coordinates or ones beyond its
  // size.
  return {(point.x() - page.left()) / s, (point.y() - page.top()) / s};
}

QTransform DesignCanvas::layerTransform(const json& l) const {
  const QRectF page = pageRect();
  const double s = scale();
  const double x = num(l, "x", 0), y = num(l, "y", 0), w = num(l, "w", 0), h = num(l, "h", 0);
  QTransform t;
  // Maps layer pixels, with the origin at the layer's top left corner, to the widget. The last
  // call acts first on a point: the centre moves to the origin, the turn is made around it, then
  // the layer goes to its place on the page.
  t.translate(page.left() + (x + w / 2) * s, page.top() + (y + h / 2) * s);
  t.rotate(num(l, "rotation", 0));
  t.translate(-w / 2 * s, -h / 2 * s);
  return t;
}

const json* DesignCanvas::selectedLayer() const {
  if (!doc || !selected || !doc->is_object()) return nullptr;
  const auto layers = doc->find("layers");
  if (layers == doc->end() || !layers->is_array()) return nullptr;
  if (*selected < 0 || *selected >= int(layers->size())) return nullptr;
  const json& l = (*layers)[*selected];
  // A hidden layer counts as no selection here, so it gets no outline, no handle and no priority
  // in layerAt.
  return titles::jsonFlag(l, "visible", true) ? &l : nullptr;
}

int DesignCanvas::layerAt(const QPointF& d) const {
  if (!doc || !doc->is_object()) return -1;
  const auto layers = doc->find("layers");
  if (layers == doc->end() || !layers->is_array()) return -1;
  const auto hit = [&](const json& l) {
    const double x = num(l, "x", 0), y = num(l, "y", 0), w = num(l, "w", 0), h = num(l, "h", 0);
    const double u = d.x() - (x + w / 2), v = d.y() - (y + h / 2);
    // Turning the point back by the layer's angle allows a plain box test. For a 200 x 100 layer
    // turned by 90 degrees, a point 80 below the centre becomes 80 along the width, which is
    // within 100 and hits; unturned it would miss, as 80 exceeds 50.
    const double theta = -num(l, "rotation", 0) * M_PI / 180;
    const double u2 = u * std::cos(theta) - v * std::sin(theta);
    const double v2 = u * std::sin(theta) + v * std::cos(theta);
    return std::abs(u2) <= w / 2 && std::abs(v2) <= h / 2;
  };
  // The selected layer stays grabbable under the layers above it.
  if (const json* l = selectedLayer(); l && hit(*l)) return *selected;
  // Runs from the end because later layers are on top.
  for (int i = int(layers->size()) - 1; i >= 0; --i) {
    const json& l = (*layers)[i];
    if (titles::jsonFlag(l, "visible", true) && hit(l)) return i;
  }
  return -1;
}

// Gives the bottom right corner in widget pixels, with the same 2 pixel minimum as the painted
// box, so the handle can be grabbed where it is drawn.
bool DesignCanvas::handlePoint(QPointF* point) const {
  const json* l = selectedLayer();
  if (!l) return false;
  const double s = scale();
  *point = layerTransform(*l).map(
      QPointF(std::max(num(*l, "w", 0) * s, 2.0), std::max(num(*l, "h", 0) * s, 2.0)));
  return true;
}

bool DesignCanvas::hitResizeHandle(const QPointF& q) const {
  QPointF corner;
  return handlePoint(&corner) && std::abs(q.x() - corner.x()) <= 7 && std::abs(q.y() - corner.y()) <= 7;
}

void DesignCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor("#15191D"));
  if (!doc) return;
  const QRectF page = pageRect();
  const int ox = int(page.left()), oy = int(page.top()), dw = int(page.width()), dh = int(page.height());
  // The checkerboard is redrawn only when the page's pixel size changes; other paints reuse the
  // picture.
  if (checker_.size() != QSize(dw, dh)) {
    checker_ = QImage(std::max(dw, 1), std::max(dh, 1), QImage::Format_RGB32);
    QPainter board(&checker_);
    const QColor dark("#2A2F35"), light("#383E45");
    for (int cy = 0; cy < dh; cy += 10)
      for (int cx = 0; cx < dw; cx += 10) board.fillRect(cx, cy, 10, 10, ((cx + cy) / 10) % 2 ? dark : light);
  }
  p.drawImage(QPointF(ox, oy), checker_);

  // The title as it goes on air, the intro running while a preview plays.
  const double now = titleClockMs();
  double progress = 1;
  // 150 ms into a preview gives 0.25. Once the intro has run, previewStart returns to 0 and the
  // title is drawn complete.
  if (previewStart > 0 && (now - previewStart) / kIntroMs < 1)
    progress = std::max(0.0, (now - previewStart) / kIntroMs);
  else
    previewStart = 0;
  // Drawn straight into the widget, clipped to the page: the same pixels a
  // picture of the page's size would give, without filling and blending one.
  p.save();
  p.setClipRect(page);
  p.translate(ox, oy);
  renderCustomTitle(p, dw, dh, *doc, now, progress, baseDir);
  p.restore();
  p.setPen(QColor("#4A5562"));
  p.drawRect(QRectF(ox - 1, oy - 1, dw + 1, dh + 1));

  const json* l = selectedLayer();
  if (!l) return;
  const double s = scale();
  const QRectF box(0, 0, std::max(num(*l, "w", 0) * s, 2.0), std::max(num(*l, "h", 0) * s, 2.0));
  p.setRenderHint(QPainter::Antialiasing);
  // From here on the outline, name tag and handle are drawn in layer pixels and so turn with the
  // layer.
  p.setTransform(layerTransform(*l));
  p.setBrush(Qt::NoBrush);
  // The wider dark line under the dashed one keeps the outline visible on bright content.
  p.setPen(QPen(QColor(0, 0, 0, 128), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.drawRect(box);
  p.setPen(QPen(QColor("#00C8FF"), 1, Qt::DashLine));
  p.drawRect(box);
  QFont tagFont = p.font();
  tagFont.setPixelSize(10);
  p.setFont(tagFont);
  const QString name = QString::fromStdString(titles::jsonString(*l, "name", ""));
  const QRectF tag(0, -17, p.fontMetrics().horizontalAdvance(name) + 8, 15);
  p.fillRect(tag, QColor("#0B7A0B"));
  p.setPen(Qt::white);
  p.drawText(tag, Qt::AlignCenter, name);
  p.setBrush(Qt::white);
  p.setPen(QPen(QColor("#0078D7"), 1));
  p.drawRect(QRectF(box.width() - 5, box.height() - 5, 10, 10));
}

void DesignCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::OtherFocusReason);
  if (event->button() != Qt::LeftButton || !doc) return;
  pressPos_ = event->position();
  // Tested before picking, because half of the handle reaches outside the layer and a press there
  // would otherwise select something else. A hit also proves that selectedLayer is not null.
  if (hitResizeHandle(pressPos_)) {
    const json& l = *selectedLayer();
    dragMode_ = 2;
    origW_ = num(l, "w", 1);
    origH_ = num(l, "h", 1);
    return;
  }
  const int picked = layerAt(toPage(pressPos_));
  if (onSelect) onSelect(picked);
  dragMode_ = 0;
  // onSelect has just run outside code, so the index is checked again before the layer is read.
  if (picked < 0 || !doc->contains("layers") || picked >= int((*doc)["layers"].size())) return;
  const json& l = (*doc)["layers"][picked];
  dragMode_ = 1;
  origX_ = num(l, "x", 0);
  origY_ = num(l, "y", 0);
  origW_ = num(l, "w", 0);
  origH_ = num(l, "h", 0);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!doc) return;
  const QPointF at = event->position();
  const QPointF d = toPage(at);
  if (onHover) onHover(int(roundAway(d.x())), int(roundAway(d.y())), pageRect().contains(at));
  setCursor(hitResizeHandle(at) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
  if (dragMode_ == 0 || !(event->buttons() & Qt::LeftButton) || !selected) return;
  const double s = scale();
  // Measured from the press and not from the last move, so rounding in the patches does not add
  // up.
  const double dx = at.x() - pressPos_.x(), dy = at.y() - pressPos_.y();
  json patch;
  if (dragMode_ == 1) {
    double x = origX_ + dx / s, y = origY_ + dy / s;
    if (event->modifiers() & Qt::ShiftModifier) {
      // Keeps the axis with the larger travel. It is decided anew on each move, so the axis can
      // change during a drag.
      if (std::abs(dx) > std::abs(dy)) y = origY_;
      else x = origX_;
    }
    if (!(event->modifiers() & Qt::AltModifier)) {
      // The pull stays 8 pixels on screen at any zoom: at scale 0.5 it is 16 page units. Alt turns
      // it off.
      const double t = kSnapPx / s;
      x = snapAxis(x, pageWidth(*doc), origW_, t);
      y = snapAxis(y, pageHeight(*doc), origH_, t);
    }
    patch = {{"x", double(roundAway(x))}, {"y", double(roundAway(y))}};
  } else {
    const double w = std::max(origW_ + dx / s, kMinSize);
    // With Shift the height follows the width: 600 x 200 pulled to a width of 900 becomes 300
    // high. The floor of 1 avoids a division by zero.
    const double h = (event->modifiers() & Qt::ShiftModifier) ? origH_ * w / std::max(origW_, 1.0)
                                                               : std::max(origH_ + dy / s, kMinSize);
    patch = {{"w", double(roundAway(w))}, {"h", double(roundAway(h))}};
  }
  if (onChange) onChange(*selected, patch);
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent*) {
  // Cleared before the callback, so the drag is already over when onRelease runs.
  dragMode_ = 0;
  if (onRelease) onRelease();
}

void DesignCanvas::resizeEvent(QResizeEvent*) {
  if (onResize) onResize();
}

void DesignCanvas::leaveEvent(QEvent*) {
  // The false flag tells the receiver that the pointer is off the page; the zeros are no position.
  if (onHover) onHover(0, 0, false);
}

}  // namespace brv::titledesign
