// The cost of a small show on this machine, beside the FFmpeg command line
// doing the same work, in one run on the same cores (run the benchmark under
// `taskset -c 0-3` to pin both). The show: a 1080p H.264 clip full screen
// with a 720p clip as a quarter-size picture-in-picture, at 1080p30,
// recorded to MP4 (libx264 veryfast, 6 Mbit/s, stereo AAC at 384 kbit/s), main window shown
// maximised on a 1920x1080 screen, as an operator has it (--window WxH
// gives it that size instead).
//
// Both clips carry their frame number, drawn as text and as a strip of
// twelve black or white blocks along the top left; reading the strip back
// from each recording tells its distinct pictures (a frame showing the same
// number as the one before repeats it). CPU seconds are the application's
// process's from /proc over the measured span, and FFmpeg's from its
// resource usage; the application's are also split by thread: its GUI
// thread, the software renderer's threads and the rest. The monitor views'
// sizes are printed with them. Per frame, the compositor's log gives the passes, draws,
// pixels shaded and bytes uploaded and read back, printed beside the least
// this show needs.
// With --effects the show runs a second time with a Gaussian blur, a colour
// key and colour correction on the program's input; with --multiview once
// more as the ten-input show: ten looping 1080p30 clips (each its own
// decode; a 30 s clip at 6 Mbit/s with a 1 kHz tone), input 1 on program and
// recorded with its sound alone (the others muted), the multiview of all
// ten on a fullscreen output, beside the FFmpeg command line decoding the
// ten, stacking them scaled into a multiview written raw to /dev/null and
// encoding input 1 with its sound. The multiview's
// rate is the pictures the fullscreen output presented a second; frames
// that kept the multiview's last picture because the frame before was slow
// are counted from the frame log. FFmpeg's wall time says whether its work
// fitted the cores: past a tenth over the span measured (and a second to
// open its inputs), it did not keep real time.
//   ./build/bench/show_cost_bench [--seconds N] [--app build/brivane] [--minimized] [--effects]
//                                 [--multiview] [--multiview-only] [--window WxH] [--idle]
// (--multiview-only runs the ten-input show and its FFmpeg command line alone.)
// With --idle the small show also runs with nothing recorded: its two clips
// playing on the program and preview, and the CPU that costs.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_run.h"

extern char** environ;

namespace {

using brv::bench::writeFile;

constexpr int kBits = 12;       // blocks of the frame-number strip
constexpr int kBlockWidth = 80;  // its blocks' width and height in pixels
constexpr int kStripHeight = 40;
// The recording's sound: the stereo mix in AAC at the recorder's default bit
// rate. FFmpeg's command line encodes its input's sound the same way, as
// the AAC encoder's work grows with the bit rate it is given (at 384 kbit/s
// it costs about six times what it does at 192 on a tone).
constexpr int kAudioKbps = 384;

// A clip of `size` with the frame-number strip and a tone: by default 10 s
// at the encoder's own rate with 440 Hz, else `seconds` long at `bitRate`.
bool makeClip(const QString& path, const QString& size, const QString& pattern, int seconds = 10,
              const QString& bitRate = {}, int toneHz = 440) {
  const QString strip = QString("color=black:size=%1x%2:rate=30,format=gray,"
                                "geq=lum='255*mod(floor(N/pow(2\\,floor(X/%3)))\\,2)'")
                            .arg(kBits * kBlockWidth)
                            .arg(kStripHeight)
                            .arg(kBlockWidth);
  QStringList args = {
      "-v",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      pattern + "=size=" + size + ":rate=30",
      "-f",
      "lavfi",
      "-i",
      strip,
      "-f",
      "lavfi",
      "-i",
      QString("sine=frequency=%1:sample_rate=48000").arg(toneHz),
      "-filter_complex",
      QString("[0:v][1:v]overlay=0:0,drawtext=text='%{n}':x=%1:y=4:fontsize=32:fontcolor=white:"
              "box=1:boxcolor=black[v]")
          .arg(kBits * kBlockWidth + 40),
      "-map",
      "[v]",
      "-map",
      "2:a",
      "-t",
      QString::number(seconds),
      "-c:v",
      "libx264",
      "-preset",
      "veryfast",
      "-pix_fmt",
      "yuv420p",
      "-g",
      "30"};
  if (!bitRate.isEmpty()) args << "-b:v" << bitRate;
  args << "-c:a"
       << "aac"
       << "-shortest" << path;
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", args);
  return ffmpeg.waitForFinished(180000) && ffmpeg.exitCode() == 0;
}

struct Pictures {
  long frames = 0;
  long distinct = 0;
  // Where pictures repeat the one before: the first few runs of repeats,
  // as "picture (frame number) x count".
  QString repeats;
};

// The frame numbers of a recording's strip from `skip` seconds on for
// `seconds`, and how many differ from the frame before.
Pictures readStrip(const QString& file, double skip, double seconds) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-ss", QString::number(skip), "-t", QString::number(seconds), "-i", file,
                          "-vf",
                          QString("crop=%1:%2:0:%3,scale=%4:1:flags=area")
                              .arg(kBits * kBlockWidth)
                              .arg(kStripHeight / 2)
                              .arg(kStripHeight / 4)
                              .arg(kBits),
                          "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  ffmpeg.waitForFinished(300000);
  const QByteArray bytes = ffmpeg.readAllStandardOutput();
  Pictures p;
  int previous = -1;
  long runFrom = -1, runs = 0;
  QStringList shown;
  const auto endRun = [&](long at) {
    if (runFrom < 0) return;
    if (++runs <= 12) shown << QString("%1 (%2) x%3").arg(runFrom).arg(previous).arg(at - runFrom);
    runFrom = -1;
  };
  for (qsizetype at = 0; at + kBits <= bytes.size(); at += kBits) {
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit)
      if (static_cast<unsigned char>(bytes[at + bit]) >= 128) number |= 1 << bit;
    if (number != previous) {
      ++p.distinct;
      endRun(p.frames);
    } else if (runFrom < 0) {
      runFrom = p.frames;
    }
    ++p.frames;
    previous = number;
  }
  endRun(p.frames);
  if (runs > 12) shown << QString("%1 runs in all").arg(runs);
  p.repeats = shown.join(", ");
  return p;
}

