// A TCP controller's FUNCTION round trip in the running application while
// OSC datagrams flood its UDP port: first with no OSC at all, then from one
// sender that sends as fast as the socket takes (bundles of
// "/brv/input/*/solo" that fan out to every input, single volume messages
// and "/brv/state" requests, each answered with the whole state), then the
// same datagrams spread over 2,000 senders
// (127.0.x.y, each an address of its own, as spoofed senders would be),
// and a flood of SetInputName calls from 40 senders. The controller calls
// SetVolume on input 1 every 20 ms and waits for each answer. Prints the
// round trip's p50, p99 and max for each phase and beside the flood its
// p50 against the quiet one, the datagrams sent, the answers the senders
// got that their datagrams were dropped (busy) and the other /brv/error
// answers, the drops the application's log counts (its own, once a
// minute a sender, and the system's), and the share of a core the
// application's GUI thread (where OSC and the TCP API run) and the whole
// process used meanwhile.
//
//     ./build/bench/control_osc_flood_bench [--app build/brivane] [--seconds N]
//
// 8 s a phase by default. The application runs under its own Xvfb with a
// HOME and data folder of its own and is stopped by its process id.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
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
using brv::bench::threadCpuSeconds;

void oscString(std::string& out, const std::string& text) {
  out += text;
  out.append(4 - text.size() % 4, '\0');
}

void oscInt(std::string& out, std::int32_t value) {
  const std::uint32_t big = htonl(static_cast<std::uint32_t>(value));
  out.append(reinterpret_cast<const char*>(&big), 4);
}

// A bundle of "/brv/input/*/solo 1" messages of about 8 KB.
std::string fanOutBundle() {
  std::string message;
  oscString(message, "/brv/input/*/solo");
  oscString(message, ",i");
  oscInt(message, 1);
  std::string bundle;
  oscString(bundle, "#bundle");
  bundle.append("\0\0\0\0\0\0\0\1", 8);
  while (bundle.size() + 4 + message.size() < 8000) {
    oscInt(bundle, static_cast<std::int32_t>(message.size()));
    bundle += message;
  }
  return bundle;
}

std::string volumeMessage(int value) {
  std::string message;
  oscString(message, "/brv/input/2/volume");
  oscString(message, ",i");
  oscInt(message, value);
  return message;
}

std::string stateRequest() {
  std::string message;
  oscString(message, "/brv/state");
  oscString(message, ",");
  return message;
}

std::string renameMessage(int value) {
  std::string message;
  oscString(message, "/brv/function/SetInputName");
  oscString(message, ",ss");
  oscString(message, "Input=3");
  oscString(message, "Value=renamed " + std::to_string(value));
  return message;
}

struct Phase {
  const char* name;
  int senders;       // 0: no OSC
  bool lan = false;  // the one sender on a LAN address of this machine
  bool renames = false;  // SetInputName calls only
};

// What came back to a flood's socket: busy answers, other errors.
struct Answers {
  long busy = 0, errors = 0;
  void read(int fd) {
    char buffer[2048];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return;
      const std::string datagram(buffer, static_cast<std::size_t>(n));
      if (datagram.rfind("/brv/error", 0) != 0) continue;
      if (datagram.find("Busy: too many datagrams") != std::string::npos)
        ++busy;
      else
        ++errors;
    }
  }
};

// The drops the application's log lines count: "OSC: N datagrams from …
// dropped" (the program's own) and "… dropped by the system …".
void countLoggedDrops(const QByteArray& log, long& own, long& system) {
  for (const QByteArray& line : log.split('\n')) {
    const int at = line.indexOf("OSC: ");
    if (at < 0 || !line.contains(" dropped")) continue;
    const QList<QByteArray> words = line.mid(at + 5).split(' ');
    const long n = words.isEmpty() ? 0 : words[0].toLong();
    if (line.contains("by the system"))
      system += n;
    else if (line.contains(" datagram"))
      own += n;
  }
}

