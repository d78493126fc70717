#pragma once
// Which bundled media section an incoming RTP packet belongs to: by the
// SSRCs the remote description announces, else by the MID header
// extension, else by a payload type that only one section uses. A packet
// routed by MID or payload type teaches its SSRC.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "description.h"

namespace brv::rtc {

class RtpDemux {
 public:
  static constexpr const char* kMidUri = "urn:ietf:params:rtp-hdrext:sdes:mid";

  void setRemote(const Description& remote);
  // The mid, or empty when no section takes the packet (counted).
  std::string route(const uint8_t* data, size_t size);

  std::atomic<uint64_t> tooShort{0};
  std::atomic<uint64_t> unrouted{0};

 private:
  std::mutex mutex_;
  std::map<uint32_t, std::string> bySsrc_;
  std::map<int, std::string> byPayloadType_;  // only payload types of one section
  int midExtension_ = 0;
};

}  // namespace brv::rtc
