/*
 * Converts a data-channel open request between its struct, its wire bytes and the Reliability
 * settings. The writer and the parser share one layout: a 12-byte header with big-endian numbers,
 * then the label and the protocol back to back without terminators. The low seven bits of
 * channelType say how reliabilityParameter is read, and the top bit means unordered.
 */
#include "dcep.h"

namespace brv::rtc {

Reliability DcepOpen::reliability() const {
  Reliability r;
  // Type 0x81 with parameter 3 gives unordered and maxRetransmits 3. Low bits not listed below
  // leave both limits unset.
  r.unordered = channelType & 0x80;
  switch (channelType & 0x7F) {
    case 0x01: r.maxRetransmits = reliabilityParameter; break;
    case 0x02: r.maxPacketLifeTime = std::chrono::milliseconds(reliabilityParameter); break;
    default: break;
  }
  return r;
}

DcepOpen DcepOpen::fromReliability(const Reliability& r, std::string label, std::string protocol) {
  DcepOpen o;
  // The wire format has room for one limit, so the retransmit count wins when both are set.
  if (r.maxRetransmits) {
    o.channelType = 0x01;
    o.reliabilityParameter = *r.maxRetransmits;
  } else if (r.maxPacketLifeTime) {
    o.channelType = 0x02;
    o.reliabilityParameter = uint32_t(r.maxPacketLifeTime->count());
  }
  if (r.unordered) o.channelType |= 0x80;
  o.label = std::move(label);
  o.protocol = std::move(protocol);
  return o;
}

std::vector<uint8_t> writeDcepOpen(const DcepOpen& o) {
  std::vector<uint8_t> b(12);
  b[0] = kDcepOpen;
  b[1] = o.channelType;
  b[2] = uint8_t(o.priority >> 8);
  b[3] = uint8_t(o.priority);
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(o.reliabilityParameter >> (24 - 8 * i));
  b[8] = uint8_t(o.label.size() >> 8);
  b[9] = uint8_t(o.label.size());
  b[10] = uint8_t(o.protocol.size() >> 8);
  b[11] = uint8_t(o.protocol.size());
  b.insert(b.end(), o.label.begin(), o.label.end());
  b.insert(b.end(), o.protocol.begin(), o.protocol.end());
  return b;
}

std::optional<DcepOpen> parseDcepOpen(const uint8_t* d, size_t n, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<DcepOpen> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (n < 12 || d[0] != kDcepOpen) return fail("not a DATA_CHANNEL_OPEN message");
  DcepOpen o;
  o.channelType = d[1];
  o.priority = uint16_t(d[2] << 8 | d[3]);
  o.reliabilityParameter = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
  const size_t labelLen = size_t(d[8]) << 8 | d[9];
  const size_t protocolLen = size_t(d[10]) << 8 | d[11];
  if (labelLen > kMaxDcepLabelBytes || protocolLen > kMaxDcepLabelBytes) return fail("data-channel label too long");
  // Both lengths are at most 1024 here, so the sum cannot overflow. Bytes after the protocol are
  // ignored.
  if (12 + labelLen + protocolLen > n) return fail("data-channel label past the end");
  o.label.assign(reinterpret_cast<const char*>(d + 12), labelLen);
  o.protocol.assign(reinterpret_cast<const char*>(d + 12 + labelLen), protocolLen);
  return o;
}

}  // namespace brv::rtc
