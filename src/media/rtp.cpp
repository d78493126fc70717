/*
 * Reads RTP headers into offsets, turns retransmission packets back into the original ones and
 * walks compound RTCP. parseRtp comes first, because repairRtx works on the same bytes through the
 * offsets it found. looksLikeRtcp tells the two packet kinds apart by the second byte alone.
 */
#include "media/rtp.h"

#include "media/bytes.h"

namespace brv::media {

std::optional<RtpPacket> parseRtp(const std::uint8_t* data, std::size_t len) {
  if (!data || len < 12 || (data[0] >> 6) != 2) return std::nullopt;
  RtpPacket p;
  std::size_t header = 12 + 4 * std::size_t(data[0] & 0x0F);
  if (header > len) return std::nullopt;
  if (data[0] & 0x10) {
    if (header + 4 > len) return std::nullopt;
    // The extension length counts 32-bit words, so 2 adds 4 + 8 = 12 bytes; one reaching past the
    // data is caught by the later end check.
    header += 4 + 4 * std::size_t(rd16(data + header + 2));
  }
  std::size_t end = len;
  if (data[0] & 0x20) {
    const std::size_t pad = data[len - 1];
    if (pad > len) return std::nullopt;
    end = len - pad;
  }
  if (end < header) return std::nullopt;
  p.marker = (data[1] & 0x80) != 0;
  p.payloadType = data[1] & 0x7F;
  p.seq = rd16(data + 2);
  p.timestamp = rd32(data + 4);
  p.ssrc = rd32(data + 8);
  p.headerSize = header;
  p.payloadOffset = header;
  p.payloadSize = end - header;
  return p;
}

bool repairRtx(const std::uint8_t* data, const RtpPacket& packet, const std::map<int, int>& rtx,
               std::vector<std::uint8_t>& out) {
  const auto it = rtx.find(packet.payloadType);
  if (it == rtx.end() || packet.payloadSize < 2) return false;
  const std::uint8_t* payload = data + packet.payloadOffset;
  out.assign(data, data + packet.headerSize);
  // The first two payload bytes hold the original sequence number, so they go into the header
  // instead.
  out.insert(out.end(), payload + 2, payload + packet.payloadSize);
  out[0] &= static_cast<std::uint8_t>(~0x20);
  out[1] = static_cast<std::uint8_t>((out[1] & 0x80) | (it->second & 0x7F));
  out[2] = payload[0];
  out[3] = payload[1];
  return true;
}

void walkRtcp(const std::uint8_t* data, std::size_t len,
              const std::function<void(const std::uint8_t*, std::size_t)>& each) {
  std::size_t pos = 0;
  while (pos + 8 <= len) {
    const std::size_t size = 4 * (std::size_t(rd16(data + pos + 2)) + 1);
    if (pos + size > len) return;
    each(data + pos, size);
    pos += size;
  }
}

bool looksLikeRtcp(const std::uint8_t* data, std::size_t len) {
  // An RTP packet with the marker set and payload type 64 to 95 gives the same 192 to 223.
  return len >= 2 && data[1] >= 192 && data[1] <= 223;
}

}  // namespace brv::media
