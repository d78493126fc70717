// Twenty remote opens of a 20 MB show in the running application: two
// presets of 100 inputs and a rundown of 50,000 rows each, opened in turn by
// a TCP controller, while a second controller asks XMLTEXT every 50 ms and a
// third sets input 1's volume every 50 ms. Prints the application's resident
// memory before the opens, at its peak, after the last and 5 s later, the
// open's round trip, the GUI thread's CPU time for each open (whole, and
// beyond what the thread spent a second before the opens and after them,
// with the opened show on air), and XMLTEXT's and FUNCTION's p50, p99 and
// max over the whole run.
//
//     ./build/bench/preset_remote_opens_bench [--app build/brivane] [--opens N]
//                                             [--every SECONDS] [--without-caller]
//
// --without-caller leaves the third controller out, for the memory the
// opens alone take. Each open is sent half a second after the last was
// answered, or with --every one every SECONDS from the first:
// `--opens 26 --every 35` is a quarter of an hour's soak of an open every
// 35 s.
//
// The application runs under its own Xvfb with a HOME and data folder of
// its own and is stopped by its process id.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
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
using brv::bench::percentile;
using brv::bench::presetText;
using brv::bench::residentMb;

}  // namespace

int main(int argc, char** argv) {
  QString app = QStringLiteral("build/brivane");
  int opens = 20;
  double everySeconds = 0;  // half a second after each answer
  bool withCaller = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--without-caller") == 0)
      withCaller = false;
    else if (i + 1 == argc)
      break;
    else if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--opens") == 0)
      opens = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--every") == 0)
      everySeconds = std::clamp(std::atof(argv[++i]), 0.0, 3600.0);
  }
  if (!brv::bench::appAt(app)) return 1;
  const brv::bench::AppFolders folders;
  const QString &home = folders.home, &data = folders.data, &shows = folders.shows;
  const QString presets[] = {shows + "/first.brvp", shows + "/second.brvp"};
  qint64 presetBytes = 0;
  for (int p = 0; p < 2; ++p) {
    const QByteArray text = presetText(p ? "second" : "first", 50000);
    presetBytes = text.size();
    brv::bench::writeFile(presets[p], text);
  }
  const quint16 tcp = freePort(), http = freePort();
  brv::bench::writeFile(
      data + "/settings.json",
      QJsonDocument(QJsonObject{{"web", QJsonObject{{"tcpPort", tcp}, {"port", http}}}}).toJson());

  brv::bench::RemoteApp run(app, home, {"--user-data", data});
  Controller opener(120000), asker(120000), caller(120000);
  if (!brv::bench::connectAll({&opener, &asker, &caller}, tcp)) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    return 1;
  }
  // Drain what the run's output holds, so the pipe never fills.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.drain();

  const qint64 pid = run.pid();
  brv::bench::RemoteWatch watch(pid, asker);
  // Another controller's FUNCTION, a call that runs on the GUI thread as the
  // open does.
  brv::bench::VolumeCaller volume(caller, withCaller);
  // The GUI thread's rate before any open, the controllers already asking:
  // what it spends a second painting the views and running the frames,
  // opens or not.
  const double idleFrom = brv::bench::threadCpuSeconds(pid, pid);
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double idlePerSecond =
      (brv::bench::threadCpuSeconds(pid, pid) - idleFrom) / (msSince(idleStart) / 1000.0);
  const double before = residentMb(pid);
  const double guiBefore = brv::bench::threadCpuSeconds(pid, pid);
  std::vector<double> openMs;
  int refused = 0;
  const auto soakStart = Clock::now();
  for (int i = 0; i < opens; ++i) {
    // Each open at its own time from the first, however long the last took.
    if (everySeconds > 0)
      std::this_thread::sleep_until(
          soakStart + std::chrono::milliseconds(std::llround(i * everySeconds * 1000.0)));
    const auto sent = Clock::now();
    const std::string answer =
        opener.ask("FUNCTION OpenPreset Value=" + presets[i % 2].toStdString());
    if (answer.rfind("FUNCTION OK", 0) == 0)
      openMs.push_back(msSince(sent));
    else
      ++refused, std::fprintf(stderr, "open %d: %s\n", i + 1, answer.c_str());
    run.drain();
    if (everySeconds <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const double afterOpens = residentMb(pid);
  // The GUI thread's time over the opens (the application's own frames
  // included), a figure the machine's load sways less than the round trips.
  const double guiSeconds = brv::bench::threadCpuSeconds(pid, pid) - guiBefore;
  const double opensSeconds = msSince(soakStart) / 1000.0;
  // The rate once the opens are over, the last one's work done: what the
  // opened show costs a second without opens.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double afterFrom = brv::bench::threadCpuSeconds(pid, pid);
  const auto afterStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double afterPerSecond =
      (brv::bench::threadCpuSeconds(pid, pid) - afterFrom) / (msSince(afterStart) / 1000.0);
  const double held = residentMb(pid);
  watch.finish();
  volume.finish();

  std::printf(
      "%d remote opens of two %.1f MB presets (100 inputs, 50,000 rundown rows each) over %.0f s, "
      "%s\n",
      opens, double(presetBytes) / 1e6, msSince(soakStart) / 1000.0,
      withCaller ? "a third controller calling SetVolume" : "without the third controller");
  std::printf(
      "  resident memory: before %.0f MB, peak %.0f MB, after the last open %.0f MB, 5 s later "
      "%.0f MB\n",
      before, watch.peakMb(), afterOpens, held);
  std::printf("  OpenPreset round trip: p50 %.0f ms, max %.0f ms (%zu answered OK, %d not)\n",
              percentile(openMs, 0.5),
              openMs.empty() ? 0.0 : *std::max_element(openMs.begin(), openMs.end()), openMs.size(),
              refused);
  std::printf("  GUI thread CPU: %.0f ms an open\n", guiSeconds * 1000.0 / opens);
  const auto beyond = [&](double perSecond) {
    return std::max(0.0, guiSeconds - perSecond * opensSeconds) * 1000.0 / opens;
  };
  std::printf(
      "  GUI thread CPU beyond its rate before the opens (%.0f ms a second): %.0f ms an open; "
      "beyond its rate after them (%.0f ms a second): %.0f ms an open\n",
      idlePerSecond * 1000.0, beyond(idlePerSecond), afterPerSecond * 1000.0,
      beyond(afterPerSecond));
  watch.printXmlText();
  volume.printFunction();
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}
