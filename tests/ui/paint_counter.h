// A paint device that records what is drawn on it instead of drawing:
// lines, rectangles and ellipses with the pen they were drawn with.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <vector>

namespace brv::test {

// The kind tells which geometry is filled: Line uses line, Rect and Ellipse use rect. Other has no
// geometry, except that a pixmap keeps its target rectangle. The pen is the one in force at the
// call.
struct DrawnShape {
  enum Kind { Line, Rect, Ellipse, Other } kind;
  QLineF line;
  QRectF rect;
  QPen pen;
};

class CountingEngine : public QPaintEngine {
 public:
  // Claiming all features keeps QPainter from emulating missing ones, which would reach the engine
  // as different primitives.
  CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    // The painter reports only what changed, so the pen is copied when its flag is set and kept
    // for the shapes that follow.
    if (state.state() & QPaintEngine::DirtyPen) pen_ = state.pen();
  }
  void drawLines(const QLineF* lines, int count) override {
    // One call may carry several lines, and each becomes its own shape: a call with 3 lines raises
    // count(Line) by 3.
    for (int i = 0; i < count; ++i) shapes.push_back({DrawnShape::Line, lines[i], {}, pen_});
  }
  void drawLines(const QLine* lines, int count) override {
    for (int i = 0; i < count; ++i) shapes.push_back({DrawnShape::Line, QLineF(lines[i]), {}, pen_});
  }
  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) shapes.push_back({DrawnShape::Rect, {}, rects[i], pen_});
  }
  void drawRects(const QRect* rects, int count) override {
    for (int i = 0; i < count; ++i) shapes.push_back({DrawnShape::Rect, {}, QRectF(rects[i]), pen_});
  }
  void drawEllipse(const QRectF& r) override { shapes.push_back({DrawnShape::Ellipse, {}, r, pen_}); }
  void drawPath(const QPainterPath&) override { shapes.push_back({DrawnShape::Other, {}, {}, pen_}); }
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {
    shapes.push_back({DrawnShape::Other, {}, {}, pen_});
  }
  void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override {
    shapes.push_back({DrawnShape::Other, {}, r, pen_});
  }
  void drawTextItem(const QPointF&, const QTextItem&) override {
    shapes.push_back({DrawnShape::Other, {}, {}, pen_});
  }
  Type type() const override { return QPaintEngine::User; }

  int count(DrawnShape::Kind kind) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const DrawnShape& s : shapes) n += s.kind == kind;
    return n;
  }
  std::vector<DrawnShape> shapes;

 private:
  QPen pen_;
};

class CountingDevice : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &engine; }
  // Mutable because paintEngine() is const yet must hand out a changeable engine. It is public so
  // that a test can read the shapes after painting.
  mutable CountingEngine engine;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 1920;
      case PdmHeight: return 1080;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      // This metric is the ratio multiplied by Qt's fixed scale, so returning the scale alone
      // means a ratio of 1.
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 24;
    }
  }
};

}  // namespace brv::test