long packets(const QString& file) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                          "stream=nb_read_packets", "-of", "csv=p=0", file});
  probe.waitForFinished(60000);
  return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toLong();
}

// Per-frame means of the compositor's log over the last seconds measured.
struct FrameCounts {
  double passes = 0, draws = 0, pixels = 0, cleared = 0, uploaded = 0, readBack = 0, renderMs = 0;
  int frames = 0;
  long loopDropped = 0;  // frames the render loop left out, summed
};

struct Result {
  bool ok = false;
  double cpu = 0;
  long drawn = 0;
  long flywheel = 0;
  long recorded = 0;
  long presented = 0;  // pictures the fullscreen output presented
  long held = 0;       // logged frames that kept the multiview's last picture
  // Frames of the program's input left out while measured: by the renderer
  // and by its source (decoded too late to be shown).
  long rendererDropped = 0, sourceDropped = 0;
  double wall = 0;     // FFmpeg's seconds from start to end
  Pictures pictures;
  FrameCounts counts;
  brv::bench::ThreadCpu threads;
  QString views;  // the monitor views' sizes, largest first
};

// The sizes of the harness's widget rectangles ("x,y,w,h;..."), largest
// first, as "WxH, WxH (and N smaller)".
QString viewSizes(const QString& rects) {
  std::vector<std::pair<int, int>> sizes;
  for (const QString& r : rects.split(';', Qt::SkipEmptyParts)) {
    const QStringList v = r.split(',');
    if (v.size() == 4) sizes.emplace_back(v[2].toInt(), v[3].toInt());
  }
  std::sort(sizes.begin(), sizes.end(),
            [](const auto& a, const auto& b) { return a.first * a.second > b.first * b.second; });
  QStringList shown;
  for (std::size_t i = 0; i < sizes.size() && i < 2; ++i)
    shown << QString("%1x%2").arg(sizes[i].first).arg(sizes[i].second);
  QString text = shown.join(", ");
  if (sizes.size() > 2) text += QString(" (and %1 smaller)").arg(sizes.size() - 2);
  return text.isEmpty() ? "none" : text;
}

