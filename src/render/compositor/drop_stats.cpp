/*
 * Finds the frames skipped per source by comparing its generation counter with the one last
 * recorded, and sets apart those a queue could not have saved. countDrops updates the records
 * under the mutex; the getters read them by key and answer 0 for an unknown one.
 */
#include "render/compositor/drop_stats.h"

#include <algorithm>

#include "engine/plan/frame_plan.h"
#include "engine/sources/frame_feed.h"

namespace brv::render {

int DropStats::countDrops(const FrameState* state,
                          const std::map<std::string, SourceSnap>& refreshed,
                          const AdvancedFeeds& advanced, double fps) {
  if (!state) return 0;
  std::lock_guard lock(mutex_);
  std::int64_t sum = 0;
  for (const auto& [key, snap] : state->sources) {
    // Drawing at 50 fps, a source above 51.5 fps is left out altogether.
    if (!snap.feed || !(snap.fps > 0) || snap.fps > 1.03 * fps) continue;
    const auto at = state->index.find(key);
    if (at != state->index.end() && at->second < state->inputs.size() &&
        !state->inputs[at->second].virtualOf.empty())
      continue;
    std::int64_t counter = static_cast<std::int64_t>(snap.generation);
    if (!refreshed.empty()) {
      const auto r = refreshed.find(key);
      if (r != refreshed.end()) counter = static_cast<std::int64_t>(r->second.generation);
    }
    DropRecord& record = records_[key];
    // A new or replaced feed only sets the baseline, as its counter cannot be compared with
    // another feed's.
    if (record.feed != snap.feed.get()) {
      record.feed = snap.feed.get();
      record.lastCounter = counter;
      record.credit = 0;
      continue;
    }
    const auto adv = std::find_if(advanced.begin(), advanced.end(),
                                  [&](const auto& a) { return a.first.get() == snap.feed.get(); });
    if (adv != advanced.end()) {
      record.dropped += adv->second;
      record.unsavable += adv->second;
      sum += std::min<std::int64_t>(adv->second, 1000);
      record.lastCounter = counter;
      continue;
    }
    const std::int64_t advance = counter - record.lastCounter;
    if (record.lastCounter != 0) {
      // The credit carries at most one surplus frame on. From 0, an advance of 3 gives g = 3: one
      // is unsavable, the credit becomes 1, and two drops are recorded, one of them savable. An
      // advance of 0 next uses the credit up, while an advance of 2 makes g = 3 again and its drop
      // unsavable.
      std::int64_t g = (counter <= record.lastCounter ? 0 : std::min<std::int64_t>(advance, 1000)) +
                       record.credit;
      if (g > 2) {
        record.unsavable += g - 2;
        g = 2;
      }
      record.credit = g < 2 ? 0 : g - 1;
    }
    if (counter > record.lastCounter) {
      if (record.lastCounter != 0 && advance > 1) {
        record.dropped += advance - 1;
        sum += advance <= 1000 ? advance - 1 : 1000;
      }
      record.lastCounter = counter;
    }
  }
  return static_cast<int>(std::min<std::int64_t>(sum, INT32_MAX));
}

std::int64_t DropStats::rendererDropped(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto r = records_.find(key);
  return r == records_.end() ? 0 : r->second.dropped;
}

std::int64_t DropStats::frameQueueSavable(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto r = records_.find(key);
  return r == records_.end() ? 0
                             : std::max<std::int64_t>(r->second.dropped - r->second.unsavable, 0);
}

void DropStats::resetRendererDropped() {
  std::lock_guard lock(mutex_);
  for (auto& [key, r] : records_) {
    // Feed, counter and credit stay, so the next frame is still counted from the same baseline.
    r.dropped = 0;
    r.unsavable = 0;
  }
}

}  // namespace brv::render
