// The real application answers a controller on its TCP API: a tally
// subscription with the push after a cut, then a function call, tally, the
// XML document and QUIT, in one stream.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "running_app.h"
#include "test_support.h"

TEST(TcpApiEndToEnd, ControllerSessionAgainstTheRunningApplication) {
  BRV_SKIP_WITHOUT_APPLICATION();
  QTemporaryDir dir;
  const quint16 port = brv::test::freeLoopbackPort();
  ASSERT_NE(port, 0);
  QProcess app;
  ASSERT_TRUE(brv::test::startAppOnTcpPort(app, dir.path(), port));

  {
    // A subscriber sees the tally change that its own cut causes, pushed by
    // the engine's next frame.
    QTcpSocket subscriber;
    subscriber.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(subscriber.waitForConnected(5000));
    QByteArray seen;
    auto lineCount = [&] {
      seen += subscriber.readAll();
      return seen.count('\n');
    };
    subscriber.write("SUBSCRIBE TALLY\r\n");
    ASSERT_TRUE(brv::test::waitFor(
        [&] {
          lineCount();
          return seen.contains("SUBSCRIBE OK TALLY\r\n");
        },
        10000))
        << seen.toStdString();
    // Pushes of the first frames may still arrive: wait until the stream is
    // quiet, and take the last tally pushed so far.
    for (int quiet = 0, rounds = 0; quiet < 5 && rounds < 100; ++rounds) {
      const auto before = lineCount();
      brv::test::waitFor([] { return false; }, 100);
      quiet = lineCount() == before ? quiet + 1 : 0;
    }
    const auto lastTally = [](const QByteArray& text) {
      QByteArray tally;
      for (const QByteArray& line : text.split('\n'))
        if (line.startsWith("TALLY OK ")) tally = line;
      return tally;
    };
    const QByteArray before = lastTally(seen);
    seen.clear();
    subscriber.write("FUNCTION Cut\r\n");
    ASSERT_TRUE(brv::test::waitFor(
        [&] {
          lineCount();
          return seen.contains("FUNCTION OK Completed\r\n") && !lastTally(seen).isEmpty();
        },
        10000))
        << seen.toStdString();
    EXPECT_NE(lastTally(seen), before) << "the default production's two inputs swapped";
  }

  const QByteArray received =
      brv::test::exchangeUntilQuit(port, "FUNCTION Cut\r\nTALLY\r\nXML\r\nQUIT\r\n", 10000);

  // Greeting, then one answer per command in order.
  QList<QByteArray> lines = received.split('\n');
  ASSERT_GE(lines.size(), 5) << received.toStdString();
  EXPECT_TRUE(lines[0].startsWith("VERSION OK ")) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "FUNCTION OK Completed\r");
  EXPECT_TRUE(lines[2].startsWith("TALLY OK ")) << lines[2].toStdString();
  ASSERT_TRUE(lines[3].startsWith("XML ")) << lines[3].toStdString();
  const int xmlBytes = lines[3].mid(4).trimmed().toInt();
  const qsizetype xmlStart = received.indexOf(lines[3]) + lines[3].size() + 1;
  const QByteArray xml = received.mid(xmlStart, xmlBytes);
  EXPECT_TRUE(xml.startsWith("<zaro>")) << xml.left(40).toStdString();
  // The count includes the CR LF that ends the document.
  EXPECT_TRUE(xml.endsWith("</zaro>\r\n")) << xml.right(40).toStdString();
  EXPECT_TRUE(received.mid(xmlStart + xmlBytes).contains("QUIT OK Bye"))
      << received.mid(xmlStart + xmlBytes).toStdString();

  EXPECT_TRUE(brv::test::terminateApp(app));
}

// A controller that sends its fader's end position again (a repeated
// SetFader 255) leaves the new source on air: one transition per pull, and
// the repeats that take nothing answer so.
TEST(TcpApiEndToEnd, SetFaderAtTheEndSentAgainTakesOneTransition) {
  BRV_SKIP_WITHOUT_APPLICATION();
  QTemporaryDir dir;
  const quint16 port = brv::test::freeLoopbackPort();
  ASSERT_NE(port, 0);
  QProcess app;
  ASSERT_TRUE(brv::test::startAppOnTcpPort(app, dir.path(), port));
  const QByteArray received = brv::test::exchangeUntilQuit(
      port,
      "TALLY\r\nFUNCTION SetFader Value=255\r\nTALLY\r\nFUNCTION SetFader Value=255\r\nTALLY\r\n"
      "FUNCTION SetFader Value=255\r\nTALLY\r\nQUIT\r\n");
  QList<QByteArray> tallies;
  int completed = 0;
  int refused = 0;
  for (const QByteArray& line : received.split('\n')) {
    if (line.startsWith("TALLY OK ")) tallies << line.trimmed();
    if (line == "FUNCTION OK Completed\r") ++completed;
    if (line.startsWith("FUNCTION ER ")) ++refused;
  }
  ASSERT_EQ(tallies.size(), 4) << received.toStdString();
  EXPECT_EQ(completed, 1) << received.toStdString();
  EXPECT_EQ(refused, 2) << received.toStdString();
  EXPECT_NE(tallies[1], tallies[0]) << "the first pull swaps the default production's two inputs";
  EXPECT_EQ(tallies[2], tallies[1]) << received.toStdString();
  EXPECT_EQ(tallies[3], tallies[1]) << received.toStdString();

  EXPECT_TRUE(brv::test::terminateApp(app));
}

// Two applications started side by side each listen on ports of their own,
// the TCP API and the Web Controller's HTTP alike: neither finds a port of
// the other taken (the default 8088 and 8089 among them).
TEST(TcpApiEndToEnd, TwoApplicationsAtOnceEachOnPortsOfItsOwn) {
  BRV_SKIP_WITHOUT_APPLICATION();
  QTemporaryDir first;
  QTemporaryDir second;
  QProcess firstApp;
  QProcess secondApp;
  brv::test::AppPorts firstPorts;
  brv::test::AppPorts secondPorts;
  ASSERT_TRUE(brv::test::startAppOnTcpPort(firstApp, first.path(), brv::test::freeLoopbackPort(),
                                           &firstPorts));
  ASSERT_TRUE(brv::test::startAppOnTcpPort(secondApp, second.path(), brv::test::freeLoopbackPort(),
                                           &secondPorts));
  for (const quint16 port : {firstPorts.http, firstPorts.call})
    EXPECT_TRUE(port != secondPorts.http && port != secondPorts.call && port != secondPorts.tcp);
  const auto httpStatus = [](quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return QByteArray("no connection");
    socket.write("GET /api/brivane HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    brv::test::waitFor(
        [&] {
          answer += socket.readAll();
          return answer.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        },
        60000);
    return answer.left(answer.indexOf("\r\n"));
  };
  for (const auto& [dir, ports] :
       {std::pair{&first, firstPorts}, std::pair{&second, secondPorts}}) {
    EXPECT_TRUE(brv::test::exchangeUntilQuit(ports.tcp, "QUIT\r\n").contains("QUIT OK Bye"));
    const QByteArray status = httpStatus(ports.http);
    EXPECT_TRUE(status.startsWith("HTTP/1.1 200") || status.startsWith("HTTP/1.1 503"))
        << status.toStdString();
    const QString log = brv::test::readFile(dir->path() + "/logs/brivane.log");
    EXPECT_FALSE(log.contains("Unable to listen")) << log.toStdString();
  }
  for (QProcess* app : {&firstApp, &secondApp}) {
    app->terminate();
    EXPECT_TRUE(app->waitForFinished(30000));
  }
}
