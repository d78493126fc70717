/*
 * Turns the collected samples and chunks of one track into the sample tables of a regular MP4
 * index, appended to a Writer. Each run goes one of two ways: with a PCM frame size, every audio
 * frame becomes a table sample of one tick; without it, the samples are written as they came, with
 * composition offsets and sync marks. Both ways fill the per-chunk counts that the chunk tables,
 * written last, depend on. The frame size and the summed duration come from separate helpers over
 * the same samples.
 */
#include "outputs/enc/sample_tables.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace brv::enc::iso {

namespace {

// Runs of equal values: (how many, value).
template <typename T>
std::vector<std::pair<std::uint32_t, T>> runs(const std::vector<T>& values) {
  // Durations 512, 512, 1024 become (2, 512), (1, 1024). Only neighbours merge, so sample order
  // survives.
  std::vector<std::pair<std::uint32_t, T>> out;
  for (const T& v : values) {
    if (!out.empty() && out.back().second == v)
      out.back().first += 1;
    else
      out.emplace_back(1, v);
  }
  return out;
}

void writeStts(Writer& w, const std::vector<std::uint32_t>& durations) {
  const auto r = runs(durations);
  const auto box = w.openFull(fourcc("stts"), 0, 0);
  w.u32(static_cast<std::uint32_t>(r.size()));
  for (const auto& [count, delta] : r) {
    w.u32(count);
    w.u32(delta);
  }
  w.close(box);
}

bool writeCtts(Writer& w, const TrackSamples& t, std::string* error) {
  std::vector<std::int64_t> offsets;
  offsets.reserve(t.samples.size());
  bool any = false;
  // Both start at 0, so `low` drops below it only for a negative offset and `high` is never
  // negative when cast below.
  std::int64_t low = 0, high = 0;
  for (const auto& s : t.samples) {
    offsets.push_back(s.compositionOffset);
    any = any || s.compositionOffset != 0;
    low = std::min(low, s.compositionOffset);
    high = std::max(high, s.compositionOffset);
  }
  // Without a ctts box, readers take composition time as equal to decode time.
  if (!any) return true;
  // Negative offsets are timed differently by readers of fragments and of
  // regular files, so such a file is left fragmented rather than made to
  // play shifted.
  if (low < 0) return failWith(error, "negative composition offsets cannot be finished");
  if (static_cast<std::uint64_t>(high) > kMaxU32) return failWith(error, "a composition offset does not fit the table");
  const auto r = runs(offsets);
  const auto box = w.openFull(fourcc("ctts"), 0, 0);
  w.u32(static_cast<std::uint32_t>(r.size()));
  for (const auto& [count, offset] : r) {
    w.u32(count);
    w.u32(static_cast<std::uint32_t>(offset));
  }
  w.close(box);
  return true;
}

void writeStss(Writer& w, const TrackSamples& t) {
  std::vector<std::uint32_t> sync;
  for (std::size_t i = 0; i < t.samples.size(); ++i)
    if (t.samples[i].sync) sync.push_back(static_cast<std::uint32_t>(i + 1));
  // Leaving stss out says that all samples are sync samples; a box with zero entries would say
  // that none is.
  if (sync.size() == t.samples.size()) return;  // every sample is a sync sample
  const auto box = w.openFull(fourcc("stss"), 0, 0);
  w.u32(static_cast<std::uint32_t>(sync.size()));
  for (const auto n : sync) w.u32(n);
  w.close(box);
}

void writeStsz(Writer& w, const std::vector<std::uint32_t>& sizes, std::uint32_t fixed, std::uint64_t count) {
  const auto box = w.openFull(fourcc("stsz"), 0, 0);
  // A non-zero size field stands for every sample and no list follows; 0 announces one size per
  // sample.
  if (fixed > 0 || sizes.empty()) {
    w.u32(fixed);
    w.u32(static_cast<std::uint32_t>(count));
  } else {
    const bool same = std::all_of(sizes.begin(), sizes.end(), [&](std::uint32_t s) { return s == sizes[0]; });
    w.u32(same ? sizes[0] : 0);
    w.u32(static_cast<std::uint32_t>(sizes.size()));
    if (!same)
      for (const auto s : sizes) w.u32(s);
  }
  w.close(box);
}

// `perChunk` is what stsc counts in each chunk: samples, or audio frames.
void writeStscStco(Writer& w, const TrackSamples& t, const std::vector<std::uint32_t>& perChunk) {
  auto box = w.openFull(fourcc("stsc"), 0, 0);
  // The entry count is known only after the loop, so a zero holds its place here and is
  // overwritten big-endian below.
  const std::size_t countAt = w.bytes.size();
  w.u32(0);
  std::uint32_t entries = 0;
  for (std::size_t i = 0; i < t.chunks.size(); ++i) {
    // An entry holds until the next one's first chunk, numbered from 1: counts 30, 30, 12 with one
    // description give entries for chunks 1 and 3.
    if (i > 0 && perChunk[i] == perChunk[i - 1] && t.chunks[i].description == t.chunks[i - 1].description) continue;
    w.u32(static_cast<std::uint32_t>(i + 1));
    w.u32(perChunk[i]);
    w.u32(t.chunks[i].description);
    entries += 1;
  }
  for (int i = 0; i < 4; ++i) w.bytes[countAt + i] = static_cast<std::uint8_t>(entries >> (24 - 8 * i));
  w.close(box);

  // One offset beyond 32 bits switches the whole table to co64, as entries share one width.
  const bool wide = std::any_of(t.chunks.begin(), t.chunks.end(), [](const Chunk& c) { return c.offset > kMaxU32; });
  box = w.openFull(fourcc(wide ? "co64" : "stco"), 0, 0);
  w.u32(static_cast<std::uint32_t>(t.chunks.size()));
  for (const auto& c : t.chunks) {
    if (wide)
      w.u64(c.offset);
    else
      w.u32(static_cast<std::uint32_t>(c.offset));
  }
  w.close(box);
}

}  // namespace

