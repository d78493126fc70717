/*
 * Builds, reads and answers RTCP feedback around a stream of RTP packets. The outgoing handlers
 * watch media as it leaves: one counts it for sender reports, the other stores it so that a NACK
 * can be answered later. The incoming handlers walk each control message packet by packet and
 * ignore types they don't handle. Replies go straight to the send callback and are not added to
 * the batch. Where a mutex guards the state, replies are collected or copied under it and sent
 * after its release. No timer runs, so periodic reports depend on traffic passing through.
 */
#include "rtcp_handlers.h"

#include <algorithm>

#include "rtp.h"

namespace brv::rtc {

namespace {

// NTP time as 32 bits of seconds since 1900 above 32 bits of binary fraction. The constant moves
// the Unix epoch back to the NTP one.
uint64_t ntpNow() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  const uint64_t secs = uint64_t(duration_cast<seconds>(since).count()) + 2208988800ULL;
  // The remainder is scaled before the division to keep precision, and the product stays below
  // 2^62. Half a second gives 500000000 * 2^32 / 10^9 = 0x80000000.
  const uint64_t frac = uint64_t((duration_cast<nanoseconds>(since).count() % 1000000000) * (1ULL << 32) / 1000000000);
  return secs << 32 | frac;
}

message_ptr control(binary&& bytes) { return make_message(std::move(bytes), Message::Control); }

// Calls `visit` with each packet of an RTCP compound, bounded by its length.
template <typename F>
void eachRtcp(const Message& m, F&& visit) {
  const auto* d = reinterpret_cast<const uint8_t*>(m.data());
  size_t off = 0;
  while (off + 4 <= m.size()) {
    if ((d[off] >> 6) != 2) return;
    // The length field counts 32-bit words less one, so a field of 2 means 12 bytes. The result is
    // at least 4, so the loop always advances and a visitor can read the first four bytes;
    // anything beyond them needs its own size check.
    const size_t len = 4 * (size_t(rtp::be16(d + off + 2)) + 1);
    // One bad length ends the walk, since the start of the next packet can't be found. Packets
    // visited earlier stay handled.
    if (off + len > m.size()) return;
    visit(d + off, len);
    off += len;
  }
}

}  // namespace

binary RtcpNack::build(uint32_t senderSsrc, uint32_t mediaSsrc, const std::vector<uint16_t>& sequences) {
  // Pairs of (PID, bitmask of the 16 following).
  std::vector<std::pair<uint16_t, uint16_t>> items;
  for (uint16_t s : sequences) {
    if (!items.empty()) {
      // The 16-bit difference survives wraparound: 0 after 65535 gives 1. For 100, 102, 116, 117
      // the first pair is 100 with bits 1 and 15 set (0x8002), and 117, at distance 17, opens a
      // new pair. A repeated base gives 0 and also opens one.
      const uint16_t diff = uint16_t(s - items.back().first);
      if (diff >= 1 && diff <= 16) {
        items.back().second |= uint16_t(1 << (diff - 1));
        continue;
      }
    }
    items.emplace_back(s, 0);
  }
  binary b(12 + 4 * items.size());
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  p[0] = 0x81;
  p[1] = 205;
  // Three fixed words plus one per pair, less one.
  rtp::put16(p + 2, uint16_t(2 + items.size()));
  rtp::put32(p + 4, senderSsrc);
  rtp::put32(p + 8, mediaSsrc);
  for (size_t i = 0; i < items.size(); ++i) {
    rtp::put16(p + 12 + 4 * i, items[i].first);
    rtp::put16(p + 14 + 4 * i, items[i].second);
  }
  return b;
}

std::vector<uint16_t> RtcpNack::read(const uint8_t* d, size_t n, uint32_t* mediaSsrc) {
  std::vector<uint16_t> out;
  if (n < 12 || d[1] != 205 || (d[0] & 0x1F) != 1) return out;
  // Takes the shorter of the buffer and the packet's own length, so trailing bytes are not read as
  // pairs.
  const size_t len = std::min(n, 4 * (size_t(rtp::be16(d + 2)) + 1));
  if (mediaSsrc) *mediaSsrc = rtp::be32(d + 8);
  for (size_t off = 12; off + 4 <= len; off += 4) {
    const uint16_t pid = rtp::be16(d + off);
    const uint16_t blp = rtp::be16(d + off + 2);
    out.push_back(pid);
    // Bit i stands for pid + i + 1, the reverse of build(): pid 100 with mask 0x8002 yields 100,
    // 102 and 116. The cast wraps past 65535.
    for (int i = 0; i < 16; ++i)
      if (blp & (1 << i)) out.push_back(uint16_t(pid + i + 1));
  }
  return out;
}

