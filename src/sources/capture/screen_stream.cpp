/*
 * Reads a rectangle of the X11 root window at a steady rate on its own thread and hands each
 * picture to onFrame. start probes the display and launches run, which opens a connection of its
 * own; stop ends the loop and joins the thread. mutex_ guards the quit flag the thread sleeps on,
 * while frameMutex_ guards active_ and is held during onFrame.
 */
#include "sources/capture/screen_stream.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>

#include "sources/capture/x11_grabber.h"

namespace brv::x11 {

ScreenStream::~ScreenStream() { stop(); }

bool ScreenStream::start(const QRect& area, double fps, std::string* error) {
  // A running thread must be joined first: assigning over a joinable std::thread ends the program.
  stop();
  {
    std::lock_guard lock(mutex_);
    quit_ = false;
  }
  {
    std::lock_guard lock(frameMutex_);
    active_ = true;
  }
  // The probe lets start return the failure to its caller, which run cannot do. xcb_connect gives
  // an object even on failure, so it is disconnected either way.
  xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
  const bool ok = !xcb_connection_has_error(probe);
  xcb_disconnect(probe);
  if (!ok) {
    if (error) *error = "Cannot reach the X display";
    return false;
  }
  thread_ = std::thread(&ScreenStream::run, this, area, 1000.0 / std::clamp(fps, 1.0, 120.0));
  return true;
}

void ScreenStream::stop() {
  {
    // Taking this lock waits for an onFrame in progress, and clearing active_ blocks later ones.
    // onFrame must therefore not call stop itself: it would wait for its own lock.
    std::lock_guard lock(frameMutex_);
    active_ = false;
  }
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ScreenStream::run(QRect area, double intervalMs) {
  int screenNo = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNo);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNo && it.rem; ++i) xcb_screen_next(&it);
  if (it.rem) {
    const xcb_screen_t* screen = it.data;
    area = area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (area.isEmpty()) area = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    Grabber grabber(c);
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::microseconds(static_cast<long long>(intervalMs * 1000));
    auto next = Clock::now();
    for (;;) {
      std::shared_ptr<VideoFrame> frame =
          grabber.grab(screen->root, screen->root_depth, area.x(), area.y(), area.width(),
                       area.height(), area.width(), area.height());
      if (frame) {
        std::lock_guard lock(frameMutex_);
        if (active_ && onFrame) onFrame(std::move(frame));
      }
      // Deadlines advance by the interval, so the time spent grabbing does not stretch the period.
      // With 40 ms intervals and a 60 ms grab the deadline is already past and moves to now, so
      // missed frames are skipped rather than caught up.
      next += interval;
      if (const auto now = Clock::now(); next < now) next = now;
      std::unique_lock lock(mutex_);
      if (wake_.wait_until(lock, next, [this] { return quit_; })) break;
    }
  }
  xcb_disconnect(c);
}

}  // namespace brv::x11
