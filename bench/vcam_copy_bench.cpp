// A virtual camera's per-frame copy: the 1080p UYVY picture pair-swapped
// into the device's YUYV buffer, against a plain memcpy of the same bytes.
// The swap should cost at most 1.5 times the memcpy and stay under 5 % of a
// 60 fps period (833 µs). The camera's own conversion (the swap with the
// colour matrix) is measured beside them.
#include <cstring>
#include <vector>

#include "bench_main.h"
#include "outputs/vcam/pixel_copy.h"

namespace {

constexpr std::size_t kBytes = 1920 * 1080 * 2;

void BM_PlainCopy1080p(benchmark::State& state) {
  std::vector<std::uint8_t> src(kBytes, 0x51), dst(kBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
}

void BM_PairSwapCopy1080p(benchmark::State& state) {
  std::vector<std::uint8_t> src(kBytes, 0x51), dst(kBytes);
  for (auto _ : state) {
    brv::vcam::swapPairRows(dst.data(), 1920 * 2, src.data(), 1920 * 2, 1920 * 2, 1080);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
}

// What a YUYV camera does per frame: the swap with BT.709 to BT.601.
void BM_CameraConversion1080p(benchmark::State& state) {
  std::vector<std::uint8_t> src(kBytes, 0x51), dst(kBytes);
  for (auto _ : state) {
    brv::vcam::uyvy709ToYuyv601Rows(dst.data(), 1920 * 2, src.data(), 1920 * 2, 1920 * 2, 1080);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
}

}  // namespace

BENCHMARK(BM_PlainCopy1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairSwapCopy1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CameraConversion1080p)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
