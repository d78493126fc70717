/*
 * Turns the 16-bit transport numbers of received packets into a 64-bit sequence, keeps their
 * arrival times sorted by it, and drains them into feedback packets. Building reports from the
 * base onward, erases what it reported and moves the base past it. Recording and building share
 * this state under one mutex, so they may run on different threads. A number below the base can no
 * longer be reported and is counted as late.
 */
#include "meetings/media/twcc_feedback.h"

#include <limits>

#include "meetings/media/bytes.h"
#include "meetings/rtc/rtp.h"

namespace brv::media {

std::optional<std::uint16_t> transportSequence(const std::uint8_t* data, std::size_t len, int extensionId) {
  if (!data || extensionId <= 0) return std::nullopt;
  const auto h = rtc::rtp::parse(data, len);
  if (!h) return std::nullopt;
  const auto value = rtc::rtp::extension(data, len, *h, extensionId);
  if (!value || value->size() < 2) return std::nullopt;
  return rd16(reinterpret_cast<const std::uint8_t*>(value->data()));
}

void TwccFeedback::packet(const std::uint8_t* data, std::size_t len, int extensionId, std::int64_t arrivalUs) {
  const auto seq16 = transportSequence(data, len, extensionId);
  if (!seq16) return;
  std::lock_guard lock(mutex_);
  std::int64_t seq;
  if (!highestSeq_) {
    seq = std::int64_t(*seq16) + 0x10000;
  } else {
    // The number is placed in the highest one's cycle, then moved by a cycle if that is more than
    // half a cycle away. With the highest at 0x1FFFF, an arriving 2 first becomes 0x10002 and then
    // 0x20002.
    seq = (*highestSeq_ & ~std::int64_t(0xFFFF)) | *seq16;
    if (seq < *highestSeq_ - 0x8000) seq += 0x10000;
    else if (seq > *highestSeq_ + 0x8000) seq -= 0x10000;
  }
  if (!highestSeq_ || seq > *highestSeq_) highestSeq_ = seq;
  if (!baseSeq_) baseSeq_ = seq;
  if (seq < *baseSeq_) {
    ++late;
    return;
  }
  // A duplicate keeps its first arrival time, since emplace does not overwrite.
  arrivals_.emplace(seq, arrivalUs);
  if (arrivals_.size() > 4000) {
    arrivals_.erase(arrivals_.begin());
    baseSeq_ = arrivals_.begin()->first;
  }
}

bool TwccFeedback::build(std::vector<std::uint8_t>& out, std::uint32_t senderSsrc, std::uint32_t mediaSsrc) {
  std::lock_guard lock(mutex_);
  if (arrivals_.empty()) return false;
  const std::int64_t first = std::min(*baseSeq_, arrivals_.begin()->first);
  // The reference counts 64 ms units and the deltas 250 us units. An arrival at 1000000 gives
  // reference 15 and delta (1000000 - 960000) / 250 = 160.
  const std::int64_t reference = arrivals_.begin()->second / 64000;
  std::int64_t running = reference * 64000;
  std::vector<int> statuses;
  std::vector<std::uint8_t> deltas;
  std::int64_t next = first;  // the next number that needs a status
  bool full = false;
  for (auto it = arrivals_.begin(); it != arrivals_.end() && statuses.size() < 500 && !full;) {
    const std::int64_t d = it->second - running;
    const std::int64_t delta = d / 250;
    // A delta beyond 16 bits ends this packet before the gap in front of it is filled; the rest
    // waits for the next build, which takes a new reference.
    if (delta < std::numeric_limits<std::int16_t>::min() || delta > std::numeric_limits<std::int16_t>::max())
      break;
    while (next < it->first) {
      if (statuses.size() >= 500) {
        full = true;
        break;
      }
      statuses.push_back(0);
      ++next;
    }
    if (full || statuses.size() >= 500) break;
    if (delta >= 0 && delta <= 255) {
      statuses.push_back(1);
      deltas.push_back(static_cast<std::uint8_t>(delta));
    } else {
      statuses.push_back(2);
      put16(deltas, static_cast<std::uint16_t>(static_cast<std::int16_t>(delta)));
    }
    // Advancing by the rounded delta, not the real time, keeps rounding errors from adding up.
    running += delta * 250;
    next = it->first + 1;
    it = arrivals_.erase(it);
  }
  if (statuses.empty()) return false;
  const std::int64_t lastHandled = next - 1;
  while (!statuses.empty() && statuses.back() == 0) statuses.pop_back();
  baseSeq_ = lastHandled + 1;
  // Numbers given up as lost only leave a packet of no statuses: it is sent
  // all the same (status count 0, no chunks), and the base has moved past
  // them.
  ++feedbacks;
  reported += statuses.size();
  std::uint64_t zeros = 0;
  for (int s : statuses) zeros += s == 0;
  lost += zeros;

  std::vector<std::uint8_t> pkt{0x8F, 205, 0, 0};
  put32(pkt, senderSsrc);
  put32(pkt, mediaSsrc);
  put16(pkt, static_cast<std::uint32_t>(first & 0xFFFF));
  put16(pkt, static_cast<std::uint32_t>(statuses.size()));
  put24(pkt, static_cast<std::uint32_t>(reference & 0xFFFFFF));
  pkt.push_back(feedbackCount_++);
  for (std::size_t i = 0; i < statuses.size(); i += 7) {
    // Seven two-bit statuses fill a chunk from the top: 1, 0, 2 give 0xD200.
    std::uint32_t chunk = 0xC000;
    for (std::size_t k = 0; k < 7 && i + k < statuses.size(); ++k)
      chunk |= std::uint32_t(statuses[i + k]) << (12 - 2 * k);
    put16(pkt, chunk);
  }
  pkt.insert(pkt.end(), deltas.begin(), deltas.end());
  // The last padding byte holds the padding count: 25 bytes get 0, 0, 3, and the length field
  // becomes 28 / 4 - 1 = 6.
  if (pkt.size() % 4 != 0) {
    const std::size_t pad = 4 - pkt.size() % 4;
    pkt.insert(pkt.end(), pad - 1, 0);
    pkt.push_back(static_cast<std::uint8_t>(pad));
    pkt[0] = 0xAF;
  }
  set16(pkt.data() + 2, static_cast<std::uint32_t>(pkt.size() / 4 - 1));
  out = std::move(pkt);
  return true;
}

}  // namespace brv::media