// Brivane over `seconds` measured, after a start and two seconds of warm-up
// recording; the strip is read over the measured span.
Result runShow(const QString& app, const QDir& dir, bool minimized, bool effects, bool multiview,
               bool idle, int seconds, const QSize& window) {
  const QString tag = QString(minimized ? "minimized" : "shown") + (effects ? "-effects" : "") +
                      (multiview ? "-multiview" : "") + (idle ? "-idle" : "");
  // The ten-input show: ten looping inputs of the one 1080p clip, each its
  // own decode, input 1 on program and input 2 on preview. Only input 1's
  // sound is heard, as the FFmpeg command line records only its sound.
  QString inputs;
  for (int n = 1; multiview && n <= 10; ++n)
    inputs +=
        QString(
            R"(%1{"key": "in-%2", "number": %2, "title": "Camera %2", "type": "Video", "loop": true,
       "state": "Running", "source": {"path": "%3"}%4})")
            .arg(n == 1 ? "" : ", ")
            .arg(n)
            .arg(dir.filePath("main.mp4"))
            .arg(n == 1 ? "" : R"(, "audio": {"muted": true})");
  const QString data = dir.filePath("data-" + tag);
  QDir().mkpath(data);
  const QString rec = dir.filePath("rec-" + tag);
  // The ten-input show's multiview shows the preview, the program and all
  // ten inputs.
  writeFile(data + "/settings.json",
            QJsonDocument::fromJson(
                QString(R"({"display": {"outputSize": "1920x1080", "frameRate": "NTSC 30p"},
            "options": {"startMaximised": true},
            "outputs": {"multiView": [{"preset": %2}]},
            "recording": {"folder": "%1", "recorders": [{"enabled": true, "format": "MP4",
            "filename": "show.mp4", "size": "1920x1080", "frameRate": "", "bitRateMbps": 6,
            "profile": "H264High", "hwEncoder": false, "audio": true, "audioBitrate": %3}]}})")
                    .arg(rec)
                    .arg(multiview ? 9 : 0)
                    .arg(kAudioKbps)
                    .toUtf8())
                .toJson());
  const QString preset = dir.filePath("show-" + tag + ".brvp");
  if (multiview)
    writeFile(preset, QString(R"({"format": "Brivane-preset", "version": "1.0.30", "state": {
      "active": "in-1", "preview": "in-2", "inputs": [%1]}})")
                          .arg(inputs)
                          .toUtf8());
  else
    writeFile(preset, QString(R"({"format": "Brivane-preset", "version": "1.0.30", "state": {
      "active": "in-big", "preview": "in-small", "inputs": [
      {"key": "in-big", "number": 1, "title": "Big", "type": "Video", "loop": true, "state": "Running",
       "source": {"path": "%1"}, %3
       "layers": [{"input": "in-small", "enabled": true,
                   "position": {"zoom": 0.5, "panX": 0.5, "panY": 0.5}}]},
      {"key": "in-small", "number": 2, "title": "Small", "type": "Video", "loop": true,
       "state": "Running", "source": {"path": "%2"}}]}})")
                          .arg(dir.filePath("big.mp4"), dir.filePath("small.mp4"),
                               effects ? R"("colourKey": {"enabled": true, "colour": "#00FF00"},
       "colourCorrection": {"on": true, "saturation": 0.2, "hue": 10},
       "effects": [{"id": "fx1", "type": "GaussianBlur", "enabled": true, "strength": 0.05}],)"
                                       : "")
                          .toUtf8());
  const QString script = dir.filePath("show-" + tag + ".js");
  writeFile(script, QString(R"(brv.sleep(3000);
if (%5 > 0) brv.resizeMain(%5, %6);
if (%1) brv.minimizeMain(true);
var clips = %4;
for (var n = 1; n <= clips; ++n) brv.exec("Play", String(n));
if (clips > 2) {
  brv.exec("SetOutputFullscreen", "", "MultiView");
  brv.exec("FullscreenOn", "", "1");
}
var record = !%7;
if (record) brv.exec("StartRecording");
brv.sleep(2000);
brv.renderGapsStart();
var presentedBefore = brv.renderGaps().split(",")[3];
var programInput = clips > 2 ? "in-1" : "in-big";
var droppedBefore = brv.rendererDroppedParts(programInput).split(" ");
brv.log("measure start");
brv.sleep(%2);
brv.log("measure end");
var droppedAfter = brv.rendererDroppedParts(programInput).split(" ");
var gaps = brv.renderGaps();
var views = brv.widgetRects("", "MonitorView");
var log = JSON.parse(brv.renderLog(%3));
var sums = {passes: 0, draws: 0, pixels: 0, cleared: 0, uploaded: 0, readBack: 0, render: 0,
            dropped: 0};
var held = 0;
for (var i = 0; i < log.length; ++i) {
  for (var k in sums) sums[k] += log[i][k];
  if (log[i].flags & 32) ++held;
}
if (record) brv.exec("StopRecording");
brv.sleep(3000);
JSON.stringify({gaps: gaps, presentedBefore: presentedBefore, frames: log.length, sums: sums,
                held: held, views: views,
                rendererDropped: droppedAfter[0] - droppedBefore[0],
                sourceDropped: droppedAfter[1] - droppedBefore[1]});
)")
                        .arg(minimized ? "true" : "false")
                        .arg(seconds * 1000)
                        .arg(std::min(seconds, 30))
                        .arg(multiview ? 10 : 2)
                        .arg(window.width())
                        .arg(window.height())
                        .arg(idle ? "true" : "false")
                        .toUtf8());

  Result r;
  double cpuStart = -1;
  brv::bench::ThreadCpu threadsStart;
  const QByteArray result = brv::bench::runApp(
      app, data, script, preset, (seconds + 90) * 1000LL, [&](const QByteArray& line, qint64 pid) {
        if (line.endsWith("measure start")) {
          threadsStart = brv::bench::threadCpu(pid);
          cpuStart = threadsStart.total;
        }
        if (line.endsWith("measure end")) {
          r.threads = brv::bench::threadCpu(pid) - threadsStart;
          r.cpu = r.threads.total;
        }
      });
  const QJsonObject answer = QJsonDocument::fromJson(result).object();
  // Largest gap, frames, flywheel frames, presented frames.
  const QStringList gaps = answer.value("gaps").toString().split(',');
  r.drawn = gaps.value(1).toLong();
  r.flywheel = gaps.value(2).toLong();
  r.presented = gaps.value(3).toLong() - answer.value("presentedBefore").toString().toLong();
  const int frames = answer.value("frames").toInt();
  r.held = answer.value("held").toInt();
  r.rendererDropped = answer.value("rendererDropped").toInt();
  r.sourceDropped = answer.value("sourceDropped").toInt();
  r.views = viewSizes(answer.value("views").toString());
  const QJsonObject sums = answer.value("sums").toObject();
  if (frames > 0) {
    FrameCounts& c = r.counts;
    c.frames = frames;
    c.passes = sums.value("passes").toDouble() / frames;
    c.draws = sums.value("draws").toDouble() / frames;
    c.pixels = sums.value("pixels").toDouble() / frames;
    c.cleared = sums.value("cleared").toDouble() / frames;
    c.uploaded = sums.value("uploaded").toDouble() / frames;
    c.readBack = sums.value("readBack").toDouble() / frames;
    c.renderMs = sums.value("render").toDouble() / frames;
    c.loopDropped = sums.value("dropped").toInteger();
  }
  for (const QString& file : QDir(rec).entryList({"show*.mp4"}, QDir::Files)) {
    r.recorded = packets(QDir(rec).filePath(file));
    r.pictures = readStrip(QDir(rec).filePath(file), 2.0, seconds);
  }
  r.ok = cpuStart >= 0 && r.drawn > 0;
  return r;
}

