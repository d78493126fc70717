// The loopback stand-ins of the Jitsi client's tests: the XMPP-over-WebSocket
// meeting (xmpp_standin.py) and the HTTPS config.js / guest REST server
// (https_standin.py), each with its own test CA, stopped by their handles.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "meetings/jitsi/links.h"
#include "child_output.h"
#include "python_modules.h"
#include "test_support.h"

namespace brv::jitsi::test {

// tests/meetings/jitsi/xmpp_standin.py: a loopback XMPP-over-WebSocket meeting.
class Standin {
 public:
  explicit Standin(const QString& mode) {
    // Keeps the script's error output apart from the standard output that read() takes its lines
    // from.
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start(
        "/usr/bin/python3",
        QStringList{QString(BRV_SOURCE_DIR) + QStringLiteral("/tests/meetings/jitsi/xmpp_standin.py"),
                    dir_.path(), mode});
    // Blocks until the script has printed its port or has ended, for at most 60 seconds. The comma
    // runs read() first on each round, since that is what sets port_. If the script dies, port_
    // stays 0, which tests check before joining.
    brv::test::waitFor([&] { return read(), port_ > 0 || proc_.state() == QProcess::NotRunning; },
                       60000);
    qputenv("BRV_TEST_CA", ca().toLocal8Bit());
  }
  ~Standin() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();  // our own child, by its handle
      proc_.waitForFinished(5000);
    }
  }
  int port() const { return port_; }
  QString ca() const { return dir_.path() + "/ca.pem"; }
  QString dir() const { return dir_.path(); }
  // Takes in pending output before returning the list itself, not a copy, so a held reference
  // grows with later calls.
  QStringList& lines() { return read(), lines_; }
  // Counts lines, not occurrences: a line that holds the needle twice adds one.
  int count(const QString& needle) {
    int n = 0;
    for (const QString& l : lines())
      if (l.contains(needle)) ++n;
    return n;
  }
  // Looks at everything printed since the start, so a needle that has already appeared succeeds at
  // once.
  bool waitFor(const QString& needle, int ms = 20000) {
    return brv::test::waitFor([&] { return count(needle) > 0; }, ms);
  }
  JoinInfo info() const {
    JoinInfo i;
    i.host = QStringLiteral("meet.brv.test");
    i.room = QStringLiteral("Room");
    // Only the URL names the loopback port; host and domain keep the meeting's name, which is what
    // the origin and the stanzas carry.
    i.url = QUrl(QStringLiteral("wss://127.0.0.1:%1/xmpp-websocket?room=room").arg(port_));
    i.domain = QStringLiteral("meet.brv.test");
    i.muc = QStringLiteral("conference.meet.brv.test");
    i.focus = QStringLiteral("focus.meet.brv.test");
    i.conference = QStringLiteral("room");
    return i;
  }

 private:
  QStringList& read() {
    ::brv::test::takeOutput(proc_);
    // Takes whole lines only, so a half-written one waits for the next call. "port 40123" sets
    // port_ to 40123 and is not listed.
    while (proc_.canReadLine()) {
      const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
      if (line.startsWith("port "))
        port_ = line.mid(5).toInt();
      else
        lines_ << line;
    }
    return lines_;
  }
  // Declared before proc_ so that it is destroyed after it: the directory goes once the process is
  // gone.
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
  QStringList lines_;
};

inline bool haveWebsockets() { return brv::test::havePythonModules({"websockets"}); }

class HttpsStandin {
 public:
  HttpsStandin() {
    proc_.start(
        "/usr/bin/python3",
        QStringList{QString(BRV_SOURCE_DIR) + QStringLiteral("/tests/meetings/jitsi/https_standin.py"),
                    dir_.path()});
    brv::test::waitFor([&] { return read(), port_ > 0 || proc_.state() == QProcess::NotRunning; },
                       60000);
    qputenv("BRV_TEST_CA", ca().toLocal8Bit());
    qputenv("BRV_TEST_HOSTS",
            QStringLiteral("meet.brv.test=127.0.0.1:%1,space.ktalk.brv.test=127.0.0.1:%1,"
                           "far.brv.test=192.0.2.1:%1")
                .arg(port_)
                .toLocal8Bit());
    // Makes space.ktalk.brv.test from the list above a host under the service domain.
    konturSettings().serviceDomain = QStringLiteral("ktalk.brv.test");
  }
  ~HttpsStandin() {
    proc_.kill();  // our own child, by its handle
    proc_.waitForFinished(5000);
  }
  // Each call overwrites both files, so status falls back to 200 unless given. A failed ASSERT
  // leaves only this helper, not the calling test.
  void config(const QByteArray& text, int status = 200) {
    QFile f(dir_.path() + "/config.js");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QFile s(dir_.path() + "/status");
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(QByteArray::number(status));
  }
  QStringList& lines() { return read(); }
  int port() const { return port_; }
  QString ca() const { return dir_.path() + "/ca.pem"; }
  QString dir() const { return dir_.path(); }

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

}  // namespace brv::jitsi::test
