// What the loudness meter costs: ten minutes of stereo noise through the
// meter beside libebur128 measuring the same samples with momentary,
// short-term, integrated, range and true-peak modes, fed in the same 10 ms
// chunks and in the same run.
// Then the live service's work on the same samples arriving through an
// audio tap, against a reader that only copies the tap's blocks.
// Run by hand: ./build/bench/loudness_bench
#include <ebur128.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "audio/loudness/loudness_meter.h"
#include "insight/loudness/loudness_service.h"

namespace {

// Hands out one tap; the bench writes the mixer's side of it.
class BenchAudio : public brv::AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  std::shared_ptr<brv::AudioTap> addTap(const std::string& source, int channels) override {
    tap = std::make_shared<brv::AudioTap>(source, channels);
    return tap;
  }
  std::shared_ptr<brv::AudioTap> tap;
};

// Writes the samples into the ring in 10 ms blocks as the mixer would,
// waiting while it is full; returns when `drained` says the reader is done.
template <class Drained>
void feedRing(brv::AudioRing& ring, const std::vector<float>& s, std::size_t frames, Drained drained) {
  for (std::size_t f = 0; f < frames;) {
    const std::size_t n = ring.write(s.data() + f * 2, std::min<std::size_t>(480, frames - f));
    if (n == 0) std::this_thread::yield();
    f += n;
  }
  while (!drained()) std::this_thread::yield();
}

}  // namespace

// The live service's work per block (tap read, lock, meter, history)
// against a reader that only copies the tap's blocks out, on the same ring
// and samples.
void serviceBench(const std::vector<float>& s, std::size_t frames, double meterMs) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration t) { return std::chrono::duration<double, std::milli>(t).count(); };

  brv::AudioRing ring(2, brv::AudioTap::kFrames);
  std::atomic<bool> run{true};
  std::atomic<std::size_t> copied{0};
  std::thread copier([&] {
    std::vector<float> buffer(4800 * 2);
    while (run) {
      const std::size_t n = ring.read(buffer.data(), 4800);
      if (n == 0) std::this_thread::yield();
      copied += n;
    }
  });
  auto t0 = Clock::now();
  feedRing(ring, s, frames, [&] { return copied.load() >= frames; });
  const double copy = ms(Clock::now() - t0);
  run = false;
  copier.join();

  BenchAudio audio;
  brv::LoudnessService service;
  service.setAudioEngine(&audio);
  service.start();
  t0 = Clock::now();
  const double seconds = static_cast<double>(frames) / 48000;
  feedRing(audio.tap->ring, s, frames,
           [&] { return service.readings().seconds >= seconds - 1e-6; });
  const double measured = ms(Clock::now() - t0);
  service.stop();
  std::printf("service: %.0f s through the tap in %.0f ms, plain copy %.0f ms (%.1fx); "
              "beyond copy and meter %.0f ms (%.2fx of the copy); history %zu points, I %.2f\n",
              seconds, measured, copy, measured / copy, measured - copy - meterMs,
              (measured - meterMs) / copy, service.history(100000).size(),
              service.readings().integrated);
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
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
  serviceBench(s, kFrames, ours);
  return 0;
}