// The FFmpeg command line doing the show's work in real time, with the CPU
// seconds it used: the small show's two decodes, scale, overlay and encode,
// or with `multiview` the ten-input show's ten decodes, each scaled to a
// 480x270 cell, stacked into a 1920x1080 multiview written raw to
// /dev/null, and input 1 encoded.
Result runFfmpeg(const QDir& dir, int seconds, bool multiview) {
  const std::string out =
      dir.filePath(multiview ? "ffmpeg-multiview.mp4" : "ffmpeg.mp4").toStdString();
  const std::string t = std::to_string(seconds);
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y"};
  const auto input = [&](const char* name) {
    for (const char* a : {"-re", "-stream_loop", "-1", "-i"}) args.emplace_back(a);
    args.push_back(dir.filePath(name).toStdString());
  };
  if (multiview) {
    std::string cells, stack;
    for (int i = 0; i < 10; ++i) {
      input("main.mp4");
      cells += "[" + std::to_string(i) + ":v]scale=480:270[c" + std::to_string(i) + "];";
      stack += "[c" + std::to_string(i) + "]";
    }
    for (const std::string& a :
         {std::string("-filter_complex"),
          cells + stack +
              "xstack=inputs=10:layout=0_0|480_0|960_0|1440_0|0_270|480_270|960_270|1440_270|0_540|"
              "480_540:"
              "fill=black,scale=1920:1080[mv];[0:v]split=1[pg]",
          std::string("-map"), std::string("[mv]"), std::string("-f"), std::string("rawvideo"),
          std::string("-pix_fmt"), std::string("yuv420p"), std::string("-t"), t,
          std::string("/dev/null"), std::string("-map"), std::string("[pg]")})
      args.push_back(a);
  } else {
    input("big.mp4");
    input("small.mp4");
    for (const char* a :
         {"-filter_complex", "[1:v]scale=960:540[p];[0:v][p]overlay=960:540:format=yuv420"})
      args.emplace_back(a);
  }
  // The picture encoded as the recorder encodes it: a keyframe every two
  // seconds, no B-frames, a lookahead of 3 frames and 4 frame threads (the
  // recorder's MP4 holds few frames), High profile; each of these changes
  // what x264's work costs (its own defaults cost about a third more here).
  for (const char* a : {"-map",        "0:a",        "-c:v",     "libx264", "-preset",
                        "veryfast",    "-profile:v", "high",     "-g",      "60",
                        "-keyint_min", "60",         "-bf",      "0",       "-rc-lookahead",
                        "3",           "-threads:v", "4",        "-b:v",    "6M",
                        "-maxrate",    "9M",         "-bufsize", "12M",     "-c:a",
                        "aac",         "-ac",        "2"})
    args.emplace_back(a);
  for (const std::string& a :
       {std::string("-b:a"), std::to_string(kAudioKbps) + "k", std::string("-t")})
    args.push_back(a);
  args.push_back(t);
  args.push_back(out);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Result r;
  pid_t pid = 0;
  timespec began{}, ended{};
  clock_gettime(CLOCK_MONOTONIC, &began);
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
  clock_gettime(CLOCK_MONOTONIC, &ended);
  r.wall = double(ended.tv_sec - began.tv_sec) + (ended.tv_nsec - began.tv_nsec) / 1e9;
  r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
          usage.ru_stime.tv_usec / 1e6;
  r.recorded = packets(QString::fromStdString(out));
  r.pictures = readStrip(QString::fromStdString(out), 0, seconds);
  r.ok = r.pictures.frames > 0;
  return r;
}

