// The NDI output sender: one NDI source published from the controller's
// frames (a thread of its own) and, when its plan names one, an audio tap.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "outputs/netvideo/ndi/ndi_loader.h"
#include "outputs/netvideo/netout/output_controller.h"

namespace brv {
class AudioEngine;
struct AudioTap;
}  // namespace brv

namespace brv::ndi {

// Reads an audio tap in blocks of 480 to 4800 frames and hands each block,
// planar and scaled by the gain, to the sink.
class AudioFeed {
 public:
  using Sink = std::function<void(const float* planar, int channels, int frames)>;
  AudioFeed(AudioEngine* engine, const std::string& source, float gain, Sink sink);
  ~AudioFeed();

 private:
  void run();
  AudioEngine* engine_;
  float gain_;
  Sink sink_;
  std::shared_ptr<AudioTap> tap_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class NdiSender : public netout::Sender {
 public:
  NdiSender(const Lib* lib, const netout::SenderPlan& plan, AudioEngine* audio);
  ~NdiSender() override;

  bool ok() const override { return instance_ != nullptr; }
  bool hasVideo() const override { return video_; }
  const std::string& name() const override { return name_; }
  void setVideoFormat(int rateN, int rateD, bool straightAlpha) override;
  void push(netout::Frame& frame) override { queue_.push(frame); }
  netout::SenderStats stats() const override;

 private:
  void run();

  const Lib* lib_;
  std::string name_;
  bool video_;
  send_instance_t instance_ = nullptr;
  std::unique_ptr<AudioFeed> audio_;
  netout::FrameQueue queue_;
  std::atomic<std::int64_t> sent_{0};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> rateN_{30000}, rateD_{1001};
  std::atomic<bool> straight_{false};
};

// Premultiplied BGRA to straight colour, in place: pixels with alpha 1..254
// get min(255, c * 255 / a); alpha 0 and 255 stay.
void unpremultiply(std::uint8_t* bgra, std::size_t pixels);

// The controller's availability check and sender factory for NDI.
bool ndiAvailable(std::string* error);
std::unique_ptr<netout::Sender> makeNdiSender(const netout::SenderPlan& plan, std::string* error, AudioEngine* audio);

}  // namespace brv::ndi
