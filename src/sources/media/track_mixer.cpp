/*
 * Queues interleaved samples per track and weaves them into chunks whose frames hold the main
 * track's channels first, then those of the extra tracks in order. reset fixes the layout, addMain
 * and addExtra fill the queues, and mix takes one span of frames from them. The clock follows the
 * main track alone.
 */
#include "sources/media/track_mixer.h"

#include <algorithm>

#include "sources/media/media_source.h"

namespace brv {

int mainTrackChannels(int inputChannels, bool fixedStereo) {
  if (fixedStereo || inputChannels < 3) return 2;
  return inputChannels > kMaxRingChannels ? kMaxRingChannels : inputChannels;
}

int extraTrackChannels(int inputChannels) { return inputChannels < 3 ? 2 : inputChannels; }

// With 62 channels taken a stereo track still fits, as the sum may reach 64; with 63 it does not.
bool extraTrackFits(int trackChannels, int ringChannelsSoFar) {
  return trackChannels + ringChannelsSoFar <= kMaxRingChannels;
}

void TrackMixer::reset(int mainChannels, std::vector<int> extraChannels) {
  main_ = Fifo{mainChannels, {}};
  mainTime_ = kNoTime;
  extras_.clear();
  for (int c : extraChannels) extras_.push_back(Fifo{c, {}});
}

int TrackMixer::ringChannels() const {
  int total = main_.channels;
  for (const Fifo& f : extras_) total += f.channels;
  return total;
}

void TrackMixer::addMain(const float* samples, int frames, std::int64_t timeUs) {
  if (main_.samples.empty()) mainTime_ = timeUs;
  main_.samples.insert(main_.samples.end(), samples, samples + frames * main_.channels);
}

void TrackMixer::addExtra(int track, const float* samples, int frames) {
  if (track < 0 || track >= static_cast<int>(extras_.size())) return;
  Fifo& f = extras_[static_cast<std::size_t>(track)];
  f.samples.insert(f.samples.end(), samples, samples + frames * f.channels);
}

bool TrackMixer::mix(std::vector<float>& chunk, std::int64_t& timeUs) {
  std::int64_t frames = main_.frames();
  const bool lead = frames >= kMainLead;
  // An extra track that holds samples limits the chunk even when the main track leads. With 24000
  // main frames, 1000 in one extra track and none in another, the chunk is 1000 frames and the
  // empty track's channels stay at zero.
  for (const Fifo& f : extras_)
    if (!(lead && f.samples.empty())) frames = std::min(frames, f.frames());
  if (frames <= 0) return false;
  const int total = ringChannels();
  chunk.assign(static_cast<std::size_t>(frames * total), 0.0f);
  auto take = [&](Fifo& f, int offset) {
    const std::int64_t n = std::min(frames, f.frames());
    auto it = f.samples.begin();
    for (std::int64_t i = 0; i < n; ++i)
      for (int c = 0; c < f.channels; ++c) chunk[static_cast<std::size_t>(i * total + offset + c)] = *it++;
    f.samples.erase(f.samples.begin(), it);
  };
  take(main_, 0);
  int offset = main_.channels;
  for (Fifo& f : extras_) {
    take(f, offset);
    offset += f.channels;
  }
  timeUs = mainTime_;
  // Moves the clock to the first frame left: 24000 frames advance it by 500000.
  if (mainTime_ != kNoTime) mainTime_ += frames * 1000000 / kAudioRate;
  // An emptied queue forgets its clock, so the next addMain sets it from its own time.
  if (main_.samples.empty()) mainTime_ = kNoTime;
  return true;
}

void TrackMixer::clear() {
  main_.samples.clear();
  mainTime_ = kNoTime;
  for (Fifo& f : extras_) f.samples.clear();
}

}  // namespace brv
