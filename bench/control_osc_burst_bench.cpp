// What a burst of OSC calls costs the running application: 2,000 "/brv/cut"
// datagrams sent as fast as the socket takes, then a "/brv/ping", timed
// from the first datagram until the "/brv/pong" comes back (and the same
// for 2,000 "/brv/input/1/volume" floats); a control surface's fader
// sending 60 volume floats a second for a few seconds, with the share of a
// core the GUI thread (where OSC runs) used meanwhile and with nothing sent;
// and beside them a
// TCP controller's FUNCTION Cut, SetVolume and SetInputName round trips
// (p50, p99), one call after the other; and 2,000 FUNCTION Cut lines written at once on one TCP
// connection, then a PING, timed from the first line sent until its answer,
// with the GUI thread's CPU over the burst. Prints each figure on a line of
// its own.
//
//     ./build/bench/control_osc_burst_bench [--app build/brivane] [--rounds N]
//         [--only cut|volume|tcpburst|fader|tcp|bound|listadd] [--imports N] [--calls N]
//
// --only listadd, and only then: 4,000 FUNCTION ListAdd lines of one file
// with a 240-character name to one List input, pipelined on one
// connection beside four busy loops on the cores the benchmark runs on
// (pin it to two: `taskset -c 12,13`), with the application's memory
// before, at its peak while the calls are answered, and 20 s after.
//
// --only bound, and only then: the cut burst far from the way back's bound
// (the store as the start left it) and near it, after all-new 50,000-row
// rundown imports sent by remote callers until the bound refuses one (about
// 14 fit; `imports` sends so many, refused or not), the operator renaming
// an input before each; each burst printed with the busy answers among the
// errors.
//
// The bursts are sent `rounds` times (3 by default) and each round printed,
// with the median; a burst whose pong does not come within 60 s says so and
// the next one runs. The application runs under its own Xvfb with a HOME
// and data folder of its own and is stopped by its process id.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/wayback/checkpoint.h"
#include "app_run.h"
#include "busy_loops.h"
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

std::string message(const std::string& address, const std::string& tags, const std::string& args) {
  std::string m;
  oscString(m, address);
  oscString(m, tags);
  return m + args;
}

std::string floatArg(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  bits = htonl(bits);
  return std::string(reinterpret_cast<const char*>(&bits), 4);
}

std::string cutMessage() { return message("/brv/cut", ",", ""); }
std::string volumeMessage(int i) {
  return message("/brv/input/1/volume", ",f", floatArg(static_cast<float>(i % 100) / 100.0f));
}

class OscSender {
 public:
  explicit OscSender(quint16 port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    int size = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  ~OscSender() { ::close(fd_); }
  OscSender(const OscSender&) = delete;
  OscSender& operator=(const OscSender&) = delete;

  void send(const std::string& datagram) {
    // The socket's buffer on loopback takes what the reader has not read
    // yet; a full one is waited out rather than counted as sent.
    while (::sendto(fd_, datagram.data(), datagram.size(), 0,
                    reinterpret_cast<const sockaddr*>(&to_), sizeof to_) < 0)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }

  // Reads until a datagram starting with `address` comes; false when none
  // came within `timeoutMs`. Counts the /brv/error answers read meanwhile;
  // `tick` runs every 20 ms or so (the application's output is read).
  bool waitFor(const std::string& address, int timeoutMs, long& errors,
               const std::function<void()>& tick) {
    Answers answers;
    const bool came = waitFor(address, timeoutMs, answers, tick);
    errors += answers.errors;
    return came;
  }

  // The /brv/error answers read, those that said busy among them, and the
  // words of the first.
  struct Answers {
    long errors = 0;
    long busy = 0;
    std::string first;
  };
  bool waitFor(const std::string& address, int timeoutMs, Answers& answers,
               const std::function<void()>& tick) {
    const auto start = Clock::now();
    char buffer[65536];
    for (;;) {
      const int left = timeoutMs - static_cast<int>(msSince(start));
      if (left <= 0) return false;
      tick();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, std::min(left, 20)) <= 0) continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      const std::string datagram(buffer, static_cast<std::size_t>(n));
      if (datagram.rfind("/brv/error", 0) == 0) {
        ++answers.errors;
        if (datagram.find("Busy") != std::string::npos) ++answers.busy;
        if (answers.first.empty()) answers.first = errorWords(datagram);
      }
      if (datagram.rfind(address, 0) == 0) return true;
    }
  }

  // The text of a /brv/error answer: its last string argument.
  static std::string errorWords(const std::string& datagram) {
    std::string text = datagram;
    while (!text.empty() && text.back() == '\0') text.pop_back();
    const std::size_t at = text.rfind('\0');
    return at == std::string::npos ? text : text.substr(at + 1);
  }

  void drain() {
    char buffer[65536];
    while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// A planning sheet of 50,000 rows none of which an earlier import had.
QByteArray sheet(int import) {
  QByteArray text = "Name,Duration,Input,Transition,Notes,Steps\r\n";
  text.reserve(50000 * 120);
  for (int i = 0; i < 50000; ++i)
    text += "Segment " + QByteArray::number(import) + "-" + QByteArray::number(i) +
            ",0:" + QByteArray::number(10 + i % 50) + ",Cam " + QByteArray::number(1 + i % 8) +
            ",Fade,\"Notes of the segment, read aloud\",Cut|1\r\n";
  return text;
}

// The bytes the files below `folder` take.
double megabytesIn(const QString& folder) {
  qint64 bytes = 0;
  QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) bytes += QFileInfo(files.next()).size();
  return static_cast<double>(bytes) / 1e6;
}

