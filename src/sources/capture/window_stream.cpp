/*
 * Runs one window capture on its own thread and hands the frames to the owner's callbacks. start
 * resolves the target to a window id, fills a Shared block and launches captureMain, which opens
 * its own X connection and loops over events, size changes, a grab and a timed wait. Shared is the
 * only state both threads use, and each start gets a new one because stop replaces it. stop first
 * silences the callbacks, then wakes the thread and joins it.
 */
#include "sources/capture/window_stream.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "sources/capture/window_list.h"
#include "sources/capture/x11_grabber.h"

namespace brv::wincap {

namespace {

using Clock = std::chrono::steady_clock;

// Size changes of this many pixels or fewer keep the stream's size.
constexpr int kSizeSlack = 2;

}  // namespace

// 29.97 truncates to 29 and gives about 34.5 ms; 0.5 is raised to 1 and gives 1000 ms.
double frameIntervalMs(double fps) {
  const int r = static_cast<int>(std::clamp(fps, 1.0, 120.0));
  return 1000.0 / r;
}

// What one start shares with its capture thread.
struct Shared {
  // Guards active and both callbacks, and is held while a callback runs, so stop cannot get past
  // clearing them until a running callback has returned.
  std::mutex mutex;
  bool active = false;
  std::function<void(std::shared_ptr<const VideoFrame>)> onFrame;
  std::function<void(const std::string&)> onStopped;
  // Atomic because the owner reads the size without taking the mutex.
  std::atomic<int> width{0};
  std::atomic<int> height{0};
  // Wakes the thread for stop.
  std::mutex wakeMutex;
  // Used with wakeMutex, apart from the callback mutex, so waiting between frames does not block
  // it.
  std::condition_variable wake;
  bool quit = false;

  // Clearing active first makes a second call do nothing, and after stop has cleared it no reason
  // is reported.
  void end(const std::string& reason) {
    std::lock_guard lock(mutex);
    if (!active) return;
    active = false;
    if (onStopped) onStopped(reason);
  }
};

struct Stream::Impl {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::thread thread;
  std::uint32_t lastWindowId = 0;
  bool running = false;
};

namespace {

// The thread's body. It holds its own reference to Shared and reports an end only when the window
// or display is lost, not when stop asked for it.
void captureMain(std::shared_ptr<Shared> shared, std::uint32_t window, double intervalMs) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    shared->end("Cannot capture the window: the X display cannot be reached");
    return;
  }
  bool composite = false;
  if (xcb_composite_query_version_reply_t* v = xcb_composite_query_version_reply(
          c, xcb_composite_query_version(c, 0, 4), nullptr)) {
    // Naming a window's pixmap needs Composite 0.2; without it the window is read directly.
    composite = v->major_version > 0 || v->minor_version >= 2;
    std::free(v);
  }
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // Asked for before the geometry is read, so a resize after that reading arrives as an event.
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  if (composite) xcb_composite_redirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);

  int depth = 24, border = 0, actualW = 0, actualH = 0;
  bool mapped = true;
  if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)) {
    depth = g->depth;
    border = g->border_width;
    actualW = g->width;
    actualH = g->height;
    std::free(g);
  } else {
    xcb_disconnect(c);
    shared->end("The window was closed");
    return;
  }
  int configW = std::max(actualW, 2);
  int configH = std::max(actualH, 2);
  shared->width = configW;
  shared->height = configH;

  // The grabber detaches its shared memory through the connection, so it
  // goes before the connection is closed.
  auto grabber = std::make_unique<x11::Grabber>(c);
  xcb_pixmap_t pixmap = 0;
  // A named pixmap keeps the contents of the size it was made for, so it must be named again after
  // a resize or a new mapping.
  bool stale = true;
  auto nextWatch = Clock::now() + std::chrono::seconds(2);
  auto next = Clock::now();
  const auto interval = std::chrono::microseconds(static_cast<long long>(intervalMs * 1000));
  bool closed = false;

  while (!closed) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      // The top bit only marks events sent by another client; masking it off leaves the event
      // type.
      switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY: {
          auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
          if (e->window == window && (e->width != actualW || e->height != actualH)) {
            actualW = e->width;
            actualH = e->height;
            border = e->border_width;
            stale = true;
          }
          break;
        }
        case XCB_DESTROY_NOTIFY:
          if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window) closed = true;
          break;
        case XCB_UNMAP_NOTIFY:
          mapped = false;
          break;
        case XCB_MAP_NOTIFY:
          mapped = true;
          stale = true;
          break;
        default:
          break;
      }
      std::free(event);
    }
    if (xcb_connection_has_error(c)) closed = true;
    // Every two seconds a round trip asks whether the window still exists, which also notices its
    // end when no destroy event arrived.
    if (!closed && Clock::now() >= nextWatch) {
      nextWatch += std::chrono::seconds(2);
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
      if (!a) closed = true;
      std::free(a);
    }
    if (closed) break;

    // Follow the window's size, ignoring a change of two pixels or less.
    if (std::abs(actualW - configW) > kSizeSlack || std::abs(actualH - configH) > kSizeSlack) {
      configW = std::max(actualW, 2);
      configH = std::max(actualH, 2);
      shared->width = configW;
      shared->height = configH;
    }
    if (mapped && actualW > 0 && actualH > 0) {
      if (composite && stale) {
        if (pixmap) xcb_free_pixmap(c, pixmap);
        pixmap = xcb_generate_id(c);
        // The checked request waits for the server's answer. On failure pixmap becomes 0 and the
        // window itself is read.
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap));
        if (error) {
          std::free(error);
          pixmap = 0;
        }
        stale = false;
      }
      const std::uint32_t drawable = pixmap ? pixmap : window;
      // The named pixmap includes the window's border, so the content starts one border width in
      // from its corner.
      const int offset = pixmap ? border : 0;
      std::shared_ptr<VideoFrame> frame =
          grabber->grab(drawable, depth, offset, offset, actualW, actualH, configW, configH);
      if (frame) {
        std::lock_guard lock(shared->mutex);
        // Active is tested under the lock, as stop may have cleared the callbacks during the grab.
        if (shared->active && shared->onFrame) shared->onFrame(std::move(frame));
      } else {
        stale = true;  // resized or unmapped under us: name the pixmap again
      }
    }

    next += interval;
    const auto now = Clock::now();
    // A late frame restarts the schedule from now instead of sending a burst to catch up.
    if (next < now) next = now;
    std::unique_lock lock(shared->wakeMutex);
    // The condition is tested before sleeping too, so a quit set during the grab is not missed.
    if (shared->wake.wait_until(lock, next, [&] { return shared->quit; })) break;
  }
  if (pixmap) xcb_free_pixmap(c, pixmap);
  if (composite && !closed) xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  grabber.reset();
  xcb_flush(c);
  xcb_disconnect(c);
  if (closed) shared->end("The window was closed");
}

}  // namespace

