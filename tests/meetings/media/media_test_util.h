// Helpers shared by the media engine tests: RTP packets built by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace brv::media::test {

using Bytes = std::vector<std::uint8_t>;

// Byte 0 is written as 0x80, meaning version 2 with no padding, extension or CSRC bits, so the
// payload starts at offset 12. A test that wants one of those bits sets it in the returned bytes
// and supplies the matching extension block or padding through the payload argument.
inline Bytes rtpPacket(int pt, std::uint16_t seq, std::uint32_t ts, std::uint32_t ssrc, const Bytes& payload,
                       bool marker = false) {
  Bytes p{0x80, static_cast<std::uint8_t>((pt & 0x7F) | (marker ? 0x80 : 0)),
          static_cast<std::uint8_t>(seq >> 8), static_cast<std::uint8_t>(seq),
          static_cast<std::uint8_t>(ts >> 24), static_cast<std::uint8_t>(ts >> 16),
          static_cast<std::uint8_t>(ts >> 8), static_cast<std::uint8_t>(ts),
          static_cast<std::uint8_t>(ssrc >> 24), static_cast<std::uint8_t>(ssrc >> 16),
          static_cast<std::uint8_t>(ssrc >> 8), static_cast<std::uint8_t>(ssrc)};
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// Big-endian read without a bounds check: at + 3 must lie inside b.
inline std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}
inline std::uint16_t be16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

}  // namespace brv::media::test
