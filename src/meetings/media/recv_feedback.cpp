/*
 * Follows one received stream and builds the RTCP that answers it. incoming() passes media
 * messages to media(), which keeps the counters and the list of missing numbers, and notes the
 * time of sender reports; it then ages the list and collects the NACK and the report that are due.
 * This state is guarded by mutex_, while the REMB rate and the NACK count are atomics. The packets
 * go out after the lock is released, so the send function may call back into this object.
 */
#include "meetings/media/recv_feedback.h"

#include <algorithm>
#include <cstdlib>

#include "meetings/media/bytes.h"
#include "meetings/media/clock.h"
#include "meetings/media/rtp.h"

namespace brv::media {

namespace {

constexpr std::uint32_t kSenderSsrc = 1;

bool noReceiverReports() {
  // The environment is read on the first call only; a later change has no effect.
  static const bool off = std::getenv("BRV_RTC_NO_RR") != nullptr;
  return off;
}

}  // namespace

RecvFeedback::RecvFeedback(CodecMap codecs, bool video) : codecs_(std::move(codecs)), video_(video) {}

void RecvFeedback::incoming(const Message* messages, std::size_t count, const RtcpSend& send) {
  incoming(messages, count, send, nowUs());
}

// Runs with mutex_ held by incoming().
void RecvFeedback::media(const std::uint8_t* data, std::size_t len, std::int64_t now) {
  const auto p = parseRtp(data, len);
  if (!p) return;
  if (codecs_.rtx.count(p->payloadType)) {
    // A retransmission starts with the original sequence number in its first two payload bytes. It
    // closes that hole but does not count as received.
    if (p->payloadSize >= 2 && !missing_.empty()) missing_.erase(rd16(data + p->payloadOffset));
    return;
  }
  if (!codecs_.codecs.count(p->payloadType)) return;
  if (p->ssrc == mediaSsrc_) {
    ++received_;
  } else {
    // A new SSRC restarts the counts; received_ begins at 1 because this packet belongs to the new
    // stream.
    mediaSsrc_ = p->ssrc;
    started_ = false;
    missing_.clear();
    expectedPrior_ = 0;
    cycles_ = 0;
    receivedPrior_ = 0;
    received_ = 1;
  }
  if (!started_) {
    started_ = true;
    baseSeq_ = maxSeq_ = p->seq;
    return;
  }
  // The signed 16-bit difference survives the wrap: from 65534 to 1 it is 3, so 65535 and 0 become
  // missing.
  const auto diff = static_cast<std::int16_t>(static_cast<std::uint16_t>(p->seq - maxSeq_));
  if (diff > 0) {
    if (video_) {
      // After a jump of more than 150 numbers the holes are forgotten instead of being requested.
      if (diff > 150) {
        missing_.clear();
      } else {
        for (std::uint16_t s = static_cast<std::uint16_t>(maxSeq_ + 1); s != p->seq; ++s)
          missing_[s] = Missing{now, 0, 0};
      }
    }
    // A forward step to a smaller number is a wrap, counted for the upper half of the extended
    // number.
    if (p->seq < maxSeq_) ++cycles_;
    maxSeq_ = p->seq;
  } else {
    // A late packet fills its hole; the highest number stays.
    missing_.erase(p->seq);
  }
}

void RecvFeedback::incoming(const Message* messages, std::size_t count, const RtcpSend& send,
                            std::int64_t now) {
  std::vector<std::uint16_t> nackList;
  std::vector<std::uint8_t> report;
  std::uint32_t ssrc = 0;
  std::uint16_t maxSeq = 0;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
      const Message& m = messages[i];
      if (!m.data) continue;
      if (!m.control) {
        media(m.data, m.size, now);
        continue;
      }
      if (m.size < 8) continue;
      walkRtcp(m.data, m.size, [&](const std::uint8_t* pkt, std::size_t size) {
        // More than 27 bytes means the sender information is complete. The middle 32 bits of its
        // NTP time are kept, to be echoed in the next report.
        if (pkt[1] == 200 && size > 27 && rd32(pkt + 4) == mediaSsrc_) {
          lastSr_ = rd32(pkt + 10);
          lastSrArrivalUs_ = now;
        }
      });
    }
    for (auto it = missing_.begin(); it != missing_.end();) {
      Missing& e = it->second;
      // With calls coming often enough, a hole is requested at 0, 60 and 120 ms and dropped on the
      // pass after the third request.
      if (now - e.firstUs > 400000 || e.count >= 3) {
        it = missing_.erase(it);
        continue;
      }
      // Zero means not yet requested, so a new hole goes into the NACK of the same call that found
      // it.
      if (e.lastNackUs == 0 || now - e.lastNackUs > 59999) {
        nackList.push_back(it->first);
        e.lastNackUs = now;
        ++e.count;
      }
      ++it;
    }
    if (mediaSsrc_ == 0) return;
    ssrc = mediaSsrc_;
    maxSeq = maxSeq_;
    if (now - lastReportUs_ >= 1000000 && !noReceiverReports()) {
      lastReportUs_ = now;
      report = receiverReport(now);
    }
  }
  if (!nackList.empty()) {
    nacked += nackList.size();
    send(buildNack(ssrc, std::move(nackList), maxSeq));
  }
  if (!report.empty()) send(report);
}

