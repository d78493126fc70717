// The ring of the most recent drawn frames with their timings. One thread
// writes at a time (the render thread, or the posting thread without one);
// readers on any thread copy an entry and keep the copy only when its
// sequence word was even and unchanged across the copy. Every field is an
// atomic written between the two sequence stores, so a reader never races
// the writer even when it has to throw its copy away.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace brv::render {

// Bits of a frame's flags.
enum FrameFlag : std::uint16_t {
  kFlywheel = 1,          // the last plan drawn again
  kGenlockPicture = 2,    // clocked frame drawn because a clock frame came
  kGenlockNoPicture = 4,  // clocked frame drawn without a clock frame
  kGenlock = 8,           // clocked mode
  kGuiThread = 16,        // drawn inside `post`, without a render thread
  kMultiviewHeld = 32,    // the multiviews kept their last pictures: the frame before was slow
};

// One frame as copied out of the log.
struct FrameRecord {
  std::int64_t index = -1;
  std::int64_t t = 0;  // steady ns at which the frame's work started
  std::int64_t n = 0;  // frame number
  float render = 0;
  float hooks = 0;
  float other = 0;
  float budget = 0;
  float planAge = -1;
  float pictureWait = -1;
  std::uint16_t dropped = 0;
  std::uint16_t flags = 0;
  // What the frame asked of the GPU device (Gpu::Counts of its drawing).
  std::uint32_t passes = 0;
  std::uint32_t draws = 0;
  std::uint64_t pixels = 0;  // fragments shaded
  std::uint64_t cleared = 0;
  std::uint64_t uploaded = 0;  // bytes
  std::uint64_t readBack = 0;  // bytes
};

class FrameLog {
 public:
  static constexpr std::size_t kSize = 2048;
  // Readers walk 16 entries fewer than the ring holds, so the writer is
  // never about to reuse the oldest slot they look at.
  static constexpr std::int64_t kWalk = 2032;

  FrameLog();

  // Writes the next entry; its index is the count before the write.
  void write(FrameRecord record);
  // Adds to "other" of the newest entry; nothing before the first or for
  // values not above 0.
  void addOther(float ms);
  std::int64_t count() const { return count_.load(std::memory_order_acquire); }

  // Copies record number i: 1 copied, 0 the slot stayed busy, -1 the slot
  // holds another record.
  int read(std::int64_t i, FrameRecord& out) const;
  // The records whose start is not older than `sinceNs`, oldest first.
  std::vector<FrameRecord> snapshot(std::int64_t sinceNs) const;

 private:
  struct Entry {
    std::atomic<std::int32_t> sequence{0};
    std::atomic<std::int64_t> index{-1};
    std::atomic<std::int64_t> t{0};
    std::atomic<std::int64_t> n{0};
    std::atomic<float> render{0}, hooks{0}, other{0}, budget{0}, planAge{-1}, pictureWait{-1};
    std::atomic<std::uint32_t> droppedFlags{0};  // dropped in the low half, flags in the high
    std::atomic<std::uint64_t> passesDraws{0};   // passes in the low half, draws in the high
    std::atomic<std::uint64_t> pixels{0}, cleared{0}, uploaded{0}, readBack{0};
  };

  std::unique_ptr<std::array<Entry, kSize>> ring_;
  std::atomic<std::int64_t> count_{0};
};

// The records of the last `seconds` before `nowNs` as a JSON array text.
QString renderLogJson(const FrameLog& log, double seconds, std::int64_t nowNs);

}  // namespace brv::render
