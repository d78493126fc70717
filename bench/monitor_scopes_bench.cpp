// What the waveform monitor and the master meter cost the GUI thread: one
// scope picture of each mode from a 320 x 180 capture (target under 10 % of
// a 60 fps frame period), the scope drawn into a 960 x 540 monitor, and one
// paint of an 11 x 300 master meter with a badge (target under 1 %), and
// what the monitor view's overlay recording adds per paint.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/monitor_scopes_bench
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <string>

#include "bench_main.h"
#include "state/vocab/picture_tables.h"
#include "ui/meters/master_meter_drawing.h"
#include "ui/monitors/overlay_signature.h"
#include "ui/scopes/scope_pictures.h"

namespace {

using namespace brv;

constexpr double kFrameMs = 1000.0 / 60;

// A capture with every kind of value: hue across, brightness down.
QImage capture() {
  QImage image(320, 180, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x)
      image.setPixelColor(x, y, QColor::fromHsv((x * 359) / 319, 200, 255 - y));
  return image;
}

void report(benchmark::State& state, const std::string& what, double totalMs) {
  const double ms = totalMs / std::max<double>(1, double(state.iterations()));
  state.counters["ms"] = ms;
  state.counters["of_60fps_frame_pct"] = 100.0 * ms / kFrameMs;
  state.SetLabel(what);
}

template <typename F>
double timed(benchmark::State& state, F&& body) {
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  return total;
}

void BM_ScopeMode(benchmark::State& state) {
  const std::string mode = vocab::waveformModes()[std::size_t(state.range(0))];
  const QImage frame = capture();
  const double total = timed(state, [&] { benchmark::DoNotOptimize(scope::pictureFor(mode, frame)); });
  report(state, "scope \"" + mode + "\"", total);
}
BENCHMARK(BM_ScopeMode)->DenseRange(1, 10)->Unit(benchmark::kMillisecond);

void BM_ScopeDraw(benchmark::State& state) {
  const QImage picture = scope::pictureFor("Waveform RGB + Preview", capture());
  QImage monitor(960, 540, QImage::Format_ARGB32_Premultiplied);
  const double total = timed(state, [&] {
    QPainter painter(&monitor);
    scope::drawPicture(painter, monitor.rect(), "Waveform RGB + Preview", picture);
  });
  report(state, "scope drawn on a 960 x 540 monitor", total);
}
BENCHMARK(BM_ScopeDraw)->Unit(benchmark::kMillisecond);

// The monitor view records its overlay's calls on every paint and compares
// the bytes; a recorded image is stored by its cache key.
void BM_ScopeRecordedAsOverlay(benchmark::State& state) {
  const QImage picture = scope::pictureFor("Waveform RGB + Preview", capture());
  const double total = timed(state, [&] {
    OverlaySignature recorded(QSize(960, 540));
    {
      QPainter painter(&recorded);
      scope::drawPicture(painter, QRect(0, 0, 960, 540), "Waveform RGB + Preview", picture);
    }
    benchmark::DoNotOptimize(recorded.bytes());
  });
  report(state, "scope recorded as a monitor overlay", total);
}
BENCHMARK(BM_ScopeRecordedAsOverlay)->Unit(benchmark::kMillisecond);

void BM_MasterMeterPaint(benchmark::State& state) {
  QImage target(11, 300, QImage::Format_ARGB32_Premultiplied);
  std::array<std::int64_t, 2> peakAt{meters::kNeverPeaked, meters::kNeverPeaked};
  meters::MeterPaint m;
  m.width = 11;
  m.height = 300;
  m.letter = 'M';
  m.trough = Qt::black;
  std::int64_t now = 0;
  const double total = timed(state, [&] {
    m.levels = {float((now % 100) / 100.0), 0.95f};
    QPainter painter(&target);
    meters::paintMeter(painter, m, peakAt, ++now);
  });
  report(state, "master meter paint", total);
}
BENCHMARK(BM_MasterMeterPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return brv::bench::runBenchmarks<QApplication>(argc, argv);
}
