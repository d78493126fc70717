// The source of an "NDI" input: one receiver for the named NDI source, a
// receive thread publishing its pictures (without copying where the layout
// allows) and its sound at 48 kHz, and the back channel: tally, camera
// commands and metadata. A card says what is happening until pictures come.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/sources/source.h"
#include "outputs/netvideo/common/resample.h"
#include "outputs/netvideo/ndi/ndi_loader.h"

namespace brv {

class NdiSource : public Source {
 public:
  // The receiver, shared by the source and every frame that points into it.
  struct Handle {
    const ndi::Lib* lib = nullptr;
    ndi::recv_instance_t recv = nullptr;
    ~Handle();
  };

  explicit NdiSource(const InputState& input);
  ~NdiSource() override;

  bool playing() const override { return true; }
  bool live() const override { return true; }
  void start() override;
  std::int64_t droppedFrames() const override { return dropped_.load(); }

  // GUI thread. Sends only changes; a tally set before start is sent then.
  void setTally(bool program, bool preview);
  // True when the receiver takes camera commands and `name` is one of them.
  bool ptz(const std::string& name, double speed);
  // The runtime's answer; false without a receiver or the entry point.
  bool sendMetadata(const std::string& text);

  const std::string& sourceName() const { return name_; }

  // Receive thread (public for tests that feed frames by hand).
  void onVideo(const ndi::video_frame_v2_t& frame);
  void onAudio(const ndi::audio_frame_v3_t& frame);

 private:
  void run();
  void placeholder(const QString& text);
  void drop(const std::string& why);
  void dropSound(const std::string& why);

  std::string name_;
  bool lowBandwidth_ = false;
  bool audioOnly_ = false;
  std::shared_ptr<Handle> handle_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  int tally_ = -1;
  int lastWidth_ = 0, lastHeight_ = 0;
  double lastRate_ = 0;
  bool lastInterlaced_ = false;
  bool audioSeen_ = false;
  std::atomic<std::int64_t> dropped_{0};
  std::atomic<bool> droppedLogged_{false};
  std::atomic<bool> soundDropLogged_{false};
  ResampleState resampler_;
  std::vector<float> interleave_, resampled_;
};

}  // namespace brv
