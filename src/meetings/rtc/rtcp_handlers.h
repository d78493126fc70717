#pragma once
// The RTCP links of a track's handler chain: sender reports, answers to
// negative acknowledgements and picture-loss indications on the send side;
// receiver reports, key-frame and bit-rate requests on the receive side.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "media_handler.h"
#include "packetizer.h"

namespace brv::rtc {

// Writers of the RTCP packets these handlers send.
struct RtcpNack {
  // A generic NACK (RTPFB, format 1) for the given sequence numbers.
  static binary build(uint32_t senderSsrc, uint32_t mediaSsrc, const std::vector<uint16_t>& sequences);
  // The sequence numbers a NACK packet asks for, empty when it is none.
  static std::vector<uint16_t> read(const uint8_t* data, size_t size, uint32_t* mediaSsrc = nullptr);
};
binary buildPli(uint32_t senderSsrc, uint32_t mediaSsrc);
binary buildRemb(uint32_t senderSsrc, uint32_t mediaSsrc, uint64_t bitrate);

// Sends a sender report (with the CNAME) at most once a second while RTP
// leaves.
class RtcpSrReporter final : public MediaHandler {
 public:
  explicit RtcpSrReporter(std::shared_ptr<RtpPacketizationConfig> config);
  void outgoing(message_vector& messages, const message_callback& send) override;
  std::shared_ptr<RtpPacketizationConfig> rtpConfig;

 private:
  std::chrono::steady_clock::time_point last_{};
  uint64_t packets_ = 0, octets_ = 0;
  uint32_t lastTimestamp_ = 0;
};

// Keeps the last packets sent and sends again those a NACK asks for (when
// the NACK names their SSRC). Without retransmission streams a packet goes
// again as it was; once `setRtx` is called, as a retransmission packet
// (RFC 4588) of the RTX type repairing its payload type, on the RTX SSRC,
// with the RTX stream's own sequence numbers and the original one in front
// of the payload. Payload types without an RTX type still go as they were.
class RtcpNackResponder final : public MediaHandler {
 public:
  explicit RtcpNackResponder(size_t maxSize = 512);
  void incoming(message_vector& messages, const message_callback& send) override;
  void outgoing(message_vector& messages, const message_callback& send) override;
  // `payloadTypes` maps a media payload type to the RTX type repairing it.
  void setRtx(uint32_t rtxSsrc, std::map<uint8_t, uint8_t> payloadTypes, uint16_t firstSequence);
  uint64_t resent() const { return resent_; }
  uint64_t resentAsRtx() const { return resentRtx_; }

  // The retransmission packet of `original` (an RTP packet): its header
  // with the RTX type, SSRC and sequence number, no padding, then the
  // original sequence number and payload. Empty when `original` is no RTP.
  static binary buildRtx(const Message& original, uint8_t rtxPayloadType, uint32_t rtxSsrc, uint16_t rtxSequence);

 private:
  message_ptr again(const message_ptr& original);

  std::mutex mutex_;
  size_t maxSize_;
  std::map<uint16_t, message_ptr> packets_;
  std::vector<uint16_t> order_;
  size_t next_ = 0;
  std::atomic<uint64_t> resent_{0}, resentRtx_{0};
  uint32_t rtxSsrc_ = 0;
  std::map<uint8_t, uint8_t> rtxTypes_;
  uint16_t rtxSequence_ = 0;
};

// Calls back for each picture-loss indication or full intra request.
class PliHandler final : public MediaHandler {
 public:
  explicit PliHandler(std::function<void()> onPli);
  void incoming(message_vector& messages, const message_callback& send) override;

 private:
  std::function<void()> onPli_;
};

// The receive side: counts the incoming stream, sends receiver reports,
// answers key-frame requests with a PLI and bit-rate requests with a REMB.
class RtcpReceivingSession final : public MediaHandler {
 public:
  void incoming(message_vector& messages, const message_callback& send) override;
  bool requestKeyframe(const message_callback& send) override;
  bool requestBitrate(unsigned int bitrate, const message_callback& send) override;

 private:
  std::mutex mutex_;
  uint32_t ssrc_ = 0;
  uint32_t ownSsrc_ = 1;
  uint16_t maxSeq_ = 0;
  uint64_t received_ = 0;
  unsigned requestedBitrate_ = 0;
  uint32_t lastSrNtp_ = 0;
  std::chrono::steady_clock::time_point lastSr_{}, lastRr_{};
};

}  // namespace brv::rtc
