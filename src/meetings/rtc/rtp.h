#pragma once
// Reading RTP (RFC 3550) and RTCP headers in place; every read is bounded
// by the packet's length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brv::rtc::rtp {

inline constexpr size_t kHeaderBytes = 12;

inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

// RTP and RTCP share a port (RFC 5761): RTCP packet types 192 to 223.
inline bool isRtcp(const uint8_t* d, size_t n) { return n >= 2 && d[1] >= 192 && d[1] <= 223; }

struct Header {
  uint8_t payloadType = 0;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  size_t payloadOffset = 0;  // after CSRCs and the extension
  size_t payloadSize = 0;    // without padding
  size_t extensionOffset = 0, extensionSize = 0;  // the extension's elements
  uint16_t extensionProfile = 0;
};

// Empty for packets that are too short, not version 2, or whose CSRC
// count, extension or padding runs past the end.
std::optional<Header> parse(const uint8_t* d, size_t n);

// The value of the header extension element with `id` (one-byte or two-byte
// form, RFC 8285), when the packet has it.
std::optional<std::string_view> extension(const uint8_t* d, size_t n, const Header& h, int id);

// The SSRCs an RTCP compound packet names (senders, report blocks, media
// sources of feedback), bounded by each packet's length field.
std::vector<uint32_t> rtcpSsrcs(const uint8_t* d, size_t n);

}  // namespace brv::rtc::rtp
