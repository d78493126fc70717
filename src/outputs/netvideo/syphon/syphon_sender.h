// The Syphon output sender: one server published from the controller's
// frames on a thread of its own; the running senders and their figures.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outputs/netvideo/netout/sender.h"
#include "outputs/netvideo/netout/sender_plan.h"
#include "outputs/netvideo/syphon/syphon_platform.h"

namespace brv::syphon {

class SyphonSender : public netout::Sender {
 public:
  explicit SyphonSender(const std::string& name);
  ~SyphonSender() override;

  bool ok() const override { return server_ != nullptr; }
  bool hasVideo() const override { return true; }
  const std::string& name() const override { return name_; }
  void setVideoFormat(int, int, bool) override {}
  void push(netout::Frame& frame) override { queue_.push(frame); }
  netout::SenderStats stats() const override;
  // Frames a second over the last second of publishes.
  double fps() const;

 private:
  void run();

  std::string name_;
  std::unique_ptr<PublishedServer> server_;
  netout::FrameQueue queue_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::atomic<std::int64_t> published_{0};
  mutable std::mutex statsMutex_;
  mutable std::deque<std::int64_t> publishTimes_;
};

struct OutputStat {
  std::string name;
  std::int64_t frames = 0;
  std::int64_t dropped = 0;
  bool clients = false;
  double fps = 0;
};

// Frames a second of publish times (microseconds, oldest first) over the
// second before `now`; the window is trimmed to it.
double windowFps(std::deque<std::int64_t>& times, std::int64_t now);

// The running senders, sorted by name. Any thread.
std::vector<OutputStat> outputStats();
bool outputsAvailable(std::string* error);
std::unique_ptr<netout::Sender> makeSender(const netout::SenderPlan& plan, std::string* error);

}  // namespace brv::syphon
