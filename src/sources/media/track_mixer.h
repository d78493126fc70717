// Gathering the audio tracks of a media file into one multi-channel stream:
// the channel rules of the main and extra tracks, and the mixer that lays
// the main track's channels and then each extra track's side by side.
// Decode thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace brv {

inline constexpr int kMaxRingChannels = 64;

// Output channels of the main track: stereo with fixed stereo or below 3
// channels, 64 above 64, else its own count.
int mainTrackChannels(int inputChannels, bool fixedStereo);
// Output channels of an extra track: stereo below 3 channels, else its own.
int extraTrackChannels(int inputChannels);
// Whether an extra track of this many output channels still fits the ring.
bool extraTrackFits(int trackChannels, int ringChannelsSoFar);

class TrackMixer {
 public:
  // Once a main track holds this many frames, empty extra tracks no longer
  // hold it back (0.5 s).
  static constexpr int kMainLead = 24000;

  void reset(int mainChannels, std::vector<int> extraChannels);
  bool hasExtraTracks() const { return !extras_.empty(); }
  int ringChannels() const;

  // Appends main-track frames; `timeUs` is the first frame's media time,
  // used only when the track was empty (kNoTime: none).
  void addMain(const float* samples, int frames, std::int64_t timeUs);
  void addExtra(int track, const float* samples, int frames);
  // Takes the next chunk of ringChannels() channels; false when none is
  // ready. `timeUs` gets the chunk's media time.
  bool mix(std::vector<float>& chunk, std::int64_t& timeUs);
  void clear();

 private:
  struct Fifo {
    int channels = 2;
    std::deque<float> samples;
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
  };
  Fifo main_;
  std::int64_t mainTime_;
  std::vector<Fifo> extras_;
};

}  // namespace brv
