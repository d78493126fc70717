// What the network output controller hands its senders: the captured frame,
// the two-slot queue that carries it to the sender's thread, and the sender
// interface every protocol implements.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/registries/net_sender_stats.h"
#include "engine/compositor.h"

namespace brv::netout {

struct Frame {
  std::vector<std::uint8_t> data;  // rows packed back to back
  int width = 0, height = 0;
  CaptureFormat format = CaptureFormat::Uyvy;
  std::int64_t timeUs = 0;  // capture time, steady clock
  std::shared_ptr<void> surface;
};

// At most two frames wait; a third push abandons the oldest and counts it.
// Contents travel by exchange, so the same few buffers circulate.
class FrameQueue {
 public:
  // The caller's frame gets recycled storage back.
  void push(Frame& frame);
  // The oldest frame into `out`; false after `timeoutMs` with nothing, or
  // once closed (even with frames queued).
  bool pop(Frame& out, int timeoutMs);
  // Wakes every waiting pop.
  void close();
  std::int64_t dropped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  Frame slots_[2];
  int head_ = 0, count_ = 0;
  bool closed_ = false;
  std::int64_t dropped_ = 0;
};

// -1 in a field: the sender cannot tell.
struct SenderStats {
  double mbps = -1;
  std::int64_t frames = -1;
  std::int64_t dropped = -1;
  std::int32_t connections = -1;
};

class Sender {
 public:
  virtual ~Sender() = default;
  virtual bool ok() const = 0;
  virtual bool hasVideo() const = 0;
  virtual const std::string& name() const = 0;
  // Render thread, before every capture.
  virtual void setVideoFormat(int rateN, int rateD, bool straightAlpha) = 0;
  // Render thread: the frame goes into the sender's queue by exchange.
  virtual void push(Frame& frame) = 0;
  virtual bool wantsSurfaces() const { return false; }
  virtual SenderStats stats() const = 0;
};

}  // namespace brv::netout
