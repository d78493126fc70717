// Twenty remote opens of a 20 MB show in the running application: two
// presets of 100 inputs and a rundown of 50,000 rows each, opened in turn by
// a TCP controller, while a second controller asks XMLTEXT every 50 ms.
// Prints the application's resident memory before the opens, at its peak,
// after the last and once the opens are over, the open's round trip, and
// XMLTEXT's p50, p99 and max over the whole run.
//
//     ./build/bench/preset_remote_opens_bench [--app build/brivane] [--opens N]
//
// The application runs under its own Xvfb with a HOME and data folder of
// its own and is stopped by its process id.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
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
  int opens = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--opens") == 0)
      opens = std::max(1, std::atoi(argv[++i]));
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

  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start("xvfb-run",
            {"-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", R"(echo "pid $$"; exec "$0" "$@")",
             QFileInfo(app).absoluteFilePath(), "--user-data", data});
  qint64 pid = 0;
  for (int i = 0; i < 300 && pid == 0; ++i) {
    run.waitForReadyRead(100);
    const QByteArray text = run.readAllStandardOutput();
    const int at = text.indexOf("pid ");
    if (at >= 0) pid = text.mid(at + 4, text.indexOf('\n', at) - at - 4).toLongLong();
  }
  const auto stop = [&] {
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!run.waitForFinished(30000) && pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    run.waitForFinished(10000);
  };
  Controller opener(120000), asker(120000);
  bool connected = false;
  for (int i = 0; i < 120 && !connected; ++i) {
    connected = opener.connectTo(tcp) && asker.connectTo(tcp);
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  if (!connected) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    stop();
    return 1;
  }
  // Drain what the run's output holds, so the pipe never fills.
  std::this_thread::sleep_for(std::chrono::seconds(2));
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
  std::vector<double> openMs;
  int refused = 0;
  for (int i = 0; i < opens; ++i) {
    const auto sent = Clock::now();
    const std::string answer =
        opener.ask("FUNCTION OpenPreset Value=" + presets[i % 2].toStdString());
    if (answer.rfind("FUNCTION OK", 0) == 0)
      openMs.push_back(msSince(sent));
    else
      ++refused, std::fprintf(stderr, "open %d: %s\n", i + 1, answer.c_str());
    run.readAllStandardOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const double afterOpens = residentMb(pid);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double held = residentMb(pid);
  running.store(false);
  sampler.join();
  querier.join();

  std::printf("%d remote opens of two %.1f MB presets (100 inputs, 50,000 rundown rows each)\n",
              opens, double(presetBytes) / 1e6);
  std::printf(
      "  resident memory: before %.0f MB, peak %.0f MB, after the last open %.0f MB, 5 s later "
      "%.0f MB\n",
      before, peak.load(), afterOpens, held);
  std::printf("  OpenPreset round trip: p50 %.0f ms, max %.0f ms (%zu answered OK, %d not)\n",
              percentile(openMs, 0.5),
              openMs.empty() ? 0.0 : *std::max_element(openMs.begin(), openMs.end()), openMs.size(),
              refused);
  std::printf(
      "  XMLTEXT round trip: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu answered, %d not OK)\n",
      percentile(xml, 0.5), percentile(xml, 0.99),
      xml.empty() ? 0.0 : *std::max_element(xml.begin(), xml.end()), xml.size(), xmlErrors);
  std::printf("  application alive: %s\n", ::kill(static_cast<pid_t>(pid), 0) == 0 ? "yes" : "no");
  stop();
  return 0;
}
