// The bus stage of a block: buses A to G, the master and the headphone
// output.
#include <algorithm>
#include <cmath>

#include "audio/engine/mixer.h"
#include "engine/mix/mix_config.h"

namespace brv::audio {

namespace {

void scaleStereo(Stereo& s, float g) {
  for (int i = 0; i < kBlock; ++i) {
    s.l[static_cast<std::size_t>(i)] *= g;
    s.r[static_cast<std::size_t>(i)] *= g;
  }
}

void addStereo(Stereo& dst, const Stereo& src) {
  for (int i = 0; i < kBlock; ++i) {
    dst.l[static_cast<std::size_t>(i)] += src.l[static_cast<std::size_t>(i)];
    dst.r[static_cast<std::size_t>(i)] += src.r[static_cast<std::size_t>(i)];
  }
}

}  // namespace

// Index 0 of buses_ is the master, and bus b takes its settings from config.buses[b - 1]. The
// master is processed last, because the loop is still adding bus outputs to its accumulator.
void Mixer::mixBuses(const MixConfig& config) {
  for (int b = 1; b < kOutputs; ++b) {
    const BusConfig& bus = config.buses[static_cast<std::size_t>(b - 1)];
    BusChain& chain = buses_[static_cast<std::size_t>(b)];
    if (!bus.active) {
      // The delay line runs on silence so that it empties.
      chain.work.zero();
      chain.output = &chain.work;
      runOutputDelay(bus, b);
      continue;
    }
    processBus(config, bus, b);
    // What is added is the finished output, after the bus's fader, effects and output delay, so a
    // delay set on a bus also shifts it within the master.
    if (bus.sendToMaster) addStereo(buses_[0].accumulator, *chain.output);
  }
  processBus(config, config.master, 0);
}

void Mixer::processBus(const MixConfig& config, const BusConfig& bus, int index) {
  BusChain& chain = buses_[static_cast<std::size_t>(index)];
  auto* detail = dynamic_cast<DetailedMeters*>(bus.meters.get());
  StripMeters* meters = bus.meters.get();
  // Settings reach the processors only when the configuration's version changes, so a steady block
  // skips the configure calls.
  if (chain.generation != config.version) {
    chain.eq.configure(bus.fx.eq);
    chain.gate.settings = bus.fx.gate;
    chain.compressor.configure(bus.fx.compressor);
    chain.generation = config.version;
  }
  // The work is done on a copy, because the preL and preR meters further down still need the
  // untouched accumulator.
  chain.work = chain.accumulator;

  float f = bus.muted ? 0.0f : faderGain(bus.volume);
  if (index == 0) f *= static_cast<float>(config.fadeGain);
  // A changed gain is spread over the block to avoid a click. Going from 0 to 1 the step is 1/480,
  // so sample 240 gets 0.5 and sample 479 about 0.998; the next block then finds f equal to
  // prevGain and stays at 1.
  if (f == chain.prevGain) {
    if (f != 1.0f) scaleStereo(chain.work, f);
  } else {
    const float step = (f - chain.prevGain) / kBlock;
    for (int i = 0; i < kBlock; ++i) {
      const float g = chain.prevGain + static_cast<float>(i) * step;
      chain.work.l[static_cast<std::size_t>(i)] *= g;
      chain.work.r[static_cast<std::size_t>(i)] *= g;
    }
  }
  chain.prevGain = f;

  float* l = chain.work.l.data();
  float* r = chain.work.r.data();
  for (const auto& plugin : bus.plugins)
    if (plugin && plugin->enabled.load(std::memory_order_relaxed)) plugin->process(l, r, kBlock);
  chain.eq.process(l, r, kBlock);
  chain.gate.process(l, r, kBlock, meters ? &meters->gate : nullptr);
  chain.compressor.process(l, r, kBlock, detail ? &detail->compressor : nullptr);
  if (bus.fx.agc) chain.agc.process(l, r, kBlock);
  const float makeup = dbGain(bus.fx.gainDb);
  if (makeup != 1.0f) scaleStereo(chain.work, makeup);
  // The tone is filled in after mute, fader and effects, so it also sounds on a muted bus. That is
  // why the meters below drop straight to zero only when no tone is playing.
  if (bus.testTone != 0) fillTestTone(bus.testTone, chain.tone, l, r, kBlock);

  if (meters) {
    if (bus.muted && bus.testTone == 0) {
      meters->postL.store(0.0f, std::memory_order_relaxed);
      meters->postR.store(0.0f, std::memory_order_relaxed);
    } else {
      meterPeak(meters->postL, blockPeak(l, kBlock));
      meterPeak(meters->postR, blockPeak(r, kBlock));
    }
    meterPeak(meters->preL, blockPeak(chain.accumulator.l.data(), kBlock));
    meterPeak(meters->preR, blockPeak(chain.accumulator.r.data(), kBlock));
    if (detail && detail->analyzerOn.load(std::memory_order_relaxed))
      detail->output.push(l, r, kBlock);
  }
  if (bus.solo) {
    addStereo(monitor_, chain.work);
    monitorActive_ = true;
  }
  // This is the default. runOutputDelay replaces it only if the bus has a delay line, and leaves
  // chain.work undelayed for the headphones.
  chain.output = &chain.work;
  runOutputDelay(bus, index);
}

void Mixer::runOutputDelay(const BusConfig& bus, int index) {
  BusChain& chain = buses_[static_cast<std::size_t>(index)];
  dsp::OutputDelay* delay =
      publishedDelays_[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
  if (!delay) return;
  chain.delayed = chain.work;
  // Milliseconds become frames at 48 per ms, so 12.5 ms gives 600. The upper clamp gives 96000,
  // the size prepareOutputDelays passes when it makes the line.
  const auto frames =
      static_cast<std::size_t>(std::lround(std::clamp(bus.delayMs, 0.0, 2000.0) * 48.0));
  delay->process(chain.delayed.l.data(), chain.delayed.r.data(), kBlock, frames);
  chain.output = &chain.delayed;
}

// Any solo replaces the normal headphone signal. Otherwise phonesMix_ is used once a strip has its
// own headphone level. It has not been through processBus, so the master's mute and fader are
// applied here, whereas buses_[0].work already contains them.
void Mixer::mixHeadphones(const MixConfig& config) {
  if (monitorActive_) {
    phones_ = monitor_;
  } else if (anyHeadphoneTrim_) {
    phones_ = phonesMix_;
    scaleStereo(phones_, config.master.muted ? 0.0f : faderGain(config.master.volume));
  } else {
    phones_ = buses_[0].work;
  }
  if (config.headphonesTone != 0)
    fillTestTone(config.headphonesTone, phonesTone_, phones_.l.data(), phones_.r.data(), kBlock);
  scaleStereo(phones_, config.headphonesMuted ? 0.0f : faderGain(config.headphonesVolume));
  if (const std::shared_ptr<StripMeters> m = meters(kHeadphonesMeters)) {
    meterPeak(m->postL, blockPeak(phones_.l.data(), kBlock));
    meterPeak(m->postR, blockPeak(phones_.r.data(), kBlock));
  }
}

}  // namespace brv::audio
