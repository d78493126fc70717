#pragma once
// The data channel establishment protocol (RFC 8832): DATA_CHANNEL_OPEN and
// DATA_CHANNEL_ACK.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "message.h"

namespace brv::rtc {

struct DcepOpen {
  uint8_t channelType = 0;  // 0x00 reliable, +0x80 unordered, 0x01 rexmit, 0x02 timed
  uint16_t priority = 0;
  uint32_t reliabilityParameter = 0;
  std::string label;
  std::string protocol;

  Reliability reliability() const;
  static DcepOpen fromReliability(const Reliability& r, std::string label, std::string protocol);
};

enum : uint8_t { kDcepAck = 0x02, kDcepOpen = 0x03 };
// Peers are not trusted: longer labels and protocols are refused.
inline constexpr size_t kMaxDcepLabelBytes = 1024;

std::vector<uint8_t> writeDcepOpen(const DcepOpen& open);
// Empty with a reason in `error` for a message that is no valid open.
std::optional<DcepOpen> parseDcepOpen(const uint8_t* data, size_t size, std::string* error = nullptr);

}  // namespace brv::rtc
