#include "ui/monitors/monitor_view.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/gpu.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/on_screen.h"
#include "ui/monitors/output_size.h"

namespace brv {

namespace {

std::optional<bool>& rasterChoice() {
  static std::optional<bool> choice;
  return choice;
}

// The checkerboard's cells, 8 pixels square, counted from the picture's
// lower left corner as the OpenGL view's are.
void paintCheckerboard(QPainter& p, const QRect& r) {
  const QColor light(58, 61, 66), dark(44, 47, 51);
  p.fillRect(r, dark);
  const int bottom = r.bottom() + 1;
  for (int row = 0; row * 8 < r.height(); ++row) {
    const int top = std::max(r.top(), bottom - (row + 1) * 8);
    const int height = bottom - row * 8 - top;
    for (int column = row % 2; column * 8 < r.width(); column += 2)
      p.fillRect(r.left() + column * 8, top, std::min(8, r.width() - column * 8), height, light);
  }
}

}  // namespace

bool monitorViewsRaster() {
  if (rasterChoice()) return *rasterChoice();
  const QByteArray asked = qgetenv("BRV_UI_RASTER");
  if (asked == "1") return true;
  if (asked == "0") return false;
  const GpuDevice* device = gpuDevice();
  return device && device->software();
}

void setMonitorViewsRasterForTesting(std::optional<bool> raster) { rasterChoice() = raster; }

void paintViewPicture(QPainter& p, const QSize& widget, const QRect& r, const QImage& picture,
                      const ViewLook& look) {
  const QRect whole(QPoint(0, 0), widget);
  if (picture.isNull() || r.isEmpty()) {
    p.fillRect(whole, look.clearColour);
    return;
  }
  // The picture's rectangle is painted whole below: the clear colour goes
  // only around it.
  for (const QRect& margin : QRegion(whole).subtracted(QRegion(r)))
    p.fillRect(margin, look.clearColour);
  p.save();
  if (look.mirror) {
    p.translate(2 * r.left() + r.width(), 0);
    p.scale(-1, 1);
  }
  // A picture of a format without alpha hides all that lies beneath it.
  if (picture.hasAlphaChannel()) {
    if (look.checkerboard)
      paintCheckerboard(p, r);
    else
      p.fillRect(r, Qt::black);
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(r), picture);
  p.restore();
}

MonitorView::MonitorView(Engine& engine, const ViewKind& kind, int interval, QWidget* parent)
    : QWidget(parent), engine_(engine), kind_(kind), interval_(std::max(1, interval)) {
  if (!monitorViewsRaster()) {
    gl_ = new GLView(engine, kind, interval, this);
    // The mouse goes to this widget on either path.
    gl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    gl_->beforePaint = [this](GLView& v) {
      v.letterbox = letterbox;
      v.syncRepaint = syncRepaint;
      v.mirror = mirror;
      v.clearColour = clearColour;
      v.checkerboard = checkerboard;
      v.overlay = overlay;
    };
    return;
  }
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&engine_, &Engine::frameRendered, this, &MonitorView::onFrame);
}

MonitorView::~MonitorView() {
  if (interestHeld_) engine_.removeViewInterest(kind_);
  if (Compositor* c = monitorCompositor(); c && captureHeld_) c->releaseCapture(captureId());
}

std::string MonitorView::captureId() const {
  return "view:" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

void MonitorView::setKind(const ViewKind& kind) {
  if (gl_) gl_->setKind(kind);
  if (kind == kind_) return;
  if (interestHeld_) {
    engine_.removeViewInterest(kind_);
    interestHeld_ = false;
  }
  if (!gl_ && isVisible() && plannedOnDemand(kind)) {
    engine_.addViewInterest(kind);
    interestHeld_ = true;
  }
  kind_ = kind;
  // The copy of the other view is not shown for this one.
  last_ = QImage();
  update();
}

void MonitorView::repaintSoon() {
  if (gl_)
    gl_->update();
  else
    update();
}

bool MonitorView::interestHeld() const { return gl_ ? gl_->interestHeld() : interestHeld_; }

QRect MonitorView::videoRect() const {
  const QSize out = monitorOutputSize();
  return videoRectFor(width(), height(), out.width(), out.height(), letterbox);
}

ViewLook MonitorView::look() const { return ViewLook{letterbox, mirror, clearColour, checkerboard}; }

void MonitorView::onFrame() {
  if (!isVisible()) return;
  // A view out of sight (the card of an input scrolled out of the list)
  // asks for no paint, and its copy is drawn for nobody until it shows
  // again; the last one is kept to paint it with until a newer comes. It
  // stops hearing the frames until then, so a list of many cards costs
  // each frame only the cards in sight: Qt paints a view that comes into
  // sight, which wakes it.
  if (!showsOnScreen(*this)) {
    if (Compositor* c = monitorCompositor(); c && captureHeld_) c->releaseCapture(captureId());
    captureHeld_ = false;
    disconnect(&engine_, &Engine::frameRendered, this, &MonitorView::onFrame);
    asleep_ = true;
    return;
  }
  const int d = repaintDivisor(interval_, kind_.kind == ViewKind::kInput, engine_.fps(),
                               Store::get().settings.performance.previewSkip,
                               Store::get().production.outputStatus.encoderBehind);
  if (++frameCounter_ % d != 0) return;
  // A view is painted again only when what it shows changed.
  const QRect r = videoRect();
  const bool newPicture = takePicture(r, devicePixelRatioF());
  if (!repaintCheck_.due(newPicture, overlay, size(), r, look())) return;
  if (syncRepaint)
    repaint();
  else
    update();
}

void MonitorView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (gl_ || interestHeld_ || !plannedOnDemand(kind_)) return;
  engine_.addViewInterest(kind_);
  interestHeld_ = true;
}

