// Custom inputs at 960x540, 30 fps: the application's share of one frame
// (the input picture copied into the frame file, the script's picture
// copied out into a frame) against a plain memcpy of the same bytes, and
// the round trip through brv_host.py running a script that only copies
// its input to its output against a bare python3 pipe echo of the same
// bytes. Both pairs run in the same process; the ratios are printed.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/sources/video_frame.h"
#include "sources/custom/exchange.h"
#include "sources/custom/frame_file.h"
#include "sources/custom/host_link.h"
#include "sources/custom/python_env.h"

namespace {

using namespace brv;
using namespace brv::custom;

// One picture is 960 * 540 * 4 = 2,073,600 bytes. The cast comes first in kPicture so that the
// whole product is computed as std::size_t.
constexpr int kW = 960, kH = 540;
constexpr std::size_t kPicture = std::size_t(kW) * kH * 4;

// Filled by the reporter in main while the benchmarks run and read once they are done. Looking up
// a name that was never stored adds it with 0.0, which the ratio code relies on.
std::map<std::string, double>& times() {
  static std::map<std::string, double> t;
  return t;
}

// Created on the first call and removed with its contents at program exit; both frame files are
// placed in it.
QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

void BM_AppSideFrame(benchmark::State& state) {
  const ExchangeLayout layout = exchangeLayout(kW, kH, {"in"}, {});
  FrameFile file;
  if (!file.create(folder().filePath("app.shm"), layout.size)) {
    state.SkipWithError("no frame file");
    return;
  }
  // Filled outside the loop, so that making the source picture is not timed.
  std::vector<std::uint8_t> ready(kPicture, 7);
  for (auto _ : state) {
    std::memcpy(file.data() + layout.video[0].second, ready.data(), kPicture);
    // The frame is allocated inside the loop on purpose: its cost counts towards the application's
    // share.
    auto out = VideoFrame::allocate(PixFmt::Rgba, kW, kH);
    const std::uint8_t* from = file.data() + layout.out;
    // Rows are packed in the frame file, 3,840 bytes apart, while the frame's stride may be wider,
    // so the picture is copied row by row.
    for (int y = 0; y < kH; ++y)
      std::memcpy(out->data[0] + std::size_t(y) * out->stride[0], from + std::size_t(y) * kW * 4, kW * 4);
    benchmark::DoNotOptimize(out->data[0]);
  }
  file.close();
  QFile::remove(folder().filePath("app.shm"));
}

void BM_PlainMemcpy(benchmark::State& state) {
  // Two separate pairs of buffers, since the application side also copies two pictures per frame:
  // 4,147,200 bytes per iteration.
  std::vector<std::uint8_t> a(kPicture, 7), b(kPicture), c(kPicture, 9), d(kPicture);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kPicture);
    std::memcpy(d.data(), c.data(), kPicture);
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(d.data());
  }
}

void BM_HostRoundTrip(benchmark::State& state) {
  HostLink link;
  QString error;
  if (!link.start(QStringLiteral("/usr/bin/python3"), hostScript(), 5000, &error)) {
    state.SkipWithError("python3 did not start");
    return;
  }
  // The exchange runs in lockstep: one message is read after the start, then one after each send.
  // An unread reply here would be taken for the answer to a later frame.
  link.readMessage(20000, {});
  link.send({{"t", "load"}, {"script", scriptFile("example:copy.py").toStdString()}});
  link.readMessage(20000, {});
  const ExchangeLayout layout = exchangeLayout(kW, kH, {"in"}, {});
  FrameFile file;
  const QString path = folder().filePath("host.shm");
  file.create(path, layout.size);
  link.send({{"t", "config"}, {"shm", path.toStdString()}, {"size", layout.size}, {"w", kW},
             {"h", kH}, {"fps", 30.0}, {"amax", kSampleRate},
             {"video", {{{"name", "in"}, {"off", 0}}}}, {"audio", nlohmann::json::array()},
             {"out", layout.out}, {"aout", layout.aout}, {"controls", nlohmann::json::array()},
             {"values", nlohmann::json::object()}});
  link.readMessage(20000, {});
  std::uint64_t n = 0;
  for (auto _ : state) {
    link.send({{"t", "frame"}, {"n", n++}, {"time", 0.0}, {"live", false}, {"preview", false},
               {"samples", 1600}, {"video", {{"in", 1}}}});
    auto done = link.readMessage(20000, {});
    // A missing "video" counts as 0, so a timeout and an answer without a picture both end the
    // run. The break is needed because SkipWithError does not leave the loop; the cleanup below
    // still runs.
    if (!done || done->value("video", 0) != 1) {
      state.SkipWithError("no picture from the host");
      break;
    }
  }
  link.stop({});
  file.close();
  QFile::remove(path);
}

void BM_PythonPipeEcho(benchmark::State& state) {
  QProcess echo;
  // The read blocks until a whole picture or the end of input has arrived, so each picture is
  // echoed in one piece.
  echo.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-u"), QStringLiteral("-c"),
              QStringLiteral("import sys\nr, w = sys.stdin.buffer, sys.stdout.buffer\n"
                             "while True:\n    b = r.read(%1)\n    if not b: break\n"
                             "    w.write(b); w.flush()\n")
                  .arg(kPicture)});
  if (!echo.waitForStarted(5000)) {
    state.SkipWithError("python3 did not start");
    return;
  }
  const QByteArray picture(static_cast<qsizetype>(kPicture), '\x07');
  for (auto _ : state) {
    // The write only queues the bytes; waitForReadyRead below moves them into the pipe while it
    // collects output. The echo arrives in parts, so sizes are added up to 2,073,600.
    echo.write(picture);
    qint64 got = 0;
    while (got < static_cast<qint64>(kPicture)) {
      if (!echo.waitForReadyRead(5000)) break;
      got += echo.readAll().size();
    }
    if (got < static_cast<qint64>(kPicture)) {
      state.SkipWithError("the echo stopped");
      break;
    }
  }
  // End of input makes the script's read return nothing, which ends its loop.
  echo.closeWriteChannel();
  echo.waitForFinished(2000);
}

}  // namespace

BENCHMARK(BM_AppSideFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMemcpy)->Unit(benchmark::kMicrosecond);
// MinTime adds "/min_time:2.000" to the reported name. The lookups in main spell out that suffix,
// so both must change together.
BENCHMARK(BM_HostRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PythonPipeEcho)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  struct RatioReporter : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      // The base call keeps the usual console table. The times stored next are in each benchmark's
      // own unit, microseconds for all four.
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) times()[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Gives 0 when either time is missing, for example when a filter left one benchmark out; 600 us
  // against 400 us gives 1.50.
  const auto ratio = [](const char* a, const char* b) {
    const double x = times()[a], y = times()[b];
    return y > 0 ? x / y : 0.0;
  };
  std::printf("application side per frame / plain memcpy: %.2f (target <= 2)\n",
              ratio("BM_AppSideFrame", "BM_PlainMemcpy"));
  std::printf("host round trip (copy.py) / python3 pipe echo: %.2f (target <= 1.5)\n",
              ratio("BM_HostRoundTrip/min_time:2.000", "BM_PythonPipeEcho/min_time:2.000"));
  std::printf("frame budget at 30 fps: 33333 us; host round trip %.0f us\n",
              times()["BM_HostRoundTrip/min_time:2.000"]);
  return 0;
}
