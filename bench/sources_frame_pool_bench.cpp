// 1080p NV12 frames through the frame pool: allocate, write the pixels,
// publish into a feed, take on a second thread, release. Compared in the
// same run with a loop that only writes the same bytes into one buffer.
// Counters: frames per second of both, their ratio (target 0.9 or more) and
// fresh pixel allocations per frame once the pool is warm (target 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/sources/source.h"
#include "sources/base/frame_pool.h"
#include "state/input_state.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kLuma = static_cast<std::size_t>(kWidth) * kHeight;
constexpr std::size_t kBytes = kLuma + kLuma / 2;
constexpr int kFrames = 600;
constexpr int kWarmFrames = 30;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Publishes `frames` frames while a second thread takes each new one.
void publishFrames(brv::Source& source, const std::vector<std::uint8_t>& pixels, int frames) {
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> taken{0};
  std::thread renderer([&] {
    std::int64_t seen = source.feed->counter.load();
    while (!stop.load(std::memory_order_relaxed)) {
      const std::int64_t counter = source.feed->counter.load();
      if (counter == seen) {
        // A render thread looks again shortly; it does not spin.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        continue;
      }
      seen = counter;
      std::shared_ptr<const brv::VideoFrame> frame = source.feed->current();
      if (frame) benchmark::DoNotOptimize(frame->data[0][0]);
      taken.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int i = 0; i < frames; ++i) {
    std::shared_ptr<brv::VideoFrame> frame =
        brv::VideoFrame::allocate(brv::PixFmt::Nv12, kWidth, kHeight);
    std::memcpy(frame->data[0], pixels.data(), kLuma);
    std::memcpy(frame->data[1], pixels.data() + kLuma, kBytes - kLuma);
    frame->timeUs = i;
    source.publish(std::move(frame));
  }
  stop = true;
  renderer.join();
  benchmark::DoNotOptimize(taken.load());
}

void BM_Nv12ThroughPoolVersusPlainWrites(benchmark::State& state) {
  std::vector<std::uint8_t> pixels(kBytes);
  for (std::size_t i = 0; i < kBytes; ++i) pixels[i] = static_cast<std::uint8_t>(i * 31);
  brv::InputState input;
  input.key = "bench";
  input.type = "Camera";
  brv::Source source(input);
  brv::FramePool& pool = brv::FramePool::shared();

  double poolSeconds = 0, plainSeconds = 0;
  std::uint64_t fresh = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    publishFrames(source, pixels, kWarmFrames);
    const std::uint64_t freshBefore = pool.freshAllocations();
    auto start = std::chrono::steady_clock::now();
    publishFrames(source, pixels, kFrames);
    poolSeconds += secondsSince(start);
    fresh += pool.freshAllocations() - freshBefore;

    std::vector<std::uint8_t> target(kBytes);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      std::memcpy(target.data(), pixels.data(), kLuma);
      std::memcpy(target.data() + kLuma, pixels.data() + kLuma, kBytes - kLuma);
      benchmark::ClobberMemory();
    }
    plainSeconds += secondsSince(start);
    frames += kFrames;
  }
  const double poolFps = static_cast<double>(frames) / poolSeconds;
  const double plainFps = static_cast<double>(frames) / plainSeconds;
  state.counters["pool_fps"] = poolFps;
  state.counters["plain_fps"] = plainFps;
  state.counters["ratio"] = poolFps / plainFps;
  state.counters["fresh_allocs_per_frame"] =
      static_cast<double>(fresh) / static_cast<double>(frames);
}
BENCHMARK(BM_Nv12ThroughPoolVersusPlainWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
