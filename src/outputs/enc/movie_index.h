// The header index (moov) of a fragmented file: what it says of each track,
// and the regular index built from it and the samples of the fragments
// (full tables, durations and edits, no fragment defaults).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "outputs/enc/fragment_reader.h"
#include "outputs/enc/iso_box.h"

namespace brv::enc::iso {

// One track of the header index, with what its new tables need.
struct TrackInfo {
  std::uint32_t id = 0;
  std::uint32_t timescale = 0;
  std::uint32_t handler = 0;
  std::uint32_t entry = 0;  // first sample description's format
  FragmentedTrack* fragments = nullptr;
  std::uint64_t media = 0;  // media duration, in the track's time scale
  std::uint64_t movie = 0;  // presented duration, in the movie's time scale
  // Edits (duration in the movie's time scale, media time or -1 for an
  // empty edit); written when `edits` is set.
  bool edits = false;
  bool hadEdits = false;
  std::vector<std::pair<std::uint64_t, std::int64_t>> editList;
  std::uint32_t pcmFrameBytes = 0;
};

struct Movie {
  std::uint32_t timescale = 0;
  std::uint64_t duration = 0;
  std::vector<TrackInfo> tracks;
};


// Reads the header index (`bytes` the whole moov box) and the fragment
// defaults of its tracks into `fragments`. False, with `error`, for a file
// that is not fragmented or whose header it cannot read.
bool readMovie(const std::vector<std::uint8_t>& bytes, const Box& moov, Tracks& fragments, Movie* movie,
               std::string* error);
// Works out every track's durations and edits once its samples are known.
bool settleDurations(Movie& movie, std::string* error);
// The regular moov: the header index without mvex, with full tables.
bool buildMoov(const std::vector<std::uint8_t>& bytes, const Box& moov, const Movie& movie,
               std::vector<std::uint8_t>* out, std::string* error);

}  // namespace brv::enc::iso
