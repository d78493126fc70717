// The rate a 1080p50 show keeps beside web page and video delay inputs. The
// show: one Colour input on program and preview, main window shown. Each run
// starts the application with its own data folder and HOME and reads the
// rendered frames a second (`brv.fps()`) once a second:
// - with 0, 1, 2 and 4 Web Browser inputs of a local 1920x1080 page (a
//   gradient and a counter that changes once a second) on neither preview
//   nor program, over 10 s after the pages have loaded;
// - with 0, 1 and 2 Video Delay inputs as the Add Input page makes them
//   (source Output, 1920x1080, 5 s), started together, over the 4 s while
//   their rings fill and over 8 s once they are full.
// Beside them, the FFmpeg command line doing a delay's picture work: the
// 1080p50 picture scaled to each ring's size, as fps on the same cores.
// Run it on four pinned cores:
//   taskset -c 11-14 ./build/bench/input_rate_bench [--app build/brivane]
#include <sched.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "app_run.h"

namespace {

using brv::bench::writeFile;

constexpr const char* kPage =
    "<html><body style='margin:0;height:100vh;background:linear-gradient(red,blue)'>"
    "<h1 id=n style='color:white;font-size:120px'>0</h1><script>var n=0;"
    "setInterval(function(){document.getElementById('n').textContent=++n;},1000);</script>"
    "</body></html>";

QString conditions() {
  QFile load("/proc/loadavg");
  const QString average =
      load.open(QIODevice::ReadOnly) ? QString::fromUtf8(load.readAll()).section(' ', 0, 0) : "?";
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = 0;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) cores = CPU_COUNT(&set);
  return QString("%1 cores allowed, load average %2").arg(cores).arg(average);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> numbers(const QJsonValue& value) {
  std::vector<double> out;
  for (const QJsonValue& v : value.toArray()) out.push_back(v.toDouble());
  return out;
}

void printRow(const char* what, int count, const std::vector<double>& fps, double renderMs) {
  const double lowest = fps.empty() ? 0 : *std::min_element(fps.begin(), fps.end());
  const double mean = fps.empty() ? 0 : std::accumulate(fps.begin(), fps.end(), 0.0) / fps.size();
  std::printf("  %-28s %d: fps median %5.2f, mean %5.2f, lowest %5.2f, render %.1f ms (%zu s)\n",
              what, count, median(fps), mean, lowest, renderMs, fps.size());
  std::fflush(stdout);
}

struct Show {
  QString preset;  // the preset's inputs after the Colour input
  QString script;
};

// Starts the application on the show and returns the script's JSON answer.
QJsonObject runShow(const QString& app, const QDir& dir, const QString& tag, const Show& show) {
  const QString data = dir.filePath("data-" + tag);
  const QString home = dir.filePath("home-" + tag);
  QDir().mkpath(data);
  QDir().mkpath(home);
  writeFile(data + "/settings.json",
            R"({"display": {"outputSize": "1920x1080", "frameRate": "PAL 50p"}})");
  const QString preset = dir.filePath(tag + ".brvp");
  writeFile(preset,
            QString(R"({"format": "Brivane-preset", "version": "1.0.30", "state": {"active": "c",
    "preview": "c", "inputs": [{"key": "c", "number": 1, "title": "Colour", "type": "Colour",
    "source": {"colour": "#3050A0"}}%1]}})")
                .arg(show.preset)
                .toUtf8());
  const QString script = dir.filePath(tag + ".js");
  writeFile(script, show.script.toUtf8());
  qputenv("HOME", home.toUtf8());
  qputenv("BRV_AUDIO_BACKEND", "null");
  const QByteArray answer = brv::bench::runApp(app, data, script, preset, 180000, {});
  return QJsonDocument::fromJson(answer).object();
}

// The script's helpers: `rates(n)` reads the rate once a second n times;
// `renderMs()` is the mean render time of the last second's frames.
constexpr const char* kHelpers = R"(
function rates(n) { var r = []; for (var i = 0; i < n; ++i) { brv.sleep(1000); r.push(brv.fps()); } return r; }
function renderMs() {
  var log = JSON.parse(brv.renderLog(1)), sum = 0;
  for (var i = 0; i < log.length; ++i) sum += log[i].render;
  return log.length ? sum / log.length : 0;
}
)";

