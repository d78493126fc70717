// What the Telemost client spends per frame: the return hook turning the
// program (a 1080p output) into a 720p NV12 picture for the sender, against
// a plain copy of such a picture, and the hand-over of a received 1080p
// I420 picture to an input without a copy, against converting it with
// swscale. Each pair runs in one process and the figures are printed.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/compositor.h"
#include "meetings/media/video_sender.h"
#include "meetings/kit/return_video.h"
#include "sources/media/frame_conv.h"

namespace {

using namespace brv;

constexpr int kW = 1280, kH = 720;
constexpr std::size_t kNv12 = std::size_t(kW) * kH * 3 / 2;

// A compositor whose capture slot always holds a finished 720p NV12 frame
// of a 1080p output, exchanged into the caller's vector as the real one does.
class ReadyCompositor : public Compositor {
 public:
  ReadyCompositor() : ready_(kNv12, 100) {}
  bool capture(const std::string&, const ViewKind&, int, int, CaptureFormat, Bytes& bytes, int* age) override {
    if (ready_.size() != kNv12) ready_.assign(kNv12, 100);
    bytes.swap(ready_);
    if (age) *age = 0;
    return true;
  }
  int captureAll(const std::string&, const ViewKind&, int, int, CaptureFormat, const CaptureCallback& callback,
                 long long) override {
    if (ready_.size() != kNv12) ready_.assign(kNv12, 100);
    callback(ready_, 0);
    return 1;
  }
  int outputWidth() const override { return 1920; }
  int outputHeight() const override { return 1080; }
  bool threadRunning() const override { return false; }
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}

 private:
  Bytes ready_;
};

struct Figures {
  double hookNs = 0, copyNs = 0, wrapNs = 0, scaleNs = 0;
};
Figures& figures() {
  static Figures f;
  return f;
}

void BM_ReturnHook720p(benchmark::State& state) {
  ReadyCompositor compositor;
  // The hook as the service installs it, towards a sink that takes the
  // picture as the session's sender does (one waiting slot).
  meet::ReturnVideo feed("telemost:return", [] { return meet::returnSize(1920, 1080); });
  media::SendPicture slot;
  ViewKind program;
  feed.setTarget(program, [&slot](media::SendPicture& p) { std::swap(slot, p); });
  for (auto _ : state) feed.onFrame(compositor, 30.0);
}
BENCHMARK(BM_ReturnHook720p);

void BM_CopyOf720pNv12(benchmark::State& state) {
  std::vector<std::uint8_t> from(kNv12, 100), to(kNv12);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kNv12);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyOf720pNv12);

AVFrame* picture1080() {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = 1920;
  f->height = 1080;
  av_frame_get_buffer(f, 32);
  for (int p = 0; p < 3; ++p) std::memset(f->data[p], p ? 128 : 90, std::size_t(f->linesize[p]) * (p ? 540 : 1080));
  return f;
}

void BM_ReceivedI420Wrap(benchmark::State& state) {
  AVFrame* f = picture1080();
  FrameConv conv;
  for (auto _ : state) benchmark::DoNotOptimize(conv.convert(f));
  av_frame_free(&f);
}
BENCHMARK(BM_ReceivedI420Wrap);

void BM_ReceivedI420Swscale(benchmark::State& state) {
  AVFrame* f = picture1080();
  FrameConv conv;
  for (auto _ : state) benchmark::DoNotOptimize(conv.scale(f, 1920, 1080));
  av_frame_free(&f);
}
BENCHMARK(BM_ReceivedI420Swscale);

// Collects the per-iteration times and prints the comparisons.
class Printer : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const double ns = r.GetAdjustedRealTime();
      const std::string name = r.benchmark_name();
      if (name == "BM_ReturnHook720p") figures().hookNs = ns;
      if (name == "BM_CopyOf720pNv12") figures().copyNs = ns;
      if (name == "BM_ReceivedI420Wrap") figures().wrapNs = ns;
      if (name == "BM_ReceivedI420Swscale") figures().scaleNs = ns;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Printer printer;
  benchmark::RunSpecifiedBenchmarks(&printer);
  benchmark::Shutdown();
  const Figures& f = figures();
  if (f.hookNs > 0 && f.copyNs > 0)
    std::printf("return hook: %.3f ms per frame, %.2fx a copy of the 720p picture (target at most 3x), %.2f%% of a 30 fps frame period\n",
                f.hookNs / 1e6, f.hookNs / f.copyNs, 100.0 * f.hookNs / (1e9 / 30));
  if (f.wrapNs > 0 && f.scaleNs > 0)
    std::printf("received 1080p I420: hand-over %.4f ms, swscale %.3f ms: %.0fx faster (target at least 10x)\n",
                f.wrapNs / 1e6, f.scaleNs / 1e6, f.scaleNs / f.wrapNs);
  return 0;
}
