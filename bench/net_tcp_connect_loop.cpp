// An established controller's PING while a local program opens connection
// after connection: a shell loop that starts, at a steady rate, a process
// of its own (a subshell) for each connection, which waits for the greeting
// (at most 2 s) and leaves, as a script starting a command-line client in a
// loop does; the loop never waits for the server. Each new loopback
// connection has its program looked up (its share of the places). Prints
// the controller's PING latency (p50, p99, max), the connects made, and how
// long a new controller waits for its greeting meanwhile.
//
//     ./build/bench/net_tcp_connect_loop [seconds [connects a second]]
//
// 10 s and 50 connects a second by default.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp_api.h"
#include "tcp_bench_setup.h"
#include "tcp_controller.h"

namespace {

using brv::bench::Clock;
using brv::bench::connectLoopback;
using brv::bench::msSince;

// Reads until a line feed arrives; false after `timeoutMs` or on a close.
bool readLine(int fd, int timeoutMs) {
  const auto start = Clock::now();
  char buffer[256];
  for (;;) {
    const int left = timeoutMs - static_cast<int>(msSince(start));
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    if (std::find(buffer, buffer + n, '\n') != buffer + n) return true;
  }
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(values.size() * p))];
}

int processCount() {
  return static_cast<int>(
      QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int rate = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 500) : 50;
  brv::bench::setUpTenInputs();
  brv::net::TcpApi api;
  brv::net::ServerLimits limits;
  limits.maxPerAddress = 1000;  // the loop's connections are never refused for their count
  limits.maxConnections = 2000;
  api.setLimits(limits);
  const quint16 port = brv::bench::listenOnLoopback(api);
  if (port == 0) return 1;

  const int controller = connectLoopback(port);
  if (controller < 0 || !readLine(controller, 5000)) {
    std::fprintf(stderr, "the controller was not greeted\n");
    return 1;
  }

  // The loop: each pass a subshell that connects and waits for the greeting.
  QProcess loop;
  loop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The loop and its passes form a process group of their own, which ends
  // with this program however it ends.
  loop.setChildProcessModifier([] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
  loop.start(
      QStringLiteral("/bin/bash"),
      {QStringLiteral("-c"),
       QStringLiteral("n=0; trap 'echo $n; exit' TERM; while :; do "
                      "(exec 3<>/dev/tcp/127.0.0.1/%1 && read -t 2 -r line <&3) 2>/dev/null & "
                      "n=$((n+1)); sleep %2; done")
           .arg(port)
           .arg(1.0 / rate, 0, 'f', 4)});
  if (!loop.waitForStarted(5000)) {
    std::fprintf(stderr, "cannot start the loop\n");
    return 1;
  }

  std::atomic<bool> running{true};
  std::vector<double> pings, greetings;
  int lost = 0;
  std::thread measure([&] {
    // Warm up: the loop gets going.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto nextGreeting = Clock::now();
    while (running.load()) {
      const auto sent = Clock::now();
      ::send(controller, "PING\r\n", 6, MSG_NOSIGNAL);
      if (readLine(controller, 60000))
        pings.push_back(msSince(sent));
      else
        ++lost;
      if (Clock::now() >= nextGreeting) {
        // A new controller, as one that starts during the loop.
        const auto start = Clock::now();
        const int fd = connectLoopback(port);
        greetings.push_back(fd >= 0 && readLine(fd, 60000) ? msSince(start) : 60000.0);
        if (fd >= 0) ::close(fd);
        nextGreeting = Clock::now() + std::chrono::seconds(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  const auto started = Clock::now();
  const pid_t group = static_cast<pid_t>(loop.processId());
  double elapsed = 0;
  QTimer::singleShot(seconds * 1000, &app, [&] {
    running.store(false);
    ::kill(group, SIGTERM);  // the loop says how many it started, and ends
    elapsed = msSince(started) / 1000.0;
    QCoreApplication::quit();
  });
  app.exec();
  measure.join();
  loop.waitForFinished(10000);
  const long connects = QString::fromUtf8(loop.readAllStandardOutput()).trimmed().toLong();
  ::kill(-group, SIGKILL);  // passes still waiting for the server
  ::close(controller);

  std::printf(
      "TCP API: an established controller's PING during a local connect loop, %d s, %d "
      "processes on the machine\n",
      seconds, processCount());
  std::printf("  loop: %ld connects started, %.0f a second (asked: %d)\n", connects,
              connects / elapsed, rate);
  std::printf("  PING: %zu answered, %d not within 60 s; p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              pings.size(), lost, percentile(pings, 0.50), percentile(pings, 0.99),
              pings.empty() ? 0.0 : *std::max_element(pings.begin(), pings.end()));
  std::printf("  a new controller's greeting: %zu tries, p50 %.2f ms, max %.2f ms\n",
              greetings.size(), percentile(greetings, 0.50),
              greetings.empty() ? 0.0 : *std::max_element(greetings.begin(), greetings.end()));
  return 0;
}
