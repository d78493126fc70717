#pragma once
// The live loudness measurement: a thread drains an audio tap of the
// configured mix (master or a bus) into a stereo 48 kHz meter and keeps one
// hour of momentary and short-term loudness, one point per 100 ms block.
// Public calls run on the GUI thread; one mutex guards the tap, the source,
// the meter and the history.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <thread>
#include <vector>

#include "audio/loudness/loudness_meter.h"

namespace brv {

class AudioEngine;
struct AudioTap;

struct HistoryPoint {
  float momentary;  // LUFS, -inf without a value
  float shortTerm;
};

class LoudnessService {
 public:
  static constexpr std::size_t kHistory = 36000;  // 60 minutes of 100 ms blocks
  static constexpr std::size_t kChunk = 4800;     // stereo frames per read

  // The process's service.
  static LoudnessService& get();

  LoudnessService() = default;
  ~LoudnessService();
  LoudnessService(const LoudnessService&) = delete;
  LoudnessService& operator=(const LoudnessService&) = delete;

  // Where taps come from; set before start. Without one no tap is held.
  void setAudioEngine(AudioEngine* engine) { audio_ = engine; }

  // New meter and history, the configured source's tap, the thread.
  void start();
  // Joins the thread and removes the tap; readings and history stay.
  void stop();
  bool running() const { return running_.load(); }

  // Measures another mix ("bus b" → BusB); an unknown text changes nothing.
  void setSource(const std::string& text);
  std::string source() const;
  // Restarts the measurement (integrated, range, maxima, history).
  void reset();

  loud::Readings readings() const;
  // The last min(n, count) points, oldest first.
  std::vector<HistoryPoint> history(std::size_t n) const;
  std::uint64_t historyCount() const;
  // The summary that the route, the web controller and "__LoudnessDump" give.
  nlohmann::json toJson() const;

  // Suppresses measuring while set; the tap keeps being drained.
  std::atomic<bool> paused{false};

 private:
  void threadMain();
  void record(double momentary, double shortTerm);
  std::shared_ptr<AudioTap> addTap(const std::string& source);
  void removeTap(const std::shared_ptr<AudioTap>& tap);

  mutable std::mutex mutex_;
  std::shared_ptr<AudioTap> tap_;
  std::string source_ = "Master";
  std::unique_ptr<loud::Meter> meter_;
  std::vector<HistoryPoint> history_;
  std::uint64_t historyPos_ = 0;
  std::uint64_t historyCount_ = 0;
  std::thread thread_;
  std::atomic<bool> running_{false};
  AudioEngine* audio_ = nullptr;
};

}  // namespace brv
