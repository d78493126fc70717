// OP-47 subtitling data packets: up to five 45-byte World System Teletext
// packets in one ancillary packet. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brv::sdi {

// Clock run-in, framing code, two MRAG bytes and 40 data bytes.
using TeletextPacket = std::array<uint8_t, 45>;

struct SdpInfo {
  bool valid = false;  // an SDP of format 2, also when `error` is "short"
  std::vector<TeletextPacket> lines;
  std::vector<uint8_t> descriptors;
  uint16_t sequence = 0;
  std::string error;  // "not an SDP", "short", "format XX"
};

SdpInfo parseSdp(const std::vector<uint8_t>& bytes);
// Packets beyond the fifth are not written.
std::vector<uint8_t> buildSdp(const std::vector<TeletextPacket>& packets, uint16_t sequence);

}  // namespace brv::sdi
