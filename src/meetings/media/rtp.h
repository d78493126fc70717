// RTP parsing, the rebuilding of retransmitted packets and the walk over a
// compound RTCP packet. Malformed input never throws: parsing says "not RTP"
// and the walks stop at the first packet that does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace brv::media {

struct RtpPacket {
  bool marker = false;
  int payloadType = 0;
  std::uint16_t seq = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t ssrc = 0;
  std::size_t headerSize = 0;     // fixed header, CSRCs and extension
  std::size_t payloadOffset = 0;  // == headerSize
  std::size_t payloadSize = 0;    // padding removed
};

// At least 12 bytes, version 2, CSRCs, extension and padding inside the
// packet (a padding count of 0 is malformed); otherwise nothing. The
// transport's parser reads it, so both sides agree on what RTP is.
std::optional<RtpPacket> parseRtp(const std::uint8_t* data, std::size_t len);

// Rebuilds the packet a retransmission repairs: its header (P bit cleared,
// the repaired payload type, the original sequence number from the first two
// payload bytes) followed by the rest of the payload. False when the
// payload type is not in `rtx` or the payload is shorter than 2 bytes.
bool repairRtx(const std::uint8_t* data, const RtpPacket& packet, const std::map<int, int>& rtx,
               std::vector<std::uint8_t>& out);

// Calls `each` with every packet of a compound RTCP packet: a packet is
// 4 × (length field + 1) bytes; the walk stops when one would run past the
// end or when fewer than 8 bytes would follow it.
void walkRtcp(const std::uint8_t* data, std::size_t len,
              const std::function<void(const std::uint8_t* packet, std::size_t size)>& each);

// RTP versus RTCP on one transport (RFC 5761): RTCP packet types 192-223.
bool looksLikeRtcp(const std::uint8_t* data, std::size_t len);

}  // namespace brv::media
