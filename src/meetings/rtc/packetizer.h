#pragma once
// Turning whole media frames (Track::sendFrame) into RTP packets: the
// stream's shared configuration and the packetisers of the send chain. A
// packetiser of another codec derives from RtpPacketizer and overrides
// `fragment`.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media_handler.h"

namespace brv::rtc {

struct RtpPacketizationConfig {
  RtpPacketizationConfig(uint32_t ssrc, std::string cname, uint8_t payloadType, uint32_t clockRate);

  uint32_t ssrc;
  std::string cname;
  uint8_t payloadType;
  uint32_t clockRate;
  uint16_t sequenceNumber;  // of the next packet (starts random)
  uint32_t timestamp;       // RTP time of the current frame (starts random)
  uint32_t startTimestamp;
  // Header extensions written on every packet (one-byte form) when set.
  uint8_t midId = 0;
  std::optional<std::string> mid;
  uint8_t ridId = 0;
  std::optional<std::string> rid;
  // Counters of what left, for the sender reports.
  uint64_t packetsSent = 0, octetsSent = 0;
};

class RtpPacketizer : public MediaHandler {
 public:
  static constexpr uint32_t VideoClockRate = 90000;

  explicit RtpPacketizer(std::shared_ptr<RtpPacketizationConfig> config);
  std::shared_ptr<RtpPacketizationConfig> config() const { return config_; }

  // Frames (messages with frame info) become packets; other messages pass.
  void outgoing(message_vector& messages, const message_callback& send) override;

 protected:
  // The payloads of one frame's packets; the last carries the marker bit.
  virtual std::vector<binary> fragment(binary data);
  // One RTP packet with the configuration's header and extensions.
  message_ptr packetize(const binary& payload, bool marker);
  virtual bool markLastPacket() const { return true; }

  std::shared_ptr<RtpPacketizationConfig> config_;
};

struct NalUnit {
  enum class Separator { Length, LongStartSequence, ShortStartSequence, StartSequence };
};

// H.264 (RFC 6184): single NAL unit packets and FU-A fragments.
class H264RtpPacketizer final : public RtpPacketizer {
 public:
  H264RtpPacketizer(NalUnit::Separator separator, std::shared_ptr<RtpPacketizationConfig> config,
                    size_t maxFragmentSize = 1220);

  // The NAL units of an access unit in the separator's framing.
  static std::vector<binary> splitNalUnits(const binary& data, NalUnit::Separator separator);

 protected:
  std::vector<binary> fragment(binary data) override;

 private:
  NalUnit::Separator separator_;
  size_t maxFragmentSize_;
};

// One packet per audio frame (Opus), no marker bit.
template <uint32_t ClockRate>
class AudioRtpPacketizer final : public RtpPacketizer {
 public:
  static constexpr uint32_t DefaultClockRate = ClockRate;
  explicit AudioRtpPacketizer(std::shared_ptr<RtpPacketizationConfig> config) : RtpPacketizer(std::move(config)) {}

 protected:
  bool markLastPacket() const override { return false; }
};

using OpusRtpPacketizer = AudioRtpPacketizer<48000>;

}  // namespace brv::rtc
