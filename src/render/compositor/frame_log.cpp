/*
 * Keeps per-frame measurements in a fixed ring that a single writer overwrites in place while
 * readers copy records out without a lock. Each entry carries a sequence number, odd while its
 * fields change and even when they are whole, and a reader discards a copy if that number moved
 * meanwhile. The writer adds a record first and may then add further time to that newest one.
 * Readers walk back from the newest record to a start time, and the result can be turned into a
 * JSON array, oldest first.
 */
#include "render/compositor/frame_log.h"

#include <algorithm>

namespace brv::render {

FrameLog::FrameLog() : ring_(std::make_unique<std::array<Entry, kSize>>()) {}

// Must not run at the same time as itself or addOther: the count is read and stored back in
// separate steps, so two writers would claim the same index and slot.
void FrameLog::write(FrameRecord r) {
  const std::int64_t i = count_.load(std::memory_order_relaxed);
  Entry& e = (*ring_)[static_cast<std::size_t>(i) % kSize];
  // The acquire keeps the field stores below after the odd sequence, and
  // reads from the release of a reader's last check (read), so what that
  // reader copied comes before what is written now.
  const std::int32_t seq = e.sequence.fetch_add(1, std::memory_order_acquire);
  // Tells read which lap of the ring the slot now holds.
  e.index.store(i, std::memory_order_relaxed);
  e.t.store(r.t, std::memory_order_relaxed);
  e.n.store(r.n, std::memory_order_relaxed);
  e.render.store(r.render, std::memory_order_relaxed);
  e.hooks.store(r.hooks, std::memory_order_relaxed);
  // The slot may still carry time from the record it held a lap ago; addOther starts from zero.
  e.other.store(0, std::memory_order_relaxed);
  e.budget.store(r.budget, std::memory_order_relaxed);
  e.planAge.store(r.planAge, std::memory_order_relaxed);
  e.pictureWait.store(r.pictureWait, std::memory_order_relaxed);
  // Two values in one word: dropped 3 and flags 2 are stored as 0x00020003, and read takes them
  // apart again.
  e.droppedFlags.store(r.dropped | (std::uint32_t{r.flags} << 16), std::memory_order_relaxed);
  e.passesDraws.store(r.passes | (std::uint64_t{r.draws} << 32), std::memory_order_relaxed);
  e.pixels.store(r.pixels, std::memory_order_relaxed);
  e.cleared.store(r.cleared, std::memory_order_relaxed);
  e.uploaded.store(r.uploaded, std::memory_order_relaxed);
  e.readBack.store(r.readBack, std::memory_order_relaxed);
  e.sequence.store(seq + 2, std::memory_order_release);
  // Raised last, so the count never includes a record still being filled.
  count_.store(i + 1, std::memory_order_release);
}

void FrameLog::addOther(float ms) {
  const std::int64_t c = count_.load(std::memory_order_relaxed);
  // Written as a negation so that NaN is turned away along with zero and negative times.
  if (c <= 0 || !(ms > 0)) return;
  Entry& e = (*ring_)[static_cast<std::size_t>(c - 1) % kSize];
  const std::int32_t seq = e.sequence.fetch_add(1, std::memory_order_acquire);
  e.other.store(e.other.load(std::memory_order_relaxed) + ms, std::memory_order_relaxed);
  e.sequence.store(seq + 2, std::memory_order_release);
}

// Returns 1 with `out` filled, 0 when eight tries all met a write, and -1 when the slot holds
// another index; `out` is left alone unless the result is 1.
int FrameLog::read(std::int64_t i, FrameRecord& out) const {
  Entry& e = (*ring_)[static_cast<std::size_t>(i) % kSize];
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::int32_t before = e.sequence.load(std::memory_order_acquire);
    if (before & 1) continue;
    FrameRecord r;
    r.index = e.index.load(std::memory_order_relaxed);
    r.t = e.t.load(std::memory_order_relaxed);
    r.n = e.n.load(std::memory_order_relaxed);
    r.render = e.render.load(std::memory_order_relaxed);
    r.hooks = e.hooks.load(std::memory_order_relaxed);
    r.other = e.other.load(std::memory_order_relaxed);
    r.budget = e.budget.load(std::memory_order_relaxed);
    r.planAge = e.planAge.load(std::memory_order_relaxed);
    r.pictureWait = e.pictureWait.load(std::memory_order_relaxed);
    const std::uint32_t word = e.droppedFlags.load(std::memory_order_relaxed);
    const std::uint64_t passesDraws = e.passesDraws.load(std::memory_order_relaxed);
    r.pixels = e.pixels.load(std::memory_order_relaxed);
    r.cleared = e.cleared.load(std::memory_order_relaxed);
    r.uploaded = e.uploaded.load(std::memory_order_relaxed);
    r.readBack = e.readBack.load(std::memory_order_relaxed);
    // Checked again by a read-modify-write that changes nothing: its release
    // keeps the loads above before it, where a plain load would need a fence.
    if (e.sequence.fetch_add(0, std::memory_order_release) != before) continue;
    // Judged only once the copy is known to be whole.
    if (r.index != i) return -1;
    r.dropped = static_cast<std::uint16_t>(word & 0xffff);
    r.flags = static_cast<std::uint16_t>(word >> 16);
    r.passes = static_cast<std::uint32_t>(passesDraws & 0xffffffffu);
    r.draws = static_cast<std::uint32_t>(passesDraws >> 32);
    out = r;
    return 1;
  }
  return 0;
}

