// Transport-wide congestion control feedback (RTPFB FMT 15): records when
// each RTP packet of a transport arrived, by its transport-wide sequence
// number, and builds feedback packets of up to 500 statuses with two-bit
// status vector chunks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace brv::media {

// The transport sequence number of an RTP packet's header extension
// `extensionId` (one-byte or two-byte form), or nothing.
std::optional<std::uint16_t> transportSequence(const std::uint8_t* data, std::size_t len, int extensionId);

class TwccFeedback {
 public:
  // Records one received RTP packet; packets without the extension are
  // ignored.
  void packet(const std::uint8_t* data, std::size_t len, int extensionId, std::int64_t arrivalUs);
  // One complete feedback packet into `out`, or false with `out` untouched.
  bool build(std::vector<std::uint8_t>& out, std::uint32_t senderSsrc, std::uint32_t mediaSsrc);

  std::atomic<std::uint64_t> reported{0};
  std::atomic<std::uint64_t> lost{0};
  std::atomic<std::uint64_t> late{0};
  std::atomic<std::uint64_t> feedbacks{0};

 private:
  std::mutex mutex_;
  std::map<std::int64_t, std::int64_t> arrivals_;
  std::optional<std::int64_t> highestSeq_;
  std::optional<std::int64_t> baseSeq_;
  std::uint8_t feedbackCount_ = 0;
};

}  // namespace brv::media