// The one-minute load average and the cores this process may run on.
QString conditions() {
  QFile load("/proc/loadavg");
  QString average = load.open(QIODevice::ReadOnly) ? QString::fromUtf8(load.readAll()).section(' ', 0, 0) : "?";
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = 0;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) cores = CPU_COUNT(&set);
  return QString("%1 cores allowed, load average %2 before the run").arg(cores).arg(average);
}

void printCounts(const FrameCounts& c, bool smallShow) {
  std::printf(
      "  per frame (mean of %d logged): %.1f passes, %.1f draws, %.2f Mpx shaded, %.2f Mpx cleared, "
      "%.2f MB uploaded, %.2f MB read back, render %.1f ms\n",
      c.frames, c.passes, c.draws, c.pixels / 1e6, c.cleared / 1e6, c.uploaded / 1e6, c.readBack / 1e6, c.renderMs);
  if (!smallShow) return;
  // The least the show needs: one 1080p composite with a 960x540 layer,
  // the encoder's NV12 (a luma and a half-size chroma plane) and the two
  // monitor views at their on-screen size; the two clips' YUV 4:2:0
  // frames up, the NV12 frame back.
  const double composite = 1920.0 * 1080 + 960.0 * 540;
  const double nv12 = 1920.0 * 1080 * 1.5;
  std::printf(
      "  least the show needs: 2 passes + the 2 monitor views at their shown size, %.2f Mpx + the monitor "
      "views, %.2f MB uploaded, %.2f MB read back\n",
      (composite + 1920.0 * 1080 + 960.0 * 540) / 1e6, (nv12 + 1280.0 * 720 * 1.5) / 1e6, nv12 / 1e6);
}

