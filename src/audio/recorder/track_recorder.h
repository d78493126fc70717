// The Audio Recorder's engine: one WAV file per recorded track, each fed by
// a tap of the mix and drained by a writer thread of its own.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/recorder/recorder_tracks.h"
#include "audio/recorder/wav_file.h"

namespace brv {
class AudioEngine;
struct AudioTap;
}  // namespace brv

namespace brv::audio {

class TrackRecorder {
 public:
  // Tracks and folder to record, read at each start.
  struct Plan {
    std::vector<RecorderTrack> tracks;
    std::string folder;
  };
  using PlanSource = std::function<Plan()>;
  using EngineSource = std::function<AudioEngine*()>;

  TrackRecorder(PlanSource plan, EngineSource engine);
  TrackRecorder(const TrackRecorder&) = delete;
  TrackRecorder& operator=(const TrackRecorder&) = delete;
  ~TrackRecorder();

  // Starts recording every enabled track that has something to record;
  // nothing when already running. Throws ApiError when it cannot start.
  void start();
  // Drains, finalises and closes every file; nothing when idle.
  void stop();

  bool running() const { return running_.load(std::memory_order_acquire); }
  double startedMs() const { return startedMs_; }
  // The files of the last successful start.
  std::vector<std::string> files() const;
  // "Unable to write <path>" after a write failed during the recording;
  // empty otherwise. Cleared by the next start.
  std::string error() const;

 private:
  struct Writer {
    std::shared_ptr<AudioTap> tap;
    WavFile file;
    bool failed = false;
  };

  void run();
  // Moves everything queued in the tap into the file.
  void drain(Writer& w);
  void fail(Writer& w);

  PlanSource plan_;
  EngineSource engine_;
  std::vector<std::unique_ptr<Writer>> writers_;
  AudioEngine* tapEngine_ = nullptr;  // the engine the taps were added to
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> running_{false};
  double startedMs_ = 0;
  mutable std::mutex filesLock_;
  std::vector<std::string> files_;
  std::string error_;
};

}  // namespace brv::audio
