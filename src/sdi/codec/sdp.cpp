/*
 * Reads and writes OP-47 subtitling packets: a four-byte start, five descriptor bytes, 45 bytes
 * for each used descriptor, then a footer with sequence counter and checksum. buildSdp fills the
 * descriptors from the front, while parseSdp accepts gaps between them.
 */
#include "sdi/codec/sdp.h"

#include <algorithm>

#include "sdi/codec/anc_kinds.h"

namespace brv::sdi {

SdpInfo parseSdp(const std::vector<uint8_t>& d) {
  SdpInfo info;
  if (d.size() < 13 || d[0] != 0x51 || d[1] != 0x15) {
    info.error = "not an SDP";
    return info;
  }
  if (d[3] != 0x02) {
    info.error = "format " + hexByte(d[3]);
    return info;
  }
  size_t p = 9;
  for (size_t i = 4; i <= 8; ++i) {
    if (d[i] == 0) continue;
    // Packets copied before the cut stay in the result.
    if (p + 45 > d.size()) {
      info.error = "short";
      break;
    }
    TeletextPacket packet;
    std::copy(d.begin() + static_cast<long>(p), d.begin() + static_cast<long>(p + 45),
              packet.begin());
    info.lines.push_back(packet);
    info.descriptors.push_back(d[i]);
    p += 45;
  }
  if (p + 4 <= d.size() && d[p] == 0x74) info.sequence = static_cast<uint16_t>(d[p + 1] << 8 | d[p + 2]);
  info.valid = true;
  return info;
}

std::vector<uint8_t> buildSdp(const std::vector<TeletextPacket>& packets, uint16_t sequence) {
  const size_t n = std::min<size_t>(packets.size(), 5);
  std::vector<uint8_t> out = {0x51, 0x15, 0x00, 0x02};
  for (size_t i = 0; i < 5; ++i) out.push_back(i < n ? static_cast<uint8_t>(0x87 + i) : 0x00);
  for (size_t i = 0; i < n; ++i) out.insert(out.end(), packets[i].begin(), packets[i].end());
  out.push_back(0x74);
  out.push_back(static_cast<uint8_t>(sequence >> 8));
  out.push_back(static_cast<uint8_t>(sequence & 0xFF));
  out.push_back(0);
  // At most 9 + 5 * 45 + 4 = 238, so the length fits one byte. It is part of the sum below and
  // must be set first.
  out[2] = static_cast<uint8_t>(out.size());
  unsigned sum = 0;
  for (uint8_t b : out) sum += b;
  // Brings the sum of all bytes to 0 modulo 256: a low byte of 0x34 gives 0xCC.
  out.back() = static_cast<uint8_t>((256 - (sum & 0xFF)) & 0xFF);
  return out;
}

}  // namespace brv::sdi