binary buildPli(uint32_t senderSsrc, uint32_t mediaSsrc) {
  binary b(12);
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  p[0] = 0x81;
  p[1] = 206;
  rtp::put16(p + 2, 2);
  rtp::put32(p + 4, senderSsrc);
  rtp::put32(p + 8, mediaSsrc);
  return b;
}

binary buildRemb(uint32_t senderSsrc, uint32_t mediaSsrc, uint64_t bitrate) {
  uint8_t exp = 0;
  uint64_t mantissa = bitrate;
  // The mantissa has 18 bits, so larger rates are halved until they fit and lose their low bits.
  // 1000000 becomes 250000 with exponent 2.
  while (mantissa > 0x3FFFF) {
    mantissa >>= 1;
    ++exp;
  }
  binary b(24);
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  p[0] = 0x8F;  // format 15: application layer feedback
  p[1] = 206;
  rtp::put16(p + 2, 5);
  rtp::put32(p + 4, senderSsrc);
  rtp::put32(p + 8, 0);
  p[12] = 'R';
  p[13] = 'E';
  p[14] = 'M';
  p[15] = 'B';
  p[16] = 1;
  // Six bits of exponent, then the top two of the mantissa; the lower 16 follow. For 1000000 this
  // byte is 2 << 2 | 3 = 11.
  p[17] = uint8_t(exp << 2 | (mantissa >> 16));
  rtp::put16(p + 18, uint16_t(mantissa));
  rtp::put32(p + 20, mediaSsrc);
  return b;
}

// ---- RtcpSrReporter --------------------------------------------------------

RtcpSrReporter::RtcpSrReporter(std::shared_ptr<RtpPacketizationConfig> config) : rtpConfig(std::move(config)) {}

void RtcpSrReporter::outgoing(message_vector& messages, const message_callback& send) {
  bool rtpLeft = false;
  for (const auto& m : messages) {
    if (!m || m->type != Message::Binary || m->size() < rtp::kHeaderBytes) continue;
    // Counting comes before the once-a-second check, so the totals also cover batches that trigger
    // no report.
    ++packets_;
    octets_ += m->size() - rtp::kHeaderBytes;
    lastTimestamp_ = rtp::be32(reinterpret_cast<const uint8_t*>(m->data()) + 4);
    rtpLeft = true;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!rtpLeft || now - last_ < std::chrono::seconds(1)) return;
  last_ = now;
  const std::string& cname = rtpConfig->cname;
  const size_t sdesItems = 4 + 2 + cname.size() + 1;  // SSRC, CNAME item, end
  // SDES chunks end on a 32-bit boundary. A four-letter CNAME needs 11 bytes and takes 12; the
  // zeroed buffer supplies the end marker and the padding.
  const size_t sdesLen = (sdesItems + 3) / 4 * 4;
  binary b(28 + 4 + sdesLen);
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  p[0] = 0x80;
  p[1] = 200;
  rtp::put16(p + 2, 6);
  rtp::put32(p + 4, rtpConfig->ssrc);
  const uint64_t ntp = ntpNow();
  rtp::put32(p + 8, uint32_t(ntp >> 32));
  rtp::put32(p + 12, uint32_t(ntp));
  rtp::put32(p + 16, lastTimestamp_);
  // The totals are kept in 64 bits, and the report carries their low 32, which wrap.
  rtp::put32(p + 20, uint32_t(packets_));
  rtp::put32(p + 24, uint32_t(octets_));
  uint8_t* s = p + 28;
  s[0] = 0x81;
  s[1] = 202;
  rtp::put16(s + 2, uint16_t(sdesLen / 4));
  rtp::put32(s + 4, rtpConfig->ssrc);
  s[8] = 1;
  s[9] = uint8_t(std::min<size_t>(cname.size(), 255));
  std::copy(cname.begin(), cname.begin() + s[9], s + 10);
  send(control(std::move(b)));
}