// Runs FFmpeg's command line for a show and prints its figures; its CPU
// seconds per distinct picture, 0 when it failed.
double ffmpegFigures(const QDir& dir, int seconds, bool multiview) {
  const Result f = runFfmpeg(dir, seconds, multiview);
  if (!f.ok) {
    std::printf("FFmpeg%s: the run failed\n", multiview ? " (ten-input show)" : "");
    return 0;
  }
  const double perPicture = f.cpu / std::max<long>(1, f.pictures.distinct);
  std::printf(
      "FFmpeg (%s): %ld frames, %ld distinct pictures = %.1f a second; CPU %.1f s = %.2f cores, "
      "%.3f CPU-s per "
      "distinct picture; %.1f s from start to end (%s)\n",
      multiview ? "ten looping decodes each scaled to a 480x270 cell, stacked into a 1080p "
                  "multiview written raw, "
                  "input 1 encoded with x264 veryfast as recorded + stereo AAC at 384 kbit/s"
                : "two looping decodes, scale, overlay, x264 veryfast as recorded, stereo AAC at "
                  "384 kbit/s",
      f.recorded, f.pictures.distinct, double(f.pictures.distinct) / seconds, f.cpu,
      f.cpu / seconds, perPicture, f.wall,
      f.wall <= seconds * 1.1 + 1.0 ? "kept real time: its work fits these cores"
                                    : "behind real time: its work does not fit these cores");
  std::fflush(stdout);
  return perPicture;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int seconds = 60;
  bool minimizedToo = false, effectsToo = false, multiviewToo = false, smallShow = true,
       idleToo = false;
  QString binary = QCoreApplication::applicationDirPath() + "/../brivane";
  QSize window;
  for (int i = 1; i < argc; ++i) {
    if (QString(argv[i]) == "--minimized") minimizedToo = true;
    if (QString(argv[i]) == "--effects") effectsToo = true;
    if (QString(argv[i]) == "--idle") idleToo = true;
    if (QString(argv[i]) == "--multiview") multiviewToo = true;
    if (QString(argv[i]) == "--multiview-only") multiviewToo = true, smallShow = false;
    if (i + 1 >= argc) continue;
    if (QString(argv[i]) == "--seconds") seconds = std::max(5, atoi(argv[i + 1]));
    if (QString(argv[i]) == "--app") binary = argv[i + 1];
    if (QString(argv[i]) == "--window") {
      const QStringList size = QString(argv[i + 1]).split('x');
      if (size.size() == 2) window = QSize(size[0].toInt(), size[1].toInt());
    }
  }
  QTemporaryDir dir;
  if (!makeClip(QDir(dir.path()).filePath("big.mp4"), "1920x1080", "testsrc2") ||
      !makeClip(QDir(dir.path()).filePath("small.mp4"), "1280x720", "mandelbrot") ||
      (multiviewToo &&
       !makeClip(QDir(dir.path()).filePath("main.mp4"), "1920x1080", "testsrc2", 30, "6M", 1000))) {
    std::printf("ffmpeg could not make the clips\n");
    return 1;
  }
  std::printf(
      "show: 1080p30 program, 1080p clip full screen, 720p clip as a quarter-size PiP, recorded "
      "with libx264 veryfast at 6 Mbit/s + AAC; %d s measured per run; main window %s on a "
      "1920x1080 screen; %s\n",
      seconds,
      window.isValid() ? qPrintable(QString("%1x%2").arg(window.width()).arg(window.height()))
                       : "maximised",
      qPrintable(conditions()));
  std::fflush(stdout);
  int failures = 0;
  double brivanePerPicture = 0;
  double effectsPerPicture = 0;
  double multiviewPerPicture = 0;
  struct Run {
    bool minimized, effects, multiview, idle;
  };
  for (const Run& run : {Run{false, false, false, false}, Run{false, false, false, true},
                         Run{true, false, false, false}, Run{false, true, false, false},
                         Run{false, false, true, false}}) {
    const bool minimized = run.minimized, effects = run.effects;
    if ((minimized && !minimizedToo) || (effects && !effectsToo) || (run.idle && !idleToo) ||
        (run.multiview && !multiviewToo) || (!run.multiview && !smallShow))
      continue;
    const Result r = runShow(QFileInfo(binary).absoluteFilePath(), QDir(dir.path()), minimized,
                             effects, run.multiview, run.idle, seconds, window);
    if (run.idle && r.ok) {
      std::printf(
          "Brivane, main window shown, nothing recorded: %ld program pictures drawn = %.1f a "
          "second; CPU %.1f s = %.2f cores\n",
          r.drawn, double(r.drawn) / seconds, r.cpu, r.cpu / seconds);
      std::printf(
          "  CPU by thread: GUI thread %.1f s, the software renderer's threads %.1f s (%d "
          "threads), the rest %.1f s; %lld minor page faults; the monitor views %s\n",
          r.threads.gui, r.threads.renderer, r.threads.rendererThreads, r.threads.rest(),
          r.threads.minorFaults, qPrintable(r.views));
      std::fflush(stdout);
      continue;
    }
    const char* what =
        effects         ? "shown, blur + key + correction on the program input"
        : run.multiview ? "shown, ten looping 1080p inputs and the multiview on a fullscreen output"
        : minimized     ? "minimized"
                        : "shown";
    if (!r.ok) {
      std::printf("main window %s: the run failed\n", what);
      ++failures;
      continue;
    }
    const long distinct = std::max<long>(1, r.pictures.distinct);
    std::printf(
        "Brivane, main window %s: %ld program pictures drawn (%ld flywheel redraws) = %.1f a second; "
        "%ld frames recorded, of the %ld measured %ld distinct pictures = %.1f a second (%.1f %% repeat "
        "the one before); CPU %.1f s = %.2f cores, %.3f CPU-s per distinct picture\n",
        what, r.drawn, r.flywheel, double(r.drawn) / seconds, r.recorded,
        r.pictures.frames, r.pictures.distinct, double(r.pictures.distinct) / seconds,
        r.pictures.frames ? 100.0 * (r.pictures.frames - r.pictures.distinct) / r.pictures.frames : 0.0, r.cpu,
        r.cpu / seconds, r.cpu / distinct);
    if (run.multiview)
      std::printf(
          "  the multiview: %ld pictures presented on the fullscreen output = %.1f a second; %ld "
          "of "
          "the %d frames logged kept its last picture after a slow frame\n",
          r.presented, double(r.presented) / seconds, r.held, r.counts.frames);
    std::printf(
        "  CPU by thread: GUI thread %.1f s, the software renderer's threads %.1f s (%d threads), "
        "the rest %.1f s; %lld minor page faults; the monitor views %s\n",
        r.threads.gui, r.threads.renderer, r.threads.rendererThreads, r.threads.rest(),
        r.threads.minorFaults, qPrintable(r.views));
    if (!r.pictures.repeats.isEmpty())
      std::printf("  repeats (picture, its frame number, how many): %s\n",
                  qPrintable(r.pictures.repeats));
    std::printf(
        "  while measured: %ld frames of the program's input left out by the renderer, %ld by its "
        "source; %ld frames left out by the render loop (of the %d logged)\n",
        r.rendererDropped, r.sourceDropped, r.counts.loopDropped, r.counts.frames);
    printCounts(r.counts, !effects && !run.multiview);
    std::fflush(stdout);
    if (!minimized && !effects && !run.multiview) brivanePerPicture = r.cpu / distinct;
    if (effects) effectsPerPicture = r.cpu / distinct;
    if (run.multiview) multiviewPerPicture = r.cpu / distinct;
  }
  const double ffmpegPerPicture = smallShow ? ffmpegFigures(QDir(dir.path()), seconds, false) : 1;
  if (ffmpegPerPicture <= 0) return 1;
  if (brivanePerPicture > 0)
    std::printf("ratio: Brivane needs %.1f times FFmpeg's CPU per distinct picture\n",
                brivanePerPicture / ffmpegPerPicture);
  if (brivanePerPicture > 0 && effectsPerPicture > 0)
    std::printf("effects: the show with blur, key and correction needs %.1f times its CPU per distinct "
                "picture without them\n",
                effectsPerPicture / brivanePerPicture);
  if (multiviewToo) {
    const double ffmpegMultiview = ffmpegFigures(QDir(dir.path()), seconds, true);
    if (ffmpegMultiview <= 0) return 1;
    if (multiviewPerPicture > 0)
      std::printf(
          "ratio, ten-input show: Brivane needs %.2f times FFmpeg's CPU per distinct program "
          "picture\n",
          multiviewPerPicture / ffmpegMultiview);
  }
  return failures == 0 ? 0 : 1;
}
