// The generated inputs' drawing at 1920 x 1080, each against a plain QImage
// fill of the same size in the same run, and as a share of a 30 fps period:
// - the zone plate (target <= 15x the fill);
// - a Digital clock (target <= 10x);
// - a version 40 QR code drawn at 3840 x 2160 (target <= 10x the 4K fill);
// - the visualiser's analysis and spectrum bars (target <= 10x).
// Runs offscreen:
//   QT_QPA_PLATFORM=offscreen ./build/bench/generators_bench
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "bench_main.h"
#include "sources/generators/clock_face.h"
#include "sources/generators/clock_paint.h"
#include "sources/generators/qr_draw.h"
#include "sources/generators/test_signal.h"
#include "sources/generators/visualizer.h"

namespace {

using namespace brv;

// Measures how long the generators take to paint into a QImage on the CPU. Each benchmark times a
// plain fill of its own image, then the drawing into that same image, and passes both medians to
// one printing helper. The repeats happen inside medianMs, so each benchmark is registered for a
// single iteration, and its results are printed lines rather than benchmark counters.
constexpr double kPeriodMs = 1000.0 / 30;

double fillMs(QImage& image) {
  // The modulo keeps the red value within 0 to 254, inside the range QColor accepts.
  return bench::medianMs(30, [&](int i) { image.fill(QColor(i % 255, 10, 20)); });
}

void report(const char* what, double ms, double fill, double target) {
  std::printf("%s: %.2f ms, fill %.2f ms, ratio %.1fx (target <= %.0fx), %.0f%% of a 30 fps period\n",
              what, ms, fill, ms / std::max(fill, 1e-6), target, 100 * ms / kPeriodMs);
}

void BM_ZonePlate(benchmark::State& state) {
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  double ms = 0, fill = 0;
  for (auto _ : state) {
    fill = fillMs(image);
    ms = bench::medianMs(15, [&](int i) {
      // Frame number and time advance together, 30 frames to the second, so frame 15 is drawn at
      // 0.5 s.
      gen::paintTestSignal(image, {{"pattern", "Zone Plate"}}, i, i / 30.0, 30);
    });
  }
  report("zone plate 1080p", ms, fill, 15);
}
BENCHMARK(BM_ZonePlate)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DigitalClock(benchmark::State& state) {
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  double ms = 0, fill = 0;
  for (auto _ : state) {
    fill = fillMs(image);
    ms = bench::medianMs(30, [&](int i) {
      // Clearing is part of the measured cost; without it the previous run's digits would show
      // through.
      image.fill(Qt::transparent);
      gen::ClockFace face;
      face.text = gen::formatDuration(3600 - i, false, true, false, true);
      QPainter p(&image);
      gen::paintClock(p, 1920, 1080, {{"label", "Back in"}}, face);
    });
  }
  report("Digital clock 1080p", ms, fill, 10);
}
BENCHMARK(BM_DigitalClock)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QrVersion40(benchmark::State& state) {
  QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
  // Lowercase text needs QR byte mode, where level L holds 2809 bytes at version 39 and 2953 at
  // version 40, so 2900 bytes require version 40.
  const json params = {{"text", std::string(2900, 'q')}, {"ecc", "L (7%)"}, {"size", 1080}};
  double ms = 0, fill = 0;
  for (auto _ : state) {
    fill = fillMs(image);
    ms = bench::medianMs(15, [&](int) {
      image.fill(Qt::transparent);
      QPainter p(&image);
      gen::paintQr(p, 3840, 2160, params, nullptr);
    });
  }
  report("QR version 40 at 4K", ms, fill, 10);
}
BENCHMARK(BM_QrVersion40)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Visualizer(benchmark::State& state) {
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  // Kept outside the timed lambda so that the analysis carries over from one picture to the next.
  gen::VizAnalysis analysis;
  const json params = gen::withDefaults(gen::vizSchema(), json::object());
  double ms = 0, fill = 0;
  for (auto _ : state) {
    fill = fillMs(image);
    ms = bench::medianMs(30, [&](int i) {
      for (int k = 0; k < 1600; ++k) {
        // The phase counts samples across pictures: picture 0 ends at sample 1599 and picture 1
        // starts at 1600, so the sine has no jump.
        const float s = float(0.5 * std::sin(0.05 * (i * 1600 + k)));
        analysis.push(s, s);
      }
      // Must match the number of samples pushed by the loop above; 1600 a picture is 48,000 a
      // second at 30 pictures.
      analysis.frames += 1600;
      gen::analyseAudio(analysis, gen::view(params), 1 / 30.0);
      image.fill(Qt::transparent);
      QPainter p(&image);
      gen::drawVisualizer(analysis, p, 1920, 1080, gen::view(params));
    });
  }
  report("visualiser analysis and spectrum bars 1080p", ms, fill, 10);
}
BENCHMARK(BM_Visualizer)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Drawing text with QPainter needs Qt's font system, which a QCoreApplication doesn't provide.
int main(int argc, char** argv) { return brv::bench::runBenchmarks<QGuiApplication>(argc, argv); }
