// The source of an "OMT" input: one receiver for the named OMT source, a
// receive thread copying its pictures into pooled frames and its sound,
// at 48 kHz, into the input's audio ring, and tally and preview requests
// back to the sender. A card says what is happening until pictures come.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sources/source.h"
#include "outputs/netvideo/common/resample.h"
#include "outputs/netvideo/omt/omt_loader.h"

class QString;

namespace brv {

class OmtSource : public Source {
 public:
  explicit OmtSource(const InputState& input);
  ~OmtSource() override;

  bool playing() const override { return true; }
  bool live() const override { return true; }
  void start() override;
  // Frames the receiver dropped plus pictures refused here; -1 when the
  // library cannot tell and nothing was refused.
  std::int64_t droppedFrames() const override;
  bool netStats(NetStats& out) const override;

  // GUI thread. Only changes reach the library; values set before the
  // receiver exists are sent when it is made.
  void setTally(bool program, bool preview);
  void setPreview(bool on);

  const std::string& sourceName() const { return name_; }
  int quality() const { return quality_; }

  // Receive thread (public for tests that feed frames by hand).
  void onVideo(const omt::MediaFrame& frame);
  void onAudio(const omt::MediaFrame& frame);

 private:
  void run();
  void placeholder(const QString& text);
  void refuse(const std::string& why);

  std::string name_;
  int quality_ = 0;
  const omt::Lib* lib_ = nullptr;
  mutable std::mutex mutex_;  // receiver, tally, preview, statistics calls
  omt::receive_t receiver_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  int tally_ = -1;
  std::int64_t connectedAt_ = 0;
  bool preview_ = false;
  int lastWidth_ = 0, lastHeight_ = 0;
  double lastRate_ = 0;
  bool soundSeen_ = false;
  std::atomic<std::int64_t> refused_{0};
  std::atomic<bool> refusalLogged_{false};
  std::atomic<bool> soundRefusalLogged_{false};
  ResampleState resampler_;
  std::vector<float> stereo_, resampled_;
};

}  // namespace brv
