// The loopback MTS Link stand-in (tests/standin/mtslink/mtslink_standin.py)
// for the client's tests: its REST API and media server behind every test
// host, with its own test CA; stopped by its handle.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include "app/module_ext.h"
#include "child_output.h"
#include "python_modules.h"
#include "test_support.h"

namespace brv::mtslink::test {

class MtsStandin {
 public:
  MtsStandin() {
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start("/usr/bin/python3",
                QStringList{QString(BRV_SOURCE_DIR) + "/tests/standin/mtslink/mtslink_standin.py", dir_.path()});
    brv::test::waitFor([&] { return read(), port_ > 0 || proc_.state() == QProcess::NotRunning; }, 60000);
    qputenv("BRV_TEST_CA", (dir_.path() + "/ca.pem").toLocal8Bit());
    QStringList hosts;
    for (const char* h : {"mts.brv.test", "api.mts.brv.test", "rtc.mts.brv.test", "self.brv.test"})
      hosts << QStringLiteral("%1=127.0.0.1:%2").arg(h).arg(port_);
    qputenv("BRV_TEST_HOSTS", hosts.join(',').toLocal8Bit());
    qputenv("BRV_MTSLINK_BIND", "127.0.0.1");
    setSettingsExt("mtslink", {{"serviceDomains", {"mts.brv.test"}},
                               {"webHost", "mts.brv.test"},
                               {"apiHost", "api.mts.brv.test"},
                               {"mediaHost", "rtc.mts.brv.test"}});
  }
  ~MtsStandin() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();  // our own child, by its handle
      proc_.waitForFinished(5000);
    }
  }
  bool running() const { return port_ > 0; }
  // "set <name> <value>" or "peers <json>", confirmed by the stand-in.
  bool command(const QString& line) {
    proc_.write((line + "\n").toUtf8());
    return waitFor("ok " + line);
  }
  QStringList& lines() { return read(), lines_; }
  int count(const QString& needle) {
    int n = 0;
    for (const QString& l : lines())
      if (l.contains(needle)) ++n;
    return n;
  }
  bool waitFor(const QString& needle, int ms = 30000) {
    return brv::test::waitFor([&] { return count(needle) > 0; }, ms);
  }

 private:
  QStringList& read() {
    ::brv::test::takeOutput(proc_);
    while (proc_.canReadLine()) {
      const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
      if (line.startsWith("port "))
        port_ = line.mid(5).toInt();
      else
        lines_ << line;
    }
    return lines_;
  }
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
  QStringList lines_;
};

inline bool haveAiortc() { return brv::test::havePythonModules({"aiortc", "aiohttp"}); }

}  // namespace brv::mtslink::test
