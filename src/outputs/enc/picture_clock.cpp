#include "outputs/enc/picture_clock.h"

#include <algorithm>

#include "outputs/enc/clock.h"

namespace brv::enc {

PictureClock::PictureClock(int fpsNum, int fpsDen, double latePeriods)
    : periodUs_(1e6 * std::max(1, fpsDen) / std::max(1, fpsNum)), late_(latePeriods) {}

void PictureClock::setOrigin(std::int64_t t0Us) {
  if (originSet_) return;
  t0_ = t0Us;
  originSet_ = true;
}

void PictureClock::emit(const FramePtr& frame, bool repeat, std::vector<Slot>& out) {
  Slot slot;
  slot.frame = frame;
  slot.pts = next_;
  slot.repeat = repeat;
  slot.keyframe = gop_ > 0 && next_ % gop_ == 0;
  out.push_back(std::move(slot));
  next_ += 1;
  if (repeat) duplicated_ += 1;
  last_ = frame;
}

void PictureClock::countDrop() {
  if (pacer_.interval() > 0.75) dropped_ += 1;
}

void PictureClock::picture(FramePtr frame, std::int64_t arrivedUs, std::vector<Slot>& out) {
  if (!frame) return;
  setOrigin(frame->timeUs);
  const double b = static_cast<double>(frame->timeUs - t0_) / periodUs_;
  const FramePacer::Step step = pacer_.next(b);
  std::int64_t slot = step.pts;
  if (!started_) {
    // The first picture sits on the slot of its own time after an origin
    // set by another session; the slots before it show it too.
    started_ = true;
    offsetUs_ = arrivedUs - frame->timeUs;
    slot = std::max<std::int64_t>(0, roundHalfAway(b));
  } else if (!step.encode) {
    // Not newer than the picture already shown.
    if (step.dropped > 0) dropped_ += step.dropped;
    return;
  }
  pacer_.commit(slot);
  if (slot < next_) {
    // Late: its slot went out as a repeat. It waits for the next slot's
    // time, unless a newer picture comes first.
    if (held_) countDrop();
    held_ = std::move(frame);
    return;
  }
  if (held_ && next_ == slot) {
    countDrop();
    held_.reset();
  }
  while (next_ < slot) {
    if (held_) {
      emit(held_, false, out);
      held_.reset();
    } else {
      emit(last_ ? last_ : frame, true, out);
    }
  }
  emit(frame, false, out);
}

std::int64_t PictureClock::dueUs(std::int64_t slot, double late) const {
  const double at = (static_cast<double>(slot) + late) * periodUs_;
  return t0_ + offsetUs_ + static_cast<std::int64_t>(at);
}

std::int64_t PictureClock::nextDueUs() const {
  if (!last_ && !held_) return INT64_MAX;
  return dueUs(next_, late_);
}

void PictureClock::tick(std::int64_t nowUs, std::vector<Slot>& out) {
  while (nowUs >= nextDueUs()) {
    if (held_) {
      emit(held_, false, out);
      held_.reset();
    } else {
      emit(last_, true, out);
    }
  }
}

void PictureClock::finish(std::vector<Slot>& out, std::int64_t nowUs) {
  if (held_) {
    emit(held_, false, out);
    held_.reset();
  }
  if (!last_) return;
  // The end is counted on the capture times, not on when this session's
  // pictures arrive: sessions stopped together (a take's files) end on the
  // same slot however long their pictures take to reach them. A slot that
  // begins at the stop itself lies after the end: with it the pictures
  // would last a period longer than the recording ran, and its sound.
  while (t0_ + static_cast<std::int64_t>(static_cast<double>(next_) * periodUs_) < nowUs)
    emit(last_, true, out);
}

}  // namespace brv::enc