Stream::Stream() : impl_(std::make_unique<Impl>()) {}

Stream::~Stream() { stop(); }

bool Stream::running() const { return impl_->running; }
// Reads 0 after stop, which installs a fresh Shared.
int Stream::configuredWidth() const { return impl_->shared->width; }
int Stream::configuredHeight() const { return impl_->shared->height; }
std::uint32_t Stream::lastWindowId() const { return impl_->lastWindowId; }

void Stream::stop() {
  std::shared_ptr<Shared> shared = impl_->shared;
  {
    std::lock_guard lock(shared->mutex);
    shared->active = false;
    shared->onFrame = nullptr;
    shared->onStopped = nullptr;
  }
  {
    std::lock_guard lock(shared->wakeMutex);
    shared->quit = true;
  }
  shared->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->running = false;
  // The old block keeps quit set, so reusing it would end the next thread after one pass.
  impl_->shared = std::make_shared<Shared>();
}

bool Stream::start(const std::string& target, double fps, bool showCursor, std::string* error,
                   bool allowSubstitute) {
  stop();
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  std::optional<Target> parsed = parseTarget(target);
  if (!parsed) return fail("Not a window capture source");
  DisplayListing listing = listDisplay();
  if (!listing.ok) return fail(listing.error);
  // The last captured window replaces the saved id while the server still has it, even if its
  // class is empty. This lets a restart return to the same window after its title changed.
  if (impl_->lastWindowId != 0 && existingClass(impl_->lastWindowId))
    parsed->id = impl_->lastWindowId;
  const Resolution found = resolveTarget(*parsed, listing.candidates, &existingClass, allowSubstitute);
  if (!found.window) return fail(found.error);
  impl_->lastWindowId = found.window->id;

  std::shared_ptr<Shared> shared = impl_->shared;
  // Sizes from the listing serve until the thread has read the geometry itself.
  shared->width = std::max(found.window->width, 2);
  shared->height = std::max(found.window->height, 2);
  {
    // Callbacks are copied here, before the thread exists; later changes to the members do not
    // reach a running capture.
    std::lock_guard lock(shared->mutex);
    shared->active = true;
    shared->onFrame = onFrame;
    shared->onStopped = onStopped;
  }
  (void)showCursor;  // the pointer is never part of a window's own pixels here
  impl_->thread = std::thread(captureMain, shared, found.window->id, frameIntervalMs(fps));
  impl_->running = true;
  return true;
}

}  // namespace brv::wincap
