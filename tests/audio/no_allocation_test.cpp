// The processors run on the real-time mixer thread: once configured (and the
// denoiser once active) their process calls must not allocate. Not in a
// ThreadSanitizer build: the program's own operator new, which counts, would
// stand between Qt and the sanitizer's allocator, and the blocks Qt makes on
// one thread and hands another through its own locks, which the sanitizer
// cannot see, would read as races.
#if !defined(__SANITIZE_THREAD__)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "audio/dsp/agc.h"
#include "audio/dsp/analyzer.h"
#include "audio/dsp/compressor.h"
#include "audio/dsp/delay_line.h"
#include "audio/dsp/denoiser.h"
#include "audio/dsp/gate.h"
#include "audio/dsp/output_delay.h"
#include "audio/dsp/parametric_eq.h"
#include "dsp_signals.h"

namespace {
std::atomic<long> allocationCount{0};
thread_local bool countAllocations = false;
}  // namespace

void* operator new(std::size_t size) {
  if (countAllocations) allocationCount.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// Every other form too, so that no allocation of the program is freed by
// a form it was not made with (the standard library's temporary buffers
// take the nothrow one; AddressSanitizer tells the two apart).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (countAllocations) allocationCount.fetch_add(1);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace brv::dsp {
namespace {

TEST(DspRealTime, ProcessCallsDoNotAllocate) {
  EqSettings eqs;
  eqs.enabled = true;
  eqs.outputGain = 2;
  for (const char* type : {"LowCut", "Bell", "TiltShelf", "HighCut"}) {
    EqBand b;
    b.type = type;
    b.slope = 48;
    eqs.bands.push_back(b);
  }
  ParametricEq eq;
  eq.configure(eqs);
  CompressorSettings cs;
  cs.enabled = true;
  cs.threshold = -30;
  cs.ratio = 4;
  cs.lookahead = 5;
  Compressor comp;
  comp.configure(cs);
  CompressorMeter meter;
  Gate gate;
  gate.settings.enabled = true;
  Agc agc;
  DelayLine delay;
  delay.setDelayMs(30);
  OutputDelay outDelay(96000, 480);
  Analyzer analyzer;
  Denoiser denoiser;
  std::atomic<float> gateGain{0};

  auto l = dsptest::noise(0.5, 480, 21), r = dsptest::noise(0.5, 480, 22);
  denoiser.process(l.data(), r.data(), 480, 0.5, 0.5);  // activation makes its buffers

  countAllocations = true;
  for (int block = 0; block < 50; ++block) {
    denoiser.process(l.data(), r.data(), 480, 0.5, 0.5);
    eq.process(l.data(), r.data(), 480);
    gate.process(l.data(), r.data(), 480, &gateGain);
    comp.process(l.data(), r.data(), 480, &meter);
    agc.process(l.data(), r.data(), 480);
    delay.process(l.data(), r.data(), 480);
    outDelay.process(l.data(), r.data(), 480, block < 25 ? 960 : 480);
    analyzer.push(l.data(), r.data(), 480);
  }
  countAllocations = false;
  EXPECT_EQ(allocationCount.load(), 0);
}

}  // namespace
}  // namespace brv::dsp

// ---- the mixer: a steady block allocates nothing ----
#include "mixer_fixture.h"

namespace brv::audio::test {
namespace {

using MixerRealTime = MixerTest;

TEST_F(MixerRealTime, SteadyBlocksDoNotAllocate) {
  addStrip("stereo", {0.1f, 0.2f}).settings.buses.A = true;
  StripConfig& six = addStrip("six", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
  six.settings.matrix = {{1}, {0, 1}, {0, 0, 1}};
  six.settings.headphonesVolume = 50;
  six.settings.solo = true;
  six.live = true;
  bus('A').active = true;
  bus('A').sendToMaster = true;
  bus('A').delayMs = 20;
  config.master.testTone = 3;
  std::vector<std::shared_ptr<AudioTap>> taps;
  for (const char* source :
       {"Master", "BusA", "MAB", "Headphones", "mm:six:M", "mm:six:H", "ch:six", "sum:six,stereo"})
    taps.push_back(mixer.addTap(source, 4));
  mixer.setDevice("master", "default", "");
  mixer.setAutomationGain("stereo", 0.5f);
  mixer.setChannelSolo("six", 4);
  post();
  run(40);  // the live input buffers up and plays
  for (auto& tap : taps) tap->ring.drop(tap->ring.queued());
  for (auto& s : config.strips) fill(s);
  countAllocations = true;
  const long before = allocationCount.load();
  mixer.runBlock();
  const long during = allocationCount.load() - before;
  countAllocations = false;
  EXPECT_EQ(during, 0);
}

}  // namespace
}  // namespace brv::audio::test
#endif
