// Encoder CPU of three RTMP streams sharing one encoder session against one
// stream alone, in the same run: nginx's RTMP module on 127.0.0.1:1935 (a
// config in a temporary folder) receives 1280x720 H.264 veryfast at 25 fps
// from synthetic textured pictures. Prints the process CPU seconds of each
// phase and their ratio (target 1.10 or less).
// Run by hand: ./build/bench/outputs_stream_share_bench [seconds per phase, default 30]
#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/store.h"
#include "outputs/enc/tap_reader.h"
#include "outputs/manager/capture_source.h"
#include "outputs/manager/outputs.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

class Pictures : public brv::out::CaptureSource {
 public:
  int captureAll(const std::string&, const brv::ViewKind&, int w, int h, int, const PixelCallback& cb,
                 std::int64_t frame) override {
    std::vector<std::uint8_t> px(static_cast<size_t>(w * h * 3 / 2), 128);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px[static_cast<size_t>(y * w + x)] =
            static_cast<std::uint8_t>(((x + 4 * frame) / 8 + y / 8) % 160 + 40 + ((x * 7 + y * 13) & 15));
    cb(std::move(px), 0);
    return 1;
  }
  void releaseCapture(const std::string&) override {}
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `slots` streams for `seconds` and returns the CPU seconds spent.
double phase(int slots, int seconds) {
  auto& o = brv::Outputs::get();
  std::vector<brv::StreamDestination> d(static_cast<size_t>(slots));
  for (int i = 0; i < slots; ++i) {
    d[static_cast<size_t>(i)].destination = "Custom RTMP Server";
    d[static_cast<size_t>(i)].url = "rtmp://127.0.0.1/live";
    d[static_cast<size_t>(i)].key = "bench" + std::to_string(i);
    d[static_cast<size_t>(i)].hwEncoder = false;
    d[static_cast<size_t>(i)].useStream1Quality = false;
  }
  brv::Store::get().production.streamingDestinations = d;
  o.startStreaming(std::nullopt);
  const double start = cpuSeconds();
  const auto period = std::chrono::milliseconds(40);
  auto next = std::chrono::steady_clock::now();
  static std::int64_t frame = 0;
  for (int i = 0; i < seconds * 25; ++i) {
    o.onFrame(frame++, 25);
    QCoreApplication::processEvents();
    next += period;
    std::this_thread::sleep_until(next);
  }
  const double spent = cpuSeconds() - start;
  std::printf("  %d slot(s), %zu session(s): %.2f CPU s\n", slots, o.entriesOf("stream").size(), spent);
  o.stopStreaming(std::nullopt);
  while (!o.stopping().empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return spent;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;
  QTemporaryDir dir;
  QFile conf(dir.filePath("nginx.conf"));
  conf.open(QIODevice::WriteOnly);
  conf.write(QString("load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\ndaemon off;\nmaster_process off;\n"
                     "pid %1/nginx.pid;\nerror_log %1/error.log;\nevents {}\n"
                     "rtmp { server { listen 127.0.0.1:1935; application live { live on; } } }\n")
                 .arg(dir.path())
                 .toUtf8());
  conf.close();
  QProcess nginx;
  nginx.start("nginx", {"-p", dir.path(), "-c", conf.fileName()});
  if (!nginx.waitForStarted()) {
    std::fprintf(stderr, "nginx with the RTMP module is needed\n");
    return 1;
  }
  for (int i = 0; i < 50; ++i) {
    QTcpSocket s;
    s.connectToHost("127.0.0.1", 1935);
    if (s.waitForConnected(100)) break;
  }
  auto& o = brv::Outputs::get();
  o.hooks.captures = std::make_shared<Pictures>();
  o.hooks.addTap = [](const std::string&, int channels) {
    return std::shared_ptr<brv::enc::TapReader>(std::make_shared<brv::enc::RingTap>(channels, 96001));
  };
  brv::Store::get().settings.display.frameRate = "PAL 25p";
  std::printf("stream share benchmark, %d s per phase\n", seconds);
  const double one = phase(1, seconds);
  const double three = phase(3, seconds);
  std::printf("three shared / one: %.3f (target <= 1.10)\n", three / one);
  nginx.kill();
  nginx.waitForFinished();
  return 0;
}
