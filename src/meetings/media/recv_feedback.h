// The receive side's RTCP feedback for one received stream: the receiver
// statistics of RFC 3550 for the stream's current SSRC, Generic NACK for
// lost video packets, receiver reports with an optional REMB bit rate, and
// PLI on request. It only reads the packets it is shown; what it builds goes
// out through the send function as complete RTCP packets. All packets carry
// the sender SSRC 1.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "meetings/media/codec_map.h"

namespace brv::media {

// One message as a transport delivers it: RTP media (binary) or RTCP
// (control).
struct Message {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool control = false;
};

using RtcpSend = std::function<void(const std::vector<std::uint8_t>&)>;

class RecvFeedback {
 public:
  RecvFeedback(CodecMap codecs, bool video);

  // Reads a batch of incoming messages; may send a NACK and then a receiver
  // report (with REMB when a bit rate is asked for).
  void incoming(const Message* messages, std::size_t count, const RtcpSend& send);
  void incoming(const Message* messages, std::size_t count, const RtcpSend& send, std::int64_t now);
  // Sends a PLI for the stream; false while no SSRC is known.
  bool requestKeyframe(const RtcpSend& send);
  // The REMB value of the following reports; 0 stops it.
  bool requestBitrate(unsigned bitsPerSecond);

  // Sequence numbers asked for by NACK.
  std::atomic<std::uint64_t> nacked{0};

  // For statistics and tests.
  std::size_t missingCount() const;
  std::uint32_t mediaSsrc() const;

 private:
  struct Missing {
    std::int64_t firstUs = 0;
    std::int64_t lastNackUs = 0;
    int count = 0;
  };

  void media(const std::uint8_t* data, std::size_t len, std::int64_t now);
  std::vector<std::uint8_t> receiverReport(std::int64_t now);

  const CodecMap codecs_;
  const bool video_;
  mutable std::mutex mutex_;
  bool started_ = false;
  std::uint16_t maxSeq_ = 0, baseSeq_ = 0, cycles_ = 0;
  std::uint32_t mediaSsrc_ = 0;
  std::uint32_t lastSr_ = 0;
  std::uint32_t expectedPrior_ = 0;
  std::uint64_t received_ = 0, receivedPrior_ = 0;
  std::int64_t lastSrArrivalUs_ = 0;
  std::int64_t lastReportUs_ = 0;
  std::map<std::uint16_t, Missing> missing_;
  std::atomic<std::uint32_t> bitrate_{0};
};

// RTCP builders (sender SSRC 1 unless given).
std::vector<std::uint8_t> buildPli(std::uint32_t mediaSsrc);
// Generic NACK for `seqs`, sorted by their distance from `maxSeq`, oldest
// first; numbers 1 to 16 after an item's id go into its bitmask.
std::vector<std::uint8_t> buildNack(std::uint32_t mediaSsrc, std::vector<std::uint16_t> seqs,
                                    std::uint16_t maxSeq);
// The REMB exponent and mantissa of a bit rate (18-bit mantissa).
void rembMantissa(std::uint32_t bitrate, int* exponent, std::uint32_t* mantissa);

}  // namespace brv::media