// One burst of `count` datagrams and a ping: milliseconds until the pong,
// or -1 when it did not come within 60 s.
// The application's output is read meanwhile (`tick`): a full pipe would
// hold its GUI thread.
template <typename Answers>
double burst(OscSender& osc, int count, const std::function<std::string(int)>& datagram,
             Answers& errors, const std::function<void()>& tick) {
  osc.drain();
  const auto started = Clock::now();
  for (int i = 0; i < count; ++i) {
    osc.send(datagram(i));
    if (i % 100 == 99) tick();
  }
  osc.send(message("/brv/ping", ",", ""));
  if (!osc.waitFor("/brv/pong", 60000, errors, tick)) return -1;
  return msSince(started);
}

// A TCP controller's burst: `count` "FUNCTION Cut" lines (or `line`) written on one
// connection as fast as the socket takes them, then "PING"; milliseconds
// from the first byte sent until "PING OK PONG" comes back (answered in
// order, so after every cut's), or -1 when it did not come within 60 s.
// The answers are read while the lines are written, as a controller that
// keeps reading its replies does.
struct TcpAnswers {
  long ok = 0, errors = 0, busy = 0;
  std::string first;
};
double tcpBurst(quint16 port, int count, TcpAnswers& answers, const std::function<void()>& tick,
                const std::string& line = "FUNCTION Cut", double limitMs = 60000) {
  const int fd = brv::bench::connectLoopback(port);
  if (fd < 0) return -1;
  std::string out;
  for (int i = 0; i < count; ++i) out += line + "\r\n";
  out += "PING\r\n";
  std::string in;
  bool greeted = false;
  std::size_t sent = 0;
  auto started = Clock::now();
  double ms = -1;
  for (;;) {
    if (msSince(started) > limitMs) break;
    tick();
    pollfd p{fd, static_cast<short>(POLLIN | (greeted && sent < out.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    if ((p.revents & POLLOUT) != 0) {
      const ssize_t n =
          ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0) break;
    if (n < 0) continue;
    in.append(chunk, static_cast<std::size_t>(n));
    bool ponged = false;
    for (std::size_t end; !ponged && (end = in.find('\n')) != std::string::npos;) {
      const std::string line = in.substr(0, end);
      in.erase(0, end + 1);
      if (!greeted) {
        // The greeting: the clock starts with the first line sent.
        greeted = true;
        started = Clock::now();
      } else if (line.rfind("PING OK", 0) == 0) {
        ponged = true;
      } else if (line.rfind("FUNCTION OK", 0) == 0) {
        ++answers.ok;
      } else {
        ++answers.errors;
        if (line.find("Busy") != std::string::npos) ++answers.busy;
        if (answers.first.empty()) answers.first = line;
      }
    }
    if (ponged) {
      ms = msSince(started);
      break;
    }
  }
  ::close(fd);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qt(argc, argv);
  QString app = QStringLiteral("build/brivane");
  int rounds = 3;
  // Imports sent to reach the bound: until one is refused unless given.
  int imports = -1;
  int calls = 300;
  std::string only;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--only") == 0)
      only = argv[++i];
    else if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--imports") == 0)
      imports = std::max(0, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--calls") == 0)
      calls = std::max(1, std::atoi(argv[++i]));
  }
  if (!brv::bench::appAt(app)) return 1;
  const brv::bench::AppFolders folders;
  const quint16 tcp = freePort(SOCK_STREAM), http = freePort(SOCK_STREAM),
                oscPort = freePort(SOCK_DGRAM);
  QJsonObject web{{"tcpPort", tcp}, {"port", http}};
  QJsonObject ext{{"osc", QJsonObject{{"enabled", true}, {"port", oscPort}}}};
  QJsonObject settings{{"web", web}, {"ext", ext}};
  // The operator's keys, typed through the display: Ctrl+Shift+1 and 2
  // rename input 1, each to a name of its own.
  if (only == "bound") {
    QJsonArray shortcuts;
    for (const char* key : {"1", "2"})
      shortcuts.append(QJsonObject{{"key", QStringLiteral("D") + key},
                                   {"modifiers", QJsonArray{"Ctrl", "Shift"}},
                                   {"fn", "SetInputName"},
                                   {"input", "1"},
                                   {"value", QStringLiteral("OPERATOR-") + key}});
    settings["shortcuts"] = shortcuts;
  }
  brv::bench::writeFile(folders.data + "/settings.json", QJsonDocument(settings).toJson());

  brv::bench::RemoteApp run(app, folders.home, {"--user-data", folders.data});
  const qint64 pid = run.pid();
  Controller controller;
  if (!brv::bench::connectAll({&controller}, tcp)) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    return 1;
  }
  for (int i = 0; i < 4; ++i)
    controller.ask("FUNCTION AddInput Value=Colour|%23" + std::to_string(102030 + i));
  run.drain();
  OscSender osc(oscPort);
  long errors = 0;
  osc.send(message("/brv/ping", ",", ""));
  const auto drain = [&run] { run.drain(); };
  if (!osc.waitFor("/brv/pong", 30000, errors, drain)) {
    std::fprintf(stderr, "the application's OSC port did not answer a ping\n");
    return 1;
  }
  std::printf("OSC bursts of 2000 datagrams until a ping is answered, %d rounds\n", rounds);
  std::fflush(stdout);

  struct Burst {
    const char* phase;
    const char* name;
    std::function<std::string(int)> datagram;
  };
  const auto runs = [&only](const char* phase) { return only.empty() || only == phase; };
  const Burst bursts[] = {{"cut", "/brv/cut", [](int) { return cutMessage(); }},
                          {"volume", "/brv/input/1/volume f", volumeMessage}};
  for (const Burst& b : bursts) {
    if (!runs(b.phase)) continue;
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
      errors = 0;
      const double guiBefore = threadCpuSeconds(pid, pid);
      const double ms = burst(osc, 2000, b.datagram, errors, drain);
      const double gui = (threadCpuSeconds(pid, pid) - guiBefore) * 1000.0;
      if (ms < 0) {
        std::printf("  %-22s round %d: no pong within 60 s\n", b.name, r + 1);
      } else {
        times.push_back(ms);
        std::printf(
            "  %-22s round %d: %8.0f ms until the pong (%.3f ms a message, GUI thread %.0f ms, "
            "%ld errors)\n",
            b.name, r + 1, ms, ms / 2000.0, gui, errors);
      }
      std::fflush(stdout);
      run.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (!times.empty())
      std::printf("  %-22s median  %8.0f ms (%.3f ms a message)\n", b.name, median(times),
                  median(times) / 2000.0);
  }

  // The cut burst over TCP: one connection, the lines pipelined.
  if (runs("tcpburst")) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
      TcpAnswers answers;
      const double guiBefore = threadCpuSeconds(pid, pid);
      const double ms = tcpBurst(tcp, 2000, answers, drain);
      const double gui = (threadCpuSeconds(pid, pid) - guiBefore) * 1000.0;
      if (ms < 0)
        std::printf("  %-22s round %d: no pong within 60 s", "TCP Cut x2000", r + 1);
      else
        times.push_back(ms),
            std::printf(
                "  %-22s round %d: %8.0f ms until the pong (%.3f ms a line, GUI thread %.0f ms",
                "TCP Cut x2000", r + 1, ms, ms / 2000.0, gui);
      std::printf("%s%ld OK, %ld errors, %ld busy)%s%s\n", ms < 0 ? " (" : ", ", answers.ok,
                  answers.errors, answers.busy, answers.first.empty() ? "" : ": ",
                  answers.first.substr(0, 120).c_str());
      std::fflush(stdout);
      run.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (!times.empty())
      std::printf("  %-22s median  %8.0f ms (%.3f ms a line)\n", "TCP Cut x2000", median(times),
                  median(times) / 2000.0);
  }

  // A surface's fader: 60 floats a second, beside the GUI thread's share
  // with nothing sent (the frame loop, the windows).
  if (runs("fader")) {
    const int seconds = only.empty() ? 5 : 20;
    {
      const double guiBefore = threadCpuSeconds(pid, pid);
      const auto started = Clock::now();
      while (msSince(started) < seconds * 1000.0) {
        run.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      const double span = msSince(started) / 1000.0;
      std::printf("  nothing sent            GUI thread %5.1f %% of a core over %.0f s\n",
                  (threadCpuSeconds(pid, pid) - guiBefore) / span * 100.0, span);
    }
    const double guiBefore = threadCpuSeconds(pid, pid);
    const auto started = Clock::now();
    for (int i = 0; msSince(started) < seconds * 1000.0; ++i) {
      osc.send(volumeMessage(i));
      if (i % 10 == 0) run.drain();
      const auto next = started + std::chrono::microseconds(static_cast<long>((i + 1) * 1e6 / 60));
      std::this_thread::sleep_until(next);
    }
    const double span = msSince(started) / 1000.0;
    const double gui = (threadCpuSeconds(pid, pid) - guiBefore) / span * 100.0;
    std::printf("  fader at 60 a second    GUI thread %5.1f %% of a core over %.0f s\n", gui, span);
    run.drain();
  }

  // A TCP controller's Cut, and its remote changes SetVolume and
  // SetInputName (a new value each call), one call after the other.
  if (runs("tcp")) {
    const std::pair<const char*, std::function<std::string(int)>> functions[] = {
        {"Cut", [](int) { return std::string("FUNCTION Cut"); }},
        {"SetVolume",
         [](int i) { return "FUNCTION SetVolume Input=1&Value=" + std::to_string(40 + i % 20); }},
        {"SetInputName",
         [](int i) { return "FUNCTION SetInputName Input=2&Value=Remote-" + std::to_string(i); }},
    };
    for (const auto& [name, line] : functions) {
      std::vector<double> times;
      const double guiBefore = threadCpuSeconds(pid, pid);
      for (int i = 0; i < calls; ++i) {
        const auto sent = Clock::now();
        const std::string answer = controller.ask(line(i));
        if (answer.rfind("FUNCTION OK", 0) == 0) times.push_back(msSince(sent));
        if (i % 20 == 0) run.drain();
      }
      // The GUI thread's CPU a call, the frames it draws meanwhile counted
      // in: compared between builds, not as the call's own.
      const double gui = (threadCpuSeconds(pid, pid) - guiBefore) * 1000.0 / calls;
      std::printf(
          "  TCP FUNCTION %-13s p50 %6.2f ms  p99 %6.2f ms  (%zu of %d OK, GUI thread %.3f ms a "
          "call)\n",
          name, percentile(times, 0.5), percentile(times, 0.99), times.size(), calls, gui);
    }
  }
  // The cut burst far from the way back's bound and near it: remote
  // callers fill the way back with all-new 50,000-row rundown imports, each
  // from a loopback address of its own (a caller's share of the bound is a
  // part of it), the operator renaming an input before each.
  if (only == "bound") {
    const auto cuts = [&](const char* where) {
      std::vector<double> times;
      for (int r = 0; r < rounds; ++r) {
        OscSender::Answers answers;
        const double ms = burst(
            osc, 2000, [](int) { return cutMessage(); }, answers, drain);
        if (ms < 0)
          std::printf("  %-22s round %d: no pong within 60 s", where, r + 1);
        else
          times.push_back(ms),
              std::printf("  %-22s round %d: %8.0f ms from the first cut until the pong", where,
                          r + 1, ms);
        std::printf(" (%ld errors, %ld busy)%s%s\n", answers.errors, answers.busy,
                    answers.first.empty() ? "" : ": ", answers.first.substr(0, 120).c_str());
        std::fflush(stdout);
        run.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      if (!times.empty()) std::printf("  %-22s median  %8.0f ms\n", where, median(times));
    };
    const QString wayback = folders.data + "/wayback";
    std::printf("  the way back %.1f MB on disk (bound %.1f MB)\n", megabytesIn(wayback),
                static_cast<double>(brv::kCheckpointBytes) / 1e6);
    cuts("far from the bound");
    // An act of the operator's, so that the next remote change keeps the
    // operator's state (with the rows of the import before) first.
    const auto operatorActs = [&run, &controller](int act) {
      QProcess xdotool;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("DISPLAY", run.display());
      env.insert("XAUTHORITY", run.xauthority());
      xdotool.setProcessEnvironment(env);
      xdotool.start("xdotool", {"search", "--sync", "--name", "^Brivane", "windowfocus", "--sync",
                                "key", act % 2 == 0 ? "ctrl+shift+1" : "ctrl+shift+2"});
      xdotool.waitForFinished(60000);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      run.drain();
      const std::string title = controller.ask("XMLTEXT zaro/inputs/input[@number='1']/@title");
      if (title.find(act % 2 == 0 ? "OPERATOR-1" : "OPERATOR-2") == std::string::npos)
        std::printf("  the operator's key did not act (%s): %s\n",
                    xdotool.readAllStandardError().trimmed().constData(), title.c_str());
    };
    for (int i = 0; i < (imports < 0 ? 20 : imports); ++i) {
      operatorActs(i);
      const QString file = folders.shows + "/import " + QString::number(i) + ".csv";
      brv::bench::writeFile(file, sheet(i));
      Controller importer(300000);
      const quint32 from = (127u << 24) + 10u + static_cast<quint32>(i);
      const double guiBefore = threadCpuSeconds(pid, pid);
      const auto sent = Clock::now();
      const std::string answer =
          importer.connectTo(tcp, from)
              ? importer.ask("FUNCTION RundownImportCSV Value=" + file.toStdString())
              : std::string("no connection");
      const double importMs = msSince(sent);
      const double gui = (threadCpuSeconds(pid, pid) - guiBefore) * 1000.0;
      std::printf(
          "  import %2d from 127.0.0.%u: %6.0f ms (GUI CPU %4.0f ms), %s; the way back %.1f MB\n",
          i + 1, 10u + static_cast<unsigned>(i), importMs, gui, answer.substr(0, 100).c_str(),
          megabytesIn(wayback));
      std::fflush(stdout);
      run.drain();
      QFile::remove(file);
      // The bound refused it: the way back is at its bound.
      if (imports < 0 && answer.rfind("FUNCTION OK", 0) != 0) break;
    }
    // The writer finishes what the last import left.
    for (int s = 0; s < 10; ++s) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      run.drain();
    }
    std::printf("  the way back %.1f MB on disk (bound %.1f MB)\n", megabytesIn(wayback),
                static_cast<double>(brv::kCheckpointBytes) / 1e6);
    cuts("near the bound");
  }
  // One caller's pipelined ListAdd calls to one input beside busy loops
  // on the program's cores: every call makes a new version of the input
  // (4,000 items of about 1 MB at the end), each handed to the way back.
  if (only == "listadd") {
    const int adds = calls == 300 ? 4000 : calls;
    controller.ask("FUNCTION AddInput Value=List");
    run.drain();
    const QString name = QString(236, QChar('l')) + ".mp4";
    const QString file = folders.shows + "/" + name;
    brv::bench::writeFile(file, QByteArray("not a clip"));
    std::printf("  input 5: %s\n",
                controller.ask("XMLTEXT zaro/inputs/input[@number='5']/@type").c_str());
    const double before = brv::bench::residentMb(pid);
    double peak = before;
    const auto sample = [&] {
      run.drain();
      peak = std::max(peak, brv::bench::residentMb(pid));
    };
    TcpAnswers answers;
    double ms = -1;
    {
      const brv::bench::BusyLoops busy(std::chrono::seconds(600), 4);
      ms = tcpBurst(tcp, adds, answers, sample,
                    "FUNCTION ListAdd Input=5&Value=" + file.toStdString(), 600000);
      // What the calls left to the program's other threads is done with
      // the loops still running.
      for (int s = 0; s < 10; ++s) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sample();
      }
    }
    for (int s = 0; s < 100; ++s) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      sample();
    }
    const double after = brv::bench::residentMb(pid);
    std::printf(
        "  TCP ListAdd x%d (240-character name, four busy loops): %s%.0f ms until the "
        "pong; %ld OK, %ld errors, %ld busy%s%s\n",
        adds, ms < 0 ? "no pong within 600 s, " : "", ms < 0 ? 0.0 : ms, answers.ok, answers.errors,
        answers.busy, answers.first.empty() ? "" : ": ", answers.first.substr(0, 120).c_str());
    std::printf("  memory: %.0f MB before, %.0f MB at the peak, %.0f MB 20 s after\n", before, peak,
                after);
  }
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}