void pages(const QString& app, const QDir& dir) {
  const QString page = dir.filePath("page.html");
  writeFile(page, kPage);
  std::printf("web pages (1920x1080, changing once a second), on neither preview nor program:\n");
  for (int count : {0, 1, 2, 4}) {
    Show show;
    for (int i = 0; i < count; ++i)
      show.preset +=
          QString(R"(, {"key": "w%1", "number": %2, "title": "Page %1", "type": "Browser",
        "state": "Running", "source": {"url": "file://%3", "browser": {"width": 1920, "height": 1080}}})")
              .arg(i + 1)
              .arg(i + 2)
              .arg(page);
    show.script =
        QString(kHelpers) +
        "brv.sleep(8000); var f = rates(10); JSON.stringify({fps: f, render: renderMs()});";
    const QJsonObject r = runShow(app, dir, QString("pages-%1").arg(count), show);
    printRow("pages", count, numbers(r["fps"]), r["render"].toDouble());
  }
}

void delays(const QString& app, const QDir& dir) {
  std::printf("video delay inputs (source Output, 1920x1080, 5 s), started together:\n");
  for (int count : {0, 1, 2}) {
    Show show;
    QString start;
    for (int i = 0; i < count; ++i) {
      show.preset += QString(R"(, {"key": "d%1", "number": %2, "title": "Video Delay %1",
        "type": "VideoDelay", "source": {"delaySource": "Output", "resolution": "1920x1080",
        "saveCodec": "Brivane Video Codec", "delaySeconds": 5, "params": {"delayRecording": false}}})")
                         .arg(i + 1)
                         .arg(i + 2);
      start += QString("brv.exec('VideoDelayStartRecording', 'd%1');").arg(i + 1);
    }
    show.script =
        QString(kHelpers) + "brv.sleep(4000);" + start +
        "var filling = rates(4), fillingMs = renderMs(); brv.sleep(2500);"
        "var full = rates(8);"
        "JSON.stringify({filling: filling, fillingMs: fillingMs, full: full, fullMs: renderMs()});";
    const QJsonObject r = runShow(app, dir, QString("delays-%1").arg(count), show);
    printRow("delays, rings filling", count, numbers(r["filling"]), r["fillingMs"].toDouble());
    printRow("delays, rings full", count, numbers(r["full"]), r["fullMs"].toDouble());
  }
}

// FFmpeg scaling the 1080p50 picture to `count` rings of 1088x612 (the
// width a 5 s ring of 1920x1080 is narrowed to), frames a second.
void ffmpegDelays() {
  for (int count : {1, 2}) {
    QString graph = "[0:v]split=" + QString::number(count);
    QStringList outs;
    for (int i = 0; i < count; ++i) graph += QString("[s%1]").arg(i);
    for (int i = 0; i < count; ++i) {
      graph += QString(";[s%1]scale=1088:612:flags=bilinear[o%1]").arg(i);
      outs << "-map" << QString("[o%1]").arg(i) << "-f"
           << "null"
           << "-";
    }
    // 500 frames: ten seconds of the source, which ends then.
    constexpr int kFrames = 500;
    QStringList args = {"-v",
                        "error",
                        "-f",
                        "lavfi",
                        "-i",
                        "color=c=0x3050A0:s=1920x1080:r=50:d=10,format=rgba",
                        "-filter_complex",
                        graph};
    args << outs;
    QProcess ffmpeg;
    QElapsedTimer clock;
    clock.start();
    ffmpeg.start("ffmpeg", args);
    const bool ok = ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (ok)
      std::printf("  ffmpeg, 1080p50 RGBA scaled to %d ring(s) of 1088x612: %.0f fps\n", count,
                  kFrames / seconds);
    else
      std::printf("  ffmpeg could not run the scaling\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString binary = QCoreApplication::applicationDirPath() + "/../brivane";
  bool onlyPages = false, onlyDelays = false;
  for (int i = 1; i < argc; ++i) {
    if (QString(argv[i]) == "--pages") onlyPages = true;
    if (QString(argv[i]) == "--delays") onlyDelays = true;
    if (QString(argv[i]) == "--app" && i + 1 < argc) binary = argv[i + 1];
  }
  QTemporaryDir dir;
  std::printf("show: 1080p50, one Colour input on program and preview; %s\n",
              qPrintable(conditions()));
  if (!onlyDelays) pages(binary, QDir(dir.path()));
  if (!onlyPages) {
    delays(binary, QDir(dir.path()));
    ffmpegDelays();
  }
  return 0;
}
