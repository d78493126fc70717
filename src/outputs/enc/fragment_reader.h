// The samples of a fragmented file, gathered from its fragment headers
// (moof with its traf, tfhd, tfdt and trun boxes) and the track defaults of
// its header index (trex).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outputs/enc/sample_tables.h"

namespace brv::enc::iso {

struct TrackDefaults {
  std::uint32_t description = 1;
  std::uint32_t duration = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
};

struct FragmentedTrack {
  TrackDefaults defaults;
  TrackSamples samples;
  bool started = false;
  std::uint64_t startTime = 0;  // decode time of the first sample
  std::uint64_t nextTime = 0;   // decode time just after the last sample
};

using Tracks = std::map<std::uint32_t, FragmentedTrack>;

// Reads a trex payload into the defaults of its track; false when it is
// cut short.
bool readTrex(const std::uint8_t* payload, std::size_t size, Tracks& tracks);

// Adds the samples of one moof (`bytes` the whole box, found at
// `moofOffset` in the file) to their tracks. False, with `error`, for a
// track the header does not know, a box inside it that it cannot read, or
// decode times that run backwards.
bool readMoof(const std::vector<std::uint8_t>& bytes, std::uint32_t headerSize, std::uint64_t moofOffset,
              Tracks& tracks, std::string* error);

}  // namespace brv::enc::iso
