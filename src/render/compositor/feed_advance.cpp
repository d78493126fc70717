// Fresh snapshots of the sources whose feeds moved since the plan was
// built. Sources in queue mode hand over every frame; each compositor frame takes
// one from the queue, keeping the queue short (one frame when the source runs
// faster than the production, else two) and counting what it drops.
#include <algorithm>

#include "engine/sources/frame_feed.h"
#include "render/compositor/compositor.h"

namespace brv::render {

void Compositor::refreshSnapshot(const std::string& key, const SourceSnap& snap) {
  if (!snap.feed || snap.paused || refreshedSnaps_.count(key)) return;
  const auto counter = static_cast<std::uint64_t>(snap.feed->counter.load());
  if (counter == snap.generation) return;
  SourceSnap fresh = snap;
  fresh.frame = snap.feed->current();
  fresh.generation = counter;
  refreshedSnaps_.emplace(key, std::move(fresh));
}

bool Compositor::advanceFeed(FrameFeed& feed, int keep, std::int64_t* drops) {
  {
    std::lock_guard lock(feed.mutex);
    if (feed.queue.empty()) return false;
    const std::size_t k = static_cast<std::size_t>(std::max(keep, 1));
    if (feed.queue.size() > k) {
      const std::size_t n = feed.queue.size() - k;
      feed.queue.erase(feed.queue.begin(), feed.queue.begin() + static_cast<std::ptrdiff_t>(n));
      if (drops) *drops += static_cast<std::int64_t>(n);
    }
    feed.latest = std::move(feed.queue.front());
    feed.queue.erase(feed.queue.begin());
  }
  feed.counter.fetch_add(1);
  return true;
}

void Compositor::advanceQueuedFeeds() {
  for (const auto& [key, snap] : frameState_->sources) {
    if (!snap.feed) continue;
    {
      std::lock_guard lock(snap.feed->mutex);
      if (!snap.feed->queued) continue;
    }
    const bool done = std::any_of(advancedFeeds_.begin(), advancedFeeds_.end(),
                                  [&](const auto& a) { return a.first == snap.feed; });
    if (!done) {
      std::int64_t drops = 0;
      advanceFeed(*snap.feed, snap.fps > 1.03 * fps_ ? 1 : 2, &drops);
      advancedFeeds_.emplace_back(snap.feed, snap.paused ? 0 : drops);
    }
    refreshSnapshot(key, snap);
  }
}

}  // namespace brv::render
