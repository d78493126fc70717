// The cost of a small show on this machine: a 1080p H.264 clip full screen
// with a 720p clip as a quarter-size picture-in-picture, at 1080p30,
// recorded to MP4 (libx264 veryfast, 6 Mbit/s, AAC). The clips are made by
// the ffmpeg command line; the application runs under its own Xvfb, once
// with the main window shown and once minimized. Over the measured span
// (60 s unless --seconds N) it prints the program pictures drawn (and how
// many of them were flywheel redraws of the last plan), the recording's
// frames, and the CPU seconds of the application's process read from
// /proc, with the CPU per drawn picture.
//   ./build/bench/show_cost_bench [--seconds N] [--app build/brivane]
#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "app_run.h"

namespace {

using brv::bench::writeFile;

bool makeClip(const QString& path, const QString& size, const QString& pattern) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", pattern + "=size=" + size + ":rate=30",
                          "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "10",
                          "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30",
                          "-c:a", "aac", "-shortest", path});
  return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

struct Result {
  bool ok = false;
  double cpu = 0;
  long drawn = 0;
  long flywheel = 0;
  long recorded = 0;
};

Result runShow(const QString& app, const QDir& dir, bool minimized, int seconds) {
  const QString tag = minimized ? "minimized" : "shown";
  const QString data = dir.filePath("data-" + tag);
  QDir().mkpath(data);
  const QString rec = dir.filePath("rec-" + tag);
  writeFile(data + "/settings.json",
        QJsonDocument::fromJson(QString(R"({"display": {"outputSize": "1920x1080", "frameRate": "NTSC 30p"},
            "recording": {"folder": "%1", "recorders": [{"enabled": true, "format": "MP4",
            "filename": "show.mp4", "size": "1920x1080", "frameRate": "", "bitRateMbps": 6,
            "profile": "H264High", "hwEncoder": false, "audio": true}]}})")
                                    .arg(rec)
                                    .toUtf8())
            .toJson());
  const QString preset = dir.filePath("show.brvp");
  writeFile(preset, QString(R"({"format": "Brivane-preset", "version": "1.0.30", "state": {
      "active": "in-big", "preview": "in-small", "inputs": [
      {"key": "in-big", "number": 1, "title": "Big", "type": "Video", "loop": true, "state": "Running",
       "source": {"path": "%1"},
       "layers": [{"input": "in-small", "enabled": true,
                   "position": {"zoom": 0.5, "panX": 0.5, "panY": 0.5}}]},
      {"key": "in-small", "number": 2, "title": "Small", "type": "Video", "loop": true,
       "state": "Running", "source": {"path": "%2"}}]}})")
                    .arg(dir.filePath("big.mp4"), dir.filePath("small.mp4"))
                    .toUtf8());
  const QString script = dir.filePath("show-" + tag + ".js");
  writeFile(script, QString(R"(brv.sleep(3000);
if (%1) brv.minimizeMain(true);
brv.exec("Play", "1");
brv.exec("Play", "2");
brv.exec("StartRecording");
brv.sleep(2000);
brv.renderGapsStart();
brv.log("measure start");
brv.sleep(%2);
brv.log("measure end");
var gaps = brv.renderGaps();
brv.exec("StopRecording");
brv.sleep(3000);
JSON.stringify({gaps: gaps});
)")
                    .arg(minimized ? "true" : "false")
                    .arg(seconds * 1000)
                    .toUtf8());

  Result r;
  double cpuStart = -1;
  const QByteArray result = brv::bench::runApp(
      app, data, script, preset, (seconds + 90) * 1000LL, [&](const QByteArray& line, qint64 pid) {
        if (line.endsWith("measure start")) cpuStart = brv::bench::processCpuSeconds(pid);
        if (line.endsWith("measure end")) r.cpu = brv::bench::processCpuSeconds(pid) - cpuStart;
      });
  // Largest gap, frames, flywheel frames, presented frames.
  const QStringList gaps = QJsonDocument::fromJson(result).object().value("gaps").toString().split(',');
  r.drawn = gaps.value(1).toLong();
  r.flywheel = gaps.value(2).toLong();
  for (const QString& file : QDir(rec).entryList({"show*.mp4"}, QDir::Files)) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                            "stream=nb_read_packets", "-of", "csv=p=0", QDir(rec).filePath(file)});
    probe.waitForFinished(60000);
    r.recorded = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toLong();
  }
  r.ok = cpuStart >= 0 && r.drawn > 0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int seconds = 60;
  QString binary = QCoreApplication::applicationDirPath() + "/../brivane";
  for (int i = 1; i + 1 < argc; ++i) {
    if (QString(argv[i]) == "--seconds") seconds = std::max(5, atoi(argv[i + 1]));
    if (QString(argv[i]) == "--app") binary = argv[i + 1];
  }
  QTemporaryDir dir;
  if (!makeClip(QDir(dir.path()).filePath("big.mp4"), "1920x1080", "testsrc2") ||
      !makeClip(QDir(dir.path()).filePath("small.mp4"), "1280x720", "mandelbrot")) {
    std::printf("ffmpeg could not make the clips\n");
    return 1;
  }
  std::printf("show: 1080p30 program, 1080p clip full screen, 720p clip as a quarter-size PiP, recorded "
              "with libx264 veryfast at 6 Mbit/s + AAC; %d s measured per run\n",
              seconds);
  int failures = 0;
  for (const bool minimized : {false, true}) {
    const Result r = runShow(QFileInfo(binary).absoluteFilePath(), QDir(dir.path()), minimized, seconds);
    if (!r.ok) {
      std::printf("main window %s: the run failed\n", minimized ? "minimized" : "shown");
      ++failures;
      continue;
    }
    std::printf(
        "main window %-9s: %ld program pictures drawn (%ld flywheel redraws) = %.1f a second, "
        "%ld frames recorded, CPU %.1f s = %.3f CPU-s per drawn picture\n",
        minimized ? "minimized" : "shown", r.drawn, r.flywheel, double(r.drawn) / seconds, r.recorded, r.cpu,
        r.cpu / std::max<long>(1, r.drawn));
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
