// One frame: production parameters from the plan, fresh pictures for a
// clock-driven frame, the drop count, the fixed targets, retired targets
// and the submit. The views themselves are drawn by the drawing code that
// builds on this.
#include <chrono>

#include "engine/sources/frame_feed.h"
#include "render/compositor/compositor.h"

namespace brv::render {

namespace {
constexpr std::array<float, 4> kBlack{0, 0, 0, 1};
}

void Compositor::refreshSnapshot(const std::string& key, const SourceSnap& snap) {
  if (!snap.feed || snap.paused || refreshedSnaps_.count(key)) return;
  const auto counter = static_cast<std::uint64_t>(snap.feed->counter.load());
  if (counter == snap.generation) return;
  SourceSnap fresh = snap;
  fresh.frame = snap.feed->current();
  fresh.generation = counter;
  refreshedSnaps_.emplace(key, std::move(fresh));
}

void Compositor::render(const FramePlan& plan) {
  const std::int64_t start = clock_->now();
  if (const int stall = stallMs.exchange(0); stall > 0) clock_->sleepMs(stall);
  if (plan.state) {
    frameState_ = plan.state;
    fps_ = frameState_->fps;
    aspect_ = frameState_->aspect;
    deintCamera_ = frameState_->deintCamera;
    deintVideo_ = frameState_->deintVideo;
    convertYuvRange_ = frameState_->convertYuvRange;
  }
  frameNumber_ = plan.sequence;
  refreshedSnaps_.clear();
  advancedFeeds_.clear();
  // A clock-driven frame shows the newest pictures, even those that came
  // after the plan was built.
  if (renderClocked_ && frameState_)
    for (const auto& [key, snap] : frameState_->sources) refreshSnapshot(key, snap);
  dropsThisFrame_ = drops_.countDrops(frameState_.get(), refreshedSnaps_, advancedFeeds_, fps_);

  lastProgramPlan_ = plan.main;
  program_.bind(true, kBlack);
  program_.renderedFrame = frameNumber_;
  preview_.bind(true, kBlack);
  preview_.renderedFrame = frameNumber_;

  {
    std::lock_guard lock(copiesMutex_);
    std::erase_if(retired_, [this](auto& entry) {
      if (entry.first > frameNumber_) return false;
      entry.second.dispose();
      return true;
    });
  }
  if (Gpu* device = gpu()) device->submit(false);
  renderMs = (clock_->now() - start) / 1e6;
}

}  // namespace brv::render
