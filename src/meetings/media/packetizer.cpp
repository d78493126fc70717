/*
 * Prepares encoded frames for sending. An encoder's output is first cut into payloads, by the VP8
 * or the H.264 splitter, and RtpWriter then puts a 12-byte header before each one. Picture id and
 * sequence number live in their objects and carry on from frame to frame, so one object should
 * serve a stream throughout. Header extensions are added afterwards to finished packets, which are
 * rebuilt with the larger header.
 */
#include "meetings/media/packetizer.h"

#include <algorithm>

#include "meetings/media/bytes.h"

namespace brv::media {

Payloads Vp8Packetizer::fragment(const std::uint8_t* frame, std::size_t size, std::size_t maxChunk) {
  // Advances once per frame, before use, so the first frame carries the constructor's value plus
  // one; 0x7FFF wraps to 0.
  pictureId_ = static_cast<std::uint16_t>((pictureId_ + 1) & 0x7FFF);
  Payloads out;
  std::size_t pos = 0;
  // Runs at least once, which gives an empty frame its single fragment. maxChunk must be above
  // zero for pos to advance.
  do {
    const std::size_t n = std::min(maxChunk, size - pos);
    std::vector<std::uint8_t> p;
    p.reserve(4 + n);
    p.push_back(out.empty() ? 0x90 : 0x80);
    p.push_back(0x80);
    // The set top bit announces the 15-bit form: id 0x1234 is written as 0x92 0x34.
    p.push_back(static_cast<std::uint8_t>(0x80 | (pictureId_ >> 8)));
    p.push_back(static_cast<std::uint8_t>(pictureId_ & 0xFF));
    if (n) p.insert(p.end(), frame + pos, frame + pos + n);
    out.push_back(std::move(p));
    pos += n;
  } while (pos < size);
  return out;
}

namespace {

// The NAL units of an Annex B stream (start codes of 3 or 4 bytes).
std::vector<std::pair<const std::uint8_t*, std::size_t>> nalUnits(const std::uint8_t* s, std::size_t n) {
  std::vector<std::pair<const std::uint8_t*, std::size_t>> units;
  std::size_t i = 0, start = std::size_t(-1);
  while (i + 3 <= n) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (start != std::size_t(-1)) {
        // Zeros before a start code belong to the separator, either as the first byte of a 4-byte
        // code or as padding, because a NAL unit can't end in a zero byte.
        std::size_t end = i;
        while (end > start && s[end - 1] == 0) --end;
        units.push_back({s + start, end - start});
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != std::size_t(-1) && start < n) units.push_back({s + start, n - start});
  return units;
}

}  // namespace

Payloads h264Payloads(const std::uint8_t* stream, std::size_t size, std::size_t maxSize) {
  Payloads out;
  for (const auto& [nal, n] : nalUnits(stream, size)) {
    if (n == 0) continue;
    if (n <= maxSize) {
      out.emplace_back(nal, nal + n);
      continue;
    }
    const std::uint8_t indicator = static_cast<std::uint8_t>((nal[0] & 0xE0) | 28);
    const std::uint8_t type = nal[0] & 0x1F;
    // Starts at 1 because the NAL header isn't sent as data: its upper bits go into the indicator
    // and its type into each FU header.
    std::size_t pos = 1;
    // Two bytes go to the indicator and FU header, so maxSize must be above 2. At 1150, a unit of
    // 2500 bytes leaves 2499 to send, in fragments of 1148, 1148 and 203.
    const std::size_t chunk = maxSize - 2;
    while (pos < n) {
      const std::size_t k = std::min(chunk, n - pos);
      std::vector<std::uint8_t> p{indicator,
                                  static_cast<std::uint8_t>(type | (pos == 1 ? 0x80 : 0) | (pos + k == n ? 0x40 : 0))};
      p.insert(p.end(), nal + pos, nal + pos + k);
      out.push_back(std::move(p));
      pos += k;
    }
  }
  return out;
}

std::vector<std::vector<std::uint8_t>> RtpWriter::packets(const Payloads& payloads, std::uint32_t timestamp) {
  std::vector<std::vector<std::uint8_t>> out;
  out.reserve(payloads.size());
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    std::vector<std::uint8_t> p;
    p.reserve(12 + payloads[i].size());
    p.push_back(0x80);
    p.push_back(static_cast<std::uint8_t>((payloadType_ & 0x7F) | (markLast_ && i + 1 == payloads.size() ? 0x80 : 0)));
    // The 16-bit counter wraps from 65535 to 0 by itself, as RTP expects.
    put16(p, seq_++);
    put32(p, timestamp);
    put32(p, ssrc_);
    p.insert(p.end(), payloads[i].begin(), payloads[i].end());
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::uint8_t> layersPayload(int width, int height, int fps, int kbps) {
  std::vector<std::uint8_t> p{0x01, 0x00};
  std::uint32_t b = static_cast<std::uint32_t>(std::max(kbps, 1));
  // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
  // 0x02.
  do {
    std::uint8_t byte = b & 0x7F;
    b >>= 7;
    if (b) byte |= 0x80;
    p.push_back(byte);
  } while (b);
  put16(p, static_cast<std::uint32_t>(width - 1));
  put16(p, static_cast<std::uint32_t>(height - 1));
  p.push_back(static_cast<std::uint8_t>(std::clamp(fps, 1, 255)));
  return p;
}

bool addHeaderExtension(std::vector<std::uint8_t>& packet, int id, const std::vector<std::uint8_t>& payload) {
  // The one-byte form has four bits for the id, with 15 reserved, and four for the length minus
  // one, hence ids 1 to 14 and 1 to 16 bytes.
  if (packet.size() < 12 || id < 1 || id > 14 || payload.empty() || payload.size() > 16) return false;
  const std::size_t csrcEnd = 12 + 4 * std::size_t(packet[0] & 0x0F);
  if (packet.size() < csrcEnd) return false;
  std::vector<std::uint8_t> elements;
  std::size_t rest = csrcEnd;  // where what follows the extension block starts
  if (packet[0] & 0x10) {
    if (csrcEnd + 4 > packet.size() || rd16(packet.data() + csrcEnd) != 0xBEDE) return false;
    // The block's length field counts 32-bit words without its own 4-byte header.
    const std::size_t end = csrcEnd + 4 + 4 * std::size_t(rd16(packet.data() + csrcEnd + 2));
    if (end > packet.size()) return false;
    std::size_t i = csrcEnd + 4, last = i;
    while (i < end) {
      const std::uint8_t b = packet[i];
      if (b == 0) {
        ++i;
        continue;
      }
      // Id 15 ends the parsing, so whatever follows it in the block isn't carried over.
      if ((b >> 4) == 15) break;
      const std::size_t size = std::size_t(b & 0x0F) + 1;
      if (i + 1 + size > end) return false;
      i += 1 + size;
      last = i;
    }
    // Copying stops after the last element, which drops trailing padding; the new element goes
    // there and the padding is made afresh.
    elements.assign(packet.begin() + csrcEnd + 4, packet.begin() + last);
    rest = end;
  }
  // Id 3 with a 4-byte payload gives 0x33.
  elements.push_back(static_cast<std::uint8_t>((id << 4) | (payload.size() - 1)));
  elements.insert(elements.end(), payload.begin(), payload.end());
  while (elements.size() % 4) elements.push_back(0);
  std::vector<std::uint8_t> out(packet.begin(), packet.begin() + csrcEnd);
  out[0] |= 0x10;
  out.push_back(0xBE);
  out.push_back(0xDE);
  put16(out, static_cast<std::uint32_t>(elements.size() / 4));
  out.insert(out.end(), elements.begin(), elements.end());
  out.insert(out.end(), packet.begin() + rest, packet.end());
  // The packet is replaced only here, after all checks, so each early return leaves it as it was.
  packet.swap(out);
  return true;
}

}  // namespace brv::media
