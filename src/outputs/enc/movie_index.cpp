/*
 * Parses the empty header index of a fragmented file into a Movie and writes it out again with
 * full sample tables and durations. readMovie comes first and ties each track to its entry in the
 * fragments map; once the fragments' samples have been added there, settleDurations works out
 * durations and edits, and buildMoov copies the old boxes while replacing those that depend on
 * samples. The Movie points into the fragments map, so the map must outlive it. Boxes that need no
 * change are copied byte for byte.
 */
#include "outputs/enc/movie_index.h"

#include <algorithm>
#include <limits>

#include "outputs/enc/sample_tables.h"

namespace brv::enc::iso {

namespace {

// Rounds to the nearest tick; the 128-bit product cannot overflow. 1001 ticks at 30000 become
// (1001000 + 15000) / 30000 = 33 at 1000.
std::uint64_t rescale(std::uint64_t v, std::uint32_t from, std::uint32_t to) {
  if (from == 0) return 0;
  const unsigned __int128 n = static_cast<unsigned __int128>(v) * to + from / 2;
  return static_cast<std::uint64_t>(n / from);
}

// The version-dependent times of mvhd, tkhd and mdhd.
struct Times {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint64_t created = 0, modified = 0;
  std::uint32_t scaleOrTrack = 0;  // time scale (mvhd, mdhd) or track ID (tkhd)
  std::uint32_t reserved = 0;      // tkhd only
  std::uint64_t duration = 0;
  std::size_t rest = 0;  // where the fields that follow start
};

// The three headers share this layout, except for the reserved word in tkhd. Version 1 widens the
// times and the duration to 64 bits. Reads past the end give zero, so one check at the end is
// enough.
bool readTimes(const std::uint8_t* p, std::size_t size, bool tkhd, Times* t) {
  Reader r(p, size);
  const std::uint32_t head = r.u32();
  t->version = static_cast<std::uint8_t>(head >> 24);
  t->flags = head & 0xffffff;
  const bool wide = t->version == 1;
  t->created = wide ? r.u64() : r.u32();
  t->modified = wide ? r.u64() : r.u32();
  t->scaleOrTrack = r.u32();
  if (tkhd) t->reserved = r.u32();
  t->duration = wide ? r.u64() : r.u32();
  t->rest = r.pos();
  return !r.bad() && t->version <= 1;
}

void writeTimes(Writer& w, std::uint32_t type, const std::uint8_t* p, std::size_t size, bool tkhd,
                const Times& t, std::uint64_t duration) {
  // A version 1 box stays version 1; a version 0 box is widened when a value needs it. At 90000
  // ticks a second, 32 bits last about 13 hours.
  const bool wide = t.version == 1 || duration > kMaxU32 || t.created > kMaxU32 || t.modified > kMaxU32;
  const auto box = w.openFull(type, wide ? 1 : 0, t.flags);
  if (wide) {
    w.u64(t.created);
    w.u64(t.modified);
  } else {
    w.u32(static_cast<std::uint32_t>(t.created));
    w.u32(static_cast<std::uint32_t>(t.modified));
  }
  w.u32(t.scaleOrTrack);
  if (tkhd) w.u32(t.reserved);
  if (wide)
    w.u64(duration);
  else
    w.u32(static_cast<std::uint32_t>(duration));
  // rest was measured in the old layout, so the trailing fields are copied correctly even when the
  // box has been widened.
  w.raw(p + t.rest, size - t.rest);
  w.close(box);
}

// Borrowed bytes: valid only as long as the moov buffer they point into.
struct Span {
  const std::uint8_t* data;
  std::size_t size;
};

// base must be the start of the buffer that b was listed from, because its offset counts from
// there.
Span payloadOf(const std::uint8_t* base, const Box& b) { return {base + b.payload(), b.size - b.headerSize}; }

bool childrenOf(Span s, std::vector<Box>* out) { return Reader(s.data, s.size).children(out); }

// Gives the first match, or null. The pointer goes into the vector, so the vector must not change
// while it is used.
const Box* findBox(const std::vector<Box>& boxes, std::uint32_t type) {
  for (const auto& b : boxes)
    if (b.type == type) return &b;
  return nullptr;
}

// The tables writeStbl leaves out when it copies the old ones. stsd is not among them, as it
// describes the format and not the samples.
bool isSampleTable(std::uint32_t type) {
  for (const char* t : {"stts", "ctts", "stss", "stsz", "stz2", "stsc", "stco", "co64"})
    if (type == fourcc(t)) return true;
  return false;
}

bool isPcm(std::uint32_t entry) {
  for (const char* t : {"sowt", "twos", "lpcm", "in24", "in32", "fl32", "fl64", "raw ", "NONE"})
    if (entry == fourcc(t)) return true;
  return false;
}

// A header table that already lists samples: the file is not one whose
// whole index lies in its fragments. (An empty header may still carry a
// run of no samples, or chunk runs with no chunks.)
bool tableHasEntries(Span s, std::uint32_t type) {
  Reader r(s.data, s.size);
  r.u32();
  // Chunk runs alone name no samples, so this table is not held against the file.
  if (type == fourcc("stsc")) return false;
  // The sample size field comes before the count in these two.
  if (type == fourcc("stsz") || type == fourcc("stz2")) r.u32();
  const std::uint32_t count = r.u32();
  // A table cut short counts as filled, so the file is refused instead of being read as empty.
  if (type != fourcc("stts") && type != fourcc("ctts")) return count != 0 || r.bad();
  for (std::uint32_t i = 0; i < count && !r.bad(); ++i) {
    // Each entry is a sample count and a value. An entry (0, 0) passes, while (1, 1000) lists a
    // sample.
    if (r.u32() != 0) return true;
    r.u32();
  }
  return r.bad();
}

// Reads what the header index says of one track: its ID, time scale,
// handler and sample format, and that its tables are empty.
bool readTrak(Span trak, TrackInfo* info, std::string* error) {
  std::vector<Box> parts, media, minf, stbl;
  if (!childrenOf(trak, &parts)) return failWith(error, "a track header cannot be read");
  const Box* tkhd = findBox(parts, fourcc("tkhd"));
  const Box* mdia = findBox(parts, fourcc("mdia"));
  Times t;
  if (!tkhd || !mdia || !readTimes(payloadOf(trak.data, *tkhd).data, payloadOf(trak.data, *tkhd).size, true, &t))
    return failWith(error, "a track header cannot be read");
  // In a tkhd this field holds the track ID, in a mdhd the time scale.
  info->id = t.scaleOrTrack;
  const Span mdiaSpan = payloadOf(trak.data, *mdia);
  if (!childrenOf(mdiaSpan, &media)) return failWith(error, "a track header cannot be read");
  const Box* mdhd = findBox(media, fourcc("mdhd"));
  const Box* hdlr = findBox(media, fourcc("hdlr"));
  const Box* minfBox = findBox(media, fourcc("minf"));
  Times m;
  if (!mdhd || !hdlr || !minfBox ||
      !readTimes(payloadOf(mdiaSpan.data, *mdhd).data, payloadOf(mdiaSpan.data, *mdhd).size, false, &m) ||
      m.scaleOrTrack == 0)
    return failWith(error, "a track's media header cannot be read");
  info->timescale = m.scaleOrTrack;
  Reader h(payloadOf(mdiaSpan.data, *hdlr).data, payloadOf(mdiaSpan.data, *hdlr).size);
  // Skips version, flags and a predefined field to reach the handler type.
  h.u32();
  h.u32();
  info->handler = h.u32();
  const Span minfSpan = payloadOf(mdiaSpan.data, *minfBox);
  const Box* stblBox = childrenOf(minfSpan, &minf) ? findBox(minf, fourcc("stbl")) : nullptr;
  if (!stblBox || !childrenOf(payloadOf(minfSpan.data, *stblBox), &stbl))
    return failWith(error, "a track's sample tables cannot be read");
  const Span stblSpan = payloadOf(minfSpan.data, *stblBox);
  for (const Box& b : stbl) {
    if (b.type == fourcc("stsd")) {
      Reader d(payloadOf(stblSpan.data, b).data, payloadOf(stblSpan.data, b).size);
      d.u32();
      // Only the first sample entry is looked at: its size is skipped and its format kept.
      if (d.u32() > 0) {
        d.u32();
        info->entry = d.u32();
      }
    } else if (isSampleTable(b.type) && tableHasEntries(payloadOf(stblSpan.data, b), b.type)) {
      return failWith(error, "the header index already lists samples");
    }
  }
  return true;
}

bool readEdits(Span edts, TrackInfo* info, std::string* error) {
  std::vector<Box> parts;
  const Box* elst = childrenOf(edts, &parts) ? findBox(parts, fourcc("elst")) : nullptr;
  if (!elst) return failWith(error, "an edit list cannot be read");
  Reader r(payloadOf(edts.data, *elst).data, payloadOf(edts.data, *elst).size);
  const bool wide = (r.u32() >> 24) == 1;
  const std::uint32_t count = r.u32();
  for (std::uint32_t i = 0; i < count && !r.bad(); ++i) {
    const std::uint64_t duration = wide ? r.u64() : r.u32();
    // A 32-bit time is sign-extended, so 0xffffffff becomes the -1 that marks an empty edit.
    const std::int64_t time = wide ? static_cast<std::int64_t>(r.u64())
                                   : static_cast<std::int64_t>(static_cast<std::int32_t>(r.u32()));
    // 0x10000 is a rate of 1.0 in 16.16 fixed point.
    if (r.u32() != 0x10000) return failWith(error, "an edit list plays at another rate");
    info->editList.emplace_back(duration, time);
  }
  // An optional empty edit, then one edit of the media.
  const auto& e = info->editList;
  // settle rewrites the length of the last edit only, so that edit must be the one that plays the
  // media.
  const bool simple = (e.size() == 1 && e[0].second >= 0) || (e.size() == 2 && e[0].second == -1 && e[1].second >= 0);
  if (r.bad() || !simple) return failWith(error, "an edit list of this form cannot be finished");
  // hadEdits makes writeChild replace the old edts where it stands instead of adding a second one
  // after the tkhd.
  info->edits = info->hadEdits = true;
  return true;
}

// Uncompressed sound that starts after the pictures is written in
// fragments as a first sample stretched over the wait. A regular file
// carries sound frame by frame, so the wait becomes the track's start (an
// empty edit) and the first sample as long as the frames it holds.
void waitBeforeSound(TrackInfo& t) {
  auto& samples = t.fragments->samples.samples;
  // The second sample serves as the pattern for the bytes per frame, so two are needed.
  if (t.handler != fourcc("soun") || !isPcm(t.entry) || samples.size() < 2) return;
  const Sample& second = samples[1];
  if (second.duration == 0 || second.size % second.duration != 0) return;
  // With a second sample of 4096 bytes and 1024 ticks, k is 4. A first sample of 4096 bytes
  // lasting 25024 ticks then becomes 1024 ticks long, and the track starts 24000 ticks later, half
  // a second at 48 kHz.
  const std::uint32_t k = second.size / second.duration;
  Sample& first = samples[0];
  if (k == 0 || first.size % k != 0 || first.duration <= first.size / k) return;
  const std::uint32_t stretched = first.duration;
  first.duration = first.size / k;
  // Asked with the shortened duration already in place; if the track as a whole does not agree on
  // k, the old duration is put back.
  if (frameBytes(t.fragments->samples) != k) {
    first.duration = stretched;
    return;
  }
  // What the sample loses the start gains, so the sound still ends at the same time.
  t.fragments->startTime += stretched - first.duration;
}

// The durations and edits of every track once its samples are known.
bool settle(Movie& movie, std::string* error) {
  // Takes two passes, because the length of a timecode track depends on the longest of all tracks.
  // The first pass settles late sound before measuring, as that changes the first sample's
  // duration.
  std::uint64_t longest = 0;  // seconds x movie time scale, of the tracks with samples
  for (TrackInfo& t : movie.tracks) {
    waitBeforeSound(t);
    t.media = mediaDuration(t.fragments->samples);
    longest = std::max(longest, rescale(t.fragments->startTime + t.media, t.timescale, movie.timescale));
  }
  for (TrackInfo& t : movie.tracks) {
    auto& samples = t.fragments->samples.samples;
    // A timecode track's one sample stands for the whole recording.
    if (t.handler == fourcc("tmcd") && t.media == 0 && !samples.empty()) {
      const std::uint64_t ticks = rescale(longest, movie.timescale, t.timescale);
      // A sample's duration is a 32-bit field.
      if (ticks > kMaxU32) return failWith(error, "the timecode track's duration does not fit");
      samples.back().duration = static_cast<std::uint32_t>(ticks);
      t.media = ticks;
    }
    const std::uint64_t start = t.fragments->startTime;
    if (t.edits) {
      if (start != 0) return failWith(error, "a track both starts late and has an edit list");
      auto& media = t.editList.back();
      // The edit starts media.second ticks into the media, so only the rest plays. Of 48000 ticks
      // at 48 kHz with a start at 1024, 46976 are left, or 979 at a movie time scale of 1000. A
      // start past the end leaves 0.
      const std::uint64_t left = t.media > static_cast<std::uint64_t>(media.second) ? t.media - media.second : 0;
      media.first = rescale(left, t.timescale, movie.timescale);
    } else if (start > 0) {
      // A track whose first sample is decoded after the recording's start
      // waits for it with an empty edit.
      t.edits = true;
      // Edit lengths are in movie ticks. A start of 24000 at 48 kHz gives an empty edit of 500 at
      // a movie time scale of 1000, followed by the whole media from its tick 0.
      t.editList = {{rescale(start, t.timescale, movie.timescale), -1},
                    {rescale(t.media, t.timescale, movie.timescale), 0}};
    }
    t.movie = 0;
    // With edits, the time a track takes up in the movie is the sum of their lengths, the wait
    // included.
    if (t.edits)
      for (const auto& e : t.editList) t.movie += e.first;
    else
      t.movie = rescale(t.media, t.timescale, movie.timescale);
    movie.duration = std::max(movie.duration, t.movie);
    t.pcmFrameBytes = t.handler == fourcc("soun") && isPcm(t.entry) ? frameBytes(t.fragments->samples) : 0;
  }
  return true;
}

void writeEdits(Writer& w, const TrackInfo& t) {
  // One version covers the whole list, so a single large value widens all the entries.
  bool wide = false;
  for (const auto& e : t.editList)
    wide = wide || e.first > kMaxU32 || e.second > std::numeric_limits<std::int32_t>::max();
  const auto edts = w.open(fourcc("edts"));
  const auto elst = w.openFull(fourcc("elst"), wide ? 1 : 0, 0);
  w.u32(static_cast<std::uint32_t>(t.editList.size()));
  for (const auto& [duration, time] : t.editList) {
    if (wide) {
      w.u64(duration);
      w.u64(static_cast<std::uint64_t>(time));
    } else {
      w.u32(static_cast<std::uint32_t>(duration));
      w.u32(static_cast<std::uint32_t>(time));
    }
    w.u32(0x10000);
  }
  w.close(elst);
  w.close(edts);
}

// Copies from the box's offset, so its header comes along unchanged.
void copyBox(Writer& w, const std::uint8_t* base, const Box& b) { w.raw(base + b.offset, b.size); }

bool writeStbl(Writer& w, Span stbl, const TrackInfo& t, std::string* error) {
  std::vector<Box> parts;
  // The result is not checked here or in the other writers, since the reading step has already
  // parsed these same bytes.
  childrenOf(stbl, &parts);
  const auto box = w.open(fourcc("stbl"));
  // The stsd goes first, then the new tables, then whatever else the old box held.
  for (const Box& b : parts)
    if (b.type == fourcc("stsd")) copyBox(w, stbl.data, b);
  if (!writeSampleTables(w, t.fragments->samples, t.pcmFrameBytes, error)) return false;
  for (const Box& b : parts)
    if (b.type != fourcc("stsd") && !isSampleTable(b.type)) copyBox(w, stbl.data, b);
  return w.close(box) || failWith(error, "the sample tables are too large");
}

// Declared ahead because it and writeChild call each other to go down through mdia and minf to
// stbl.
bool writeContainer(Writer& w, std::uint32_t type, Span s, const TrackInfo& t, std::string* error);

bool writeChild(Writer& w, Span parent, const Box& b, const TrackInfo& t, std::string* error) {
  const Span p = payloadOf(parent.data, b);
  Times times;
  if (b.type == fourcc("tkhd") && readTimes(p.data, p.size, true, &times)) {
    // The tkhd takes the duration in movie ticks, while the mdhd below takes the media's own
    // ticks.
    writeTimes(w, b.type, p.data, p.size, true, times, t.movie);
    // A track that needs edits and had none gets them after its header.
    if (t.edits && !t.hadEdits) writeEdits(w, t);
  } else if (b.type == fourcc("mdhd") && readTimes(p.data, p.size, false, &times)) {
    writeTimes(w, b.type, p.data, p.size, false, times, t.media);
  } else if (b.type == fourcc("edts")) {
    writeEdits(w, t);
  } else if (b.type == fourcc("stbl")) {
    return writeStbl(w, p, t, error);
  } else if (b.type == fourcc("mdia") || b.type == fourcc("minf")) {
    return writeContainer(w, b.type, p, t, error);
  } else {
    copyBox(w, parent.data, b);
  }
  return true;
}

bool writeContainer(Writer& w, std::uint32_t type, Span s, const TrackInfo& t, std::string* error) {
  std::vector<Box> parts;
  childrenOf(s, &parts);
  const auto box = w.open(type);
  // Children keep their old order.
  for (const Box& b : parts)
    if (!writeChild(w, s, b, t, error)) return false;
  return w.close(box) || failWith(error, "the index is too large");
}

// The finished header index: the old one without mvex, with full tables
// and durations.
bool buildIndex(Span moov, const Movie& movie, std::vector<std::uint8_t>* out, std::string* error) {
  std::vector<Box> parts;
  childrenOf(moov, &parts);
  Writer w;
  const auto box = w.open(fourcc("moov"));
  // Pairs the traks with movie.tracks by position. readIndex adds one entry per trak in this same
  // order, so both loops must pick the same boxes.
  std::size_t track = 0;
  for (const Box& b : parts) {
    const Span p = payloadOf(moov.data, b);
    Times times;
    // mvex announces fragments, which the finished file no longer has.
    if (b.type == fourcc("mvex")) continue;
    if (b.type == fourcc("mvhd") && readTimes(p.data, p.size, false, &times)) {
      writeTimes(w, b.type, p.data, p.size, false, times, movie.duration);
    } else if (b.type == fourcc("trak")) {
      if (!writeContainer(w, b.type, p, movie.tracks[track++], error)) return false;
    } else {
      copyBox(w, moov.data, b);
    }
  }
  if (!w.close(box)) return failWith(error, "the index is too large");
  *out = std::move(w.bytes);
  return true;
}

bool readIndex(const std::vector<std::uint8_t>& moovBytes, const Box& moovBox, Tracks& fragments, Movie* movie,
               std::string* error) {
  // The bytes must hold the whole moov box, header included.
  const Span moov{moovBytes.data() + moovBox.headerSize, moovBytes.size() - moovBox.headerSize};
  std::vector<Box> parts;
  if (!childrenOf(moov, &parts)) return failWith(error, "the header index cannot be read");
  const Box* mvhd = findBox(parts, fourcc("mvhd"));
  const Box* mvex = findBox(parts, fourcc("mvex"));
  Times t;
  if (!mvhd || !readTimes(payloadOf(moov.data, *mvhd).data, payloadOf(moov.data, *mvhd).size, false, &t) ||
      t.scaleOrTrack == 0)
    return failWith(error, "the movie header cannot be read");
  if (!mvex) return failWith(error, "the file is not fragmented");
  movie->timescale = t.scaleOrTrack;
  std::vector<Box> extends;
  if (!childrenOf(payloadOf(moov.data, *mvex), &extends)) return failWith(error, "the fragment defaults cannot be read");
  for (const Box& b : extends) {
    const Span p = payloadOf(payloadOf(moov.data, *mvex).data, b);
    if (b.type == fourcc("trex") && !readTrex(p.data, p.size, fragments))
      return failWith(error, "the fragment defaults cannot be read");
  }
  for (const Box& b : parts) {
    if (b.type != fourcc("trak")) continue;
    TrackInfo info;
    if (!readTrak(payloadOf(moov.data, b), &info, error)) return false;
    std::vector<Box> trakParts;
    childrenOf(payloadOf(moov.data, b), &trakParts);
    if (const Box* edts = findBox(trakParts, fourcc("edts"))) {
      if (!readEdits(payloadOf(payloadOf(moov.data, b).data, *edts), &info, error)) return false;
    }
    // A track without defaults of its own has no fragments.
    info.fragments = &fragments[info.id];
    // The map's entries do not move when others are added, so the pointer stored in info stays
    // valid.
    movie->tracks.push_back(std::move(info));
  }
  return true;
}


}  // namespace

bool readMovie(const std::vector<std::uint8_t>& bytes, const Box& moov, Tracks& fragments, Movie* movie,
               std::string* error) {
  return readIndex(bytes, moov, fragments, movie, error);
}

// Call it once, after the last fragment has been read: it changes sample durations and start
// times, and edits it created would be taken for the file's own on a second call.
bool settleDurations(Movie& movie, std::string* error) { return settle(movie, error); }

// Takes the same moov bytes as readMovie, and a movie whose durations are settled.
bool buildMoov(const std::vector<std::uint8_t>& bytes, const Box& moov, const Movie& movie,
               std::vector<std::uint8_t>* out, std::string* error) {
  return buildIndex({bytes.data() + moov.headerSize, bytes.size() - moov.headerSize}, movie, out, error);
}

}  // namespace brv::enc::iso
