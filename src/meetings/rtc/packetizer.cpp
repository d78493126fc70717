/*
 * Turns whole media frames into RTP packets on their way down the handler chain. outgoing() takes
 * the time stamp from a frame's info, has fragment() cut the frame into payloads and wraps each of
 * them with packetize(). The H.264 class replaces the cutting step: it splits the frame into NAL
 * units and divides those too large for one packet. Sequence number, time stamp and counters live
 * in the shared config, which packetize() updates as it goes.
 */
#include "packetizer.h"

#include <random>

#include "rtp.h"

namespace brv::rtc {

RtpPacketizationConfig::RtpPacketizationConfig(uint32_t s, std::string c, uint8_t pt, uint32_t rate)
    : ssrc(s), cname(std::move(c)), payloadType(pt), clockRate(rate) {
  std::random_device rd;
  // Sequence number and time stamp start at random values, as RTP advises; the cast keeps the low
  // 16 bits.
  sequenceNumber = uint16_t(rd());
  timestamp = startTimestamp = rd();
}

RtpPacketizer::RtpPacketizer(std::shared_ptr<RtpPacketizationConfig> config) : config_(std::move(config)) {}

std::vector<binary> RtpPacketizer::fragment(binary data) { return {std::move(data)}; }

message_ptr RtpPacketizer::packetize(const binary& payload, bool marker) {
  // One-byte header extensions (RFC 8285), padded to whole words.
  binary ext;
  auto addExt = [&](uint8_t id, const std::string& value) {
    // The one-byte form has ids 1 to 14 and values of 1 to 16 bytes; an extension outside these
    // limits is left out.
    if (id == 0 || id > 14 || value.empty() || value.size() > 16) return;
    // The low four bits hold the length minus one: id 4 with "audio" gives 0x44.
    ext.push_back(std::byte(uint8_t(id << 4 | (value.size() - 1))));
    for (char c : value) ext.push_back(std::byte(c));
  };
  if (config_->mid) addExt(config_->midId, *config_->mid);
  if (config_->rid) addExt(config_->ridId, *config_->rid);
  while (ext.size() % 4) ext.push_back(std::byte{0});

  // The extension block adds a 4-byte header of its own. Id 4 with "audio" takes 6 bytes, padded
  // to 8, so the payload starts 12 bytes after the fixed header.
  const size_t head = rtp::kHeaderBytes + (ext.empty() ? 0 : 4 + ext.size());
  auto m = make_message(head + payload.size());
  auto* p = reinterpret_cast<uint8_t*>(m->data());
  // Version 2 in the top bits; 0x90 also sets the extension bit.
  p[0] = ext.empty() ? 0x80 : 0x90;
  p[1] = uint8_t((marker ? 0x80 : 0) | (config_->payloadType & 0x7F));
  rtp::put16(p + 2, config_->sequenceNumber++);
  rtp::put32(p + 4, config_->timestamp);
  rtp::put32(p + 8, config_->ssrc);
  if (!ext.empty()) {
    rtp::put16(p + 12, 0xBEDE);
    rtp::put16(p + 14, uint16_t(ext.size() / 4));
    std::copy(ext.begin(), ext.end(), m->begin() + 16);
  }
  std::copy(payload.begin(), payload.end(), m->begin() + long(head));
  ++config_->packetsSent;
  config_->octetsSent += payload.size();
  return m;
}

void RtpPacketizer::outgoing(message_vector& messages, const message_callback&) {
  message_vector out;
  out.reserve(messages.size());
  for (auto& m : messages) {
    // Control messages and packets without frame info pass unchanged, in their place among the new
    // packets.
    if (!m || m->type != Message::Binary || !m->frameInfo) {
      out.push_back(std::move(m));
      continue;
    }
    // Set once per frame, so all fragments of a frame carry the same time stamp.
    config_->timestamp = m->frameInfo->timestamp;
    auto parts = fragment(binary(m->begin(), m->end()));
    for (size_t i = 0; i < parts.size(); ++i)
      out.push_back(packetize(parts[i], markLastPacket() && i + 1 == parts.size()));
  }
  messages.swap(out);
}

// The floor of 16 keeps the chunk size in fragment() at 14 or more, so its subtraction cannot wrap
// and its loop moves forward.
H264RtpPacketizer::H264RtpPacketizer(NalUnit::Separator separator, std::shared_ptr<RtpPacketizationConfig> config,
                                     size_t maxFragmentSize)
    : RtpPacketizer(std::move(config)), separator_(separator), maxFragmentSize_(std::max<size_t>(maxFragmentSize, 16)) {}

std::vector<binary> H264RtpPacketizer::splitNalUnits(const binary& data, NalUnit::Separator separator) {
  std::vector<binary> units;
  const auto* d = reinterpret_cast<const uint8_t*>(data.data());
  const size_t n = data.size();
  if (separator == NalUnit::Separator::Length) {
    size_t i = 0;
    while (i + 4 <= n) {
      const size_t len = rtp::be32(d + i);
      i += 4;
      // A length beyond the remaining bytes ends the split; units found before it are kept.
      if (len > n - i) break;
      if (len) units.emplace_back(data.begin() + long(i), data.begin() + long(i + len));
      i += len;
    }
    return units;
  }
  // Start codes: 00 00 01 (short) or 00 00 00 01 (long).
  auto startAt = [&](size_t i, size_t& codeLen) {
    if (i + 3 <= n && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && separator != NalUnit::Separator::LongStartSequence) {
      codeLen = 3;
      return true;
    }
    if (i + 4 <= n && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1 &&
        separator != NalUnit::Separator::ShortStartSequence) {
      codeLen = 4;
      return true;
    }
    return false;
  };
  // npos means no start code seen yet: bytes before the first one are dropped, and data without
  // any gives no units.
  size_t begin = std::string::npos;
  for (size_t i = 0; i < n;) {
    size_t codeLen = 0;
    if (startAt(i, codeLen)) {
      if (begin != std::string::npos && i > begin) units.emplace_back(data.begin() + long(begin), data.begin() + long(i));
      i += codeLen;
      begin = i;
    } else {
      ++i;
    }
  }
  if (begin != std::string::npos && begin < n) units.emplace_back(data.begin() + long(begin), data.end());
  return units;
}

std::vector<binary> H264RtpPacketizer::fragment(binary data) {
  std::vector<binary> out;
  for (auto& nal : splitNalUnits(data, separator_)) {
    if (nal.size() <= maxFragmentSize_) {
      out.push_back(std::move(nal));
      continue;
    }
    const uint8_t header = uint8_t(nal[0]);
    // Fragments are of type FU-A (28) and keep the unit's top three bits: header 0x65 gives
    // indicator 0x7C, then FU header 0x85 on the first fragment and 0x45 on the last.
    const uint8_t indicator = uint8_t((header & 0xE0) | 28);
    const size_t chunk = maxFragmentSize_ - 2;
    // Starts at 1 because the unit's header byte travels in the two bytes put before each chunk.
    // With a limit of 1200, a unit of 3000 bytes yields chunks of 1198, 1198 and 603.
    for (size_t at = 1; at < nal.size(); at += chunk) {
      const size_t len = std::min(chunk, nal.size() - at);
      binary fu;
      fu.reserve(len + 2);
      fu.push_back(std::byte(indicator));
      uint8_t fuHeader = header & 0x1F;
      if (at == 1) fuHeader |= 0x80;
      if (at + len == nal.size()) fuHeader |= 0x40;
      fu.push_back(std::byte(fuHeader));
      fu.insert(fu.end(), nal.begin() + long(at), nal.begin() + long(at + len));
      out.push_back(std::move(fu));
    }
  }
  return out;
}

}  // namespace brv::rtc
