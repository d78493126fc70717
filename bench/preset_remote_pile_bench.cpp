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
// With --pile SECONDS, instead: eight machines (127.0.0.2 to 127.0.0.9) of
// 32 connections each keep an OpenPreset waiting for that long, each
// connection sending the next as soon as the last is answered (and
// connecting again when it is closed), over TCP or, with --door http, over
// HTTP; a ninth machine (127.0.1.1) opens a preset every three seconds over
// the same door. Prints the other controllers' XMLTEXT and FUNCTION p50,
// p99 and max, the answers each machine of the pile got, and the ninth
// machine's opens: how each was answered and how long it took.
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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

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

// One kept-alive HTTP connection from a loopback address of its own.
class HttpCaller {
 public:
  ~HttpCaller() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connectTo(quint16 port, quint32 from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(from);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
           ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // "<status> <body>" of a GET of `target`; empty when no whole answer came
  // within `timeoutMs` or the connection closed first.
  std::string get(const std::string& target, int timeoutMs) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) <= 0) return {};
    const auto start = Clock::now();
    for (;;) {
      const std::size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::size_t field = buffer_.find("Content-Length: ");
        const std::size_t length =
            field == std::string::npos || field > end ? 0 : std::stoul(buffer_.substr(field + 16));
        if (buffer_.size() >= end + 4 + length) {
          std::string answer = buffer_.substr(9, 3) + " " + buffer_.substr(end + 4, length);
          buffer_.erase(0, end + 4 + length);
          return answer;
        }
      }
      const int left = timeoutMs - static_cast<int>(msSince(start));
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, left) <= 0) return {};
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

// What one machine of the pile was answered.
struct Answers {
  int ok = 0, busy = 0, other = 0, closed = 0, refused = 0;
};

// An open over `door` from `from`, kept connected in `tcp` or `http` (made
// again when null); "" when the connection closed or no answer came, and
// "refused" when it could not connect.
std::string openOnce(bool overHttp, quint16 port, quint32 from, const std::string& preset,
                     std::unique_ptr<Controller>& tcp, std::unique_ptr<HttpCaller>& http) {
  constexpr int kAnswerMs = 330000;
  if (overHttp) {
    if (!http) {
      http = std::make_unique<HttpCaller>();
      if (!http->connectTo(port, from)) {
        http.reset();
        return "refused";
      }
    }
    std::string answer = http->get("/api?Function=OpenPreset&Value=" + preset, kAnswerMs);
    if (answer.empty()) http.reset();
    return answer.rfind("200", 0) == 0 ? "FUNCTION OK" : answer;
  }
  if (!tcp) {
    tcp = std::make_unique<Controller>(kAnswerMs);
    if (!tcp->connectTo(port, from)) {
      tcp.reset();
      return "refused";
    }
  }
  std::string answer = tcp->ask("FUNCTION OpenPreset Value=" + preset);
  if (answer.empty()) tcp.reset();
  return answer;
}

void count(Answers& answers, const std::string& answer) {
  if (answer == "refused")
    ++answers.refused;
  else if (answer.empty())
    ++answers.closed;
  else if (answer.rfind("FUNCTION OK", 0) == 0)
    ++answers.ok;
  else if (answer.find("Busy") != std::string::npos)
    ++answers.busy;
  else
    ++answers.other;
}

// The eight machines' pile and the ninth machine's opens (see the top).
int runPile(brv::bench::RemoteApp& run, Controller& asker, Controller& caller, quint16 port,
            bool overHttp, int seconds, const QString (&presets)[2], qint64 presetBytes) {
  constexpr int kMachines = 8;
  constexpr int kPerMachine = 32;
  brv::bench::RemoteWatch watch(run.pid(), asker);
  brv::bench::VolumeCaller volume(caller);
  std::mutex mutex;
  std::map<int, Answers> byMachine;
  std::vector<std::pair<double, std::string>> ninth;
  const auto start = Clock::now();
  const auto until = start + std::chrono::seconds(seconds);
  std::atomic<bool> draining{true};
  std::thread drainer([&] {
    while (draining.load()) {
      run.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::vector<std::thread> pile;
  for (int m = 0; m < kMachines; ++m)
    for (int i = 0; i < kPerMachine; ++i)
      pile.emplace_back([&, m, i] {
        const quint32 from = 0x7F000002u + static_cast<quint32>(m);
        std::unique_ptr<Controller> tcp;
        std::unique_ptr<HttpCaller> http;
        while (Clock::now() < until) {
          const std::string answer =
              openOnce(overHttp, port, from, presets[i % 2].toStdString(), tcp, http);
          {
            std::lock_guard lock(mutex);
            count(byMachine[m], answer);
          }
          if (answer == "refused" || answer.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
      });
  std::thread newcomer([&] {
    std::unique_ptr<Controller> tcp;
    std::unique_ptr<HttpCaller> http;
    // It comes once the pile is under way.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (int i = 0; Clock::now() < until; ++i) {
      const auto sent = Clock::now();
      const std::string answer =
          openOnce(overHttp, port, 0x7F000101u, presets[i % 2].toStdString(), tcp, http);
      {
        std::lock_guard lock(mutex);
        ninth.emplace_back(msSince(sent), answer);
      }
      std::this_thread::sleep_for(std::chrono::seconds(3));
    }
  });
  for (std::thread& t : pile) t.join();
  newcomer.join();
  const double allMs = msSince(start);
  watch.finish();
  volume.finish();
  draining.store(false);
  drainer.join();

  std::printf(
      "%d machines x %d connections keeping an OpenPreset of a %.1f MB preset waiting over %s "
      "for %d s (all answered after %.1f s)\n",
      kMachines, kPerMachine, double(presetBytes) / 1e6, overHttp ? "HTTP" : "TCP", seconds,
      allMs / 1000);
  for (const auto& [m, a] : byMachine)
    std::printf(
        "  127.0.0.%d: %d OK, %d busy, %d other, %d closed or unanswered, %d refused at "
        "connecting\n",
        m + 2, a.ok, a.busy, a.other, a.closed, a.refused);
  Answers theirs;
  std::vector<double> times;
  for (const auto& [ms, answer] : ninth) {
    count(theirs, answer);
    times.push_back(ms);
  }
  std::printf(
      "  the ninth machine's opens: %d OK, %d busy, %d other, %d closed or unanswered, %d "
      "refused; answered p50 %.1f ms, max %.1f ms\n",
      theirs.ok, theirs.busy, theirs.other, theirs.closed, theirs.refused, percentile(times, 0.5),
      times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()));
  for (const auto& [ms, answer] : ninth)
    if (answer.rfind("FUNCTION OK", 0) != 0)
      std::printf("    after %.1f s: %s\n", ms / 1000, answer.empty() ? "(none)" : answer.c_str());
  std::printf("  resident memory: peak %.0f MB\n", watch.peakMb());
  watch.printXmlText();
  volume.printFunction();
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QString app = QStringLiteral("build/brivane");
  int opens = 100;
  int addresses = 4;
  int pileSeconds = 0;
  bool overHttp = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--opens") == 0)
      opens = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--addresses") == 0)
      addresses = std::clamp(std::atoi(argv[++i]), 1, 200);
    else if (std::strcmp(argv[i], "--pile") == 0)
      pileSeconds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--door") == 0)
      overHttp = std::strcmp(argv[++i], "http") == 0;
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
  if (pileSeconds > 0)
    return runPile(run, asker, caller, overHttp ? http : tcp, overHttp, pileSeconds, presets,
                   presetBytes);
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
