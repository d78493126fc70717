// What the loudness meter costs: ten minutes of stereo noise through the
// meter beside libebur128 measuring the same samples with momentary,
// short-term, integrated, range and true-peak modes, fed in the same 10 ms
// chunks and in the same run.
// Run by hand: ./build/bench/loudness_bench
#include <ebur128.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "insight/loudness/loudness_meter.h"

int main() {
  constexpr std::size_t kFrames = 600 * 48000;
  constexpr std::size_t kChunk = 480;
  std::vector<float> s(kFrames * 2);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-0.3f, 0.3f);
  for (float& v : s) v = d(rng);

  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration t) { return std::chrono::duration<double, std::milli>(t).count(); };

  brv::loud::Meter meter(2, 48000);
  auto t0 = Clock::now();
  for (std::size_t f = 0; f < kFrames; f += kChunk) meter.process(s.data() + f * 2, kChunk);
  const double ours = ms(Clock::now() - t0);

  ebur128_state* st = ebur128_init(2, 48000, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  double sink = 0;
  t0 = Clock::now();
  for (std::size_t f = 0; f < kFrames; f += kChunk) {
    ebur128_add_frames_float(st, s.data() + f * 2, kChunk);
    // The meter has its readings after every block; ask the library as often.
    if ((f / kChunk) % 10 == 9) {
      double v = 0;
      ebur128_loudness_momentary(st, &v);
      sink += v;
      ebur128_loudness_shortterm(st, &v);
      sink += v;
    }
  }
  double li = 0, lra = 0;
  ebur128_loudness_global(st, &li);
  ebur128_loudness_range(st, &lra);
  const double lib = ms(Clock::now() - t0);
  ebur128_destroy(&st);

  const auto& r = meter.readings();
  std::printf("10 min stereo: meter %.0f ms, libebur128 %.0f ms (%.2fx)\n", ours, lib, ours / lib);
  std::printf("readings: I %.2f / %.2f, LRA %.2f / %.2f, TP %.2f (%g)\n", r.integrated, li, r.range, lra,
              r.truePeakMax, sink);
  return 0;
}