std::uint64_t mediaDuration(const TrackSamples& track) {
  std::uint64_t sum = 0;
  for (const auto& s : track.samples) sum += s.duration;
  return sum;
}

std::uint32_t frameBytes(const TrackSamples& track) {
  if (track.samples.empty() || track.samples[0].duration == 0) return 0;
  const Sample& first = track.samples[0];
  if (first.size % first.duration != 0) return 0;
  const std::uint64_t k = first.size / first.duration;
  if (k == 0) return 0;
  // One mismatch rejects the track. With 4096 bytes over 1024 ticks k is 4, so a last sample of
  // 100 ticks must have 400 bytes.
  for (const auto& s : track.samples)
    if (static_cast<std::uint64_t>(s.duration) * k != s.size || s.compositionOffset != 0 || !s.sync) return 0;
  return static_cast<std::uint32_t>(k);
}

bool writeSampleTables(Writer& w, const TrackSamples& t, std::uint32_t pcmFrameBytes, std::string* error) {
  if (t.samples.size() > kMaxU32 || t.chunks.size() > kMaxU32) {
    *error = "too many samples for the tables";
    return false;
  }
  std::vector<std::uint32_t> perChunk;
  perChunk.reserve(t.chunks.size());
  if (pcmFrameBytes > 0) {
    std::uint64_t frames = 0;
    for (const auto& c : t.chunks) {
      std::uint64_t inChunk = 0;
      // A tick is one frame here, so the summed durations are the chunk's frame count.
      for (std::uint32_t i = c.first; i < c.first + c.count; ++i) inChunk += t.samples[i].duration;
      if (inChunk > kMaxU32) {
        *error = "too many audio frames in one fragment";
        return false;
      }
      perChunk.push_back(static_cast<std::uint32_t>(inChunk));
      frames += inChunk;
    }
    if (frames > kMaxU32) {
      *error = "too many audio frames for the tables";
      return false;
    }
    writeStts(w, frames > 0 ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{});
    if (frames > 0) {
      // One run of `frames` samples lasting one tick each.
      const std::size_t at = w.bytes.size() - 8;
      // The single entry ends the box as count then delta, so the count, written as 1, sits eight
      // bytes from the end. Patching it avoids building a vector with an element per frame.
      for (int i = 0; i < 4; ++i) w.bytes[at + i] = static_cast<std::uint8_t>(frames >> (24 - 8 * i));
    }
    writeStsz(w, {}, pcmFrameBytes, frames);
  } else {
    std::vector<std::uint32_t> durations, sizes;
    durations.reserve(t.samples.size());
    sizes.reserve(t.samples.size());
    for (const auto& s : t.samples) {
      durations.push_back(s.duration);
      sizes.push_back(s.size);
    }
    writeStts(w, durations);
    // This fails before opening its box, but stts is already in `w` by then.
    if (!writeCtts(w, t, error)) return false;
    writeStss(w, t);
    writeStsz(w, sizes, 0, sizes.size());
    for (const auto& c : t.chunks) perChunk.push_back(c.count);
  }
  writeStscStco(w, t, perChunk);
  return true;
}

}  // namespace brv::enc::iso