// Needs mutex_ held, and closes the interval: the next report covers only what follows, so a
// report built here should also be sent.
std::vector<std::uint8_t> RecvFeedback::receiverReport(std::int64_t now) {
  // Base 65530, one wrap and highest number 5 give 65541 - 65530 + 1 = 12 expected packets.
  const std::uint32_t expected =
      static_cast<std::uint32_t>(std::uint32_t(cycles_) * 65536u + maxSeq_) - baseSeq_ + 1;
  const std::uint32_t expectedInterval = expected - expectedPrior_;
  const std::int64_t receivedInterval = static_cast<std::int64_t>(received_ - receivedPrior_);
  // Duplicates and late arrivals can make this negative, which is reported as no loss.
  const std::int64_t lostInterval = static_cast<std::int64_t>(expectedInterval) - receivedInterval;
  std::uint32_t fraction = 0;
  // 100 expected and 90 received give 10 * 256 / 100 = 25. Total loss would give 256, too much for
  // the byte, hence the cap.
  if (expectedInterval != 0 && lostInterval >= 1)
    fraction = static_cast<std::uint32_t>(std::min<std::int64_t>(255, lostInterval * 256 / expectedInterval));
  std::int64_t cumulative = static_cast<std::int64_t>(expected) - static_cast<std::int64_t>(received_);
  cumulative = cumulative > 0 ? std::min<std::int64_t>(cumulative, 0xFFFFFF) : 0;
  expectedPrior_ = expected;
  receivedPrior_ = received_;

  std::vector<std::uint8_t> out;
  // 32 bytes of receiver report plus 24 of REMB.
  out.reserve(56);
  out.push_back(0x81);
  out.push_back(201);
  // RTCP lengths count 32-bit words less one: 8 words are written as 7.
  put16(out, 7);
  put32(out, kSenderSsrc);
  put32(out, mediaSsrc_);
  out.push_back(static_cast<std::uint8_t>(fraction));
  put24(out, static_cast<std::uint32_t>(cumulative));
  put16(out, cycles_);
  put16(out, maxSeq_);
  put32(out, 0);
  put32(out, lastSr_);
  // The delay since the sender report in 1/65536 s: half a second becomes 32768. It is 0 while no
  // sender report has come.
  put32(out, lastSrArrivalUs_ ? static_cast<std::uint32_t>((now - lastSrArrivalUs_) * 65536 / 1000000) : 0);
  if (const std::uint32_t bitrate = bitrate_.load(); bitrate != 0) {
    int exponent = 0;
    std::uint32_t mantissa = 0;
    rembMantissa(bitrate, &exponent, &mantissa);
    out.push_back(0x8F);
    out.push_back(206);
    put16(out, 5);
    put32(out, kSenderSsrc);
    put32(out, 0);
    out.insert(out.end(), {'R', 'E', 'M', 'B'});
    out.push_back(1);
    // The exponent sits above the 18 mantissa bits, after the count of one SSRC.
    put24(out, (std::uint32_t(exponent) << 18) | mantissa);
    put32(out, mediaSsrc_);
  }
  return out;
}

bool RecvFeedback::requestKeyframe(const RtcpSend& send) {
  std::uint32_t ssrc;
  {
    std::lock_guard lock(mutex_);
    ssrc = mediaSsrc_;
  }
  if (ssrc == 0) return false;
  send(buildPli(ssrc));
  return true;
}

bool RecvFeedback::requestBitrate(unsigned bitsPerSecond) {
  // Nothing is sent here; the value travels with the next receiver report.
  bitrate_ = bitsPerSecond;
  return true;
}

std::size_t RecvFeedback::missingCount() const {
  std::lock_guard lock(mutex_);
  return missing_.size();
}

std::uint32_t RecvFeedback::mediaSsrc() const {
  std::lock_guard lock(mutex_);
  return mediaSsrc_;
}

std::vector<std::uint8_t> buildPli(std::uint32_t mediaSsrc) {
  std::vector<std::uint8_t> out{0x81, 206};
  put16(out, 2);
  put32(out, kSenderSsrc);
  put32(out, mediaSsrc);
  return out;
}

std::vector<std::uint8_t> buildNack(std::uint32_t mediaSsrc, std::vector<std::uint16_t> seqs,
                                    std::uint16_t maxSeq) {
  // Signed distance keeps the order across the wrap: with maxSeq 2, 65535 is at -3 and 1 at -1, so
  // 65535 comes first.
  auto distance = [maxSeq](std::uint16_t s) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(s - maxSeq));
  };
  std::sort(seqs.begin(), seqs.end(),
            [&](std::uint16_t a, std::uint16_t b) { return distance(a) < distance(b); });
  std::vector<std::pair<std::uint16_t, std::uint16_t>> items;
  for (std::uint16_t s : seqs) {
    if (!items.empty()) {
      const std::uint16_t d = static_cast<std::uint16_t>(s - items.back().first);
      if (d >= 1 && d <= 16) {
        // 100, 101 and 103 become one item with id 100 and mask 0x0005.
        items.back().second |= static_cast<std::uint16_t>(1u << (d - 1));
        continue;
      }
    }
    items.push_back({s, 0});
  }
  std::vector<std::uint8_t> out{0x81, 205};
  // Three leading words plus one per item, less one.
  put16(out, static_cast<std::uint32_t>(items.size() + 2));
  put32(out, kSenderSsrc);
  put32(out, mediaSsrc);
  for (const auto& [id, mask] : items) {
    put16(out, id);
    put16(out, mask);
  }
  return out;
}

void rembMantissa(std::uint32_t bitrate, int* exponent, std::uint32_t* mantissa) {
  int e = 0;
  // 1000000 is halved twice to 250000 with exponent 2. Bits shifted out are lost, so the coded
  // rate never exceeds the requested one.
  while (bitrate > 0x3FFFF) {
    bitrate >>= 1;
    ++e;
  }
  *exponent = e;
  *mantissa = bitrate;
}

}  // namespace brv::media
