// Title inputs on the GUI thread, each figure against a baseline of the same
// run, in virtual time (the title clock on a ManualClock):
// - 8 static Title inputs: the cost of one engine frame of their updates
//   against one renderTitleImage of the same template at 1080p (target
//   <= 0.05x: a title that does not change only builds its signature);
// - one ticker on program: an update per frame against renderTitleImage of
//   that ticker (target <= 1.2x);
// - publishing a pooled 1080p picture as a frame against frameFromImage of
//   it (target >= 5x cheaper: no copy).
// Runs offscreen:
//   QT_QPA_PLATFORM=offscreen ./build/bench/titles_input_bench
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine_clock.h"
#include "engine/sources/video_frame.h"
#include "sources/base/frame_from_image.h"
#include "state/input_state.h"
#include "titles/title_clock.h"
#include "titles/title_source.h"
#include "titles/title_state_ops.h"

namespace {

using namespace brv;
using namespace brv::titles;

InputState titleInput(const std::string& key, const std::string& templateId) {
  InputState in;
  in.key = key;
  in.type = "Title";
  in.gt = titleStateForTemplate(templateId);
  return in;
}

void BM_StaticTitles(benchmark::State& state) {
  Store::get().settings.display.outputSize = "1920x1080";
  auto clock = std::make_shared<ManualClock>(1000);
  setTitleClockSource(clock);
  std::vector<InputState> inputs;
  std::vector<std::unique_ptr<TitleSource>> sources;
  for (int i = 0; i < 8; ++i) {
    inputs.push_back(titleInput("t" + std::to_string(i), "classic-Blue"));
    sources.push_back(std::make_unique<TitleSource>(inputs.back(), TitleSourceEnv{}));
    sources.back()->start();
  }
  double now = 10000;
  for (std::size_t i = 0; i < sources.size(); ++i) sources[i]->update(now, inputs[i]);
  double frame = 0, render = 0;
  for (auto _ : state) {
    frame = bench::medianMs(200, [&](int) {
      now += 40;
      for (std::size_t i = 0; i < sources.size(); ++i) sources[i]->update(now, inputs[i]);
    });
    render = bench::medianMs(15, [&](int) { renderTitleImage(*inputs[0].gt, 1920, 1080, now, 1, 0); });
  }
  std::printf("8 static Title inputs: %.4f ms per engine frame, one render %.2f ms, ratio %.4fx (target <= 0.05x)\n",
              frame, render, frame / render);
  setTitleClockSource(nullptr);
}
BENCHMARK(BM_StaticTitles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TickerOnProgram(benchmark::State& state) {
  Store::get().settings.display.outputSize = "1920x1080";
  auto clock = std::make_shared<ManualClock>(1000);
  setTitleClockSource(clock);
  InputState input = titleInput("tk", "ticker-0");
  TitleSourceEnv env;
  env.onProgram = [](const std::string&) { return true; };
  TitleSource source(input, env);
  source.start();
  double now = 10000;
  source.update(now, input);
  double update = 0, render = 0;
  for (auto _ : state) {
    update = bench::medianMs(30, [&](int) {
      now += 40;
      source.update(now, input);
    });
    render = bench::medianMs(30, [&](int i) { renderTitleImage(*input.gt, 1920, 1080, now, 1, i * 0.04); });
  }
  std::printf("ticker on program: update %.2f ms, renderTitleImage %.2f ms, ratio %.2fx (target <= 1.2x)\n", update,
              render, update / render);
  setTitleClockSource(nullptr);
}
BENCHMARK(BM_TickerOnProgram)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PooledFrame(benchmark::State& state) {
  InputState input = titleInput("p", "classic-Blue");
  Source source(input);
  auto image = std::make_shared<QImage>(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image->fill(Qt::transparent);
  double pooled = 0, copied = 0;
  for (auto _ : state) {
    pooled = bench::medianMs(200, [&](int) {
      auto frame = std::make_shared<VideoFrame>();
      frame->format = PixFmt::BgraPremultiplied;
      frame->width = image->width();
      frame->height = image->height();
      frame->data[0] = image->bits();
      frame->stride[0] = static_cast<std::int32_t>(image->bytesPerLine());
      frame->owner = image;
      std::shared_ptr<const VideoFrame> published = std::move(frame);
      source.publish(std::move(published));
    });
    copied = bench::medianMs(50, [&](int) {
      std::shared_ptr<const VideoFrame> frame = frameFromImage(*image);
      source.publish(std::move(frame));
    });
  }
  std::printf("publishing a 1080p title frame: pooled %.4f ms, frameFromImage %.3f ms, %.0fx cheaper (target >= 5x)\n",
              pooled, copied, copied / pooled);
}
BENCHMARK(BM_PooledFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks<QGuiApplication>(argc, argv); }
