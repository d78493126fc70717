/*
 * Puts packets back into sequence, gives up on gaps that last too long, and sets display times for
 * decoded pictures. release() opens a gap when the next number is absent; insert() closes it when
 * that packet arrives and raises the wait that gapTimeout() is derived from, while decay() lowers
 * it again. PlayoutClock shares no state with the buffer.
 */
#include "meetings/media/reorder_buffer.h"

#include <algorithm>

namespace brv::media {

ReorderBuffer::Intake ReorderBuffer::insert(std::uint16_t seq16, std::vector<std::uint8_t>&& bytes,
                                            std::int64_t arrivalUs, bool* recovered) {
  if (recovered) *recovered = false;
  std::int64_t seq;
  if (!highestSeq_) {
    seq = std::int64_t(seq16) + 0x40000;
    nextSeq_ = highestSeq_ = seq;
  } else {
    // Picks the cycle nearest the highest number: after 0x4FFFE, packet 1 first reads as 0x40001,
    // more than 0x8000 behind, and becomes 0x50001.
    seq = (*highestSeq_ & ~std::int64_t(0xFFFF)) | seq16;
    if (seq < *highestSeq_ - 0x8000) seq += 0x10000;
    else if (seq > *highestSeq_ + 0x8000) seq -= 0x10000;
    if (seq > *highestSeq_) highestSeq_ = seq;
  }
  if (seq < *nextSeq_) return Intake::Late;
  if (!buffer_.emplace(seq, std::move(bytes)).second) return Intake::Duplicate;
  if (seq == *nextSeq_ && gapStart_ != 0) {
    if (recovered) *recovered = true;
    reorderWait_ = std::max(reorderWait_, double(arrivalUs - gapStart_));
    gapStart_ = 0;
  } else if (seq < *highestSeq_) {
    if (recovered) *recovered = true;
  }
  return Intake::Accepted;
}

std::int64_t ReorderBuffer::gapTimeout() const {
  const auto w = static_cast<std::int64_t>(1.5 * reorderWait_);
  // The initial wait of 80 ms gives 120 + 30 = 150 ms; the result stays between 60 and 300 ms.
  return w < 30000 ? 60000 : std::min<std::int64_t>(w, 270000) + 30000;
}

void ReorderBuffer::release(std::int64_t t,
                            const std::function<void(std::vector<std::uint8_t>&)>& handOver) {
  const std::int64_t timeout = gapTimeout();
  while (!buffer_.empty()) {
    auto it = buffer_.begin();
    if (it->first == *nextSeq_) {
      std::vector<std::uint8_t> bytes = std::move(it->second);
      // The entry is removed and the next number advanced before the hand-over, so the callback
      // finds the buffer already past this packet.
      buffer_.erase(it);
      ++*nextSeq_;
      handOver(bytes);
    } else if (it->first < *nextSeq_) {
      buffer_.erase(it);
    } else {
      if (gapStart_ == 0) gapStart_ = t;
      // A gap also ends once 3000 packets are held; release then resumes at the oldest of them.
      if (buffer_.size() <= 2999 && t - gapStart_ < timeout) return;
      nextSeq_ = it->first;
      gapStart_ = 0;
    }
  }
}

void ReorderBuffer::decay(std::int64_t now) {
  if (lastDecay_) reorderWait_ = std::max(reorderWait_ - 0.01 * double(now - *lastDecay_), 40000.0);
  lastDecay_ = now;
}

void ReorderBuffer::clear() {
  buffer_.clear();
  highestSeq_.reset();
  nextSeq_.reset();
  gapStart_ = 0;
}

std::int64_t PlayoutClock::displayTime(std::int64_t a, std::int64_t now) {
  if (!samples_.empty() && std::llabs(a - lastPts_) > 3000000) samples_.clear();
  while (!samples_.empty() && samples_.back().offset >= now - a) samples_.pop_back();
  // Larger or equal offsets were removed from the back, so offsets rise through the list and the
  // front is the window's smallest.
  samples_.push_back({a, now - a});
  std::size_t drop = 0;
  while (drop < samples_.size() && samples_[drop].media < a - 5000000) ++drop;
  samples_.erase(samples_.begin(), samples_.begin() + drop);
  const std::int64_t base = samples_.front().offset;
  if (a > 2000000)
    jitter_ = std::max(jitter_ - 0.02 * double(std::max<std::int64_t>(0, a - lastPts_)), double((now - a) - base));
  lastPts_ = a;
  const auto j = static_cast<std::int64_t>(jitter_);
  // The initial jitter of 20 ms gives a margin of 24 ms.
  const std::int64_t margin = j < 4000 ? 8000 : std::min<std::int64_t>(j, 246000) + 4000;
  std::int64_t display = a + base + margin;
  // A picture due more than 400 ms ahead is shown now, and the offsets start afresh.
  if (display - now > 400000) {
    samples_.clear();
    display = now;
  }
  return display;
}

}  // namespace brv::media
