/*
 * Walks the traf boxes of a moof and turns each run of samples into Sample entries plus one Chunk
 * with its place in the file. Defaults flow from readTrex into the track, from there into a Traf
 * that readTfhd adjusts, and then into readTrun. So the trex boxes have to be read before the
 * first moof, and the moofs in file order, because each track's nextTime carries on from one
 * fragment to the next.
 */
#include "outputs/enc/fragment_reader.h"

#include <limits>

namespace brv::enc::iso {

namespace {

// A sample that depends on others (sample_is_non_sync_sample).
constexpr std::uint32_t kNonSync = 0x10000;

// What one tfhd settles for the runs after it. The defaults are a copy, so an override here does
// not reach the track's next fragment.
struct Traf {
  std::uint32_t track = 0;
  std::uint32_t flags = 0;
  std::uint64_t base = 0;
  TrackDefaults defaults;
  bool hasTime = false;
  std::uint64_t time = 0;
};

bool readTfhd(Reader r, const Tracks& tracks, Traf* traf) {
  traf->flags = r.u32() & 0xffffff;
  traf->track = r.u32();
  const auto known = tracks.find(traf->track);
  if (known == tracks.end()) return false;
  traf->defaults = known->second.defaults;
  // The optional fields are packed in this order with no gaps, so each present one must be read
  // even if unused, or the later ones shift.
  if (traf->flags & 0x1) traf->base = r.u64();
  if (traf->flags & 0x2) traf->defaults.description = r.u32();
  if (traf->flags & 0x8) traf->defaults.duration = r.u32();
  if (traf->flags & 0x10) traf->defaults.size = r.u32();
  if (traf->flags & 0x20) traf->defaults.flags = r.u32();
  return !r.bad();
}

// Lines the track's decode time up with a fragment's own: the sample
// before it lasts until the fragment starts, as a reader of the fragments
// would time it.
bool startAt(FragmentedTrack& t, std::uint64_t time, std::string* error) {
  if (!t.started || t.samples.samples.empty() || time == t.nextTime) return true;
  Sample& last = t.samples.samples.back();
  // With a last sample of 1000 ticks and nextTime 4000, it began at 3000. A fragment at 4500
  // stretches it to 1500 ticks, one at 3500 cuts it to 500, and one at 2999 is refused.
  const std::uint64_t lastStart = t.nextTime - last.duration;
  if (time < lastStart || time - lastStart > std::numeric_limits<std::uint32_t>::max()) {
    *error = "a fragment's decode time runs backwards";
    return false;
  }
  last.duration = static_cast<std::uint32_t>(time - lastStart);
  t.nextTime = time;
  return true;
}

bool readTrun(Reader r, const Traf& traf, std::uint64_t* next, FragmentedTrack& t, std::string* error) {
  const std::uint32_t head = r.u32();
  const std::uint32_t version = head >> 24, flags = head & 0xffffff;
  const std::uint32_t count = r.u32();
  // A run without its own data offset follows the previous run of this traf.
  std::uint64_t offset = *next;
  if (flags & 0x1) offset = traf.base + static_cast<std::int64_t>(static_cast<std::int32_t>(r.u32()));
  const bool hasFirstFlags = flags & 0x4;
  const std::uint32_t firstFlags = hasFirstFlags ? r.u32() : 0;
  // Bytes per sample record: flags 0x300 (duration and size) give 8.
  const std::size_t perSample = 4 * (((flags & 0x100) != 0) + ((flags & 0x200) != 0) + ((flags & 0x400) != 0) +
                                     ((flags & 0x800) != 0));
  // Checked once here, so the loop below can read its fields without testing each one. The product
  // is taken in 64 bits and cannot overflow.
  if (r.bad() || static_cast<std::uint64_t>(count) * perSample > r.left()) {
    *error = "a fragment's sample list is cut short";
    return false;
  }
  // An empty run adds no chunk and leaves both the data position and the decode time alone.
  if (count == 0) return true;
  Chunk chunk;
  chunk.offset = offset;
  chunk.first = static_cast<std::uint32_t>(t.samples.samples.size());
  chunk.count = count;
  chunk.description = traf.defaults.description;
  std::uint64_t bytes = 0, ticks = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    Sample s;
    s.duration = (flags & 0x100) ? r.u32() : traf.defaults.duration;
    s.size = (flags & 0x200) ? r.u32() : traf.defaults.size;
    std::uint32_t sampleFlags = (flags & 0x400) ? r.u32() : traf.defaults.flags;
    // The first-sample flags win over the sample's own and the default ones, for this sample only.
    if (i == 0 && hasFirstFlags) sampleFlags = firstFlags;
    // Version 0 offsets are unsigned; in other versions 0xffffffff means -1.
    if (flags & 0x800) {
      const std::uint32_t raw = r.u32();
      s.compositionOffset = version == 0 ? static_cast<std::int64_t>(raw)
                                         : static_cast<std::int64_t>(static_cast<std::int32_t>(raw));
    }
    s.sync = (sampleFlags & kNonSync) == 0;
    bytes += s.size;
    ticks += s.duration;
    t.samples.samples.push_back(s);
  }
  t.samples.chunks.push_back(chunk);
  t.started = true;
  // The next tfdt is compared with this sum in startAt.
  t.nextTime += ticks;
  *next = offset + bytes;
  return true;
}

}  // namespace

