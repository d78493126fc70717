// Clip import onto the Clips track: a 1280 x 720 H.264 clip decoded, fitted
// onto a 1920 x 1080 canvas and recorded as JPEG pictures, against FFmpeg
// doing the same work (`ffmpeg -i clip -vf scale=1920:1080 -c:v mjpeg -q:v 4
// -f null -`) in the same run. Prints both and their ratio.
// Run by hand: ./build/bench/replay_import_bench [seconds of clip]
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "show/replay/camera_recorder.h"
#include "show/replay/replay_import.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  QTemporaryDir dir;
  const QString clip = dir.filePath("clip.mp4");
  QProcess make;
  make.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=1280x720:r=30", "-t", QString::number(seconds), "-c:v",
                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});
  if (!make.waitForFinished(300000) || make.exitCode() != 0) {
    std::printf("ffmpeg could not make the clip\n");
    return 1;
  }
  const int pictures = seconds * 30;

  auto recorder = std::make_shared<brv::CameraRecorder>(dir.filePath("Clips").toStdString(), 0, 4, 0);
  recorder->setQueueLimit(6);
  brv::ReplayImportJob job;
  job.path = clip.toStdString();
  job.camera = recorder;
  std::atomic<bool> stop{false};
  QElapsedTimer timer;
  timer.start();
  const brv::ReplayImportResult result =
      brv::ReplayImporter::importFile(job, 1.7e12, stop, {});
  const double importS = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (!result.error.isEmpty()) {
    std::printf("import failed: %s\n", result.error.toUtf8().constData());
    return 1;
  }

  QProcess peer;
  timer.restart();
  peer.start("ffmpeg", {"-loglevel", "error", "-threads", "0", "-i", clip, "-vf",
                        "scale=1920:1080:flags=bicubic", "-pix_fmt", "yuvj420p", "-c:v", "mjpeg",
                        "-q:v", "4", "-f", "null", "-"});
  if (!peer.waitForFinished(600000) || peer.exitCode() != 0) {
    std::printf("ffmpeg did not run\n");
    return 1;
  }
  const double ffmpegS = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::printf("import of %d pictures 720p -> 1080p: %.2f s (%.1f pictures/s, %zu recorded), "
              "ffmpeg scale + mjpeg %.2f s, ratio %.2f\n",
              pictures, importS, pictures / importS, recorder->size(), ffmpegS, importS / ffmpegS);
  return 0;
}
