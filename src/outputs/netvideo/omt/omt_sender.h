// The OMT output sender: one OMT source published from the controller's
// frames and, when its plan names one, an audio tap read in chunks of 10 to
// 100 ms, all on one thread of its own.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "outputs/netvideo/netout/sender.h"
#include "outputs/netvideo/netout/sender_plan.h"
#include "outputs/netvideo/omt/omt_loader.h"

namespace brv {
class AudioEngine;
struct AudioTap;
}  // namespace brv

namespace brv::omt {

class OmtSender : public netout::Sender {
 public:
  OmtSender(const Lib* lib, const netout::SenderPlan& plan, AudioEngine* audio);
  ~OmtSender() override;

  bool ok() const override { return handle_ != nullptr; }
  bool hasVideo() const override { return video_; }
  const std::string& name() const override { return name_; }
  void setVideoFormat(int rateN, int rateD, bool straightAlpha) override;
  void push(netout::Frame& frame) override { queue_.push(frame); }
  // GUI thread; the first call reports no rate (-1).
  netout::SenderStats stats() const override;

 private:
  void run();
  void sendPicture(netout::Frame& frame);
  void sendSound();

  const Lib* lib_;
  std::string name_;
  bool video_;
  float gain_;
  send_t handle_ = nullptr;
  AudioEngine* audio_ = nullptr;
  std::shared_ptr<AudioTap> tap_;
  netout::FrameQueue queue_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> rateN_{30000}, rateD_{1001};
  std::atomic<bool> straight_{false};
  std::int64_t startedAt_ = 0;
  std::int64_t audioBase_ = 0;
  std::int64_t audioSent_ = 0;
  bool audioStarted_ = false;
  std::vector<float> interleaved_, planar_;
  mutable std::int64_t lastStatsAt_ = 0;
};

// The controller's availability check and sender factory for OMT.
bool omtAvailable(std::string* error);
std::unique_ptr<netout::Sender> makeSender(const netout::SenderPlan& plan, std::string* error, AudioEngine* audio);

}  // namespace brv::omt
