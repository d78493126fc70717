// A hundred remote opens of a 20 MB show sent at once: 25 TCP controllers
// from each of four loopback addresses each send one OpenPreset of a preset
// of 100 inputs and a rundown of 50,000 rows, all within a moment, while
// another controller asks XMLTEXT every 50 ms and a third sets input 1's
// volume every 50 ms. Prints the other controllers' XMLTEXT and FUNCTION
// p50, p99 and max over the run (the heavy calls take turns, so these stay
// well under a second), how the opens were answered and how long the last
// took, and the application's peak resident memory.
//
//     ./build/bench/preset_remote_pile_bench [--app build/brivane] [--opens N]
//                                            [--addresses N]
//
// The application runs under its own Xvfb with a HOME and data folder of
// its own and is stopped by its process id.
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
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

}  // namespace

int main(int argc, char** argv) {
  QString app = QStringLiteral("build/brivane");
  int opens = 100;
  int addresses = 4;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--opens") == 0)
      opens = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--addresses") == 0)
      addresses = std::clamp(std::atoi(argv[++i]), 1, 200);
  }
  if (!brv::bench::appAt(app)) return 1;
  const brv::bench::AppFolders folders;
  const QString presets[] = {folders.shows + "/first.brvp", folders.shows + "/second.brvp"};
  qint64 presetBytes = 0;
  for (int p = 0; p < 2; ++p) {
    const QByteArray text = presetText(p ? "second" : "first", 50000);
    presetBytes = text.size();
    brv::bench::writeFile(presets[p], text);
  }
  const quint16 tcp = freePort(), http = freePort();
  brv::bench::writeFile(
      folders.data + "/settings.json",
      QJsonDocument(QJsonObject{{"web", QJsonObject{{"tcpPort", tcp}, {"port", http}}}}).toJson());

  brv::bench::RemoteApp run(app, folders.home, {"--user-data", folders.data});
  Controller asker(120000), caller(120000);
  if (!brv::bench::connectAll({&asker, &caller}, tcp)) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    return 1;
  }
  // Every opener connects first, from its address, and all send together.
  std::vector<std::unique_ptr<Controller>> openers;
  for (int i = 0; i < opens; ++i) {
    openers.push_back(std::make_unique<Controller>(900000));
    const quint32 from = 0x7F000002u + static_cast<quint32>(i % addresses);  // 127.0.0.2 ...
    if (!openers.back()->connectTo(tcp, from)) {
      std::fprintf(stderr, "opener %d did not connect\n", i + 1);
      return 1;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.drain();

  const qint64 pid = run.pid();
  brv::bench::RemoteWatch watch(pid, asker);
  brv::bench::VolumeCaller volume(caller);
  std::this_thread::sleep_for(std::chrono::seconds(1));

  std::mutex mutex;
  std::vector<double> answeredMs;
  int ok = 0, busy = 0, failed = 0;
  std::atomic<bool> draining{true};
  std::thread drainer([&] {
    while (draining.load()) {
      run.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  const auto start = Clock::now();
  std::vector<std::thread> senders;
  for (int i = 0; i < opens; ++i)
    senders.emplace_back([&, i] {
      const std::string answer =
          openers[i]->ask("FUNCTION OpenPreset Value=" + presets[i % 2].toStdString());
      const double ms = msSince(start);
      std::lock_guard lock(mutex);
      answeredMs.push_back(ms);
      if (answer.rfind("FUNCTION OK", 0) == 0)
        ++ok;
      else if (answer.find("Busy") != std::string::npos)
        ++busy;
      else
        ++failed, std::fprintf(stderr, "open %d: %s\n", i + 1, answer.c_str());
    });
  for (std::thread& t : senders) t.join();
  const double allMs = msSince(start);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  watch.finish();
  volume.finish();
  draining.store(false);
  drainer.join();

  std::printf("%d remote opens of a %.1f MB preset sent at once from %d addresses\n", opens,
              double(presetBytes) / 1e6, addresses);
  std::printf(
      "  opens answered: %d OK, %d busy, %d failed; first after %.1f s, last after %.1f s\n", ok,
      busy, failed,
      answeredMs.empty() ? 0.0 : *std::min_element(answeredMs.begin(), answeredMs.end()) / 1000,
      allMs / 1000);
  std::printf("  resident memory: peak %.0f MB\n", watch.peakMb());
  watch.printXmlText();
  volume.printFunction();
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}
