/*
 * Keeps the shared scope state and feeds it: update() captures a frame and has pictureFor turn it
 * into a picture, which draw() paints as often as asked without capturing again. The state is one
 * unlocked static, so all calls belong on one thread.
 */
#include "ui/scopes/scope.h"

#include <chrono>
#include <vector>

#include "engine/compositor.h"
#include "ui/monitors/output_size.h"
#include "ui/scopes/scope_pictures.h"

namespace brv::scope {

namespace {

struct ScopeState {
  QImage picture;
  std::int64_t lastUpdate = 0;
  bool updated = false;  // an update was accepted since the start
  Compositor::Bytes capture;
  Clock clock;
};

ScopeState& state() {
  static ScopeState s;
  return s;
}

std::int64_t now() {
  if (state().clock) return state().clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void update(const std::string& mode) {
  ScopeState& s = state();
  const std::int64_t t = now();
  // The flag lets the first call through whatever the clock reads, even 0.
  if (s.updated && t - s.lastUpdate < kUpdateIntervalMs) return;
  s.updated = true;
  // Noted before the capture, so a failed attempt also waits out the interval.
  s.lastUpdate = t;
  Compositor* compositor = monitorCompositor();
  if (!compositor) return;
  ViewKind preview;
  preview.kind = ViewKind::kPreview;
  if (!compositor->capture("scopes", preview, kCaptureWidth, kCaptureHeight, CaptureFormat::Rgba,
                           s.capture, nullptr) ||
      s.capture.size() < std::size_t(kCaptureWidth) * kCaptureHeight * 4)
    return;
  // Wraps the capture buffer without copying, so the frame must not outlive this call; the next
  // capture reuses the buffer.
  const QImage frame(s.capture.data(), kCaptureWidth, kCaptureHeight, kCaptureWidth * 4,
                     QImage::Format_RGBA8888_Premultiplied);
  s.picture = pictureFor(mode, frame);
}

void draw(QPainter& painter, const QRect& rect, const std::string& mode) {
  drawPicture(painter, rect, mode, state().picture);
}

const QImage& currentPicture() { return state().picture; }

void setClock(Clock clock) { state().clock = std::move(clock); }

void reset() {
  ScopeState& s = state();
  s.picture = QImage();
  s.lastUpdate = 0;
  s.updated = false;
}

}  // namespace brv::scope
