// The loopback HTTPS server of tests/support/endless_https.py, which
// answers every request with 200 and a chunked body that never ends, behind
// the test host names a client is given; with its own test CA, stopped by
// its handle.
#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "child_output.h"
#include "test_support.h"

namespace brv::test {

class EndlessHttps {
 public:
  // `hosts` are sent to the server (BRV_TEST_HOSTS), and its CA trusted.
  // The requests `answers` names by their path ("/api/login") are answered
  // with their text in full.
  explicit EndlessHttps(const QStringList& hosts, const QMap<QString, QString>& answers = {}) {
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QString(BRV_SOURCE_DIR) + "/tests/support/endless_https.py", dir_.path()};
    if (!answers.isEmpty()) {
      QJsonObject fixed;
      for (auto it = answers.begin(); it != answers.end(); ++it) fixed[it.key()] = it.value();
      QFile file(dir_.filePath("answers.json"));
      if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(fixed).toJson());
      arguments << file.fileName();
    }
    proc_.start("/usr/bin/python3", arguments);
    waitFor([&] { return read(), port_ > 0 || proc_.state() == QProcess::NotRunning; }, 60000);
    qputenv("BRV_TEST_CA", (dir_.path() + "/ca.pem").toLocal8Bit());
    QStringList mapped;
    for (const QString& h : hosts) mapped << QStringLiteral("%1=127.0.0.1:%2").arg(h).arg(port_);
    qputenv("BRV_TEST_HOSTS", mapped.join(',').toLocal8Bit());
  }
  ~EndlessHttps() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();  // our own child, by its handle
      proc_.waitForFinished(5000);
    }
  }
  int port() const { return port_; }
  // Requests answered, answers the client stopped reading, and the most
  // body bytes one of them was sent.
  int requests() { return read(), requests_; }
  int ended() { return read(), ended_; }
  qint64 mostSent() { return read(), mostSent_; }
  QStringList lines() { return read(), lines_; }

 private:
  void read() {
    takeOutput(proc_);
    while (proc_.canReadLine()) {
      const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
      if (line.startsWith("port ")) {
        port_ = line.mid(5).toInt();
      } else if (line.startsWith("request ")) {
        ++requests_;
        lines_ << line;
      } else if (line.startsWith("sent ")) {
        ++ended_;
        mostSent_ = std::max(mostSent_, line.mid(5).toLongLong());
      }
    }
  }
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
  int requests_ = 0;
  int ended_ = 0;
  qint64 mostSent_ = 0;
  QStringList lines_;
};

// The process's resident memory in MiB.
inline double residentMiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

// Whether the resident memory grew by less than `mib` since `before`. Under
// AddressSanitizer the growth is printed and not judged: its quarantine
// keeps the freed reply buffers resident (64 MB and more), so the figure
// says nothing of what the code holds (what the replies hold is asserted
// on its own).
inline bool residentGrowthBelow(double before, double mib) {
  const double grown = residentMiB() - before;
#if defined(__SANITIZE_ADDRESS__)
  std::fprintf(stderr,
               "resident memory grew by %.1f MiB (bound %.0f), not judged under AddressSanitizer\n",
               grown, mib);
  return true;
#else
  if (grown >= mib)
    std::fprintf(stderr, "resident memory grew by %.1f MiB, the bound is %.0f\n", grown, mib);
  return grown < mib;
#endif
}

}  // namespace brv::test
