/*
 * Reads RTP and RTCP fields in place without copying the packet. parse() checks the layout and
 * records offsets, which extension() then uses, so both must be given the same buffer. rtcpSsrcs()
 * walks a compound packet on its own.
 */
#include "rtp.h"

namespace brv::rtc::rtp {

std::optional<Header> parse(const uint8_t* d, size_t n) {
  if (n < kHeaderBytes || (d[0] >> 6) != 2) return std::nullopt;
  Header h;
  h.marker = d[1] & 0x80;
  h.payloadType = d[1] & 0x7F;
  h.sequence = be16(d + 2);
  h.timestamp = be32(d + 4);
  h.ssrc = be32(d + 8);
  // The low four bits count CSRCs of four bytes each, so two of them move the offset from 12 to
  // 20.
  size_t off = kHeaderBytes + 4 * size_t(d[0] & 0x0F);
  if (off > n) return std::nullopt;
  if (d[0] & 0x10) {
    if (off + 4 > n) return std::nullopt;
    h.extensionProfile = be16(d + off);
    const size_t words = be16(d + off + 2);
    h.extensionOffset = off + 4;
    h.extensionSize = 4 * words;
    off = h.extensionOffset + h.extensionSize;
    if (off > n) return std::nullopt;
  }
  size_t end = n;
  if (d[0] & 0x20) {
    const size_t pad = d[n - 1];
    // The last byte counts the padding, itself included, so zero is invalid. Checking against off
    // keeps end - off from underflowing.
    if (pad == 0 || off + pad > n) return std::nullopt;
    end = n - pad;
  }
  h.payloadOffset = off;
  h.payloadSize = end - off;
  return h;
}

std::optional<std::string_view> extension(const uint8_t* d, size_t n, const Header& h, int id) {
  if (id <= 0 || h.extensionSize == 0 || h.extensionOffset + h.extensionSize > n) return std::nullopt;
  const uint8_t* p = d + h.extensionOffset;
  const uint8_t* end = p + h.extensionSize;
  if (h.extensionProfile == 0xBEDE) {
    while (p < end) {
      if (*p == 0) {  // padding
        ++p;
        continue;
      }
      const int eid = *p >> 4;
      // The one-byte form stores the length less one: 0x32 is id 3 with three bytes. The two-byte
      // form below stores it as it is and allows zero.
      const size_t len = (*p & 0x0F) + 1u;
      if (eid == 15) break;
      if (p + 1 + len > end) break;
      if (eid == id) return std::string_view(reinterpret_cast<const char*>(p + 1), len);
      p += 1 + len;
    }
  } else if ((h.extensionProfile & 0xFFF0) == 0x1000) {
    while (p + 1 < end) {
      if (*p == 0) {
        ++p;
        continue;
      }
      const int eid = p[0];
      const size_t len = p[1];
      if (p + 2 + len > end) break;
      if (eid == id) return std::string_view(reinterpret_cast<const char*>(p + 2), len);
      p += 2 + len;
    }
  }
  return std::nullopt;
}

std::vector<uint32_t> rtcpSsrcs(const uint8_t* d, size_t n) {
  std::vector<uint32_t> out;
  size_t off = 0;
  while (off + 8 <= n) {
    const uint8_t* p = d + off;
    if ((p[0] >> 6) != 2) break;
    const size_t len = 4 * (size_t(be16(p + 2)) + 1);
    if (off + len > n) break;
    const uint8_t type = p[1];
    const int count = p[0] & 0x1F;
    out.push_back(be32(p + 4));
    if (type == 200 || type == 201) {  // SR, RR: report blocks
      const size_t first = type == 200 ? 28 : 8;
      // Report blocks take 24 bytes each, so the second SSRC of a receiver report is at 8 + 24 =
      // 32. The count is not trusted beyond len.
      for (int i = 0; i < count && first + 24 * size_t(i) + 4 <= len; ++i) out.push_back(be32(p + first + 24 * size_t(i)));
    } else if ((type == 205 || type == 206) && len >= 12) {  // feedback: media source
      out.push_back(be32(p + 8));
    }
    off += len;
  }
  return out;
}

}  // namespace brv::rtc::rtp
