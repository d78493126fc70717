// Feeding the taps: each tap's block is built from its source and appended
// to its ring.
#include <algorithm>
#include <cstring>

#include "audio/engine/mixer.h"
#include "engine/mix/mix_config.h"

namespace brv::audio {

namespace {

bool listed(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A stereo block onto channels `first` and `first` + 1 of an interleaved block.
void putPair(const Stereo& s, int first, int channels, float* out) {
  for (int i = 0; i < kBlock; ++i) {
    float* f = out + static_cast<std::size_t>(i) * channels + first;
    f[0] = s.l[static_cast<std::size_t>(i)];
    f[1] = s.r[static_cast<std::size_t>(i)];
  }
}

void addScaled(Stereo& dst, const Block& l, const Block& r, float g) {
  for (int i = 0; i < kBlock; ++i) {
    dst.l[static_cast<std::size_t>(i)] += l[static_cast<std::size_t>(i)] * g;
    dst.r[static_cast<std::size_t>(i)] += r[static_cast<std::size_t>(i)] * g;
  }
}

}  // namespace

void Mixer::feedTaps(const MixConfig& config) {
  {
    // Only the copying happens under the lock, so addTap and removeTap do not wait for the mixing.
    // The shared pointers in the copy keep a tap and its plan alive if it is removed meanwhile.
    std::lock_guard lock(tapsMutex_);
    tapCopy_.assign(taps_.begin(), taps_.end());
  }
  for (const TapEntry& entry : tapCopy_) {
    AudioTap& tap = *entry.tap;
    const int channels = std::max(tap.channels, 1);
    const std::size_t samples = static_cast<std::size_t>(channels) * kBlock;
    // The buffer only grows. The part this tap uses is cleared each time, since it may hold the
    // previous tap's block.
    if (tapBlock_.size() < samples) tapBlock_.resize(samples);
    std::fill(tapBlock_.begin(), tapBlock_.begin() + static_cast<std::ptrdiff_t>(samples), 0.0f);
    if (tap.channels >= 1) buildTap(config, *entry.plan, tap.channels, tapBlock_.data());
    tap.ring.write(tapBlock_.data(), kBlock);
  }
  tapCopy_.clear();
}

// Expects out to be zeroed: returning early, or filling only some channels, leaves silence in the
// rest.
void Mixer::buildTap(const MixConfig& config, const TapPlan& plan, int channels, float* out) {
  using Kind = TapPlan::Kind;
  if (plan.kind == Kind::Letters) {
    int first = 0;
    for (int bus : plan.pairs) {
      // A bus is placed only if both its channels fit. A tap with five channels takes two buses,
      // and the fifth channel stays silent.
      if (first + 1 >= channels) break;
      putPair(*buses_[static_cast<std::size_t>(bus)].output, first, channels, out);
      first += 2;
    }
    return;
  }
  if (channels < 2) return;
  // sendStrip's scratch block can be reused, because all strips have been sent by the time taps
  // are fed.
  Stereo& block = sendSource_;
  switch (plan.kind) {
    case Kind::Headphones:
      putPair(phones_, 0, channels, out);
      return;
    case Kind::Bus:
      putPair(*buses_[static_cast<std::size_t>(plan.bus)].output, 0, channels, out);
      return;
    case Kind::MixMinus: {
      // An output playing a test signal sends that signal instead of its
      // mix, to whoever listens to it.
      const bool phones = plan.target < 0;
      const int tone = phones ? config.headphonesTone
                              : (plan.target == 0 ? config.master : config.buses[std::size_t(plan.target - 1)]).testTone;
      if (tone != 0) {
        putPair(phones ? phones_ : *buses_[static_cast<std::size_t>(plan.target)].output, 0, channels, out);
        return;
      }
      mixMinus(config, plan, block);
      break;
    }
    case Kind::Channel:
      // The strip is taken after fader and balance but before mute and sends, so muting it does
      // not silence this tap. A key that is not in the mix gives silence.
      block.zero();
      for (const auto& [strip, st] : mixed_)
        if (strip->key == plan.keys.front()) {
          block.l = st->postL;
          block.r = st->postR;
          break;
        }
      break;
    case Kind::Sum:
      block.zero();
      for (const auto& [strip, st] : mixed_) {
        if (!listed(plan.keys, strip->key)) continue;
        if (st->matrixActive)
          addScaled(block, st->matrix[0].l, st->matrix[0].r, st->volume);
        else
          addScaled(block, st->postL, st->postR, 1.0f);
      }
      break;
    default:
      return;
  }
  putPair(block, 0, channels, out);
}

// Builds the target's mix again from the strips, leaving out those in plan.keys, instead of
// subtracting them from the finished output. Bus effects are therefore not part of it. A negative
// target means the headphones, which start from the master's sends.
void Mixer::mixMinus(const MixConfig& config, const TapPlan& plan, Stereo& out) {
  out.zero();
  const bool phones = plan.target < 0;
  const auto bus = static_cast<std::size_t>(phones ? 0 : plan.target);
  for (const auto& [strip, st] : mixed_) {
    if (listed(plan.keys, strip->key)) continue;
    // The send level already holds routing, mute and the strip's level for this bus, so zero means
    // the strip is not heard there.
    float g = st->send[bus];
    if (g == 0.0f) continue;
    // Follows the choice in mixHeadphones: the strips' own headphone levels count only while at
    // least one of them is trimmed.
    if (phones && anyHeadphoneTrim_) g *= st->headphone;
    if (st->matrixActive) {
      // The same pair numbering as in sendStrip. Matrix blocks are stored before the fader, so the
      // strip's volume is multiplied in here; postL and postR already contain it.
      const auto& pair = st->matrix[phones ? 1 : (bus == 0 ? 0 : bus + 1)];
      addScaled(out, pair.l, pair.r, g * st->volume);
    } else {
      addScaled(out, st->postL, st->postR, g);
    }
  }
  const BusConfig& target = bus == 0 ? config.master : config.buses[bus - 1];
  // The output's own gain comes last. With the master at 100, fadeGain 0.5 and headphones at 50, f
  // is 1 × 0.5 × 0.0625 = 0.03125.
  float f = target.muted ? 0.0f : faderGain(target.volume);
  if (bus == 0) f *= static_cast<float>(config.fadeGain);
  if (phones) f *= faderGain(config.headphonesVolume);
  for (int i = 0; i < kBlock; ++i) {
    out.l[static_cast<std::size_t>(i)] *= f;
    out.r[static_cast<std::size_t>(i)] *= f;
  }
}

}  // namespace brv::audio
