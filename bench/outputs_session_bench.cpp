// Throughput of an encoder session against the ffmpeg command line on the
// same pictures: 600 1080p NV12 frames (60 distinct ones, shown ten times),
// libx264 veryfast, 8 Mbit/s, GOP 120, 60 fps, no sink. Prints both frame
// rates and their ratio (the target is 0.95 or more).
// Run by hand: ./build/bench/outputs_session_bench
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "outputs/enc/clock.h"
#include "outputs/enc/session.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int kW = 1920, kH = 1080, kDistinct = 60, kFrames = 600, kFps = 60;
constexpr size_t kFrameBytes = static_cast<size_t>(kW) * kH * 3 / 2;

// A textured picture panning four pixels a frame, so the encoder has work
// to do and finds motion between frames.
std::uint8_t texture(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<std::uint8_t>(((x + y) / 8) % 160 + 40 + ((h >> 24) & 15));
}

std::vector<std::uint8_t> makeFrame(int n) {
  std::vector<std::uint8_t> f(kFrameBytes);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) f[static_cast<size_t>(y) * kW + x] = texture(x + 4 * n, y);
  for (size_t i = static_cast<size_t>(kW) * kH; i < kFrameBytes; i += 2) {
    f[i] = static_cast<std::uint8_t>(128 + (i / 4096 + n) % 32);
    f[i + 1] = static_cast<std::uint8_t>(128 - (i / 8192 + n) % 32);
  }
  return f;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double runSession(const std::vector<std::vector<std::uint8_t>>& frames) {
  brv::enc::VideoSpec v;
  v.width = kW;
  v.height = kH;
  v.fpsNum = kFps;
  v.fpsDen = 1;
  v.bitrateKbps = 8000;
  v.keyframeSeconds = 2;
  v.preset = "veryfast";
  brv::enc::AudioSpec a;
  a.enabled = false;
  brv::enc::Session s("bench", v, a, nullptr, false);
  // The saved frames are made before the clock starts, as a capture would
  // hand them over ready.
  std::vector<std::shared_ptr<brv::enc::CapturedFrame>> pictures;
  const std::int64_t t0 = brv::enc::nowUs();
  for (int i = 0; i < kFrames; ++i) {
    auto f = std::make_shared<brv::enc::CapturedFrame>();
    f->width = kW;
    f->height = kH;
    f->format = brv::enc::kFormatNv12;
    f->timeUs = t0 + static_cast<std::int64_t>(i) * 1000000 / kFps;
    f->pixels = frames[static_cast<size_t>(i % kDistinct)];
    pictures.push_back(std::move(f));
  }
  const auto start = std::chrono::steady_clock::now();
  s.start();
  for (auto& f : pictures) {
    while (s.queuedFrames() >= static_cast<size_t>(s.queueBound()))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    s.pushVideo(std::move(f));
  }
  while (s.queuedFrames() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  s.requestStop();
  s.join();
  const double t = seconds(start);
  const auto st = s.stats();
  if (st.frames != kFrames || st.dropped != 0)
    std::printf("warning: session produced %lld frames, dropped %lld\n", static_cast<long long>(st.frames),
                static_cast<long long>(st.dropped));
  return kFrames / t;
}

double runCli(const QString& file) {
  QProcess p;
  const auto start = std::chrono::steady_clock::now();
  p.start("ffmpeg", {"-v", "error", "-f", "rawvideo", "-pix_fmt", "nv12", "-s", "1920x1080", "-r", "60",
                     "-stream_loop", "9", "-i", file, "-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-g",
                     "120", "-keyint_min", "120", "-b:v", "8M", "-maxrate", "12M", "-bufsize", "16M", "-f", "null",
                     "-"});
  p.waitForFinished(-1);
  const double t = seconds(start);
  if (p.exitCode() != 0) std::printf("ffmpeg failed: %s\n", p.readAllStandardError().constData());
  return kFrames / t;
}

}  // namespace

int main() {
  av_log_set_level(AV_LOG_ERROR);
  std::vector<std::vector<std::uint8_t>> frames;
  for (int i = 0; i < kDistinct; ++i) frames.push_back(makeFrame(i));
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath("f.nv12");
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return 1;
    for (const auto& f : frames) out.write(reinterpret_cast<const char*>(f.data()), static_cast<qint64>(f.size()));
  }
  // Alternating rounds on a machine that may be busy: each round's ratio
  // compares two runs made close together; the median ratio is reported.
  constexpr int kRounds = 5;
  std::vector<double> ratios;
  double cli = 0, session = 0;
  for (int round = 0; round < kRounds; ++round) {
    const double c = runCli(file);
    const double s = runSession(frames);
    std::printf("round %d: session %.1f fps, ffmpeg %.1f fps, ratio %.3f\n", round + 1, s, c, s / c);
    cli = std::max(cli, c);
    session = std::max(session, s);
    ratios.push_back(s / c);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("best: session %.1f fps, ffmpeg %.1f fps\nmedian ratio %.3f (target >= 0.95)\n", session, cli,
              ratios[kRounds / 2]);
  return 0;
}
