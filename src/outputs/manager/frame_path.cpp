// The render thread's side of the outputs manager: turning waiting capture
// subscriptions into subscriptions, capturing every live group once per
// frame and handing the picture to every subscribed session.
#include <set>

#include "app/queued_call.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/outputs.h"

namespace brv {

namespace {

bool isReady(const Outputs::PendingSubscription& p, std::int64_t now) {
  const auto& s = p.entry->session;
  return !s || s->ready || s->ended || s->failed || s->stop || now - p.queuedUs > 2'000'000;
}

}  // namespace

void Outputs::flushPending() {
  if (pending_.empty() && !flushAgain_) return;
  for (auto& [key, g] : groups_) g.waiting = 0;
  flushAgain_ = false;
  const std::int64_t now = enc::nowUs();
  std::set<int> notReady;
  for (const auto& p : pending_)
    if (p.startGroup != 0 && (p.startGroup == buildingGroup_ || !isReady(p, now))) notReady.insert(p.startGroup);
  std::vector<PendingSubscription> keep;
  for (auto& p : pending_) {
    const auto& s = p.entry->session;
    if (!s || s->stop) continue;
    const bool go = p.startGroup == 0 ? isReady(p, now) : notReady.count(p.startGroup) == 0;
    if (go) {
      subscribeLocked(p.entry, p.view, p.width, p.height, p.format, p.surfaces, true);
      if (auto w = originWaiters_.find(p.startGroup); p.startGroup != 0 && w != originWaiters_.end()) {
        auto& waiters = groups_[p.entry->group].originWaiters;
        waiters.insert(waiters.end(), w->second.begin(), w->second.end());
        originWaiters_.erase(w);
      }
      continue;
    }
    groupLocked(p.view, p.width, p.height, p.format, p.surfaces, true).waiting += 1;
    flushAgain_ = true;
    keep.push_back(std::move(p));
  }
  pending_ = std::move(keep);
}

void Outputs::onFrame(std::int64_t frame, double fps) {
  std::lock_guard lock(mutex_);
  flushPending();
  if (groups_.empty()) return;
  const double periodUs = 1e6 / std::max(fps, 1.0);
  const std::int64_t now = enc::nowUs();
  for (auto it = groups_.begin(); it != groups_.end();) {
    CaptureGroup& g = it->second;
    std::erase_if(g.subscribers, [](const std::weak_ptr<enc::Session>& w) {
      auto s = w.lock();
      return !s || s->stop;
    });
    if (g.subscribers.empty() && g.waiting == 0) {
      for (auto& w : g.originWaiters)
        if (auto s = w.lock()) s->setT0(now);
      if (hooks.captures) hooks.captures->releaseCapture(g.key);
      if (g.multiview && hooks.multiviewCaptures)
        queueCall(this, [this] { hooks.multiviewCaptures(-1); });
      it = groups_.erase(it);
      continue;
    }
    const std::int64_t ts = out::stableTimestamp(g.clock, frame, now, nullptr, periodUs);
    // The pixels of a picture go back to its capture when its last holder
    // lets it go, instead of being freed and made again for the next one.
    out::CaptureSource::PixelReturn giveBack;
    bool askedGiveBack = false;
    auto deliver = [&](std::vector<std::uint8_t>&& bytes, std::shared_ptr<void> surface, int lag) {
      if (!bytes.empty() && !askedGiveBack) {
        giveBack = hooks.captures->pixelReturn(g.key);
        askedGiveBack = true;
      }
      std::shared_ptr<enc::CapturedFrame> f;
      if (giveBack && !bytes.empty())
        f = std::shared_ptr<enc::CapturedFrame>(new enc::CapturedFrame,
                                                [back = giveBack](enc::CapturedFrame* done) {
                                                  back(std::move(done->pixels));
                                                  delete done;
                                                });
      else
        f = std::make_shared<enc::CapturedFrame>();
      f->pixels = std::move(bytes);
      f->surface = std::move(surface);
      f->width = g.width & ~1;
      f->height = g.height & ~1;
      f->format = g.format;
      // A picture is stamped with the time its frame stands for, which a
      // late or skipped draw does not move; a frame without one gets its
      // place on the group's own grid.
      const std::int64_t slot = hooks.captures ? hooks.captures->frameSlotUs(frame - lag) : -1;
      f->timeUs = slot >= 0 ? slot : out::captureTimeUs(ts, periodUs, lag);
      for (auto& w : g.originWaiters)
        if (auto s = w.lock()) s->setT0(f->timeUs);
      g.originWaiters.clear();
      std::shared_ptr<const enc::CapturedFrame> shared = f;
      for (auto& w : g.subscribers)
        if (auto s = w.lock()) s->pushVideo(shared);
    };
    int n = 0;
    if (hooks.captures) {
      n = -1;
      if (g.surfaces)
        n = hooks.captures->captureSurfaces(
            g.key, g.view, g.width, g.height, g.format,
            [&](std::shared_ptr<void> surface, int lag) { deliver({}, std::move(surface), lag); }, frame);
      if (n < 0)
        n = hooks.captures->captureAll(
            g.key, g.view, g.width, g.height, g.format,
            [&](std::vector<std::uint8_t>&& bytes, int lag) { deliver(std::move(bytes), nullptr, lag); }, frame);
    }
    g.ticks += 1;
    if (n == 0) g.missed += 1;
    ++it;
  }
}

}  // namespace brv
