/*
 * Reads up to 480 frames per call from a strip's ring while holding the queue near a target that
 * follows how unevenly input arrives. `readStripInput` passes the queue length to `decide`, then
 * stays silent, drops frames, or reads 479, 480 or 481 frames and fits them to 480. `lastQueued`
 * ties the calls together: it is the queue expected after a read, from which the next call tells
 * how much arrived. Strips that are not live skip all this and only have a long backlog cut.
 */
#include "audio/engine/drift_control.h"

#include <algorithm>
#include <cstring>

#include "engine/mix/audio_types.h"

namespace brv::audio {

namespace {

constexpr std::int64_t kBlockFrames = 480;
constexpr std::int64_t kNotLiveLimit = 24001;
constexpr std::int64_t kNotLiveKeep = 5760;
constexpr std::int64_t kStarveFrames = 14400;  // 300 ms without input
constexpr std::int64_t kSlotFrames = 48000;    // one second per history slot
constexpr std::int64_t kMaxDrop = 48000;
constexpr std::int64_t kCutBack = 7200;  // 150 ms above the target

void clearHistory(DriftControl& dc) {
  for (auto& w : dc.windows) w.valid = false;
  dc.slot = 0;
  dc.slotBlocks = 0;
}

int readNotLive(AudioRing& ring, float* out) {
  const auto q = static_cast<std::int64_t>(ring.queued());
  // A backlog of 30000 frames loses 24240 and keeps 5760.
  if (q >= kNotLiveLimit) ring.drop(static_cast<std::size_t>(q - kNotLiveKeep));
  return static_cast<int>(ring.read(out, kBlockFrames));
}

struct Decision {
  bool silent = false;
  int adjust = 0;
  std::int64_t drop = 0;
};

Decision decide(DriftControl& dc, std::int64_t q) {
  Decision out;
  // Frames that arrived since the last call: 960 left then and 1440 queued now give 480.
  const std::int64_t d = q - dc.lastQueued;
  if (d >= 1) {
    dc.starve = 0;
  } else if (++dc.starve * kBlockFrames >= kStarveFrames && dc.blocks >= 1) {
    // Thirty blocks in a row without new frames (30 × 480 = 14400) clear the history and start a
    // new warm-up.
    dc.level = 0;
    dc.blocks = 0;
    dc.starve = 0;
    clearHistory(dc);
    dc.warming = true;
  }
  if (dc.blocks == 0 && q == 0) {
    dc.lastQueued = 0;
    out.silent = true;
    return out;
  }
  // The level sums arrivals minus 480 per block, even while nothing is read. The first block is
  // left out, so the queue's initial stock does not count.
  if (dc.blocks > 0) dc.level += std::max<std::int64_t>(d, 0) - kBlockFrames;
  ++dc.blocks;

  DriftControl::Window& cur = dc.windows[static_cast<std::size_t>(dc.slot)];
  if (cur.valid) {
    cur.max = std::max(cur.max, dc.level);
    cur.min = std::min(cur.min, dc.level);
    cur.maxDrop = std::max(cur.maxDrop, cur.max - dc.level);
  } else {
    cur = {dc.level, dc.level, 0, true};
  }
  if (++dc.slotBlocks * kBlockFrames >= kSlotFrames) {
    dc.slotBlocks = 0;
    dc.slot = (dc.slot + 1) % 30;
    dc.windows[static_cast<std::size_t>(dc.slot)].valid = false;
  }

  // The worst drop and the peak over the history, oldest slot first.
  std::int64_t worst = 0;
  std::int64_t peak = 0;
  bool havePeak = false;
  for (int i = 1; i <= 30; ++i) {
    const auto& w = dc.windows[static_cast<std::size_t>((dc.slot + i) % 30)];
    if (!w.valid) continue;
    worst = std::max(worst, w.maxDrop);
    // A fall can span slots: a peak of 960 in an older slot and a low of -480 in this one make
    // 1440.
    if (havePeak) worst = std::max(worst, peak - w.min);
    peak = havePeak ? std::max(peak, w.max) : w.max;
    havePeak = true;
  }
  if (!havePeak) peak = dc.level;
  worst = std::min(worst, kMaxDrop);
  // Two blocks of reserve plus the part of the worst fall that may still come: with a worst of
  // 1440 the target is 2400 at the peak and 1920 once the level is 480 below it.
  const std::int64_t target =
      2 * kBlockFrames + std::max<std::int64_t>(0, worst - (peak - dc.level));

  if (dc.warming) {
    if (dc.blocks * kBlockFrames < kStarveFrames || q < target) {
      dc.lastQueued = q;
      out.silent = true;
      return out;
    }
    dc.warming = false;
    out.drop = q > target + kBlockFrames ? q - target : 0;
  } else {
    // Up to 480 frames above the target nothing is corrected. Beyond that one extra frame per
    // block drains the queue slowly, and below the target one frame less lets it refill.
    const std::int64_t e = q - target;
    if (e > kCutBack)
      out.drop = e;
    else if (e > kBlockFrames)
      out.adjust = 1;
    else if (e < 0)
      out.adjust = -1;
  }
  dc.lastQueued = std::max<std::int64_t>(q - out.drop, 0);
  return out;
}

// m input frames stretched or squeezed onto 480 output frames; the first and
// last frames are kept.
void interpolate(const float* in, int m, int channels, float* out) {
  for (int i = 0; i < kBlockFrames; ++i) {
    const double p = static_cast<double>(m - 1) * i / (kBlockFrames - 1);
    // The limit keeps `b` inside the input: with m = 481 the last output frame has p = 480, so j =
    // 479 and f = 1.
    const int j = std::min(static_cast<int>(p), m - 2);
    const auto f = static_cast<float>(p - j);
    const float* a = in + static_cast<std::size_t>(j) * channels;
    const float* b = a + channels;
    float* o = out + static_cast<std::size_t>(i) * channels;
    for (int c = 0; c < channels; ++c) o[c] = a[c] * (1.0f - f) + b[c] * f;
  }
}

}  // namespace

int readStripInput(AudioRing* ring, int channels, bool live, DriftControl& dc, float* out) {
  if (!ring) return 0;
  if (!live) return readNotLive(*ring, out);

  if (dc.ring != ring) {
    dc.level = dc.lastQueued = dc.blocks = dc.starve = 0;
    clearHistory(dc);
    dc.warming = true;
    dc.ring = ring;
  }
  const Decision d = decide(dc, static_cast<std::int64_t>(ring->queued()));
  if (d.silent) return 0;
  if (d.drop > 0) ring->drop(static_cast<std::size_t>(d.drop));

  if (d.adjust == 0) {
    const auto k = static_cast<std::int64_t>(ring->read(out, kBlockFrames));
    dc.lastQueued = std::max<std::int64_t>(dc.lastQueued - k, 0);
    // After a short read the strip is silent until the queue is back at its target; `blocks` is
    // kept, so the 300 ms wait is not repeated.
    if (k < kBlockFrames) dc.warming = true;
    return static_cast<int>(k);
  }
  const int m = kBlockFrames + d.adjust;
  dc.resample.resize(static_cast<std::size_t>(channels) * (kBlockFrames + 1));
  const auto k = static_cast<int>(ring->read(dc.resample.data(), static_cast<std::size_t>(m)));
  dc.lastQueued = std::max<std::int64_t>(dc.lastQueued - k, 0);
  if (k == m) {
    interpolate(dc.resample.data(), m, channels, out);
    return kBlockFrames;
  }
  dc.warming = true;
  const int n = std::min(k, static_cast<int>(kBlockFrames));
  std::memcpy(out, dc.resample.data(), sizeof(float) * static_cast<std::size_t>(n) * channels);
  return n;
}

}  // namespace brv::audio
