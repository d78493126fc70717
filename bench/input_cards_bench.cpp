// The input cards' costs with 100 inputs, each as a share of the 16.7 ms
// period of a 60 fps frame (targets under 5 %): a store change that keeps
// the input list's signature (the list's check plus 100 card refreshes),
// and 100 paints of the thumbnail overlay (progress bar, time, triggers
// badge, level bars) into an image, and recorded as the views record them. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/input_cards_bench
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "ui/cards/input_card_list.h"
#include "ui/cards/thumb_overlay.h"
#include "ui/monitors/overlay_signature.h"

namespace {

using namespace brv;

constexpr int kInputs = 100;
constexpr double kFrameMs = 1000.0 / 60.0;

void fillProduction() {
  Store::get().production = ProductionState();
  for (int i = 0; i < kInputs; ++i) {
    InputState in;
    in.key = "in" + std::to_string(i);
    in.number = i + 1;
    in.type = "Video";
    in.title = "Clip " + std::to_string(i + 1);
    in.duration = 60000;
    in.position = 1000.0 * i;
    in.hasAudio = true;
    in.triggers.resize(2);
    Store::get().production.inputs.push_back(in);
  }
  Store::get().production.preview = "in0";
  Store::get().production.active = "in1";
}

void report(benchmark::State& state, const char* what, double ms) {
  state.counters["ms"] = ms;
  state.counters["of_60fps_frame_pct"] = 100.0 * ms / kFrameMs;
  std::printf("%s: %.4f ms = %.2f %% of a 60 fps frame\n", what, ms, 100.0 * ms / kFrameMs);
}

void BM_ListChangeKeepingSignature(benchmark::State& state) {
  fillProduction();
  InputCardList list(Engine::get(), nullptr);
  list.resize(1200, 800);
  double ms = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    Store::get().production.inputs[std::size_t(n % kInputs)].audio.volume = double(n % 100);
    const auto t0 = std::chrono::steady_clock::now();
    list.rebuild();
    list.refresh();
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  report(state, "store change keeping the list (100 card refreshes)", ms / double(std::max<std::int64_t>(n, 1)));
}
BENCHMARK(BM_ListChangeKeepingSignature)->Unit(benchmark::kMicrosecond);

// `recorded`: through the record the views keep of their overlay's calls;
// else straight into an image.
void hundredPaints(benchmark::State& state, bool recorded) {
  fillProduction();
  QImage image(208, 117, QImage::Format_ARGB32_Premultiplied);
  double ms = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kInputs; ++i) {
      OverlaySignature signature(QSize(208, 117));
      QPainter painter;
      if (recorded)
        painter.begin(&signature);
      else
        painter.begin(&image);
      paintThumbOverlay(Engine::get(), painter, 208, 117, "in" + std::to_string(i));
    }
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  report(state, recorded ? "100 thumbnail overlay paints, recorded" : "100 thumbnail overlay paints",
         ms / double(std::max<std::int64_t>(n, 1)));
}

void BM_HundredOverlayPaints(benchmark::State& state) { hundredPaints(state, false); }
void BM_HundredOverlayPaintsRecorded(benchmark::State& state) { hundredPaints(state, true); }
BENCHMARK(BM_HundredOverlayPaints)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HundredOverlayPaintsRecorded)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks<QApplication>(argc, argv); }
