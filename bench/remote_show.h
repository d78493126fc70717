// What the benchmarks that drive a 20 MB show in the running application
// share: the process's resident memory, percentiles, the show's preset
// text (100 inputs and a rundown), the application started under its own
// Xvfb and stopped by its process id, a watch that samples its memory and
// another controller's XMLTEXT times while a benchmark drives it, and that
// controller's timed FUNCTION calls.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tcp_controller.h"

namespace brv::bench {

// Resident memory of a process in MB; -1 when it cannot be read.
inline double residentMb(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// A preset of 100 colour inputs and a rundown of `rows` segments, about 400
// bytes of JSON a row, all its own (`tag` in every row); with `rowSteps`
// each row holds a SetText step too.
inline QByteArray presetText(const std::string& tag, int rows, bool rowSteps = true) {
  std::string text = R"({"format":"Brivane-preset","version":"1.0.39","state":{"inputs":[)";
  for (int i = 0; i < 100; ++i) {
    if (i) text += ",";
    text += R"({"key":")" + tag + std::to_string(i) + R"(","number":)" + std::to_string(i + 1) +
            R"(,"title":")" + tag + " colour " + std::to_string(i) +
            R"(","type":"Colour","state":"Running"})";
  }
  text += R"(],"ext":{"rundown":{"title":")" + tag + R"( show","segments":[)";
  const std::string notes(180, 'n');
  for (int i = 0; i < rows; ++i) {
    if (i) text += ",";
    const std::string n = std::to_string(i);
    text += R"({"id":")" + tag + "-" + n + R"(","name":"Segment )" + n + R"( of the )" + tag +
            R"( show","notes":")" + notes + R"(","input":")" + std::to_string(i % 100 + 1) +
            R"(","transition":"Fade")";
    if (rowSteps)
      text += R"(,"steps":[{"function":"SetText","input":"1","value":"Row )" + n + R"("}])";
    text += "}";
  }
  text += "]}}}}";
  return QByteArray::fromStdString(text);
}

// False, and says so, when there is no application to run at `app`.
inline bool appAt(const QString& app) {
  if (QFileInfo(app).isExecutable()) return true;
  std::fprintf(stderr, "no application at %s (--app)\n", qPrintable(app));
  return false;
}

// What a benchmark gives the application: a HOME of its own, with its
// Documents/Brivane folder made, and a data folder, below a temporary
// folder that goes with it.
struct AppFolders {
  QTemporaryDir root;
  const QString home = root.path() + "/home";
  const QString data = root.path() + "/data";
  const QString shows = home + "/Documents/Brivane";
  AppFolders() {
    QDir().mkpath(shows);
    QDir().mkpath(data);
  }
};

// The application under xvfb-run with a HOME of its own, its output merged
// and drained by `drain`, stopped by its process id.
class RemoteApp {
 public:
  // Starts `app` with `arguments`; pid() stays 0 when it did not start.
  RemoteApp(const QString& app, const QString& home, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    run_.setProcessEnvironment(env);
    run_.setProcessChannelMode(QProcess::MergedChannels);
    run_.start("xvfb-run",
               QStringList{"-a", "-s", "-screen 0 1920x1080x24", "sh", "-c",
                           R"(echo "pid $$ display $DISPLAY $XAUTHORITY"; exec "$0" "$@")",
                           QFileInfo(app).absoluteFilePath()} +
                   arguments);
    QByteArray out;
    for (int i = 0; i < 300 && pid_ == 0; ++i) {
      run_.waitForReadyRead(100);
      out += run_.readAllStandardOutput();
      const int at = out.indexOf("pid ");
      const int end = out.indexOf('\n', at);
      if (at < 0 || end < 0) continue;
      const QList<QByteArray> words = out.mid(at, end - at).split(' ');
      display_ = QString::fromUtf8(words.value(3));
      xauthority_ = QString::fromUtf8(words.value(4));
      pid_ = words.value(1).toLongLong();
    }
  }
  ~RemoteApp() { stop(); }
  RemoteApp(const RemoteApp&) = delete;
  RemoteApp& operator=(const RemoteApp&) = delete;

