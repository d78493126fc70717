// Per input, the frames the renderer dropped because a source delivered
// faster than frames were drawn, and how many of them a frame queue would
// have saved (drops that came from uneven arrival only). Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace brv {
struct FrameFeed;
struct FrameState;
struct SourceSnap;
}  // namespace brv

namespace brv::render {

// The queued feeds advanced in one frame with the frames they dropped.
using AdvancedFeeds = std::vector<std::pair<std::shared_ptr<FrameFeed>, std::int64_t>>;

class DropStats {
 public:
  // Counts one frame's drops (render thread); answers their sum.
  int countDrops(const FrameState* state, const std::map<std::string, SourceSnap>& refreshed,
                 const AdvancedFeeds& advanced, double fps);
  std::int64_t rendererDropped(const std::string& key) const;
  std::int64_t frameQueueSavable(const std::string& key) const;
  void resetRendererDropped();

 private:
  struct DropRecord {
    const FrameFeed* feed = nullptr;  // compared by identity only
    std::int64_t lastCounter = 0;
    std::int64_t dropped = 0;
    std::int64_t credit = 0;
    std::int64_t unsavable = 0;
  };

  mutable std::mutex mutex_;
  std::map<std::string, DropRecord> records_;
};

}  // namespace brv::render
