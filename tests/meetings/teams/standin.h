// The loopback stand-in of the Teams service (tests/standin/teams): its
// test CA, host map and JSON-lines log; commands go to its stdin.
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "meetings/teams/hosts.h"
#include "child_output.h"
#include "python_modules.h"
#include "test_support.h"

namespace brv::teams::test {

// The service's hosts become the test names (teams.brv.test and its
// kin), which BRV_TEST_HOSTS sends to a loopback server.
inline void useTestHosts() {
  readHosts(nlohmann::json{{"consumerMeeting", "teams.live.brv.test"},
                           {"enterpriseMeeting", "teams.brv.test"},
                           {"consumerToken", "teams.live.brv.test"},
                           {"enterpriseToken", "teams.brv.test"},
                           {"push", "push.brv.test"},
                           {"consumerController", "teams.live.brv.test"},
                           {"enterpriseController", "teams.brv.test"},
                           {"serviceDomain", "teams.brv.test"}});
}

inline bool haveStandinPython() { return brv::test::havePythonModules({"aiohttp", "aiortc"}); }

// Owns the child process and its scratch directory. Output is read only when a method asks for it,
// so nothing reaches the log between calls. A port of 0 after construction means the child ended,
// or 60 seconds passed, before it printed its port.
class TeamsStandin {
 public:
  explicit TeamsStandin(const QStringList& options = {}) {
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start("/usr/bin/python3",
                QStringList{QString(BRV_SOURCE_DIR) + "/tests/standin/teams/teams_standin.py",
                            dir_.path()} +
                    options);
    // A child that exits early ends the wait at once, so a missing Python module does not cost the
    // full minute.
    brv::test::waitFor([&] { return read(), port_ > 0 || proc_.state() == QProcess::NotRunning; },
                       60000);
    qputenv("BRV_TEST_CA", (dir_.path() + "/ca.pem").toLocal8Bit());
    qputenv("BRV_TEST_HOSTS",
            QStringLiteral("teams.brv.test=127.0.0.1:%1,push.brv.test=127.0.0.1:%1,"
                           "teams.live.brv.test=127.0.0.1:%1")
                .arg(port_)
                .toLocal8Bit());
    qputenv("BRV_TEAMS_BIND", "127.0.0.1");
    useTestHosts();
  }
  ~TeamsStandin() {
    // End of input is the request to quit; the child is killed only if it is still running 3
    // seconds later.
    proc_.closeWriteChannel();
    if (!proc_.waitForFinished(3000)) {
      proc_.kill();  // our own child, by its handle
      proc_.waitForFinished(5000);
    }
  }
  int port() const { return port_; }
  void command(const QByteArray& line) {
    proc_.write(line + "\n");
    proc_.waitForBytesWritten(1000);
  }
  // Events of the log named `ev`.
  std::vector<nlohmann::json> events(const std::string& ev) {
    read();
    std::vector<nlohmann::json> out;
    for (const auto& e : log_)
      if (e.value("ev", "") == ev) out.push_back(e);
    return out;
  }
  bool waitFor(const std::string& ev, int ms = 30000,
               const std::function<bool(const nlohmann::json&)>& match = {}) {
    // Each poll searches the whole log, so an event that arrived before the call counts too.
    // Without a match function the name alone decides.
    return brv::test::waitFor(
        [&] {
          for (const auto& e : events(ev))
            if (!match || match(e)) return true;
          return false;
        },
        ms);
  }
  const std::vector<nlohmann::json>& log() { return read(), log_; }
  // The last `n` events as text, for failure messages.
  std::string tail(size_t n = 30) {
    read();
    std::string out;
    // Compared before subtracting, as size_t would wrap: 50 events with n = 30 start at index 20,
    // 10 events at 0.
    for (size_t i = log_.size() > n ? log_.size() - n : 0; i < log_.size(); ++i)
      out += log_[i].dump().substr(0, 600) + "\n";
    return out;
  }

 private:
  void read() {
    ::brv::test::takeOutput(proc_);
    // Only whole lines are taken; half a line stays buffered for the next call. "port 5001" sets
    // the port, and a line that is no JSON object is dropped without an exception.
    while (proc_.canReadLine()) {
      const QByteArray line = proc_.readLine().trimmed();
      if (line.startsWith("port "))
        port_ = line.mid(5).toInt();
      else if (auto j = nlohmann::json::parse(line.toStdString(), nullptr, false); j.is_object())
        log_.push_back(std::move(j));
    }
  }
  // Declared before the process, so it is destroyed after it and the child never loses its
  // directory while running.
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
  std::vector<nlohmann::json> log_;
};

}  // namespace brv::teams::test
