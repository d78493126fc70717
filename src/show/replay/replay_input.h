// The source of a "Replay" input: shows the recorded frame at its channel's
// position (channel B for the engine's second Replay input, A otherwise),
// plays the recorded sound while the channel plays forward at normal speed,
// dissolves between events, and shows a placeholder while nothing is
// recorded.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sources/source.h"
#include "show/replay/camera_recorder.h"
#include "show/replay/replay_decoder.h"

namespace brv {

class MediaSource;
class ReplayEngine;
struct ReplaySource;

class ReplayInputSource : public Source {
 public:
  explicit ReplayInputSource(const InputState& input);
  ~ReplayInputSource() override;

  bool live() const override { return true; }
  void start() override;
  void update(double nowMs, const InputState& input) override;
  double position() const override { return position_; }
  double duration() const override { return duration_; }

  // Draws the placeholder picture (1280 x 720) with its hint.
  static QImage placeholder(bool camerasChosen);

 private:
  void loop();
  void showPlaceholder(ReplayEngine& engine);
  void updateSound(ReplayEngine& engine, int channel, double nowMs);
  // Adds the music file's sound into the block while events play.
  // `remote`: the Replay input is a remote caller's, whose music file is
  // opened by the remote callers' media rule.
  void mixMusic(const ReplaySource& cfg, bool remote, float* block, std::size_t frames,
                double nowMs);

  std::thread thread_;
  std::mutex requestMutex_;
  std::condition_variable requestReady_;
  std::shared_ptr<CameraRecorder> pendingRecorder_;
  CameraRecorder::IndexEntry pendingEntry_;
  bool hasRequest_ = false;
  bool stop_ = false;
  bool placeholderShown_ = false;
  const CameraRecorder* lastRecorder_ = nullptr;
  std::int64_t lastOffset_ = -1;
  ReplayDecoder decoder_;
  std::uint64_t lastLiveFrames_ = 0;

  std::mutex frameMutex_;
  std::shared_ptr<const VideoFrame> lastFrame_;
  std::shared_ptr<const VideoFrame> dissolveFrom_;
  double dissolveStart_ = 0;
  double dissolveDuration_ = 0;
  double wallNow_ = 0;

  int lastSerial_ = 0;
  bool previousEventsActive_ = false;
  double soundPosition_ = 0;
  bool soundContinues_ = false;
  double position_ = 0;
  double duration_ = 0;

  // The music played during events, paused between them.
  std::unique_ptr<MediaSource> music_;
  std::unique_ptr<InputState> musicInput_;
  std::string musicFile_;
  bool musicRemote_ = false;
  std::vector<float> musicScratch_;
};

}  // namespace brv
