// A controller records a long macro in the running application: a remote
// MacroRecordStart, then 3,000 SetInputName calls of 4,000 characters, one
// after another (the recording stops by itself at the bound of the
// macros), while another controller sets input 1's volume every 50 ms.
// Prints the calls a second over calls 1-100, 1,301-1,400 and the last 100,
// the settings file's size, what MacroRecordStop answers, and the other
// controller's FUNCTION p50 before and during the recording.
//
//     ./build/bench/macro_remote_recording_bench [--app build/brivane] [--calls N]
//
// The application runs under its own Xvfb with a HOME and data folder of
// its own and is stopped by its process id.
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv) {
  QString app = QStringLiteral("build/brivane");
  int calls = 3000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--calls") == 0)
      calls = std::max(200, std::atoi(argv[++i]));
  }
  if (!brv::bench::appAt(app)) return 1;
  const brv::bench::AppFolders folders;
  const QString &home = folders.home, &data = folders.data;
  const quint16 tcp = freePort(), http = freePort();
  brv::bench::writeFile(
      data + "/settings.json",
      QJsonDocument(QJsonObject{{"web", QJsonObject{{"tcpPort", tcp}, {"port", http}}}}).toJson());

  brv::bench::RemoteApp run(app, home, {"--user-data", data});
  Controller recorder(120000), caller(120000);
  if (!brv::bench::connectAll({&recorder, &caller}, tcp)) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    return 1;
  }
  recorder.ask("FUNCTION AddInput Value=Colour|%23102030");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.drain();
  const double settingsBefore =
      static_cast<double>(QFileInfo(data + "/settings.json").size()) / 1e6;

  std::atomic<bool> calling{true}, recording{false};
  std::mutex lock;
  std::vector<double> idleMs, duringMs;
  std::thread functions([&] {
    for (int i = 0; calling.load(); ++i) {
      const auto sent = Clock::now();
      const bool during = recording.load();
      const std::string answer =
          caller.ask("FUNCTION SetVolume Input=1&Value=" + std::to_string(40 + i % 20));
      if (answer.rfind("FUNCTION OK", 0) == 0) {
        const std::lock_guard<std::mutex> hold(lock);
        (during ? duringMs : idleMs).push_back(msSince(sent));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(3));

  recording.store(true);
  const std::string start = recorder.ask("FUNCTION MacroRecordStart Value=Long");
  const std::string name(4000, 'n');
  std::vector<double> stepMs;
  int made = 0;
  for (; made < calls; ++made) {
    const auto sent = Clock::now();
    const std::string answer =
        recorder.ask("FUNCTION SetInputName Input=1&Value=" + name + std::to_string(made));
    stepMs.push_back(msSince(sent));
    if (answer.rfind("FUNCTION OK", 0) != 0) break;
    if (made % 16 == 15) run.drain();
  }
  const std::string stop = recorder.ask("FUNCTION MacroRecordStop");
  recording.store(false);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  calling.store(false);
  functions.join();

  const auto rate = [&](std::size_t from, std::size_t to) {
    double ms = 0;
    for (std::size_t i = from; i < to && i < stepMs.size(); ++i) ms += stepMs[i];
    return ms > 0 ? static_cast<double>(std::min(to, stepMs.size()) - from) * 1000 / ms : 0.0;
  };
  const std::size_t n = stepMs.size();
  std::printf("remote recording of SetInputName calls of %zu characters (start: %s)\n", name.size(),
              start.c_str());
  std::printf(
      "  %d calls; rate: calls 1-100 %.0f a second, 1,301-1,400 %.0f a second, the last 100 %.0f "
      "a second\n",
      made, rate(0, 100), rate(1300, 1400), rate(n > 100 ? n - 100 : 0, n));
  std::printf("  settings.json: %.1f MB before, %.1f MB after\n", settingsBefore,
              static_cast<double>(QFileInfo(data + "/settings.json").size()) / 1e6);
  std::printf("  MacroRecordStop: %s\n", stop.c_str());
  std::printf(
      "  other controller's FUNCTION: p50 %.1f ms before, p50 %.1f ms, max %.1f ms during\n",
      percentile(idleMs, 0.5), percentile(duringMs, 0.5),
      duringMs.empty() ? 0.0 : *std::max_element(duringMs.begin(), duringMs.end()));
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}
