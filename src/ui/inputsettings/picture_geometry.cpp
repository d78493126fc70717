/*
 * Works out where a picture lies in the output frame, in fractions of that frame, and turns mouse
 * drags into pan and zoom values. The box from `boxGeometry` is what `guideLines` and `dragPan`
 * take; the lines to draw reach `drawPositionGuides` through one shared state, which it only
 * reads. The rest gives the angle shown for a split mask and holds the layouts that
 * `applyLayoutPreset` copies onto an input's layers.
 */
#include "ui/inputsettings/picture_geometry.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>

#include "state/input_state.h"

namespace brv {

namespace {

double r3(double v) { return std::round(v * 1000.0) / 1000.0; }

// The frame line among 0, 0.5 and 1 nearest to one of the three features,
// within `threshold`; the offset to add, or 0.
double snapOffset(double l, double c, double r, double threshold) {
  // The threshold is the first value to beat, so a feature exactly that far away does not snap.
  // With a threshold of 0.005 a centre at 0.497 gives the offset 0.003.
  double best = threshold, offset = 0;
  bool found = false;
  for (double target : {0.0, 0.5, 1.0})
    for (double feature : {l, c, r}) {
      const double d = target - feature;
      if (std::abs(d) < best) {
        best = std::abs(d);
        offset = d;
        found = true;
      }
    }
  return found ? offset : 0;
}

}  // namespace

// A radius of 0.1 adds no tilt. A radius of 0 adds atan(-0.2), about -11.3 degrees, so a stored
// angle of 0 is shown as -11.
double shownMaskAngle(const MaskState& m) {
  double a = m.angle;
  if (m.shape.rfind("Split", 0) == 0) a += std::atan(2 * (m.radius - 0.1)) * 180 / M_PI;
  return std::clamp(std::round(a), -180.0, 180.0);
}

// A layer fills the whole frame before zoom; an input of its own is fitted inside it by aspect,
// except for the types and the aspect named in `fills`. Without a usable output size it fills the
// frame too.
BoxGeometry boxGeometry(const Position& p, const InputState& in, bool isLayer, double outW,
                        double outH) {
  double fx = 1, fy = 1;
  const bool fills =
      isLayer || in.type == "Mix" || in.type == "VideoDelay" || in.aspect == "Anamorphic";
  if (!fills && outW > 0 && outH > 0) {
    double a = double(in.width < 2 ? 1 : in.width) / (in.height < 2 ? 1 : in.height);
    if (in.aspect == "Normal") a = 4.0 / 3;
    if (in.aspect == "Widescreen") a = 16.0 / 9;
    // The wider picture is limited by the width, the other by the height. In a 1920 by 1080 output
    // a 4:3 picture is 1440 wide, so fx is 0.75 and fy stays 1.
    if (a > outW / outH)
      fy = (outW / a) / outH;
    else
      fx = (a * outH) / outW;
  }
  BoxGeometry g;
  g.width = fx * p.zoom * p.zoomX;
  g.height = fy * p.zoom * p.zoomY;
  g.visibleWidth = g.width * (p.cropX2 - p.cropX1);
  g.visibleHeight = g.height * (p.cropY2 - p.cropY1);
  // A pan of 1 is half a frame, and a positive panY goes up while `centreY` grows downwards.
  g.centreX = 0.5 + p.panX / 2;
  g.centreY = 0.5 - p.panY / 2;
  // The corner is that of the visible part, while the centre is that of the uncropped box. With
  // width 0.5, centre 0.5 and cropX1 0.25 the left edge is 0.5 + 0.5 * -0.25 = 0.375.
  g.left = g.centreX + g.width * (p.cropX1 - 0.5);
  g.top = g.centreY + g.height * (p.cropY1 - 0.5);
  return g;
}

void guideLines(const BoxGeometry& g, double w, double h, std::vector<double>& xs,
                std::vector<double>& ys) {
  xs.clear();
  ys.clear();
  const auto near = [](double v, double start, double size, double tolerance) {
    return std::abs(v - start) < tolerance || std::abs(v - (start + size / 2)) < tolerance ||
           std::abs(v - (start + size)) < tolerance;
  };
  // A line shows when an edge or the middle of the visible box is within 0.75 pixel of it; `max`
  // avoids dividing by a zero size.
  for (double v : {0.0, 0.5, 1.0}) {
    if (near(v, g.left, g.visibleWidth, 0.75 / std::max(w, 1.0))) xs.push_back(v);
    if (near(v, g.top, g.visibleHeight, 0.75 / std::max(h, 1.0))) ys.push_back(v);
  }
}

void dragPan(const Position& start, const BoxGeometry& g, double dx, double dy, double w,
             double h, bool snap, double& panX, double& panY) {
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
  // The factor 2 turns frame fractions into pan units: 192 pixels in a width of 1920 add 0.2.
  double px = start.panX + 2 * dx / w;
  double py = start.panY - 2 * dy / h;
  if (snap) {
    // The distance from centre to edge does not change while panning, so the box may come from any
    // moment of the drag. Snapping reaches 5 pixels, and its offset is doubled into pan units like
    // the drag.
    const double l = px / 2 + 0.5 + (g.left - g.centreX);
    px += 2 * snapOffset(l, l + g.visibleWidth / 2, l + g.visibleWidth, 5 / w);
    const double t = 0.5 - py / 2 + (g.top - g.centreY);
    py -= 2 * snapOffset(t, t + g.visibleHeight / 2, t + g.visibleHeight, 5 / h);
  }
  panX = r3(std::clamp(px, -2.0, 2.0));
  panY = r3(std::clamp(py, -2.0, 2.0));
}

double dragZoom(const Position& start, double startScale, double dx, double w) {
  // The centre stays put, so an edge that follows the mouse changes the size by twice the
  // distance. From scale and zoom 0.5, 96 pixels in 1920 give 0.6 for both. `startScale` is a
  // divisor below and must not be 0.
  const double scale = std::max(startScale + 2 * dx / std::max(w, 1.0), 0.01);
  return r3(std::max(start.zoom * scale / startScale, 0.01));
}

// One state for the whole program; callers change it through the reference, and it shows at the
// next paint.
PositionGuideState& positionGuideState() {
  static PositionGuideState state;
  return state;
}

void drawPositionGuides(QPainter& painter, const QRect& rect) {
  const PositionGuideState& s = positionGuideState();
  const QColor colour("#FFD400");
  const int width = rect.right() - rect.left() + 1, height = rect.bottom() - rect.top() + 1;
  for (double x : s.xs) {
    // A line at 1 would fall just outside the rectangle: with a width of 1920 it is moved from
    // 1920 to 1919, the last column.
    const int X = rect.left() + std::min(int(std::round(x * width)), rect.right() - rect.left());
    painter.fillRect(QRect(X, rect.top(), 1, height), colour);
  }
  for (double y : s.ys) {
    const int Y = rect.top() + std::min(int(std::round(y * height)), rect.bottom() - rect.top());
    painter.fillRect(QRect(rect.left(), Y, width, 1), colour);
  }
}

const std::vector<LayoutPreset>& layoutPresets() {
  static const std::vector<LayoutPreset> presets = [] {
    using L = LayoutPresetLayer;
    const auto at = [](double zoom, double panX, double panY, double rotateX = 0,
                       double rotateY = 0) {
      L l;
      l.zoom = zoom;
      l.panX = panX;
      l.panY = panY;
      l.rotateX = rotateX;
      l.rotateY = rotateY;
      return l;
    };
    // Both keep the middle half of their picture at full size, so each covers exactly half the
    // frame's width.
    L cropLeft = at(1, -0.5, 0), cropRight = at(1, 0.5, 0);
    for (L* l : {&cropLeft, &cropRight}) {
      l->cropX1 = 0.25;
      l->cropX2 = 0.75;
      l->cropping = true;
    }
    std::vector<LayoutPreset> list = {
        {"Full", {at(1, 0, 0)}},
        {"Side by side", {at(0.5, -0.5, 0), at(0.5, 0.5, 0)}},
        {"Side by side with gaps", {at(0.44, -0.48, 0), at(0.44, 0.48, 0)}},
        {"Side by side cropped", {cropLeft, cropRight}},
        {"Top and bottom", {at(0.5, 0, 0.5), at(0.5, 0, -0.5)}},
        {"3D side by side", {at(0.46, -0.5, 0, 0, 28), at(0.46, 0.5, 0, 0, -28)}},
        {"3D top and bottom", {at(0.46, 0, 0.5, -28, 0), at(0.46, 0, -0.5, 28, 0)}},
        {"Picture in Picture", {at(1, 0, 0), at(0.3, 0.62, -0.62)}},
        {"2x2", {at(0.5, -0.5, 0.5), at(0.5, 0.5, 0.5), at(0.5, -0.5, -0.5), at(0.5, 0.5, -0.5)}},
        {"2x2 with gaps",
         {at(0.45, -0.48, 0.48), at(0.45, 0.48, 0.48), at(0.45, -0.48, -0.48),
          at(0.45, 0.48, -0.48)}},
        {"1 large + 3 small",
         {at(0.72, -0.28, 0), at(0.26, 0.72, 0.6), at(0.26, 0.72, 0), at(0.26, 0.72, -0.6)}},
        {"3x3", {}},
    };
    // Fills the last entry of the list, so "3x3" must stay last. The cells run row by row from the
    // top left: k = 5 is column 2, row 1, with panX 2/3 and panY 0.
    for (int k = 0; k < 9; ++k)
      list.back().layers.push_back(
          at(1.0 / 3, (k % 3 - 1) * (2.0 / 3), (1 - k / 3) * (2.0 / 3)));
    return list;
  }();
  return presets;
}

void applyLayoutPreset(const LayoutPreset& preset, InputState& input) {
  const std::size_t n = std::min(preset.layers.size(), input.layers.size());
  for (std::size_t k = 0; k < n; ++k) {
    const LayoutPresetLayer& from = preset.layers[k];
    LayerState& layer = input.layers[k];
    // Starting from a new `Position` puts the fields a layout does not name back to their
    // defaults. The layer's input and border are kept, and layers beyond the layout's count are
    // left as they were.
    Position p;
    p.zoom = from.zoom;
    p.panX = from.panX;
    p.panY = from.panY;
    p.rotateX = from.rotateX;
    p.rotateY = from.rotateY;
    p.cropX1 = from.cropX1;
    p.cropY1 = from.cropY1;
    p.cropX2 = from.cropX2;
    p.cropY2 = from.cropY2;
    layer.position = p;
    layer.cropping = from.cropping;
    layer.enabled = true;
  }
}

}  // namespace brv
