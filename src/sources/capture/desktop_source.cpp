/*
 * Lists the screens and windows that can be captured, and feeds the chosen one into an input. The
 * saved target text picks the route: this platform's window targets go to startNative, other
 * "window:" texts to a single lookup by title, and the rest to a screen. Window frames pass
 * through nativeFrame, which reports a new size before publishing, while screen frames are
 * published directly. When a native window stream stops, the GUI thread takes over and a timer
 * calls startNative again.
 */
#include "sources/capture/desktop_source.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "app/queued_call.h"
#include "app/store.h"
#include "sources/capture/screen_stream.h"
#include "sources/capture/window_list.h"
#include "sources/capture/window_stream.h"
#include "state/vocab/frame_rate.h"

namespace brv {

namespace {

constexpr double kWindowFps = 60;
constexpr int kRetryMs = 2500;

// The title of a window target saved on another platform: the text after
// the second vertical bar.
std::string foreignTitle(const std::string& rest) {
  // Everything from the third field on is kept, bars included: "mac:7|Editor|a|b" gives "a|b".
  // With fewer than two bars the title is empty.
  return QString::fromStdString(rest).section('|', 2).toStdString();
}

}  // namespace

std::vector<DesktopTarget> listDesktopTargets(std::string* error) {
  std::vector<DesktopTarget> out;
  int number = 1;
  for (QScreen* screen : QGuiApplication::screens()) {
    // The saved id carries the screen's name; the running number is only part of the label, so a
    // changed screen order does not break a saved target.
    const std::string name = screen->name().toStdString();
    out.push_back({"screen:" + name, "Display" + std::to_string(number++) + " (" + name + ")",
                   false, 0});
  }
  for (const wincap::Window& w : wincap::windows(error))
    out.push_back({wincap::targetId(w), wincap::displayName(w), true, w.id});
  return out;
}

DesktopSource::DesktopSource(const InputState& input) : Source(input), settings_(input) {}

DesktopSource::~DesktopSource() {
  // The streams call back into this object, and some members those callbacks use would be
  // destroyed before the streams. Both are therefore stopped here, while everything still exists.
  if (native_) native_->stop();
  if (screen_) screen_->stop();
}

void DesktopSource::report(const std::optional<std::string>& error) {
  SourceInfo info;
  info.error = error;
  // An empty error is a message too: it clears the one shown before.
  info.clearError = !error;
  if (onInfo) onInfo(info);
}

void DesktopSource::start() {
  const std::string target = settings_.source.desktopSourceId.value_or("");
  if (wincap::isTargetId(target)) return startNative();
  if (target.rfind("window:", 0) == 0) {
    // Cuts off the seven characters of "window:", so "window:Notes" looks for "Notes".
    std::string wanted = target.substr(7);
    if (wanted.rfind("win:", 0) == 0 || wanted.rfind("mac:", 0) == 0) wanted = foreignTitle(wanted);
    return startWindowByTitle(wanted);
  }
  startScreen(target);
}

void DesktopSource::startWindowByTitle(const std::string& title) {
  std::string error;
  for (const wincap::Window& w : wincap::windows(&error)) {
    // Either the bare title or the displayed name may match. The first match decides: if its
    // stream fails to start, that error is reported and no further window is tried.
    if (w.title != title && wincap::displayName(w) != title) continue;
    native_ = std::make_unique<wincap::Stream>();
    native_->onFrame = [this](std::shared_ptr<const VideoFrame> frame) {
      nativeFrame(std::move(frame));
    };
    if (native_->start(wincap::targetId(w), kWindowFps, false, &error, false)) return;
    return report(error);
  }
  report("Window \"" + title + "\" not found (closed or renamed): choose it again in Input Settings");
}

void DesktopSource::startScreen(const std::string& target) {
  // The primary screen is the fallback for an empty target and for a named screen that is not
  // connected now.
  QScreen* screen = QGuiApplication::primaryScreen();
  if (target.rfind("screen:", 0) == 0) {
    const QString name = QString::fromStdString(target.substr(7));
    for (QScreen* s : QGuiApplication::screens())
      if (s->name() == name) screen = s;
  }
  // With no screen at all the area stays empty, which ScreenStream takes as the whole root window.
  QRect area;
  if (screen) {
    const QRect g = screen->geometry();
    // geometry() is in scaled units while the X11 capture counts device pixels: a width of 1280 at
    // a ratio of 1.5 becomes 1920.
    const qreal ratio = screen->devicePixelRatio();
    area = QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio),
                 qRound(g.height() * ratio));
  }
  screen_ = std::make_unique<x11::ScreenStream>();
  screen_->onFrame = [this](std::shared_ptr<const VideoFrame> frame) { publish(std::move(frame)); };
  double fps = renderFps(Store::get().settings.display.frameRate);
  if (fps <= 0) fps = 30;
  std::string error;
  if (!screen_->start(area, fps, &error)) return report(error);
  report(std::nullopt);
}

void DesktopSource::nativeFrame(std::shared_ptr<const VideoFrame> frame) {
  // The size is reported only when it changes, not with every frame. The same report clears the
  // error, so the waiting message goes away with the first new frame.
  if (frame->width != lastWidth_.load() || frame->height != lastHeight_.load()) {
    lastWidth_ = frame->width;
    lastHeight_ = frame->height;
    SourceInfo info;
    info.width = frame->width;
    info.height = frame->height;
    info.fps = kWindowFps;
    info.clearError = true;
    if (onInfo) onInfo(info);
  }
  publish(std::move(frame));
}

void DesktopSource::startNative() {
  // The stream, its callbacks and the timer are built once; every retry comes back here and starts
  // the same stream again.
  if (!native_) {
    native_ = std::make_unique<wincap::Stream>();
    native_->onFrame = [this](std::shared_ptr<const VideoFrame> frame) {
      nativeFrame(std::move(frame));
    };
    // Runs on the capture thread with the stream's lock held: the work goes
    // to the GUI thread.
    native_->onStopped = [this](const std::string& reason) {
      queueCall(this, [this, reason] {
        // A size of zero matches no real frame, so the next one reports its size and clears the
        // message set below, even if the window comes back unchanged.
        lastWidth_ = 0;
        lastHeight_ = 0;
        waitingForWindow_ = true;
        report(reason + " \u2014 waiting for the window");
        retryTimer_->start();
      });
    };
    retryTimer_ = new QTimer(this);
    // A single-shot timer is armed again only after an attempt has failed, so attempts never pile
    // up however long one takes.
    retryTimer_->setSingleShot(true);
    retryTimer_->setInterval(kRetryMs);
    connect(retryTimer_, &QTimer::timeout, this, [this] { startNative(); });
  }
  std::string error;
  if (!native_->start(settings_.source.desktopSourceId.value_or(""), kWindowFps, false, &error,
                      !waitingForWindow_)) {
    report(error);
    retryTimer_->start();
  }
}

}  // namespace brv
