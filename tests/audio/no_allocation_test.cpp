// The processors run on the real-time mixer thread: once configured (and the
// denoiser once active) their process calls must not allocate.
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
