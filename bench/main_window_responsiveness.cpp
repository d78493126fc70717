// How the main window answers at 1080p30: the GUI thread's frame gaps (the
// harness's frameGaps, one entry per frame the GUI thread handled) with the
// main window showing its two monitors and 10 input cards, against the
// same run with the window minimized. Prints the gaps' 50th and 99th
// percentiles and their largest, the ratio of the two p99 (target 1.5 or
// less on a software renderer), and which path the monitor views paint on.
//   xvfb-run is started by the benchmark: ./build/bench/main_window_responsiveness [--seconds N]
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_run.h"

namespace {

struct Gaps {
  bool ok = false;
  double p50 = 0, p99 = 0, largest = 0;
  std::size_t frames = 0;
  QString views;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

Gaps measure(const QString& app, const QDir& dir, bool minimized, int seconds) {
  const QString tag = minimized ? "minimized" : "shown";
  const QString data = dir.filePath("data-" + tag);
  QDir().mkpath(data);
  brv::bench::writeFile(data + "/settings.json",
                        R"({"display": {"outputSize": "1920x1080", "frameRate": "NTSC 30p"}})");
  QString inputs;
  for (int i = 1; i <= 10; ++i) {
    const bool bars = i % 2 == 0;
    inputs += QString(R"(%1{"key": "in-%2", "number": %2, "title": "Input %2", "type": "%3", "source": {"colour": "#%4"}})")
                  .arg(i > 1 ? "," : "")
                  .arg(i)
                  .arg(bars ? "ColourBars" : "Colour")
                  .arg(QString::number(0x203040 * i % 0xFFFFFF, 16).rightJustified(6, '0'));
  }
  const QString preset = dir.filePath("cards.brvp");
  brv::bench::writeFile(preset, QString(R"({"format": "Brivane-preset", "version": "1.0.30", "state": {
      "active": "in-2", "preview": "in-1", "inputs": [%1]}})")
                                    .arg(inputs)
                                    .toUtf8());
  const QString script = dir.filePath("gaps-" + tag + ".js");
  brv::bench::writeFile(script, QString(R"(brv.sleep(3000);
if (%1) brv.minimizeMain(true);
brv.sleep(2000);
brv.frameGapsStart();
brv.sleep(%2);
JSON.stringify({gaps: brv.frameGapsList(0), views: brv.hook("monitorViews")});
)")
                                    .arg(minimized ? "true" : "false")
                                    .arg(seconds * 1000)
                                    .toUtf8());
  const QByteArray result = brv::bench::runApp(app, data, script, preset, (seconds + 60) * 1000LL, {});
  const QJsonObject o = QJsonDocument::fromJson(result).object();
  Gaps g;
  std::vector<double> gaps;
  // Entries "<seconds>+<gap ms>".
  for (const QString& entry : o.value("gaps").toString().split(' ', Qt::SkipEmptyParts))
    gaps.push_back(entry.section('+', 1).toDouble());
  g.ok = gaps.size() > 10;
  g.frames = gaps.size();
  g.p50 = percentile(gaps, 0.5);
  g.p99 = percentile(gaps, 0.99);
  g.largest = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
  g.views = o.value("views").toString();
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int seconds = 20;
  QString binary = QCoreApplication::applicationDirPath() + "/../brivane";
  for (int i = 1; i + 1 < argc; ++i) {
    if (QString(argv[i]) == "--seconds") seconds = std::max(5, atoi(argv[i + 1]));
    if (QString(argv[i]) == "--app") binary = argv[i + 1];
  }
  QTemporaryDir dir;
  const QString path = QFileInfo(binary).absoluteFilePath();
  const Gaps shown = measure(path, QDir(dir.path()), false, seconds);
  const Gaps minimized = measure(path, QDir(dir.path()), true, seconds);
  for (const auto& [name, g] : {std::pair{"shown", shown}, {"minimized", minimized}})
    std::printf("main window %-9s: %zu GUI frames in %d s, gaps p50 %.1f ms, p99 %.1f ms, largest %.1f ms "
                "(monitor views: %s)\n",
                name, g.frames, seconds, g.p50, g.p99, g.largest, qPrintable(g.views));
  if (!shown.ok || !minimized.ok) {
    std::printf("a run failed\n");
    return 1;
  }
  std::printf("p99 shown / minimized: %.2f (target 1.5 or less on a software renderer)\n",
              shown.p99 / std::max(minimized.p99, 1e-3));
  return 0;
}
