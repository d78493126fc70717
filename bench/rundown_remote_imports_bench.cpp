// Eighteen remote rundown imports of a CSV file of 4,000 rows (0.6 MB) sent
// one after another on one TCP connection, while another controller sets
// input 1's volume every 50 ms and a third asks XMLTEXT every 50 ms. Every
// row a remote caller imports is new to the way back (it gets an id of its
// own), so each import brings about 1.5 MiB: the eighteen together stay
// within the caller's share of the way back (32 MiB), and all of them are
// imported. Prints how the imports were answered and how long they took,
// the application's peak resident memory and what it holds 20 s after the
// importer left, and the other controllers' FUNCTION and XMLTEXT p50, p99
// and max over the run. With --rows N the file has N rows: a file whose
// imports pass the share (80,000 rows bring about 30 MiB) is refused from
// the import that would pass it on, and those answers are printed.
//
//     ./build/bench/rundown_remote_imports_bench [--app build/brivane] [--imports N] [--rows N]
//
// The application runs under its own Xvfb with a HOME and data folder of
// its own and is stopped by its process id.
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_run.h"
#include "remote_show.h"
#include "tcp_controller.h"

namespace {

using brv::bench::Clock;
using brv::bench::Controller;
using brv::bench::freePort;
using brv::bench::msSince;

// A planning sheet of `rows` rows of about 160 bytes, every column filled
// and one step a row.
QByteArray sheet(int rows) {
  QByteArray text =
      "Name,Duration,Input,Transition,Transition Duration,Overlay,Overlay Input,Overlay Out,"
      "Auto Advance,Colour,Notes,Steps\r\n";
  text.reserve(rows * 162);
  for (int i = 0; i < rows; ++i)
    text +=
        "Segment " + QByteArray::number(i + 1) + ",0:30,Cam " + QByteArray::number(1 + i % 8) +
        ",Fade,0.5,1,Cam 2,Yes,No,#148F77,Notes of the segment and its guests and the cues read "
        "aloud by the host before the break,Cut|Cam 1||0\r\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QString app = QStringLiteral("build/brivane");
  int imports = 18;
  int rows = 4000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--imports") == 0)
      imports = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--rows") == 0)
      rows = std::max(1, std::atoi(argv[++i]));
  }
  if (!brv::bench::appAt(app)) return 1;
  const brv::bench::AppFolders folders;
  const QString file = folders.shows + "/rundown.csv";
  const QByteArray text = sheet(rows);
  brv::bench::writeFile(file, text);
  const quint16 tcp = freePort(), http = freePort();
  brv::bench::writeFile(
      folders.data + "/settings.json",
      QJsonDocument(QJsonObject{{"web", QJsonObject{{"tcpPort", tcp}, {"port", http}}}}).toJson());

  brv::bench::RemoteApp run(app, folders.home, {"--user-data", folders.data});
  Controller asker(120000), caller(120000);
  auto importer = std::make_unique<Controller>(900000);
  if (!brv::bench::connectAll({&asker, &caller, importer.get()}, tcp)) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.drain();
  const qint64 pid = run.pid();
  const double startMb = brv::bench::residentMb(pid);

  brv::bench::RemoteWatch watch(pid, asker);
  brv::bench::VolumeCaller volume(caller);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<double> importMs;
  int ok = 0, failed = 0;
  const auto start = Clock::now();
  for (int i = 0; i < imports; ++i) {
    const auto sent = Clock::now();
    const std::string answer =
        importer->ask("FUNCTION RundownImportCSV Value=" + file.toStdString());
    importMs.push_back(msSince(sent));
    run.drain();
    if (answer.rfind("FUNCTION OK", 0) == 0)
      ++ok;
    else
      ++failed, std::fprintf(stderr, "import %d: %s\n", i + 1, answer.c_str());
  }
  const double allMs = msSince(start);
  importer.reset();  // the caller leaves
  std::this_thread::sleep_for(std::chrono::seconds(1));
  watch.finish();
  volume.finish();
  // What stays once the caller left.
  for (int s = 0; s < 20; ++s) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.drain();
  }
  const double afterMb = brv::bench::residentMb(pid);

  std::printf("%d remote imports of a %.1f MB CSV file (%d rows) on one connection\n", imports,
              double(text.size()) / 1e6, rows);
  std::printf("  imports answered: %d OK, %d failed in %.1f s; import p50 %.0f ms, max %.0f ms\n",
              ok, failed, allMs / 1000, brv::bench::percentile(importMs, 0.5),
              *std::max_element(importMs.begin(), importMs.end()));
  std::printf(
      "  resident memory: %.0f MB before, peak %.0f MB, %.0f MB 20 s after the caller left\n",
      startMb, watch.peakMb(), afterMb);
  volume.printFunction();
  watch.printXmlText();
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}