// ---- RtcpNackResponder -----------------------------------------------------

RtcpNackResponder::RtcpNackResponder(size_t maxSize) : maxSize_(std::max<size_t>(maxSize, 1)) {}

void RtcpNackResponder::outgoing(message_vector& messages, const message_callback&) {
  std::lock_guard lock(mutex_);
  for (const auto& m : messages) {
    if (!m || m->type != Message::Binary || m->size() < rtp::kHeaderBytes) continue;
    const uint16_t seq = rtp::be16(reinterpret_cast<const uint8_t*>(m->data()) + 2);
    // order_ grows to maxSize_ and then serves as a ring whose oldest entry is at next_. With room
    // for three, packet 4 evicts packet 1 and next_ moves to 1.
    if (order_.size() < maxSize_) {
      order_.push_back(seq);
    } else {
      packets_.erase(order_[next_]);
      order_[next_] = seq;
      next_ = (next_ + 1) % maxSize_;
    }
    packets_[seq] = m;
  }
}

void RtcpNackResponder::setRtx(uint32_t rtxSsrc, std::map<uint8_t, uint8_t> payloadTypes, uint16_t firstSequence) {
  std::lock_guard lock(mutex_);
  rtxSsrc_ = rtxSsrc;
  rtxTypes_ = std::move(payloadTypes);
  rtxSequence_ = firstSequence;
}

binary RtcpNackResponder::buildRtx(const Message& original, uint8_t rtxPayloadType, uint32_t rtxSsrc,
                                   uint16_t rtxSequence) {
  const auto* d = reinterpret_cast<const uint8_t*>(original.data());
  const auto h = rtp::parse(d, original.size());
  if (!h) return {};
  // Two extra bytes hold the original sequence number: a 12-byte header with 100 bytes of payload
  // becomes 114 bytes. CSRCs and header extensions are copied with the header.
  binary out(h->payloadOffset + 2 + h->payloadSize);
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  std::copy(d, d + h->payloadOffset, p);
  p[0] &= uint8_t(~0x20);  // the padding is not carried over
  p[1] = uint8_t((d[1] & 0x80) | (rtxPayloadType & 0x7F));
  rtp::put16(p + 2, rtxSequence);
  rtp::put32(p + 8, rtxSsrc);
  rtp::put16(p + h->payloadOffset, h->sequence);
  std::copy(d + h->payloadOffset, d + h->payloadOffset + h->payloadSize, p + h->payloadOffset + 2);
  return out;
}

message_ptr RtcpNackResponder::again(const message_ptr& original) {
  // Called with mutex_ held.
  if (rtxSsrc_ == 0 || original->size() < rtp::kHeaderBytes) return original;
  const uint8_t pt = reinterpret_cast<const uint8_t*>(original->data())[1] & 0x7F;
  const auto type = rtxTypes_.find(pt);
  if (type == rtxTypes_.end()) return original;
  binary rtx = buildRtx(*original, type->second, rtxSsrc_, rtxSequence_);
  if (rtx.empty()) return original;
  // Advanced only once a packet has been built, so falling back to the original leaves no gap in
  // the RTX numbering.
  ++rtxSequence_;
  ++resentRtx_;
  return make_message(std::move(rtx));
}

void RtcpNackResponder::incoming(message_vector& messages, const message_callback& send) {
  std::vector<message_ptr> again;
  for (const auto& m : messages) {
    if (!m || m->type != Message::Control) continue;
    eachRtcp(*m, [&](const uint8_t* d, size_t n) {
      uint32_t mediaSsrc = 0;
      const auto sequences = RtcpNack::read(d, n, &mediaSsrc);
      // Covers both the lookup in packets_ and the RTX state that again() reads and advances.
      std::lock_guard lock(mutex_);
      for (uint16_t seq : sequences) {
        const auto it = packets_.find(seq);
        if (it == packets_.end() || it->second->size() < rtp::kHeaderBytes) continue;
        // In a bundle one compound packet reaches every track it names.
        if (rtp::be32(reinterpret_cast<const uint8_t*>(it->second->data()) + 8) != mediaSsrc) continue;
        again.push_back(this->again(it->second));
      }
    });
  }
  // Sent without the lock, because outgoing() takes the same mutex and a send leading back there
  // would deadlock.
  for (auto& m : again) {
    ++resent_;
    send(m);
  }
}

