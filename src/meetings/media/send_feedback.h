// The send side's reader of receiver reports: the fraction lost that the
// far end last reported for the watched SSRC, and when.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "meetings/media/recv_feedback.h"

namespace brv::media {

class SendFeedback {
 public:
  explicit SendFeedback(std::uint32_t ssrc) : ssrc_(ssrc) {}
  // Reads incoming messages (RTCP control messages of at least 8 bytes).
  void incoming(const Message* messages, std::size_t count);
  void incoming(const Message* messages, std::size_t count, std::int64_t now);

  std::atomic<std::int32_t> fractionLost{0};
  std::atomic<std::int64_t> reportUs{0};

 private:
  const std::uint32_t ssrc_;
};

}  // namespace brv::media