  qint64 pid() const { return pid_; }
  // The display of its Xvfb (":99") and the file of its authority, where
  // the operator's keys are typed.
  const QString& display() const { return display_; }
  const QString& xauthority() const { return xauthority_; }
  bool alive() const { return pid_ > 0 && ::kill(static_cast<pid_t>(pid_), 0) == 0; }
  // Empties the output pipe, so that it never fills: without an event loop
  // the process's output is read only while it is waited for.
  // Returns what it read.
  QByteArray drain() {
    QByteArray out;
    while (run_.waitForReadyRead(0)) out += run_.readAllStandardOutput();
    out += run_.readAllStandardOutput();
    return out;
  }
  void stop() {
    if (run_.state() == QProcess::NotRunning) return;
    if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGTERM);
    if (!run_.waitForFinished(30000) && pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGKILL);
    run_.waitForFinished(10000);
  }

 private:
  QProcess run_;
  qint64 pid_ = 0;
  QString display_;
  QString xauthority_;
};

// Connects each controller to the TCP API, trying for a minute; false when
// it never answered.
inline bool connectAll(std::initializer_list<Controller*> controllers, quint16 port) {
  for (int i = 0; i < 120; ++i) {
    bool all = true;
    for (Controller* c : controllers) all = all && c->connectTo(port);
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return false;
}

// While it lives: the process's peak resident memory, sampled every 20 ms,
// and the round trips of `asker`'s XMLTEXT, asked every 50 ms.
class RemoteWatch {
 public:
  RemoteWatch(qint64 pid, Controller& asker)
      : sampler_([this, pid] {
          while (running_.load()) {
            const double mb = residentMb(pid);
            if (mb > peak_.load()) peak_.store(mb);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }),
        querier_([this, &asker] {
          while (running_.load()) {
            const auto sent = Clock::now();
            const std::string answer = asker.ask("XMLTEXT zaro/inputs/input[@number='1']/@title");
            if (answer.rfind("XMLTEXT OK", 0) == 0)
              xml_.push_back(msSince(sent));
            else
              ++xmlErrors_;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~RemoteWatch() { finish(); }
  RemoteWatch(const RemoteWatch&) = delete;
  RemoteWatch& operator=(const RemoteWatch&) = delete;

  // Stops sampling and asking; the figures below are read after it.
  void finish() {
    running_.store(false);
    if (sampler_.joinable()) sampler_.join();
    if (querier_.joinable()) querier_.join();
  }
  double peakMb() const { return peak_.load(); }
  // "XMLTEXT round trip: p50 …, p99 …, max … (n answered, m not OK)"
  void printXmlText() const {
    std::printf(
        "  XMLTEXT round trip: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu answered, %d not OK)\n",
        percentile(xml_, 0.5), percentile(xml_, 0.99),
        xml_.empty() ? 0.0 : *std::max_element(xml_.begin(), xml_.end()), xml_.size(), xmlErrors_);
  }

 private:
  std::atomic<bool> running_{true};
  std::atomic<double> peak_{0};
  std::vector<double> xml_;
  int xmlErrors_ = 0;
  std::thread sampler_;
  std::thread querier_;
};

// While it lives (and `active`): another controller's FUNCTION, a SetVolume
// of input 1 every 50 ms (a call that runs on the GUI thread), timed.
class VolumeCaller {
 public:
  VolumeCaller(Controller& caller, bool active = true)
      : running_(active), thread_([this, &caller] {
          for (int i = 0; running_.load(); ++i) {
            const auto sent = Clock::now();
            const std::string answer =
                caller.ask("FUNCTION SetVolume Input=1&Value=" + std::to_string(40 + i % 20));
            if (answer.rfind("FUNCTION OK", 0) == 0)
              ms_.push_back(msSince(sent));
            else
              ++errors_;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~VolumeCaller() { finish(); }
  VolumeCaller(const VolumeCaller&) = delete;
  VolumeCaller& operator=(const VolumeCaller&) = delete;

  // Stops calling; the figures are read after it.
  void finish() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
  }
  // "FUNCTION round trip: p50 …, p99 …, max … (n answered, m not OK)"
  void printFunction() const {
    std::printf(
        "  FUNCTION round trip: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu answered, %d not OK)\n",
        percentile(ms_, 0.5), percentile(ms_, 0.99),
        ms_.empty() ? 0.0 : *std::max_element(ms_.begin(), ms_.end()), ms_.size(), errors_);
  }

 private:
  std::atomic<bool> running_;
  std::vector<double> ms_;
  int errors_ = 0;
  std::thread thread_;
};

}  // namespace brv::bench
