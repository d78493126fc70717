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

// Times one 1080p frame's copy by `copy(dst, src)`.
template <typename Copy>
void timeCopy(benchmark::State& state, Copy copy) {
  std::vector<std::uint8_t> src(kBytes, 0x51), dst(kBytes);
  for (auto _ : state) {
    copy(dst.data(), src.data());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBytes));
}

void BM_PlainCopy1080p(benchmark::State& state) {
  timeCopy(state, [](std::uint8_t* d, const std::uint8_t* s) { std::memcpy(d, s, kBytes); });
}

void BM_PairSwapCopy1080p(benchmark::State& state) {
  timeCopy(state, [](std::uint8_t* d, const std::uint8_t* s) {
    brv::vcam::swapPairRows(d, 1920 * 2, s, 1920 * 2, 1920 * 2, 1080);
  });
}

// What a YUYV camera does per frame: the swap with BT.709 to BT.601.
void BM_CameraConversion1080p(benchmark::State& state) {
  timeCopy(state, [](std::uint8_t* d, const std::uint8_t* s) {
    brv::vcam::uyvy709ToYuyv601Rows(d, 1920 * 2, s, 1920 * 2, 1920 * 2, 1080);
  });
}

}  // namespace

BENCHMARK(BM_PlainCopy1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairSwapCopy1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CameraConversion1080p)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
