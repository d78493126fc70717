// The sound a meeting client sends back: a mix-minus tap of the chosen bus
// without the client's own inputs (so the meeting does not hear itself),
// drained by a pump thread every 10 ms in chunks of at most 960 frames into
// the client's sender. A backlog above 100 ms is cut to the newest 40 ms.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brv {
class AudioEngine;
struct AudioTap;
}  // namespace brv

namespace brv::meet {

// "mm:k1,k2:T": bus T ("M" the master, "A" to "G") without the inputs;
// `bus` is a setup's "Master" or "Bus A" to "Bus G".
std::string returnTapName(const std::vector<std::string>& leftOut, const std::string& bus);

class ReturnAudio {
 public:
  using Sink = std::function<void(const float* samples, std::size_t frames)>;
  static constexpr std::size_t kChunk = 960;
  static constexpr std::size_t kBacklog = 4800;
  static constexpr std::size_t kKeep = 1920;

  explicit ReturnAudio(AudioEngine* engine);
  ~ReturnAudio();
  ReturnAudio(const ReturnAudio&) = delete;
  ReturnAudio& operator=(const ReturnAudio&) = delete;

  // Starts the pump towards the sink (replacing a running one).
  void start(Sink sink);
  // Taps `name` unless it is tapped already; "" removes the tap.
  void setTap(const std::string& name);
  void stop();
  bool running() const { return run_.load(std::memory_order_acquire); }
  std::string tapName() const;

  // One pump cycle: everything the tap holds, trimmed, in chunks.
  static void drain(AudioTap& tap, std::vector<float>& buffer, const Sink& sink);

 private:
  void loop();

  AudioEngine* const engine_;
  Sink sink_;
  std::atomic<bool> run_{false};
  std::thread pump_;
  mutable std::mutex tapMutex_;
  std::shared_ptr<AudioTap> tap_;
  std::string tapName_;
};

}  // namespace brv::meet
