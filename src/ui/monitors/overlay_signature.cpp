/*
 * Turns everything a QPainter does on the device into one growing byte string, so that two
 * paintings can be compared as bytes. The painter asks the device for its paint engine, and the
 * engine appends a record for each state change and draw call in the order they arrive. Metrics
 * describe a fixed 96 dpi screen, so the real screen has no part in the record. Nothing resets the
 * bytes, so each recording needs a new device.
 */
#include "ui/monitors/overlay_signature.h"

#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QTextItem>
#include <QTransform>
#include <type_traits>

namespace brv {

namespace {

// What each record starts with.
enum Op : quint8 {
  // Starts at 1 and counts up; the values only have to differ from each other.
  kState = 1,
  kRects,
  kLines,
  kEllipse,
  kPath,
  kPoints,
  kPolygon,
  kPixmap,
  kTiledPixmap,
  kImage,
  kText,
};

}  // namespace

class OverlaySignature::Engine : public QPaintEngine {
 public:
  // Claims every feature, so QPainter passes on gradients, transforms and opacity as they are
  // instead of emulating them with other calls.
  Engine() : QPaintEngine(AllFeatures) {}

  const QByteArray& bytes() const { return bytes_; }
  bool drew() const { return drew_; }

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return User; }

  // Writes only the parts Qt marks as changed. The flags go in first, so the same bytes under
  // different flags still make different records.
  void updateState(const QPaintEngineState& s) override {
    const DirtyFlags dirty = s.state();
    put(quint8(kState), int(dirty));
    if (dirty & DirtyPen) pen(s.pen());
    if (dirty & DirtyBrush) brush(s.brush());
    if (dirty & DirtyBrushOrigin) put(s.brushOrigin());
    if (dirty & DirtyBackground) brush(s.backgroundBrush());
    if (dirty & DirtyBackgroundMode) put(int(s.backgroundMode()));
    if (dirty & DirtyFont) text(s.font().key());
    if (dirty & DirtyTransform) transform(s.transform());
    if (dirty & DirtyClipRegion) {
      const QRegion region = s.clipRegion();
      // The count comes before the rectangles, which keeps a longer region from running into the
      // record that follows.
      put(int(s.clipOperation()), region.rectCount());
      for (const QRect& r : region) put(r);
    }
    if (dirty & DirtyClipPath) {
      put(int(s.clipOperation()));
      path(s.clipPath());
    }
    if (dirty & DirtyClipEnabled) put(s.isClipEnabled());
    if (dirty & DirtyHints) put(int(s.renderHints()));
    if (dirty & DirtyCompositionMode) put(int(s.compositionMode()));
    if (dirty & DirtyOpacity) put(s.opacity());
  }