// ---- PliHandler ------------------------------------------------------------

PliHandler::PliHandler(std::function<void()> onPli) : onPli_(std::move(onPli)) {}

void PliHandler::incoming(message_vector& messages, const message_callback&) {
  for (const auto& m : messages) {
    if (!m || m->type != Message::Control) continue;
    eachRtcp(*m, [&](const uint8_t* d, size_t n) {
      const int fmt = d[0] & 0x1F;
      // Payload-specific feedback of format 1 is a picture-loss indication and format 4 a full
      // intra request. The callback runs synchronously, once for each matching packet.
      if (n >= 12 && d[1] == 206 && (fmt == 1 || fmt == 4) && onPli_) onPli_();
    });
  }
}

// ---- RtcpReceivingSession --------------------------------------------------

void RtcpReceivingSession::incoming(message_vector& messages, const message_callback& send) {
  std::vector<binary> out;
  {
    std::lock_guard lock(mutex_);
    for (const auto& m : messages) {
      if (!m) continue;
      const auto* d = reinterpret_cast<const uint8_t*>(m->data());
      if (m->type == Message::Control) {
        eachRtcp(*m, [&](const uint8_t* p, size_t n) {
          if (p[1] == 200 && n >= 28) {
            // The middle 32 bits of the NTP time, which a receiver report echoes: seconds
            // 0x11112222 and fraction 0x33334444 give 0x22223333.
            lastSrNtp_ = uint32_t(rtp::be32(p + 8) << 16 | rtp::be32(p + 12) >> 16);
            lastSr_ = std::chrono::steady_clock::now();
          }
        });
        continue;
      }
      const auto h = rtp::parse(d, m->size());
      if (!h) continue;
      ssrc_ = h->ssrc;
      // The signed difference orders sequence numbers across the wrap: 0 after 65535 is +1 and
      // moves the maximum, while 9 after 10 is -1 and doesn't. The first packet sets it
      // unconditionally.
      if (received_ == 0 || int16_t(h->sequence - maxSeq_) > 0) maxSeq_ = h->sequence;
      ++received_;
    }
    const auto now = std::chrono::steady_clock::now();
    // An ssrc_ of zero means no RTP has been seen yet, so there is nothing to report on.
    if (ssrc_ && now - lastRr_ >= std::chrono::seconds(1)) {
      lastRr_ = now;
      binary rr(32);
      auto* p = reinterpret_cast<uint8_t*>(rr.data());
      p[0] = 0x81;
      p[1] = 201;
      rtp::put16(p + 2, 7);
      rtp::put32(p + 4, ownSsrc_);
      rtp::put32(p + 8, ssrc_);
      rtp::put32(p + 16, maxSeq_);
      rtp::put32(p + 24, lastSrNtp_);
      if (lastSr_.time_since_epoch().count()) {
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(now - lastSr_).count();
        // The delay since the last sender report goes out in units of 1/65536 second, so 1.5
        // seconds is 98304. It stays zero until a sender report has arrived.
        rtp::put32(p + 28, uint32_t(delay * 65536 / 1000000));
      }
      out.push_back(std::move(rr));
      // The requested rate is repeated with every receiver report until it is set to zero.
      if (requestedBitrate_) out.push_back(buildRemb(ownSsrc_, ssrc_, requestedBitrate_));
    }
  }
  for (auto& b : out) send(control(std::move(b)));
}

// Returns false until an RTP packet has revealed the SSRC to ask for.
bool RtcpReceivingSession::requestKeyframe(const message_callback& send) {
  uint32_t ssrc;
  {
    std::lock_guard lock(mutex_);
    ssrc = ssrc_;
  }
  if (!ssrc) return false;
  send(control(buildPli(ownSsrc_, ssrc)));
  return true;
}

bool RtcpReceivingSession::requestBitrate(unsigned int bitrate, const message_callback& send) {
  uint32_t ssrc;
  {
    std::lock_guard lock(mutex_);
    // Remembered even before the stream is known; incoming() then sends it with the first report.
    requestedBitrate_ = bitrate;
    ssrc = ssrc_;
  }
  if (ssrc && bitrate) send(control(buildRemb(ownSsrc_, ssrc, bitrate)));
  return true;
}

}  // namespace brv::rtc
