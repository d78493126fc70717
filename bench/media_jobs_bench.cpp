// The media jobs against the ffmpeg command doing the same work, in the same
// run on the same file: remuxing a 10 s 1080p H.264 MP4 with its index moved
// to the front, and converting it to ProRes HQ. Target: at most 1.2x the
// command's time for each.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>

#include "bench_main.h"
#include "ui/tools/media/media_jobs.h"

namespace {

bool ffmpeg(const QStringList& args) {
  QProcess p;
  p.start("ffmpeg", QStringList{"-v", "error", "-y", "-nostdin"} + args);
  return p.waitForFinished(-1) && p.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString in = dir.filePath("in.mp4");
  if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10", "-f", "lavfi",
               "-i", "sine=sample_rate=48000:duration=10", "-c:v", "libx264", "-preset", "veryfast",
               "-c:a", "aac", in})) {
    std::printf("ffmpeg could not make the test file\n");
    return 1;
  }
  const std::atomic<bool> goOn{false};
  const int rounds = 3;
  const double remuxJob = brv::bench::medianMs(rounds, [&](int) {
    brv::media::remux(in, dir.filePath("job.mp4"), false, goOn, {}, nullptr);
  });
  const double remuxCmd = brv::bench::medianMs(rounds, [&](int) {
    ffmpeg({"-i", in, "-c", "copy", "-movflags", "+faststart", dir.filePath("cmd.mp4")});
  });
  const double proresJob = brv::bench::medianMs(1, [&](int) {
    brv::media::toProRes(in, dir.filePath("job.mov"), 3, goOn, {}, nullptr);
  });
  const double proresCmd = brv::bench::medianMs(1, [&](int) {
    ffmpeg({"-i", in, "-c:v", "prores_ks", "-profile:v", "3", "-c:a", "pcm_s16le",
            dir.filePath("cmd.mov")});
  });
  std::printf("remux 10 s 1080p H.264 MP4 (+faststart): job %.0f ms, ffmpeg -c copy %.0f ms (%.2fx, "
              "target <= 1.2x)\n",
              remuxJob, remuxCmd, remuxJob / remuxCmd);
  std::printf("ProRes HQ of the same: job %.0f ms, ffmpeg prores_ks -profile:v 3 %.0f ms (%.2fx, "
              "target <= 1.2x)\n",
              proresJob, proresCmd, proresJob / proresCmd);
  return 0;
}