// This machine's first IPv4 address that is not loopback; 0 when none.
in_addr_t lanAddress() {
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
      return htonl(a.toIPv4Address());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qt(argc, argv);
  QString app = QStringLiteral("build/brivane");
  int seconds = 8;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--seconds") == 0)
      seconds = std::max(1, std::atoi(argv[++i]));
  }
  if (!brv::bench::appAt(app)) return 1;
  const brv::bench::AppFolders folders;
  const QString &home = folders.home, &data = folders.data;
  const quint16 tcp = freePort(SOCK_STREAM), http = freePort(SOCK_STREAM),
                osc = freePort(SOCK_DGRAM);
  QJsonObject web{{"tcpPort", tcp}, {"port", http}};
  QJsonObject ext{{"osc", QJsonObject{{"enabled", true}, {"port", osc}}}};
  brv::bench::writeFile(data + "/settings.json",
                        QJsonDocument(QJsonObject{{"web", web}, {"ext", ext}}).toJson());

  brv::bench::RemoteApp run(app, home, {"--user-data", data});
  const qint64 pid = run.pid();
  Controller controller;
  if (!brv::bench::connectAll({&controller}, tcp)) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    return 1;
  }
  for (int i = 0; i < 8; ++i)
    controller.ask("FUNCTION AddInput Value=Colour|%23" + std::to_string(102030 + i));

  const std::string bundle = fanOutBundle();
  const std::string state = stateRequest();
  const in_addr_t lan = lanAddress();
  const Phase phases[] = {{"no OSC", 0},
                          {"one OSC sender", 1},
                          {"one LAN sender", 1, true},
                          {"2000 OSC senders", 2000},
                          {"40 renaming", 40, false, true}};
  double quietP50 = 0;
  std::printf("TCP controller's FUNCTION SetVolume round trip under an OSC flood, %d s a phase\n",
              seconds);
  run.drain();
  for (const Phase& phase : phases) {
    if (phase.lan && lan == 0) {
      std::printf("  %-17s left out: this machine has no LAN address\n", phase.name);
      continue;
    }
    std::vector<int> sockets;
    for (int i = 0; i < phase.senders; ++i) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      // 127.0.x.y: every sender an address of its own.
      from.sin_addr.s_addr =
          phase.lan
              ? lan
              : htonl(phase.senders == 1 ? INADDR_LOOPBACK
                                         : (127u << 24) | (static_cast<unsigned>(i / 250) << 8) |
                                               static_cast<unsigned>(i % 250 + 2));
      if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd);
        continue;
      }
      sockets.push_back(fd);
    }
    std::atomic<bool> running{true};
    std::atomic<long> datagrams{0};
    Answers answers;
    std::thread flood([&] {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(osc);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      int value = 0;
      for (std::size_t n = 0; running.load() && !sockets.empty(); ++n) {
        const int fd = sockets[n % sockets.size()];
        const std::string volume =
            phase.renames ? renameMessage(value++) : volumeMessage(value++ % 100);
        const std::string& datagram = phase.renames ? volume
                                      : n % 3 == 0  ? bundle
                                      : n % 3 == 1  ? volume
                                                    : state;
        if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) > 0)
          ++datagrams;
        // As fast as the socket takes, with a breath now and then so the
        // sender's own core is no part of the figure.
        if (n % 64 == 63) {
          for (std::size_t k = 0; k < std::min<std::size_t>(16, sockets.size()); ++k)
            answers.read(sockets[(n / 64 * 16 + k) % sockets.size()]);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QByteArray log;
    std::vector<double> rounds;
    int lost = 0;
    const double guiBefore = threadCpuSeconds(pid, pid);
    const double processBefore = brv::bench::processCpuSeconds(pid);
    const auto started = Clock::now();
    for (int i = 0; msSince(started) < seconds * 1000.0; ++i) {
      const auto sent = Clock::now();
      const std::string answer =
          controller.ask("FUNCTION SetVolume Input=1&Value=" + std::to_string(40 + i % 20));
      // The application's log is read as it comes: a full pipe would hold it.
      if (i % 10 == 0) log += run.drain();
      if (answer.rfind("FUNCTION OK", 0) == 0)
        rounds.push_back(msSince(sent));
      else
        ++lost;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double span = msSince(started) / 1000.0;
    const double gui = (threadCpuSeconds(pid, pid) - guiBefore) / span * 100.0;
    const double process = (brv::bench::processCpuSeconds(pid) - processBefore) / span * 100.0;
    running.store(false);
    flood.join();
    // The backlog of the phase drains before the next one; what it is
    // answered meanwhile is counted with the phase.
    const auto drained = Clock::now();
    while (msSince(drained) < 2000) {
      for (int fd : sockets) answers.read(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int fd : sockets) ::close(fd);
    long ownDrops = 0, systemDrops = 0;
    countLoggedDrops(log + run.drain(), ownDrops, systemDrops);
    const double p50 = percentile(rounds, 0.50);
    if (phase.senders == 0) quietP50 = p50;
    std::printf(
        "  %-17s FUNCTION p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  p50 %5.2fx quiet  GUI thread "
        "%5.1f %%  process %6.1f %%  (%zu answered, %d not OK; %ld datagrams, %ld answered busy, "
        "%ld other errors; log: %ld dropped, %ld by the system)\n",
        phase.name, p50, percentile(rounds, 0.99),
        rounds.empty() ? 0.0 : *std::max_element(rounds.begin(), rounds.end()),
        quietP50 > 0 ? p50 / quietP50 : 0.0, gui, process, rounds.size(), lost, datagrams.load(),
        answers.busy, answers.errors, ownDrops, systemDrops);
    std::fflush(stdout);
  }
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}
