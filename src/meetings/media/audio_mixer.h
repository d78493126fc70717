// The meeting participants' sound mixed into one stereo stream: each
// participant's queue joins the mix once 40 ms are buffered and leaves it
// to re-buffer when it runs dry; a thread of the mixer's own adds 10 ms
// blocks (480 frames) every 10 ms and hands them to the sink. A plain sum:
// no gain, limiter or clipping.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brv::media {

// The participants' queues and one mixing step, without a clock.
class MixQueues {
 public:
  static constexpr std::size_t kBlock = 960;     // floats: 480 frames, 10 ms
  static constexpr std::size_t kJoin = 3840;     // 40 ms
  static constexpr std::size_t kRebuffer = 960;  // 10 ms
  static constexpr std::size_t kBound = 96000;   // 1 s
  static constexpr std::size_t kTrimTo = 19200;  // 200 ms

  void push(const std::string& id, const float* samples, std::size_t frames);
  void forget(const std::string& id);
  // Adds up to 10 ms of every participant that may play into `block`
  // (kBlock floats, zeroed first); false when nobody contributed.
  bool mix(float* block);
  std::size_t queued(const std::string& id) const;

 private:
  struct Participant {
    std::deque<float> queue;
    bool active = false;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Participant> participants_;
};

class AudioMixer {
 public:
  using Sink = std::function<void(const float* samples, std::size_t frames)>;

  explicit AudioMixer(Sink sink);
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;
  ~AudioMixer();

  void push(const std::string& id, const float* samples, std::size_t frames) { queues_.push(id, samples, frames); }
  void forget(const std::string& id) { queues_.forget(id); }

 private:
  void loop();

  const Sink sink_;
  MixQueues queues_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace brv::media