  // Qt's integer overloads convert to floating point and arrive here too, so one set of overrides
  // covers both.
  void drawRects(const QRectF* rects, int count) override { many(kRects, rects, count); }
  void drawLines(const QLineF* lines, int count) override { many(kLines, lines, count); }
  void drawEllipse(const QRectF& rect) override { many(kEllipse, &rect, 1); }
  void drawPath(const QPainterPath& p) override {
    start(kPath, p.elementCount());
    path(p);
  }
  void drawPoints(const QPointF* points, int count) override { many(kPoints, points, count); }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    // The mode tells an open polyline from a filled polygon with the same points.
    put(int(mode));
    many(kPolygon, points, count);
  }
  void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override {
    start(kPixmap, 1);
    // The cache key changes when the pixmap's content does, so a changed picture is noticed
    // without reading its pixels.
    put(r, source, pixmap.cacheKey(), pixmap.size());
  }
  void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& offset) override {
    start(kTiledPixmap, 1);
    put(r, offset, pixmap.cacheKey(), pixmap.size());
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                 Qt::ImageConversionFlags flags) override {
    start(kImage, 1);
    put(r, source, int(flags), image.cacheKey(), image.size());
  }
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    start(kText, 1);
    put(p, int(item.renderFlags()));
    text(item.font().key());
    text(item.text());
  }

 private:
  // Plain values go in as their bytes.
  template <typename... T>
  void put(const T&... values) {
    // Refuses types such as QString, whose bytes would hold a pointer instead of the content.
    // Values are appended one by one from left to right, so no padding between them gets in.
    static_assert((std::is_trivially_copyable_v<T> && ...));
    (bytes_.append(reinterpret_cast<const char*>(&values), qsizetype(sizeof(T))), ...);
  }

  template <typename T>
  void many(Op op, const T* values, int count) {
    // Two rectangles, with qreal as double, take 1 byte for the op, 4 for the count and 2 x 32 for
    // the values: 69 bytes.
    start(op, count);
    bytes_.append(reinterpret_cast<const char*>(values), qsizetype(sizeof(T)) * count);
  }

  void start(Op op, int count) {
    put(quint8(op), count);
    // Once set it stays set. State records go through put and not through here, so they never
    // count as drawing, nor does a call with no elements.
    drew_ = drew_ || count > 0;
  }

  void text(const QString& t) {
    // The length first, so that "ab" then "c" differs from "a" then "bc".
    put(t.size());
    bytes_.append(reinterpret_cast<const char*>(t.constData()),
                  t.size() * qsizetype(sizeof(QChar)));
  }

  void transform(const QTransform& t) {
    put(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33());
  }

  void path(const QPainterPath& p) {
    // The fill rule matters because the same outline can fill differently under each rule.
    put(int(p.fillRule()), p.elementCount());
    for (int i = 0; i < p.elementCount(); ++i) {
      const QPainterPath::Element& e = p.elementAt(i);
      put(e.x, e.y, int(e.type));
    }
  }

  // A texture brush by its picture's cache key, never its pixels; a
  // gradient through Qt's own serialisation.
  void brush(const QBrush& b) {
    // Style and transform apply to each kind of brush; what follows depends on the kind.
    put(int(b.style()));
    transform(b.transform());
    if (b.style() == Qt::TexturePattern) {
      put(b.textureImage().cacheKey(), b.texture().cacheKey());
    } else if (b.gradient()) {
      // A gradient has a variable number of stops, so it is serialised into its own array and
      // added with its size in front.
      QByteArray gradient;
      QDataStream out(&gradient, QIODevice::WriteOnly);
      out << b;
      put(gradient.size());
      bytes_.append(gradient);
    } else {
      put(b.color().rgba64());
    }
  }

  void pen(const QPen& p) {
    put(p.widthF(), int(p.style()), int(p.capStyle()), int(p.joinStyle()), p.miterLimit(),
        p.isCosmetic(), p.dashOffset());
    // The other styles are fully told by the style number; only a custom dash line has its own
    // pattern to write.
    if (p.style() == Qt::CustomDashLine) {
      const QList<qreal> dashes = p.dashPattern();
      put(dashes.size());
      for (qreal d : dashes) put(d);
    }
    brush(p.brush());
  }

  QByteArray bytes_;
  bool drew_ = false;
};

OverlaySignature::OverlaySignature(QSize size) : size_(size), engine_(std::make_unique<Engine>()) {}

// Defined here because unique_ptr needs the complete Engine to delete it, and the header only
// declares that class.
OverlaySignature::~OverlaySignature() = default;

const QByteArray& OverlaySignature::bytes() const { return engine_->bytes(); }

bool OverlaySignature::drew() const { return engine_->drew(); }

QPaintEngine* OverlaySignature::paintEngine() const { return engine_.get(); }

int OverlaySignature::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth:
      return size_.width();
    case PdmHeight:
      return size_.height();
    case PdmWidthMM:
      // 96 dpi in millimetres: 25.4 / 96 equals 254 / 960, so 960 pixels give 254 mm. Multiplying
      // first keeps the integer division exact to the millimetre.
      return size_.width() * 254 / 960;
    case PdmHeightMM:
      return size_.height() * 254 / 960;
    case PdmNumColors:
      return 0;
    case PdmDepth:
      return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 96;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      // Qt expects the ratio multiplied by this scale, so the bare scale means a ratio of 1.
      return int(devicePixelRatioFScale());
  }
  return 0;
}

}  // namespace brv
