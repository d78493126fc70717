// What one frame of the audio monitor costs on its render thread: a frame's
// worth of stereo sound (1/30 s) through its meter and alerts, the tick and
// the overlay painted at 1920 x 1080, in the side-panel and the full-screen
// layout with a message; beside it the transparent fill every generator
// frame starts with, in the same run.
// Run by hand: ./build/bench/audio_monitor_bench
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "sources/generators/monitor.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  constexpr int kFrames = 300;
  constexpr std::size_t kChunk = 1600;  // 1/30 s at 48 kHz
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> samples(kChunk * 2 * kFrames);
  for (float& v : samples) v = noise(random);
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);

  // The fill alone.
  auto start = Clock::now();
  for (int i = 0; i < kFrames; ++i) image.fill(Qt::transparent);
  const double fillMs = msSince(start) / kFrames;

  const auto run = [&](const brv::json& patch, const QString& message) {
    brv::gen::Monitor monitor;
    brv::json params = brv::gen::withDefaults(brv::gen::monitorSchema(), patch);
    monitor.params = params;
    const bool picture = brv::gen::monitorShowsPicture(params);
    const std::int64_t posted = brv::gen::wallClockMs() - 10000;
    const auto begin = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      monitor.feed(samples.data() + std::size_t(i) * kChunk * 2, kChunk);
      monitor.tick(1 / 30.0, i / 30.0);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      brv::gen::paintMonitor(monitor, painter, image.size(), params, picture,
                             "Output 1  \u00B7  Master", message, posted, i / 30.0);
    }
    return msSince(begin) / kFrames;
  };
  const double sideMs = run(brv::json::object(), QString());
  const double fullMs = run({{"video", "None"}}, "Stand by for the next segment");
  std::printf("transparent fill 1920x1080: %.3f ms per frame\n", fillMs);
  std::printf("monitor frame, side panel: %.3f ms (%.1fx the fill)\n", sideMs, sideMs / fillMs);
  std::printf("monitor frame, full screen with a message: %.3f ms (%.1fx the fill)\n", fullMs,
              fullMs / fillMs);
  std::printf("frame budget at 30 fps: 33.3 ms; the monitor draws at most one frame per 29.3 ms\n");
  return 0;
}
