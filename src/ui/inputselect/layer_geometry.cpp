/*
 * Converts between a layer's stored zoom, pan and crop and the pixels it covers. layerQuad is the
 * central mapping; fitLayerToRect and sourcePoint invert it for unrotated layers, so a change to
 * its formula must be carried into both. toWidget and toOutput link output pixels to the canvas
 * through pictureRect. Apart from outputFrameSize, which reads the display setting from the store,
 * the functions work on their arguments alone.
 */
#include "ui/inputselect/layer_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/store.h"

namespace brv::layers {

QSizeF parseOutputSize(const std::string& text) {
  int w = 1920, h = 1080;
  std::sscanf(text.c_str(), "%dx%d", &w, &h);
  return QSizeF(w, h);
}

QSizeF outputFrameSize() { return parseOutputSize(Store::get().settings.display.outputSize); }

// Takes the full width unless the height would overflow. An 800x600 widget gives 800x450 with 75
// above and below.
QRectF pictureRect(double cw, double ch) {
  double w = cw, h = cw * 9.0 / 16.0;
  if (cw * 9.0 / 16.0 > ch) {
    w = ch * 16.0 / 9.0;
    h = ch;
  }
  return QRectF((cw - w) / 2.0, (ch - h) / 2.0, w, h);
}

// Each axis is scaled by itself, since the picture area is 16:9 whatever the frame's shape.
QPointF toWidget(QPointF p, QSizeF widget, QSizeF frame) {
  const QRectF r = pictureRect(widget.width(), widget.height());
  return QPointF(p.x() / frame.width() * r.width() + r.left(),
                 p.y() / frame.height() * r.height() + r.top());
}

// The inverse of toWidget. It does not clamp: a point left of the picture gives a negative x.
QPointF toOutput(QPointF p, QSizeF widget, QSizeF frame) {
  const QRectF r = pictureRect(widget.width(), widget.height());
  return QPointF((p.x() - r.left()) / r.width() * frame.width(),
                 (p.y() - r.top()) / r.height() * frame.height());
}

std::array<double, 4> effectiveCrop(const LayerState& l) {
  if (!l.cropping) return {0.0, 0.0, 1.0, 1.0};
  const Position& p = l.position;
  return {p.cropX1, p.cropY1, p.cropX2, p.cropY2};
}

bool isShown(const LayerState& l) { return l.input.has_value() && l.enabled; }

// Whole turns in either direction count as unrotated, so 360 and -360 give false and -90 gives
// true.
bool isRotated(const LayerState& l) { return std::fmod(std::abs(l.position.rotate), 360.0) > 0.01; }

// Works from the frame's centre with v pointing up, and flips to downward y at the end. A pan of 1
// is half the frame, and positive panY moves up. At 1920x1080, zoom 0.5 and panX 0.5 without crop
// or rotation cover x 960 to 1920 and y 270 to 810.
std::array<QPointF, 4> layerQuad(const LayerState& l, QSizeF frame) {
  const double W = frame.width(), H = frame.height();
  const auto [cx1, cy1, cx2, cy2] = effectiveCrop(l);
  const Position& p = l.position;
  const double sx = p.zoom * p.zoomX, sy = p.zoom * p.zoomY;
  // The minus sign makes a positive rotation turn clockwise on the screen.
  const double theta = -p.rotate * M_PI / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  const auto map = [&](double cx, double cy) {
    const double u = (cx - 0.5) * W * sx;
    const double v = (0.5 - cy) * H * sy;
    return QPointF(W / 2 + p.panX * W / 2 + u * c - v * s, H / 2 - p.panY * H / 2 - (u * s + v * c));
  };
  return {map(cx1, cy1), map(cx2, cy1), map(cx2, cy2), map(cx1, cy2)};
}

QRectF boundingBox(const std::array<QPointF, 4>& q) {
  double l = q[0].x(), r = l, t = q[0].y(), b = t;
  for (const QPointF& p : q) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  return QRectF(l, t, r - l, b - t);
}

// For the same frame, the rectangle 960, 270, 960x540 gives back a scale of 0.5, panX 0.5 and panY
// 0. With `uniform` the rectangle's height is ignored and the width sets both scales.
void fitLayerToRect(LayerState& l, QRectF rect, QSizeF frame, bool uniform) {
  const double W = frame.width(), H = frame.height();
  const auto [cx1, cy1, cx2, cy2] = effectiveCrop(l);
  Position& p = l.position;
  // The inner limit avoids dividing by an empty crop; the outer one keeps the layer from shrinking
  // to zero.
  double sx = std::max(rect.width() / std::max((cx2 - cx1) * W, 0.0001), 0.005);
  double sy = std::max(rect.height() / std::max((cy2 - cy1) * H, 0.0001), 0.005);
  if (uniform) {
    p.zoom = sx;
    p.zoomX = p.zoomY = 1.0;
    // The pan below uses sy, so it must match the scale just stored.
    sy = sx;
  } else {
    // The common zoom stays and the axis factor takes up the rest: a scale of 0.5 at zoom 2 stores
    // 0.25.
    p.zoomX = sx / std::max(p.zoom, 0.0001);
    p.zoomY = sy / std::max(p.zoom, 0.0001);
  }
  p.panX = (rect.x() - W / 2 - sx * (cx1 * W - W / 2)) * 2 / W;
  p.panY = (H / 2 - rect.y() - sy * (H / 2 - cy1 * H)) * 2 / H;
}

// Fractions refer to the whole picture, not the crop. An axis with almost no zoom gives 0.5.
QPointF sourcePoint(const LayerState& l, QPointF o, QSizeF frame) {
  const double W = frame.width(), H = frame.height();
  const Position& p = l.position;
  // A zero zoom leaves the point where it is instead of dividing by zero.
  const double sx = p.zoom * p.zoomX, sy = p.zoom * p.zoomY;
  double nx = 0.5, ny = 0.5;
  if (std::abs(sx) > 1e-9) nx = 0.5 + (o.x() - W / 2 - p.panX * W / 2) / (sx * W);
  if (std::abs(sy) > 1e-9) ny = 0.5 - (H / 2 - p.panY * H / 2 - o.y()) / (sy * H);
  if (!std::isfinite(nx)) nx = 0.5;
  if (!std::isfinite(ny)) ny = 0.5;
  return QPointF(std::clamp(nx, 0.0, 1.0), std::clamp(ny, 0.0, 1.0));
}

double snapOffset(const std::vector<double>& candidates, bool xAxis,
                  const std::vector<LayerState>& layers, const std::set<int>& selected,
                  QSizeF widget, QSizeF frame, std::vector<double>& guides) {
  const double e = xAxis ? frame.width() : frame.height();
  std::vector<double> targets = {0, e * 0.5, e, e * 0.05, e * 0.95, e * 0.1, e * 0.9};
  for (int i = 0; i < static_cast<int>(layers.size()); ++i) {
    // Selected layers are left out, or a moving layer would snap to its own old place.
    if (selected.count(i) || !isShown(layers[i])) continue;
    const QRectF box = boundingBox(layerQuad(layers[i], frame));
    if (xAxis) {
      targets.insert(targets.end(), {box.left(), box.center().x(), box.right()});
    } else {
      targets.insert(targets.end(), {box.top(), box.center().y(), box.bottom()});
    }
  }
  const double pictureWidth = pictureRect(widget.width(), widget.height()).width();
  // Turns 8 widget pixels into output pixels: a picture 960 wide for a 1920 frame gives 16.
  const double threshold = 8.0 / std::max(pictureWidth / frame.width(), 0.000001);
  double best = threshold, offset = 0;
  bool hit = false;
  double target = 0;
  for (double c : candidates)
    for (double t : targets) {
      const double d = std::abs(t - c);
      // The comparison is strict, so of equally near guides the first one found wins. An edge at
      // 950 near 960 gives an offset of 10.
      if (d < best) {
        best = d;
        offset = t - c;
        hit = true;
        target = t;
      }
    }
  // A guide at a negative position still snaps but is not added for drawing.
  if (hit && target >= 0) guides.push_back(target);
  return offset;
}

}  // namespace brv::layers
