/*
 * Fits the transport's RTP parser to this module's packet type, rebuilds retransmitted packets and
 * splits compound RTCP. The offsets found by parseRtp() are what repairRtx() relies on, so both
 * must be given the same bytes.
 */
#include "meetings/media/rtp.h"

#include "meetings/media/bytes.h"
#include "meetings/rtc/rtp.h"

namespace brv::media {

std::optional<RtpPacket> parseRtp(const std::uint8_t* data, std::size_t len) {
  if (!data) return std::nullopt;
  const auto h = rtc::rtp::parse(data, len);
  if (!h) return std::nullopt;
  RtpPacket p;
  p.marker = h->marker;
  p.payloadType = h->payloadType;
  p.seq = h->sequence;
  p.timestamp = h->timestamp;
  p.ssrc = h->ssrc;
  p.headerSize = h->payloadOffset;
  p.payloadOffset = h->payloadOffset;
  p.payloadSize = h->payloadSize;
  return p;
}

bool repairRtx(const std::uint8_t* data, const RtpPacket& packet, const std::map<int, int>& rtx,
               std::vector<std::uint8_t>& out) {
  const auto it = rtx.find(packet.payloadType);
  if (it == rtx.end() || packet.payloadSize < 2) return false;
  const std::uint8_t* payload = data + packet.payloadOffset;
  // The header is copied whole, with CSRCs and extension, and then patched in place.
  out.assign(data, data + packet.headerSize);
  out.insert(out.end(), payload + 2, payload + packet.payloadSize);
  // The padding was not copied, so its flag has to go too.
  out[0] &= static_cast<std::uint8_t>(~0x20);
  // The marker bit is kept; only the payload type changes.
  out[1] = static_cast<std::uint8_t>((out[1] & 0x80) | (it->second & 0x7F));
  out[2] = payload[0];
  out[3] = payload[1];
  return true;
}

void walkRtcp(const std::uint8_t* data, std::size_t len,
              const std::function<void(const std::uint8_t*, std::size_t)>& each) {
  std::size_t pos = 0;
  while (pos + 8 <= len) {
    // A length field of 7 means 32 bytes. The size is at least 4, so the walk moves forward.
    const std::size_t size = 4 * (std::size_t(rd16(data + pos + 2)) + 1);
    if (pos + size > len) return;
    each(data + pos, size);
    pos += size;
  }
}

bool looksLikeRtcp(const std::uint8_t* data, std::size_t len) { return data && rtc::rtp::isRtcp(data, len); }

}  // namespace brv::media
