// The connection-wide link of a bridge connection. The offer carries no
// SSRC lines, so the connection cannot hand the remote streams to tracks:
// every received RTP packet is routed here by its SSRC to the receiver of
// the participant that sends it, counted and recorded for transport-wide
// congestion feedback. RTCP stays in the batch for the send tracks.
//
// The RTCP the client builds itself (the receivers' NACKs, key-frame
// requests and reports, and the transport-wide feedback) waits in the pump
// and leaves through the connection with the next received batch.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "meetings/media/twcc_feedback.h"
#include "meetings/rtc/media_handler.h"

namespace brv::jitsi {

class MediaRoutes;

class RtcpPump {
 public:
  static constexpr std::size_t kMaxQueued = 400;
  // False when the queue is full and the packet was dropped.
  bool queue(std::vector<std::uint8_t> packet);
  std::vector<std::vector<std::uint8_t>> take();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> queue_;
};

class Demux final : public rtc::MediaHandler {
 public:
  Demux(std::shared_ptr<MediaRoutes> routes, int twccId);

  void incoming(rtc::message_vector& messages, const rtc::message_callback& send) override;
  void incoming(rtc::message_vector& messages, const rtc::message_callback& send, std::int64_t nowUs);
  // From now on batches pass unchanged.
  void detach();

  const std::shared_ptr<RtcpPump> pump = std::make_shared<RtcpPump>();
  std::atomic<std::uint64_t> packets{0};
  std::atomic<std::uint64_t> unrouted{0};
  std::atomic<std::uint32_t> senderSsrc{1};
  media::TwccFeedback twcc;

 private:
  const int twccId_;
  std::mutex mutex_;
  std::shared_ptr<MediaRoutes> routes_;
  std::int64_t lastFeedbackUs_ = 0;
  std::uint32_t mediaSsrc_ = 0;
};

}  // namespace brv::jitsi
