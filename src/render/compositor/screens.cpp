// Fullscreen screens: the render thread hands each screen a retained copy
// of its view after every submit and wakes the screen's present thread,
// which shows the newest picture it has not shown yet. Presenting, which
// may wait for the display, never holds up the render thread; a slow
// display skips pictures.
#include <QDebug>
#include <stdexcept>
#include <system_error>

#include "app/thread_role.h"
#include "render/compositor/compositor.h"
#include "render/compositor/screen.h"

namespace brv::render {

int Compositor::addScreen(void* target, const ViewKind& view, bool limitedRange) {
  if (!target || !threadRunning()) return 0;
  auto screen = std::make_shared<Screen>();
  screen->target = target;
  screen->view = view;
  screen->limitedRange = limitedRange;
  try {
    // The thread holds its own share of the screen, so the struct outlives its removal from the
    // map. It may run before the screen is listed: frame and presented both start at -1, so it
    // just waits.
    screen->thread = std::thread([this, screen] { presentLoop(screen); });
  } catch (const std::system_error&) {
    throw std::runtime_error("thread constructor failed");
  }
  std::lock_guard lock(screensMutex_);
  const int id = nextScreenId_++;
  screens_[id] = std::move(screen);
  return id;
}

void Compositor::setScreen(int id, const ViewKind& view, bool limitedRange) {
  std::lock_guard lock(screensMutex_);
  const auto it = screens_.find(id);
  if (it == screens_.end()) return;
  // Locks are taken in the order list, then screen, as in collectScreens; the reverse order
  // elsewhere could deadlock.
  std::lock_guard screenLock(it->second->mutex);
  it->second->view = view;
  it->second->limitedRange = limitedRange;
}

void Compositor::removeScreen(int id) {
  std::shared_ptr<Screen> screen;
  {
    std::lock_guard lock(screensMutex_);
    const auto it = screens_.find(id);
    if (it == screens_.end()) return;
    // Taken out of the list first, so the join below waits for a present in progress without
    // holding screensMutex_, which collectScreens needs.
    screen = std::move(it->second);
    screens_.erase(it);
  }
  {
    std::lock_guard lock(screen->mutex);
    // Set under the screen's mutex, so the change cannot fall between the loop's check of `stop`
    // and its wait, where the wake would be lost.
    screen->stop = true;
  }
  screen->cv.notify_all();
  if (screen->thread.joinable()) screen->thread.join();
  std::lock_guard lock(screen->mutex);
  screen->retained.reset();
}

void Compositor::removeAllScreens() {
  // The ids are copied first because removeScreen takes the same mutex and erases from the map.
  std::vector<int> ids;
  {
    std::lock_guard lock(screensMutex_);
    for (const auto& [id, screen] : screens_) ids.push_back(id);
  }
  for (int id : ids) removeScreen(id);
}

void Compositor::presentLoop(std::shared_ptr<Screen> screen) {
  setThreadRole(ThreadRole::Interactive, 0);
  std::unique_lock lock(screen->mutex);
  while (!screen->stop) {
    if (screen->frame > screen->presented) {
      // This share keeps the picture alive while handOverScreens replaces `retained` during the
      // unlocked present.
      std::shared_ptr<void> picture = screen->retained;
      const int w = screen->srcWidth, h = screen->srcHeight;
      const bool limited = screen->limitedRange;
      const int barLevel = screen->view.black;
      // Marked before unlocking: if frames 8 and 9 arrive while 7 is being presented, the next
      // round sees 9 > 7 and shows 9 alone.
      screen->presented = screen->frame;
      lock.unlock();
      Gpu* device = gpu();
      if (device && device->present(screen->target, picture, w, h, limited, barLevel))
        presentedFrames.fetch_add(1, std::memory_order_relaxed);
      picture.reset();
      lock.lock();
    } else {
      // A wake without cause does no harm, as the loop checks `stop` and the frame numbers again.
      screen->cv.wait(lock);
    }
  }
  lock.unlock();
  // Released by the present thread itself, once its last present has returned.
  if (Gpu* device = gpu()) device->releaseScreen(screen->target);
}

void Compositor::collectScreens() {
  screenPictures_.clear();
  std::lock_guard lock(screensMutex_);
  for (const auto& [id, screen] : screens_) {
    ViewKind view;
    {
      std::lock_guard screenLock(screen->mutex);
      view = screen->view;
    }
    // A multiview that kept its last picture gives its screens nothing new.
    if (multiviewHeld_ && view.kind == ViewKind::kMultiView) continue;
    if (GpuTex* t = viewTexture(view)) screenPictures_.emplace_back(screen, t);
  }
}

void Compositor::handOverScreens() {
  Gpu* device = gpu();
  for (auto& [screen, texture] : screenPictures_) {
    std::shared_ptr<void> retained = device ? device->retain(texture) : nullptr;
    {
      // Picture, size and frame number change under one lock, so the present thread never pairs a
      // picture with another's size.
      std::lock_guard lock(screen->mutex);
      screen->retained = std::move(retained);
      screen->srcWidth = texture->width;
      screen->srcHeight = texture->height;
      screen->frame = frameNumber_;
    }
    screen->cv.notify_all();
  }
  screenPictures_.clear();
}

}  // namespace brv::render
