// The replay camera recorders at 1080p: four cameras of NV12 pictures
// written as JPEG files with their index, against FFmpeg's own MJPEG encoder
// on the same pictures (`ffmpeg -f rawvideo -pix_fmt nv12 -s 1920x1080 -i -
// -c:v mjpeg -q:v 4 -f null -`), in the same run (target: ratio <= 1.2); and
// the render thread's part, handing a captured picture to a recorder,
// against a plain copy of the picture (target: ratio <= 1.5).
// Run by hand: ./build/bench/replay_recorders_bench [frames per camera]
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "show/replay/camera_recorder.h"

namespace {

constexpr int kW = 1920, kH = 1080, kCameras = 4;
constexpr std::size_t kBytes = std::size_t(kW) * kH * 3 / 2;

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A moving test picture: a gradient with a bar that moves with n.
std::vector<std::uint8_t> picture(int n) {
  std::vector<std::uint8_t> px(kBytes);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      px[std::size_t(y) * kW + x] =
          static_cast<std::uint8_t>(((x + y) / 8 + ((x / 40 + n) % 48 == 0 ? 120 : 0)) & 0xFF);
  for (std::size_t i = std::size_t(kW) * kH; i < kBytes; ++i)
    px[i] = static_cast<std::uint8_t>(96 + (i % 64));
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 90;
  QTemporaryDir dir;
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int i = 0; i < 30; ++i) pictures.push_back(picture(i));

  // Four recorders, each on its own writer thread, as while recording.
  std::vector<std::unique_ptr<brv::CameraRecorder>> recorders;
  for (int c = 0; c < kCameras; ++c) {
    recorders.push_back(
        std::make_unique<brv::CameraRecorder>(dir.path().toStdString(), c, 4, 0));
    recorders.back()->setQueueLimit(std::size_t(frames) + 1);
  }
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i)
    for (auto& r : recorders) {
      auto copy = pictures[std::size_t(i) % pictures.size()];
      r->push(std::move(copy), kW, kH, 1.7e12 + i * 33.0);
    }
  for (auto& r : recorders) r->waitIdle(600000);
  const double ours = secondsSince(t0);

  // FFmpeg on the same pictures, four processes side by side.
  t0 = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<QProcess>> ffmpegs;
  for (int c = 0; c < kCameras; ++c) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start("ffmpeg", {"-v", "error", "-f", "rawvideo", "-pix_fmt", "nv12", "-s", "1920x1080",
                        "-i", "-", "-c:v", "mjpeg", "-q:v", "4", "-f", "null", "-"});
    if (!p->waitForStarted()) {
      std::printf("ffmpeg did not start\n");
      return 1;
    }
    ffmpegs.push_back(std::move(p));
  }
  for (int i = 0; i < frames; ++i)
    for (auto& p : ffmpegs) {
      const auto& px = pictures[std::size_t(i) % pictures.size()];
      p->write(reinterpret_cast<const char*>(px.data()), qint64(px.size()));
      while (p->bytesToWrite() > 0) p->waitForBytesWritten(-1);
    }
  for (auto& p : ffmpegs) {
    p->closeWriteChannel();
    p->waitForFinished(-1);
  }
  const double theirs = secondsSince(t0);
  std::printf("4 cameras x %d frames 1080p: recorders %.2f s (%.1f fps per camera), "
              "ffmpeg mjpeg %.2f s, ratio %.2f (target <= 1.2)\n",
              frames, ours, frames / ours, theirs, ours / theirs);

  // The render thread's part: a delivered picture handed to the recorder's
  // queue (which drops its oldest), against only making the copy of the
  // picture that a capture delivers.
  brv::CameraRecorder sink((dir.path() + "/push").toStdString(), 0, 4, 0);
  sink.setQueueLimit(6);
  const int rounds = 200;
  std::size_t keep = 0;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    auto copy = pictures[std::size_t(i) % pictures.size()];
    keep += copy[std::size_t(i)];
  }
  const double copyMs = secondsSince(t0) * 1000 / rounds;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    auto copy = pictures[std::size_t(i) % pictures.size()];
    sink.push(std::move(copy), kW, kH, 1.8e12 + i * 33.0);
  }
  const double pushMs = secondsSince(t0) * 1000 / rounds;
  if (keep == 1) std::printf(" ");
  std::printf("per picture: copied and pushed %.3f ms, copied only %.3f ms, ratio %.2f "
              "(target <= 1.5)\n",
              pushMs, copyMs, pushMs / copyMs);
  return 0;
}
