// The strip stage of a block: every input's ring read, its processing chain,
// channel gains, mode, matrix, fader, balance, solo and sends.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/engine/mixer.h"
#include "engine/mix/mix_config.h"

namespace brv::audio {

namespace {

// The numbering matches buses_ and kSendLetters: 0 is the master, 1 to 6 are A to F, and anything
// else reads G.
bool routed(const StripBuses& b, int bus) {
  switch (bus) {
    case 0:
      return b.M;
    case 1:
      return b.A;
    case 2:
      return b.B;
    case 3:
      return b.C;
    case 4:
      return b.D;
    case 5:
      return b.E;
    case 6:
      return b.F;
    default:
      return b.G;
  }
}

constexpr const char* kSendLetters[kOutputs] = {"M", "A", "B", "C", "D", "E", "F", "G"};

// A channel without an entry stays at unity. An entry follows the fader law, so 50 gives 0.0625.
float mixerLevel(const std::vector<double>& levels, std::size_t i) {
  return i < levels.size() ? faderGain(levels[i]) : 1.0f;
}

void addInto(Block& dst, const Block& src) {
  for (int i = 0; i < kBlock; ++i)
    dst[static_cast<std::size_t>(i)] += src[static_cast<std::size_t>(i)];
}

void scale(Block& x, float g) {
  for (float& v : x) v *= g;
}

// Takes both StripState and PairChain, which share these four members. A negative delay is treated
// as none.
void configureChain(auto& chain, const StripSettings& s) {
  chain.delay.setDelayMs(std::max(s.delayMs, 0.0));
  chain.eq.configure(s.eq);
  chain.gate.settings = s.gate;
  chain.compressor.configure(s.compressor);
}

}  // namespace

// The state lives behind a unique_ptr, so the returned pointer stays valid while other strips are
// added to the map. It ends when mixBlock drops the key.
StripState* Mixer::stripOf(const std::string& key) {
  auto it = strips_.find(key);
  if (it == strips_.end()) it = strips_.emplace(key, std::make_unique<StripState>()).first;
  return it->second.get();
}

void Mixer::mixBlock(const MixConfig& config) {
  {
    // The mixer does not wait for this lock. If a setter holds it, the block runs on the previous
    // copies, and the change counts still differ, so a later block picks the change up.
    std::unique_lock lock(automationMutex_, std::try_to_lock);
    // Copied only after a change, so a steady block allocates nothing.
    if (lock.owns_lock() && automationChanges_ != mixAutomationChanges_) {
      mixAutomationChanges_ = automationChanges_;
      mixAutomation_ = automation_;
      mixSoloKey_ = soloKey_;
      mixSoloIndex_ = soloIndex_;
    }
  }
  for (BusChain& bus : buses_) bus.accumulator.zero();
  monitor_.zero();
  phonesMix_.zero();
  monitorActive_ = false;
  anyHeadphoneTrim_ = false;
  mixed_.clear();

  for (const StripConfig& strip : config.strips) {
    StripState* st = stripOf(strip.key);
    // Both pointers are used until the end of the block by the taps. The strip belongs to config,
    // which the caller must keep alive that long.
    mixed_.emplace_back(&strip, st);
    // mixStrip must come first: it leaves postL, postR, matrix and volume for sendStrip, which
    // then moves the prev values forward for the next block.
    mixStrip(config, strip, *st);
    sendStrip(config, strip, *st);
  }

  // States of inputs that left the configuration are freed off this thread.
  for (auto it = strips_.begin(); it != strips_.end();) {
    const bool seen = std::any_of(mixed_.begin(), mixed_.end(),
                                  [&](const auto& m) { return m.second == it->second.get(); });
    if (seen) {
      ++it;
      continue;
    }
    if (dead_.size() < dead_.capacity()) dead_.push_back(std::move(it->second));
    it = strips_.erase(it);
  }

  // Each stage reads the one before it: the headphones may copy the master's work block, and taps
  // and devices read the output pointers and phones_.
  mixBuses(config);
  mixHeadphones(config);
  feedTaps(config);
  writeDevices(config);
}

void Mixer::mixStrip(const MixConfig& config, const StripConfig& strip, StripState& st) {
  const StripSettings& s = strip.settings;
  auto* detail = dynamic_cast<DetailedMeters*>(strip.meters.get());
  StripMeters* meters = strip.meters.get();

  if (st.generation != config.version) {
    configureChain(st, s);
    st.generation = config.version;
  }

  // Input.
  const int n = strip.ring ? std::clamp(strip.ring->channels(), 1, 64) : 2;
  const std::size_t samples = static_cast<std::size_t>(n) * kBlock;
  if (st.scratch.size() != samples) st.scratch.resize(samples);
  const int got = readStripInput(strip.ring.get(), n, strip.live, st.reader, st.scratch.data());
  // Frames the ring could not deliver become silence. With 440 frames of stereo, samples 880 to
  // 959 are cleared.
  std::fill(st.scratch.begin() + static_cast<std::ptrdiff_t>(got) * n, st.scratch.end(), 0.0f);
  const auto extraCount = static_cast<std::size_t>(std::max(n - 2, 0));
  if (st.extra.size() != extraCount) st.extra.resize(extraCount);
  for (int i = 0; i < kBlock; ++i) {
    const float* f = st.scratch.data() + static_cast<std::size_t>(i) * n;
    const auto u = static_cast<std::size_t>(i);
    st.L[u] = f[0];
    // A mono input feeds both sides, so the rest of the chain can work in stereo.
    st.R[u] = n > 1 ? f[1] : f[0];
    for (std::size_t c = 0; c < extraCount; ++c) st.extra[c][u] = f[c + 2];
  }

  // The processing chain of the two main channels.
  st.delay.process(st.L.data(), st.R.data(), kBlock);
  if (meters) {
    meterPeak(meters->preL, blockPeak(st.L.data(), kBlock));
    meterPeak(meters->preR, blockPeak(st.R.data(), kBlock));
  }
  st.denoiser.process(st.L.data(), st.R.data(), kBlock, std::clamp(s.denoise, 0.0, 100.0) / 100.0,
                      std::clamp(s.dereverb, 0.0, 100.0) / 100.0);
  // Read once, so that the analyzer's input and output are either both pushed for this block or
  // both left out, even if the flag changes meanwhile.
  const bool analyze = detail && detail->analyzerOn.load(std::memory_order_relaxed);
  if (analyze) detail->input.push(st.L.data(), st.R.data(), kBlock);
  for (const auto& plugin : strip.plugins)
    if (plugin && plugin->enabled.load(std::memory_order_relaxed))
      plugin->process(st.L.data(), st.R.data(), kBlock);
  st.eq.process(st.L.data(), st.R.data(), kBlock);
  st.gate.process(st.L.data(), st.R.data(), kBlock, meters ? &meters->gate : nullptr);
  st.compressor.process(st.L.data(), st.R.data(), kBlock, detail ? &detail->compressor : nullptr);
  if (s.agc) st.agc.process(st.L.data(), st.R.data(), kBlock);
  if (analyze) detail->output.push(st.L.data(), st.R.data(), kBlock);

  // Extra channels, in pairs.
  if (n >= 3) {
    // Channels from the third on are grouped in twos, rounded up: n = 3 or 4 gives one pair, n = 5
    // gives two.
    const auto pairCount = static_cast<std::size_t>((n - 1) / 2);
    while (st.pairs.size() < pairCount) st.pairs.push_back(std::make_unique<PairChain>());
    for (std::size_t k = 0; k < pairCount; ++k) {
      PairChain& pc = *st.pairs[k];
      if (pc.generation != config.version) {
        configureChain(pc, s);
        pc.generation = config.version;
      }
      float* a = st.extra[2 * k].data();
      // An odd last channel has no partner and is processed together with pc.spare. With n = 5
      // there are three extra channels, and the second pair runs extra[2] against the spare block.
      float* b = 2 * k + 1 < extraCount ? st.extra[2 * k + 1].data() : pc.spare.data();
      pc.delay.process(a, b, kBlock);
      pc.eq.process(a, b, kBlock);
      pc.gate.process(a, b, kBlock, nullptr);
      pc.compressor.process(a, b, kBlock, nullptr);
    }
  }

  // Channel gains.
  const float g = dbGain(std::clamp(s.gainDb, -60.0, 24.0));
  const float pad = s.pad20 ? 0.1f : 1.0f;
  // c1 and c2 are only computed here; the channel mode below applies them. The extra channels get
  // their gain before that, in the loop after the meters. With the pad on, 6 dB of gain and the
  // rest at unity, the factor is about 0.1 × 2 = 0.2.
  const float c1 = pad * g * dbGain(s.gainChannel1) * mixerLevel(s.channelMixer, 0);
  const float c2 = pad * g * dbGain(s.gainChannel2) * mixerLevel(s.channelMixer, 1);

  if (meters) {
    const float p1 = blockPeak(st.L.data(), kBlock);
    meterPeak(meters->channels[0][0], p1);
    meterPeak(meters->channels[0][1], p1);
    if (n != 1) {
      const float p2 = blockPeak(st.R.data(), kBlock);
      meterPeak(meters->channels[1][0], p2);
      meterPeak(meters->channels[1][1], p2);
    }
    for (std::size_t c = 0; c < extraCount && c + 2 < StripMeters::kChannels; ++c) {
      const float p = blockPeak(st.extra[c].data(), kBlock);
      meterPeak(meters->channels[c + 2][0], p);
      meterPeak(meters->channels[c + 2][1], p);
    }
  }
  for (std::size_t c = 0; c < extraCount; ++c) {
    const float ck = pad * g * mixerLevel(s.channelMixer, c + 2);
    if (ck != 1.0f) scale(st.extra[c], ck);
  }

  // Channel solo on the headphones.
  if (mixSoloIndex_ >= 0 && mixSoloKey_ == strip.key && mixSoloIndex_ < std::max(n, 2)) {
    for (int i = 0; i < kBlock; ++i) {
      const auto u = static_cast<std::size_t>(i);
      const float v = mixSoloIndex_ == 0 ? st.L[u] * c1
                      : mixSoloIndex_ == 1
                          ? st.R[u] * c2
                          : st.extra[static_cast<std::size_t>(mixSoloIndex_ - 2)][u];
      monitor_.l[u] += v;
      monitor_.r[u] += v;
    }
    monitorActive_ = true;
  }

  // Channel mode.
  if (s.channelMode == "Left") {
    for (int i = 0; i < kBlock; ++i) st.L[static_cast<std::size_t>(i)] *= c1;
    st.R = st.L;
  } else if (s.channelMode == "Right") {
    for (int i = 0; i < kBlock; ++i) st.R[static_cast<std::size_t>(i)] *= c2;
    st.L = st.R;
  } else if (s.channelMode == "SeparateMono") {
    // Both channels are summed into one signal for both sides, each with its own fader. Volumes of
    // 100 and 50 weigh them 1 and 0.0625 on top of c1 and c2.
    const float k1 = c1 * faderGain(s.volumeChannel1);
    const float k2 = c2 * faderGain(s.volumeChannel2);
    for (int i = 0; i < kBlock; ++i) {
      const auto u = static_cast<std::size_t>(i);
      st.L[u] = st.L[u] * k1 + st.R[u] * k2;
    }
    st.R = st.L;
  } else {
    scale(st.L, c1);
    scale(st.R, c2);
  }

  // Channel matrix.
  st.matrixActive = s.matrix.size() >= 2;
  if (st.matrixActive) {
    const int sources = std::max(n, 2);
    auto source = [&](int i) -> const Block& {
      return i == 0 ? st.L : i == 1 ? st.R : st.extra[static_cast<std::size_t>(i - 2)];
    };
    // A row is the weighted sum of the input's channels. Missing rows give silence, and
    // coefficients beyond the available channels are ignored.
    auto row = [&](std::size_t r, Block& out) {
      out.fill(0.0f);
      if (r >= s.matrix.size()) return;
      const auto& coefficients = s.matrix[r];
      const int count = std::min(static_cast<int>(coefficients.size()), sources);
      for (int i = 0; i < count; ++i) {
        const auto c = static_cast<float>(coefficients[static_cast<std::size_t>(i)]);
        if (c == 0.0f) continue;
        const Block& src = source(i);
        for (int j = 0; j < kBlock; ++j)
          out[static_cast<std::size_t>(j)] += c * src[static_cast<std::size_t>(j)];
      }
    };
    // Rows are taken in twos: pair 0 feeds the master, pair 1 the headphones and pair b + 1 bus b.
    // Bus A therefore uses pair 2, rows 4 and 5.
    for (std::size_t k = 0; k < st.matrix.size(); ++k) {
      row(2 * k, st.matrix[k].l);
      row(2 * k + 1, st.matrix[k].r);
    }
    // L and R may be replaced only now, because every row above reads them as sources.
    st.L = st.matrix[0].l;
    st.R = st.matrix[0].r;
  }

  // Fader and balance.
  float v = faderGain(s.volume);
  if (auto it = mixAutomation_.find(strip.key); it != mixAutomation_.end()) v *= it->second;
  // Balance only lowers the opposite side: 0.25 gives left 0.75 and right 1, and -0.25 the
  // reverse.
  const float bl = s.balance > 0 ? static_cast<float>(1.0 - s.balance) : 1.0f;
  const float br = s.balance < 0 ? static_cast<float>(1.0 + s.balance) : 1.0f;
  // Pre-fader listening takes L and R here, before fader and balance; an ordinary solo takes postL
  // and postR further down. Mute is applied only in sendStrip, so a muted strip can still be
  // soloed.
  const bool pfl = s.solo && (s.soloPfl || config.soloPfl);
  if (pfl) {
    addInto(monitor_.l, st.L);
    addInto(monitor_.r, st.R);
    monitorActive_ = true;
  }
  for (int i = 0; i < kBlock; ++i) {
    const auto u = static_cast<std::size_t>(i);
    const float t = static_cast<float>(i) / kBlock;
    // Volume and balance move in a line from the last block's values to the new ones. From 0 to 1,
    // sample 240 gets 0.5. The prev values must stay untouched here, since sendStrip ramps from
    // prevVolume again.
    const float gv = st.prevVolume + t * (v - st.prevVolume);
    st.postL[u] = st.L[u] * gv * (st.prevBalanceL + t * (bl - st.prevBalanceL));
    st.postR[u] = st.R[u] * gv * (st.prevBalanceR + t * (br - st.prevBalanceR));
  }
  if (meters) {
    meterPeak(meters->postL, blockPeak(st.postL.data(), kBlock));
    meterPeak(meters->postR, blockPeak(st.postR.data(), kBlock));
  }
  if (s.solo && !pfl) {
    addInto(monitor_.l, st.postL);
    addInto(monitor_.r, st.postR);
    monitorActive_ = true;
  }
  st.volume = v;
}

// Adds the strip to each output it is routed to, ramping from the last block's send level to the
// new one. Mute is just a target of 0, so it fades out over one block.
void Mixer::sendStrip(const MixConfig& config, const StripConfig& strip, StripState& st) {
  const StripSettings& s = strip.settings;
  const float m = s.muted ? 0.0f : 1.0f;
  const float v = st.volume;
  const float vPrev = st.prevVolume;
  const float bl = s.balance > 0 ? static_cast<float>(1.0 - s.balance) : 1.0f;
  const float br = s.balance < 0 ? static_cast<float>(1.0 + s.balance) : 1.0f;
  const float h = s.headphones ? faderGain(s.headphonesVolume) : 0.0f;

  // The matrix pair of an output, with this block's volume ramp and balance.
  Stereo& source = sendSource_;
  // Each call overwrites sendSource_, so a pair has to be mixed in before the next one is built.
  auto matrixSource = [&](std::size_t pair) {
    for (int i = 0; i < kBlock; ++i) {
      const auto u = static_cast<std::size_t>(i);
      const float gv = vPrev + static_cast<float>(i) / kBlock * (v - vPrev);
      source.l[u] = st.matrix[pair].l[u] * gv * bl;
      source.r[u] = st.matrix[pair].r[u] * gv * br;
    }
  };

  for (int b = 0; b < kOutputs; ++b) {
    const auto ub = static_cast<std::size_t>(b);
    // The master has no active flag to check, and ub - 1 would wrap around for it, hence the
    // separate case.
    const bool on = b == 0 ? routed(s.buses, 0) : routed(s.buses, b) && config.buses[ub - 1].active;
    float level = 1.0f;
    if (auto it = s.busVolume.find(kSendLetters[b]); it != s.busVolume.end())
      level = faderGain(it->second);
    const float target = on ? m * level : 0.0f;
    const float prev = st.prevSend[ub];
    st.send[ub] = target;
    st.prevSend[ub] = target;
    // Both ends must be zero to skip. A send that was just switched off still needs this block to
    // ramp down.
    if (prev == 0.0f && target == 0.0f) continue;

    const Block* l = &st.postL;
    const Block* r = &st.postR;
    if (st.matrixActive) {
      matrixSource(b == 0 ? 0 : ub + 1);
      l = &source.l;
      r = &source.r;
    }
    rampInto(buses_[ub].accumulator.l.data(), l->data(), prev, target);
    rampInto(buses_[ub].accumulator.r.data(), r->data(), prev, target);

    // The headphone feed hangs on the master send, so a strip that is not sent to the master adds
    // nothing to phonesMix_. With a send of 1 and a headphone level of 50, it settles at 0.0625.
    if (b == 0) {
      if (st.matrixActive) {
        matrixSource(1);
        l = &source.l;
        r = &source.r;
      }
      const float hsPrev = prev * st.prevHeadphone;
      const float hs = target * h;
      rampInto(phonesMix_.l.data(), l->data(), hsPrev, hs);
      rampInto(phonesMix_.r.data(), r->data(), hsPrev, hs);
    }
  }
  // These move forward last, because mixStrip and the ramps above all start from the old values.
  st.prevVolume = v;
  st.prevBalanceL = bl;
  st.prevBalanceR = br;
  st.headphone = h;
  st.prevHeadphone = h;
  // One strip below full headphone level, or with headphones off, makes mixHeadphones use
  // phonesMix_ for all of them.
  if (h < 0.999f) anyHeadphoneTrim_ = true;
}

}  // namespace brv::audio
