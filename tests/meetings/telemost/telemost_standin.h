// The loopback Telemost service of the tests (tests/standin/telemost):
// REST front and Goloom signalling on one HTTPS port with a test CA, the
// media servers played by python3-aiortc. Steered through files in its
// folder; stopped by its handle.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <mutex>
#include <string>
#include <vector>

#include "meetings/telemost/hosts.h"
#include "child_output.h"
#include "python_modules.h"
#include "test_support.h"

namespace brv::telemost::test {

inline bool haveStandinPackages() {
  return brv::test::havePythonModules({"aiohttp", "aiortc", "av", "numpy"});
}

// Runs the Python child and talks to it in two ways: control files renamed into dir_ go in, lines
// of its output come back. Constructing one also sets environment variables and hosts() for the
// whole process, and they stay set after it is destroyed.
class TelemostStandin {
 public:
  TelemostStandin() {
    // Folds stderr into the lines, so a Python traceback shows up in lines() as well.
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    proc_.start("/usr/bin/python3",
                QStringList{QString(BRV_SOURCE_DIR) + QStringLiteral("/tests/standin/telemost/telemost_standin.py"),
                            dir_.path(), QStringLiteral("https://telemost.brv.test")});
    // The comma runs read() first, since that is what sets port_. A child that dies early ends the
    // wait with port_ still 0.
    brv::test::waitFor([&] { return read(), port_ > 0 || proc_.state() == QProcess::NotRunning; }, 60000);
    qputenv("BRV_TEST_CA", (dir_.path() + "/ca.pem").toLocal8Bit());
    qputenv("BRV_TEST_HOSTS",
            QStringLiteral("api.brv.test=127.0.0.1:%1,media.brv.test=127.0.0.1:%1").arg(port_).toLocal8Bit());
    qputenv("BRV_TELEMOST_BIND", "127.0.0.1");
    Hosts& h = hosts();
    h.restFront = QStringLiteral("api.brv.test");
    h.webHost = QStringLiteral("telemost.brv.test");
    h.linkHost = QStringLiteral("telemost.brv.test");
    h.linkHosts = {QStringLiteral("telemost.brv.test")};
  }
  ~TelemostStandin() {
    proc_.kill();  // our own child, by its handle
    proc_.waitForFinished(5000);
  }
  int port() const { return port_; }
  QString dir() const { return dir_.path(); }
  // Writes under a temporary name and renames, so the child cannot read a half-written file. The
  // old file is removed first because QFile::rename does not overwrite. Must stay void, as
  // ASSERT_TRUE returns without a value.
  void control(const char* name, const QByteArray& json) {
    QFile f(dir_.path() + "/" + name + ".tmp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
    f.close();
    QFile::remove(dir_.path() + "/" + name);
    ASSERT_TRUE(QFile::rename(dir_.path() + "/" + name + ".tmp", dir_.path() + "/" + name));
  }
  void rest(const QByteArray& json) { control("rest.json", json); }
  void ws(const QByteArray& json) { control("ws.json", json); }
  void push(const QByteArray& message) { control("push.json", message); }
  QStringList& lines() { return read(); }
  int count(const QString& needle) {
    int n = 0;
    for (const QString& l : lines())
      if (l.contains(needle)) ++n;
    return n;
  }
  // Counts from the child's start, so waiting for a repeat needs times set to the earlier count
  // plus one.
  bool waitFor(const QString& needle, int ms = 30000, int times = 1) {
    return brv::test::waitFor([&] { return count(needle) >= times; }, ms);
  }
  QString last(const QString& needle) {
    QString found;
    for (const QString& l : lines())
      if (l.contains(needle)) found = l;
    return found;
  }
  static constexpr const char* kCredential = "cred-7f3a-secret-standin";

 private:
  // Takes whole lines only; a partial one stays buffered until its end arrives. The first "port
  // 8443" sets port_ and is not kept as a line.
  QStringList& read() {
    ::brv::test::takeOutput(proc_);
    while (proc_.canReadLine()) {
      const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
      if (line.startsWith("port ") && port_ == 0)
        port_ = line.mid(5).toInt();
      else
        lines_ << line;
    }
    return lines_;
  }
  // Declared before proc_ so that the folder is removed only after the process object is gone.
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
  QStringList lines_;
};

// Log lines of the test process, for the checks of what is logged.
class LogLines {
 public:
  LogLines() {
    instance() = this;
    previous_ = qInstallMessageHandler(&LogLines::handler);
  }
  ~LogLines() {
    qInstallMessageHandler(previous_);
    instance() = nullptr;
  }
  int count(const QString& needle) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const QString& l : lines_)
      if (l.contains(needle)) ++n;
    return n;
  }
  QStringList all() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  // Qt takes a plain function as handler, so it finds the object through this pointer; only one
  // LogLines can be active at a time.
  static LogLines*& instance() {
    static LogLines* p = nullptr;
    return p;
  }
  // Lines are kept here and not passed on to the previous handler.
  static void handler(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (LogLines* self = instance()) {
      std::lock_guard lock(self->mutex_);
      self->lines_ << text;
    }
  }
  std::mutex mutex_;
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace brv::telemost::test