void MonitorView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (interestHeld_) {
    engine_.removeViewInterest(kind_);
    interestHeld_ = false;
  }
  // A hidden view is read by nobody: the compositor stops copying it.
  if (Compositor* c = monitorCompositor(); c && captureHeld_) c->releaseCapture(captureId());
  captureHeld_ = false;
  last_ = QImage();
}

void MonitorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (gl_) gl_->setGeometry(rect());
}

void MonitorView::mousePressEvent(QMouseEvent* event) {
  pressPos_ = event->position().toPoint();
  Q_EMIT pressed(event);
  if (event->button() == Qt::RightButton) Q_EMIT rightClicked(event);
}

void MonitorView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint d = event->position().toPoint() - pressPos_;
  if (std::abs(d.x()) + std::abs(d.y()) <= 5) Q_EMIT clicked(event);
}

void MonitorView::mouseDoubleClickEvent(QMouseEvent* event) { Q_EMIT doubleClicked(event); }

namespace {

// The picture is asked for in the byte order of the window's own images
// (0xAARRGGBB words), so that drawing it copies its rows instead of
// converting every pixel first.
constexpr bool kLittleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
constexpr CaptureFormat kViewFormat = kLittleEndian ? CaptureFormat::Bgra : CaptureFormat::Rgba;
constexpr QImage::Format kSeeThroughFormat =
    kLittleEndian ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied;
constexpr QImage::Format kOpaqueFormat =
    kLittleEndian ? QImage::Format_RGB32 : QImage::Format_RGBX8888;

// Whether every pixel of a picture is wholly opaque: its words ANDed four
// at a time as one vector (a loop of single words ran one pixel at a time).
bool allOpaque(const std::uint8_t* from, std::size_t pixels) {
  using Words = std::uint32_t __attribute__((vector_size(16)));
  Words four = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  std::size_t x = 0;
  for (; x + 4 <= pixels; x += 4) {
    Words words;
    std::memcpy(&words, from + 4 * x, sizeof words);
    four &= words;
  }
  std::uint32_t all = four[0] & four[1] & four[2] & four[3];
  for (; x < pixels; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, from + 4 * x, 4);
    all &= pixel;
  }
  std::uint8_t alpha[4];
  std::memcpy(alpha, &all, 4);
  return alpha[3] == 0xFF;
}

}  // namespace

QSize MonitorView::picturePixels(const QRect& rect, qreal dpr) {
  return {std::max(2, int(std::lround(dpr * rect.width()))) & ~1,
          std::max(2, int(std::lround(dpr * rect.height()))) & ~1};
}

bool MonitorView::takePicture(const QRect& rect, qreal dpr) {
  Compositor* c = monitorCompositor();
  if (!c || rect.isEmpty()) return false;
  const QSize pixels = picturePixels(rect, dpr);
  const int w = pixels.width(), h = pixels.height();
  int age = 0;
  captureHeld_ = true;
  if (!c->capture(captureId(), kind_, w, h, kViewFormat, bytes_, &age) ||
      bytes_.size() < std::size_t(w) * h * 4)
    return false;
  const std::size_t bytes = std::size_t(w) * h * 4;
  const bool changed = last_.size() != pixels || shown_.size() < bytes ||
                       std::memcmp(bytes_.data(), shown_.data(), bytes) != 0;
  // The capture's bytes are the picture painted, as they are: the bytes of
  // the one before go back to the compositor with the next capture. A
  // picture whose every pixel is opaque (most are: a mix of cameras and
  // clips) is marked so: it is drawn as it is, with nothing beneath it.
  std::swap(bytes_, shown_);
  last_ = QImage(static_cast<const uchar*>(shown_.data()), w, h, w * 4,
                 allOpaque(shown_.data(), std::size_t(w) * h) ? kOpaqueFormat : kSeeThroughFormat);
  return changed;
}

void MonitorView::paintEvent(QPaintEvent*) {
  if (gl_) return;
  if (asleep_) {
    asleep_ = false;
    connect(&engine_, &Engine::frameRendered, this, &MonitorView::onFrame);
  }
  QPainter p(this);
  const QRect r = videoRect();
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = picturePixels(r, dpr);
  // A first paint or one at a new size asks for the picture at that size.
  if (last_.size() != pixels) takePicture(r, dpr);
  paintViewPicture(p, size(), r, last_.size() == pixels ? last_ : QImage(), look());
  repaintCheck_.painted(look());
  if (overlay) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    overlay(p, r);
  }
}

}  // namespace brv
