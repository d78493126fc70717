// The sample tables of one track (stts, ctts, stss, stsz, stsc and stco or
// co64) written from the list of its samples and of the chunks they lie in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outputs/enc/iso_box.h"

namespace brv::enc::iso {

struct Sample {
  std::uint32_t size = 0;
  std::uint32_t duration = 0;
  std::int64_t compositionOffset = 0;
  bool sync = true;
};

// Samples [first, first + count) lie one after the other from `offset`.
struct Chunk {
  std::uint64_t offset = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t description = 1;
};

struct TrackSamples {
  std::vector<Sample> samples;
  std::vector<Chunk> chunks;
};

// The sum of the samples' durations.
std::uint64_t mediaDuration(const TrackSamples& track);

// Bytes per audio frame when every sample holds whole frames of one size
// and lasts as many ticks as it holds frames (uncompressed sound at a time
// scale of its sample rate); 0 otherwise.
std::uint32_t frameBytes(const TrackSamples& track);

// Writes the tables into `w`. With `pcmFrameBytes` (from frameBytes) each
// audio frame is a sample of its own, as QuickTime files carry uncompressed
// sound. False, with `error`, when a value does not fit its field.
bool writeSampleTables(Writer& w, const TrackSamples& track, std::uint32_t pcmFrameBytes, std::string* error);

}  // namespace brv::enc::iso