bool readTrex(const std::uint8_t* payload, std::size_t size, Tracks& tracks) {
  Reader r(payload, size);
  r.u32();  // version and flags
  const std::uint32_t track = r.u32();
  TrackDefaults d;
  d.description = r.u32();
  d.duration = r.u32();
  d.size = r.u32();
  d.flags = r.u32();
  if (r.bad()) return false;
  // Creates the track's entry, without which readTfhd refuses its fragments.
  tracks[track].defaults = d;
  return true;
}

bool readMoof(const std::vector<std::uint8_t>& bytes, std::uint32_t headerSize, std::uint64_t moofOffset,
              Tracks& tracks, std::string* error) {
  Reader moof(bytes.data() + headerSize, bytes.size() - headerSize);
  std::vector<Box> trafs;
  if (!moof.children(&trafs)) {
    *error = "a fragment header at " + std::to_string(moofOffset) + " cannot be read";
    return false;
  }
  // Without an explicit base, a track's data follows the previous track's
  // in the same fragment, the first starting at the fragment header.
  std::uint64_t previousEnd = moofOffset;
  bool firstTraf = true;
  for (const Box& trafBox : trafs) {
    if (trafBox.type == fourcc("mfhd")) continue;
    if (trafBox.type != fourcc("traf")) {
      *error = "a fragment holds a box " + typeName(trafBox.type) + " that cannot be finished";
      return false;
    }
    // Child offsets count from the start of the parent's payload, so the moof's header size is
    // added back.
    const std::uint8_t* trafData = bytes.data() + headerSize + trafBox.payload();
    const std::size_t trafSize = trafBox.size - trafBox.headerSize;
    std::vector<Box> parts;
    // The tfhd must come first, since the runs need its defaults and base.
    if (!Reader(trafData, trafSize).children(&parts) || parts.empty() || parts[0].type != fourcc("tfhd")) {
      *error = "a track fragment at " + std::to_string(moofOffset) + " cannot be read";
      return false;
    }
    Traf traf;
    if (!readTfhd(Reader(trafData + parts[0].payload(), parts[0].size - parts[0].headerSize), tracks, &traf)) {
      *error = "a track fragment names a track the file does not have";
      return false;
    }
    // For a moof at 1000 whose first traf ends its data at 9000, a second traf with neither flag
    // set starts at 9000, and one with 0x20000 starts at 1000.
    if (!(traf.flags & 0x1)) traf.base = (traf.flags & 0x20000) || firstTraf ? moofOffset : previousEnd;
    FragmentedTrack& track = tracks[traf.track];
    std::uint64_t next = traf.base;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      Reader r(trafData + parts[i].payload(), parts[i].size - parts[i].headerSize);
      if (parts[i].type == fourcc("tfdt")) {
        const std::uint32_t version = r.u32() >> 24;
        const std::uint64_t time = version == 1 ? r.u64() : r.u32();
        if (r.bad()) {
          *error = "a fragment's decode time is cut short";
          return false;
        }
        // Until the track has a sample, the fragment's time sets its start. startAt then has
        // nothing to adjust.
        if (!track.started) track.startTime = track.nextTime = time;
        if (!startAt(track, time, error)) return false;
      } else if (parts[i].type == fourcc("trun")) {
        if (!readTrun(r, traf, &next, track, error)) return false;
      } else {
        *error = "a track fragment holds a box " + typeName(parts[i].type) + " that cannot be finished";
        return false;
      }
    }
    previousEnd = next;
    firstTraf = false;
  }
  return true;
}

}  // namespace brv::enc::iso
