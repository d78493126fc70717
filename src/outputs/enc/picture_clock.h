// The picture clock of an encoder session: one picture for every output
// period, whatever the compositor delivers. A picture lands on the frame
// slot of its capture time; slots that pass their time without a picture
// repeat the last one, a picture whose slot was already filled goes out on
// the next slot unless a newer one takes its place, and keyframes fall on
// every GOP's first slot. Times are passed in, so the clock runs as well on
// a test's virtual time as on the steady clock.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "outputs/enc/frame_pacer.h"
#include "outputs/enc/types.h"

namespace brv::enc {

class PictureClock {
 public:
  using FramePtr = std::shared_ptr<const CapturedFrame>;

  // One output slot to encode: `frame` with frame number `pts`.
  struct Slot {
    FramePtr frame;
    std::int64_t pts = 0;
    bool repeat = false;    // the picture of the slot before, again
    bool keyframe = false;  // the first slot of a GOP
  };

  // How many periods a slot waits for its picture before it is repeated.
  static constexpr double kLatePeriods = 3.0;

  PictureClock(int fpsNum, int fpsDen, double latePeriods = kLatePeriods);

  // Slots between keyframes; 0 or less marks none.
  void setGop(int frames) { gop_ = frames; }
  // The capture time of slot 0. The first picture sets it when nobody did.
  void setOrigin(std::int64_t t0Us);
  bool hasOrigin() const { return originSet_; }

  // A picture captured at its `timeUs` reached the session at `arrivedUs`:
  // appends the slots it fills to `out`.
  void picture(FramePtr frame, std::int64_t arrivedUs, std::vector<Slot>& out);
  // Appends the slots whose time passed by `nowUs` without a picture.
  void tick(std::int64_t nowUs, std::vector<Slot>& out);
  // At the end: a held picture gets its slot, then the slots that began
  // before `nowUs` repeat the last picture, so that the output lasts as
  // long as it ran and sessions with one origin end together.
  void finish(std::vector<Slot>& out, std::int64_t nowUs = INT64_MIN);

  // When `tick` next has a slot to fill; INT64_MAX before the first picture.
  std::int64_t nextDueUs() const;
  std::int64_t nextPts() const { return next_; }
  std::int64_t duplicated() const { return duplicated_; }
  std::int64_t dropped() const { return dropped_; }

 private:
  void emit(const FramePtr& frame, bool repeat, std::vector<Slot>& out);
  // A picture not shown counts as dropped unless captures simply come
  // faster than the output rate.
  void countDrop();
  // When slot `slot` is due, `late` periods after its own time.
  std::int64_t dueUs(std::int64_t slot, double late) const;

  double periodUs_;
  double late_;
  int gop_ = 0;
  FramePacer pacer_;
  bool originSet_ = false;
  std::int64_t t0_ = 0;
  bool started_ = false;       // a picture came
  std::int64_t offsetUs_ = 0;  // arrival minus capture time of the first picture
  std::int64_t next_ = 0;      // the next slot to fill
  FramePtr last_;              // the picture of the last filled slot
  FramePtr held_;              // a late picture waiting for the next slot
  std::int64_t duplicated_ = 0;
  std::int64_t dropped_ = 0;
};

}  // namespace brv::enc