std::vector<FrameRecord> FrameLog::snapshot(std::int64_t sinceNs) const {
  const std::int64_t c = count();
  const std::int64_t oldest = c >= kWalk ? c - kWalk : 0;
  std::vector<FrameRecord> out;
  out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(c - oldest, 1024)));
  for (std::int64_t i = c - 1; i >= oldest; --i) {
    FrameRecord r;
    const int got = read(i, r);
    // Slots are overwritten in index order, so once one is gone all older ones are too.
    if (got < 0) break;
    // One busy entry is left out, so the result may have a gap.
    if (got == 0) continue;
    if (r.t < sinceNs) break;
    out.push_back(r);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

QString renderLogJson(const FrameLog& log, double seconds, std::int64_t nowNs) {
  const auto records = log.snapshot(nowNs - static_cast<std::int64_t>(seconds * 1e9));
  QString out = QStringLiteral("[");
  std::int64_t previous = 0;
  bool first = true;
  for (const FrameRecord& r : records) {
    if (!first) out += QLatin1Char(',');
    // In milliseconds since the record listed before, -1 for the first: times of 100000000 and
    // 120000000 ns give 20.000. A skipped record makes the interval span both frames.
    const double interval = first ? -1.0 : (r.t - previous) / 1e6;
    out += QStringLiteral(
               "{\"t\":%1,\"n\":%2,\"render\":%3,\"hooks\":%4,\"other\":%5,\"interval\":%6,"
               "\"budget\":%7,\"planAge\":%8,\"pictureWait\":%9,\"dropped\":%10,\"flags\":%11,")
               .arg((r.t - nowNs) / 1e6, 0, 'f', 2)
               .arg(r.n)
               .arg(r.render, 0, 'f', 3)
               .arg(r.hooks, 0, 'f', 3)
               .arg(r.other, 0, 'f', 3)
               .arg(interval, 0, 'f', 3)
               .arg(r.budget, 0, 'f', 3)
               .arg(r.planAge, 0, 'f', 2)
               .arg(r.pictureWait, 0, 'f', 2)
               .arg(r.dropped)
               .arg(r.flags);
    out += QStringLiteral("\"passes\":%1,\"draws\":%2,\"pixels\":%3,\"cleared\":%4,\"uploaded\":%5,"
                          "\"readBack\":%6}")
               .arg(r.passes)
               .arg(r.draws)
               .arg(r.pixels)
               .arg(r.cleared)
               .arg(r.uploaded)
               .arg(r.readBack);
    previous = r.t;
    first = false;
  }
  out += QLatin1Char(']');
  return out;
}

}  // namespace brv::render
