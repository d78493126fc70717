/*
 * Buffers each participant's samples in a queue of its own and sums them on a paced thread.
 * Callers push from their threads under the queue mutex; the mixer thread takes blocks under the
 * same mutex and calls the sink after releasing it.
 */
#include "meetings/media/audio_mixer.h"

#include <algorithm>
#include <chrono>

namespace brv::media {

void MixQueues::push(const std::string& id, const float* samples, std::size_t frames) {
  std::lock_guard lock(mutex_);
  Participant& p = participants_[id];
  // The bound is checked before appending, so one push may exceed it. With 96,002 floats queued,
  // the newest 19,200 stay and the new samples follow.
  if (p.queue.size() > kBound) p.queue.erase(p.queue.begin(), p.queue.end() - kTrimTo);
  p.queue.insert(p.queue.end(), samples, samples + 2 * frames);
}

void MixQueues::forget(const std::string& id) {
  std::lock_guard lock(mutex_);
  participants_.erase(id);
}

std::size_t MixQueues::queued(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto it = participants_.find(id);
  return it == participants_.end() ? 0 : it->second.queue.size();
}

bool MixQueues::mix(float* block) {
  std::fill(block, block + kBlock, 0.0f);
  bool any = false;
  std::lock_guard lock(mutex_);
  for (auto& [id, p] : participants_) {
    const std::size_t n = p.queue.size();
    if (!p.active) {
      if (n < kJoin) continue;
      p.active = true;
    } else {
      // A short queue still plays its remainder: 500 floats are added to the block, then the
      // participant waits until 3,840 are queued again.
      if (n < kRebuffer) p.active = false;
      if (n < 2) continue;
    }
    const std::size_t k = 2 * std::min<std::size_t>(n / 2, kBlock / 2);
    for (std::size_t i = 0; i < k; ++i) block[i] += p.queue[i];
    p.queue.erase(p.queue.begin(), p.queue.begin() + static_cast<std::ptrdiff_t>(k));
    any = true;
  }
  return any;
}

AudioMixer::AudioMixer(Sink sink) : sink_(std::move(sink)) { thread_ = std::thread([this] { loop(); }); }

AudioMixer::~AudioMixer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void AudioMixer::loop() {
  using Clock = std::chrono::steady_clock;
  std::vector<float> block(MixQueues::kBlock);
  auto deadline = Clock::now();
  while (!stop_) {
    const auto next = deadline + std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    const auto now = Clock::now();
    // Short delays are caught up: waking at 60 ms after a deadline of 0 sets 10, so the next
    // blocks follow without sleeping. Waking at 300 ms restarts the schedule there and skips the
    // missed blocks.
    deadline = now - deadline > std::chrono::milliseconds(210) ? now : next;
    if (queues_.mix(block.data()) && sink_) sink_(block.data(), MixQueues::kBlock / 2);
  }
}

}  // namespace brv::media
