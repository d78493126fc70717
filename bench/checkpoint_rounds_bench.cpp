// Rounds of timed transitions from a remote controller on a 20 MB show in
// the running application, as a hostile controller would send them: Fade
// Duration=200, 0.6 s, SetInputName, again and again, while a second
// controller asks XMLTEXT every 50 ms. The end of each transition is the
// controller's change, so the rounds write one checkpoint of the
// operator's show and no copy of it piles up for the writer. Prints the
// resident memory before the rounds, at its peak and after them (the goal:
// a peak under 1.5 GB), the checkpoints written, and XMLTEXT's p50, p99 and
// max over the run.
//
//     ./build/bench/checkpoint_rounds_bench [--app build/brivane] [--rounds N]
//
// The application runs under its own Xvfb with a HOME and data folder of
// its own, opens the show as the operator's at its start, and is stopped
// by its process id.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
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
  int rounds = 60;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = std::max(1, std::atoi(argv[++i]));
  }
  if (!QFileInfo(app).isExecutable()) {
    std::fprintf(stderr, "no application at %s (--app)\n", qPrintable(app));
    return 1;
  }
  QTemporaryDir root;
  const QString home = root.path() + "/home", data = root.path() + "/data",
                shows = home + "/Documents/Brivane";
  QDir().mkpath(shows);
  QDir().mkpath(data);
  const QString show = shows + "/show.brvp";
  const QByteArray text = presetText("show", 50000);
  brv::bench::writeFile(show, text);
  const quint16 tcp = freePort(), http = freePort();
  brv::bench::writeFile(
      data + "/settings.json",
      QJsonDocument(QJsonObject{{"web", QJsonObject{{"tcpPort", tcp}, {"port", http}}}}).toJson());

  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start("xvfb-run",
            {"-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", R"(echo "pid $$"; exec "$0" "$@")",
             QFileInfo(app).absoluteFilePath(), "--user-data", data, show});
  qint64 pid = 0;
  for (int i = 0; i < 300 && pid == 0; ++i) {
    run.waitForReadyRead(100);
    const QByteArray out = run.readAllStandardOutput();
    const int at = out.indexOf("pid ");
    if (at >= 0) pid = out.mid(at + 4, out.indexOf('\n', at) - at - 4).toLongLong();
  }
  const auto stop = [&] {
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!run.waitForFinished(30000) && pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    run.waitForFinished(10000);
  };
  Controller caller(120000), asker(120000);
  bool connected = false;
  for (int i = 0; i < 120 && !connected; ++i) {
    connected = caller.connectTo(tcp) && asker.connectTo(tcp);
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  if (!connected) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    stop();
    return 1;
  }
  // The show is open once its first input answers by its title.
  for (int i = 0; i < 240; ++i) {
    if (asker.ask("XMLTEXT zaro/inputs/input[@number='1']/@title").find("show colour 0") !=
        std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  run.readAllStandardOutput();

  std::atomic<bool> running{true};
  std::atomic<double> peak{0};
  std::vector<double> xml;
  int xmlErrors = 0;
  std::thread sampler([&] {
    while (running.load()) {
      const double mb = residentMb(pid);
      if (mb > peak.load()) peak.store(mb);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::thread querier([&] {
    while (running.load()) {
      const auto sent = Clock::now();
      const std::string answer = asker.ask("XMLTEXT zaro/inputs/input[@number='1']/@title");
      if (answer.rfind("XMLTEXT OK", 0) == 0)
        xml.push_back(msSince(sent));
      else
        ++xmlErrors;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const double before = residentMb(pid);
  int refused = 0;
  for (int i = 0; i < rounds; ++i) {
    for (const std::string& call :
         {"FUNCTION Fade Input=" + std::to_string(i % 2 + 1) + "&Duration=200", std::string("WAIT"),
          "FUNCTION SetInputName Input=1&Value=remote-k" + std::to_string(i)}) {
      if (call == "WAIT") {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        continue;
      }
      const std::string answer = caller.ask(call);
      if (answer.rfind("FUNCTION OK", 0) != 0)
        ++refused, std::fprintf(stderr, "round %d: %s\n", i + 1, answer.c_str());
    }
    run.readAllStandardOutput();
  }
  const double after = residentMb(pid);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double held = residentMb(pid);
  running.store(false);
  sampler.join();
  querier.join();
  qint64 checkpointBytes = 0;
  const QFileInfoList checkpoints =
      QDir(data + "/checkpoints").entryInfoList({"*.brvp"}, QDir::Files);
  for (const QFileInfo& f : checkpoints) checkpointBytes += f.size();

  std::printf(
      "%d rounds of a remote Fade and SetInputName on a %.1f MB show (50,000 rundown rows)\n",
      rounds, double(text.size()) / 1e6);
  std::printf(
      "  resident memory: before %.0f MB, peak %.0f MB (goal under 1500), after the rounds %.0f "
      "MB, 5 s later %.0f MB\n",
      before, peak.load(), after, held);
  std::printf("  checkpoints on disk: %lld (%.1f MB); %d calls not answered OK\n",
              static_cast<long long>(checkpoints.size()), double(checkpointBytes) / 1e6, refused);
  std::printf(
      "  XMLTEXT round trip: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu answered, %d not OK)\n",
      percentile(xml, 0.5), percentile(xml, 0.99),
      xml.empty() ? 0.0 : *std::max_element(xml.begin(), xml.end()), xml.size(), xmlErrors);
  std::printf("  application alive: %s\n", ::kill(static_cast<pid_t>(pid), 0) == 0 ? "yes" : "no");
  stop();
  return 0;
}
