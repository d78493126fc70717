/*
 * Runs WsClient against a TLS server in a child Python process, started in a mode that suits the
 * test: echoing, sending raw frames, answering a close or splitting the upgrade answer. The
 * server's standard output is the other half of the checks: its port comes from there, and later
 * what it received from the client. Each test points BRV_TEST_CA at the server's CA file before
 * open(), lets the client's callbacks fill an Events object, and waits on that with a timeout.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "meetings/media/ws_client.h"
#include "child_output.h"
#include "python_modules.h"
#include "test_support.h"

namespace brv::media {
namespace {

// One python3-websockets (or raw) TLS server of tests/meetings/media/ws_tls_server.py.
class WsServer {
 public:
  // Returns once the server has printed its port or has exited. In the second case port() stays 0,
  // which the tests assert on before they connect.
  WsServer(const QString& cert, const QString& mode, const QStringList& frames = {}) {
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start("/usr/bin/python3", QStringList{QString(BRV_SOURCE_DIR) + "/tests/meetings/media/ws_tls_server.py",
                                                dir_.path(), cert, mode} +
                                        frames);
    brv::test::waitFor([&] { return readLines(), port_ > 0 || proc_.state() == QProcess::NotRunning; }, 60000);
  }
  ~WsServer() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();  // our own child, by its process handle
      proc_.waitForFinished(5000);
    }
  }
  int port() const { return port_; }
  QString ca() const { return dir_.path() + "/ca.pem"; }
  // Lines printed after "port".
  QStringList& lines() {
    readLines();
    return lines_;
  }

 private:
  void readLines() {
    ::brv::test::takeOutput(proc_);
    // Only whole lines are taken; a half-printed one waits for the next call. The port line is
    // kept out of lines_, so lines().value(0) is the first thing the server reports about the
    // client.
    while (proc_.canReadLine()) {
      const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
      if (line.startsWith("port ")) port_ = line.mid(5).toInt();
      else lines_ << line;
    }
  }
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
  QStringList lines_;
};

bool haveWebsockets() { return brv::test::havePythonModules({"websockets"}); }

struct Events {
  int opened = 0;
  QList<QByteArray> texts;
  QStringList closed;
  // The callbacks keep a pointer to this object, so it must stay in place while ws can still call
  // them.
  void attach(WsClient& ws) {
    ws.onOpen = [this] { ++opened; };
    ws.onText = [this](const QByteArray& m) { texts << m; };
    ws.onClosed = [this](const QString& r) { closed << r; };
  }
};

TEST(MediaWsClient, ExchangesFramesWithAWebsocketsServer) {
  if (!haveWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
  WsServer server("trusted", "echo");
  ASSERT_GT(server.port(), 0);
  qputenv("BRV_TEST_CA", server.ca().toLocal8Bit());
  WsClient ws;
  Events ev;
  ev.attach(ws);
  ws.sendText("too early");  // not open yet: nothing is sent
  ws.open(QUrl(QString("wss://127.0.0.1:%1/room?x=1").arg(server.port())), {{"X-Test", "1"}});
  // The wait also ends on a close, so a failed handshake shows its reason at once instead of
  // running into the timeout.
  ASSERT_TRUE(brv::test::waitFor([&] { return ev.texts.size() >= 1 || !ev.closed.isEmpty(); }, 60000)) << ev.closed.join(";").toStdString();
  EXPECT_EQ(ev.opened, 1);
  EXPECT_EQ(ev.texts.value(0), "hello");
  // Longer than 65535 bytes, so the frame needs the 64-bit length form, and so does its echo.
  const QByteArray big(70000, 'q');
  ws.sendText("ping");
  ws.sendText(big);
  ASSERT_TRUE(brv::test::waitFor([&] { return ev.texts.size() >= 3; }, 60000));
  // The first echo answers "ping", which shows that the text sent before open() was dropped and
  // not queued.
  EXPECT_EQ(ev.texts[1], "echo:ping");
  EXPECT_EQ(ev.texts[2], "echo:" + big);
  // A settle that sees nothing arrive leaves the connection open.
  ws.settle(100);
  EXPECT_TRUE(ws.isOpen());
  EXPECT_TRUE(ev.closed.isEmpty());
  ws.sendText("close-me");
  ASSERT_TRUE(brv::test::waitFor([&] { return !ev.closed.isEmpty(); }, 60000));
  EXPECT_EQ(ev.closed, QStringList{"closed by the server: bye"});
  // The server saw our echo of its code.
  ASSERT_TRUE(brv::test::waitFor([&] { return !server.lines().isEmpty(); }, 30000));
  EXPECT_EQ(server.lines().value(0), "client-close 1000");
  EXPECT_FALSE(ws.isOpen());
}

TEST(MediaWsClient, RefusesUntrustedCertificatesAndWrongHostNames) {
  if (!haveWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
  for (const char* kind : {"untrusted", "wronghost"}) {
    WsServer server(kind, "echo");
    ASSERT_GT(server.port(), 0) << kind;
    qputenv("BRV_TEST_CA", server.ca().toLocal8Bit());
    WsClient ws;
    Events ev;
    ev.attach(ws);
    ws.open(QUrl(QString("wss://127.0.0.1:%1/").arg(server.port())));
    ASSERT_TRUE(brv::test::waitFor([&] { return !ev.closed.isEmpty(); }, 60000)) << kind;
    EXPECT_EQ(ev.opened, 0) << kind;
    EXPECT_TRUE(ev.texts.isEmpty()) << kind;
    EXPECT_EQ(ev.closed.size(), 1) << kind;
  }
  // The test CA is not honoured for other hosts.
  qputenv("BRV_TEST_CA", "/nonexistent.pem");
  EXPECT_TRUE(WsClient::testCaFor("example.com").isEmpty());
}

TEST(MediaWsClient, AnswersBrokenServerFramesWithTheRightCloseCode) {
  if (!haveWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
  struct Row {
    const char* frames;
    const char* closeFrame;
    const char* reason;
  };
  // Each row holds the last frame from the server, the Close the client must answer with, and the
  // reason given to onClosed. 03f1 is code 1009, for a 64-bit length with its top bit set; 03ea is
  // 1002, for a masked frame; 03e8 is 1000, the server's own code sent back.
  const Row rows[] = {
      {"817f8000000000000000", "frame 8 03f1", "WebSocket message too large"},
      {"818201020304616d", "frame 8 03ea", "WebSocket protocol error: masked frame from the server"},
      {"880503e8627965", "frame 8 03e8", "closed by the server: bye"},
  };
  for (const Row& r : rows) {
    // A text frame "ping" and a ping frame with payload 0x78 go first, so the row's frame meets a
    // working connection, and the pong must leave before the Close.
    WsServer server("trusted", "raw", {"8104" + QString("ping").toLatin1().toHex(), "890178", r.frames});
    ASSERT_GT(server.port(), 0);
    qputenv("BRV_TEST_CA", server.ca().toLocal8Bit());
    WsClient ws;
    Events ev;
    ev.attach(ws);
    ws.open(QUrl(QString("wss://localhost:%1").arg(server.port())));
    ASSERT_TRUE(brv::test::waitFor([&] { return !ev.closed.isEmpty(); }, 60000)) << r.frames;
    EXPECT_EQ(ev.closed, QStringList{r.reason});
    EXPECT_EQ(ev.texts, QList<QByteArray>{"ping"});
    ASSERT_TRUE(brv::test::waitFor([&] { return server.lines().contains("done"); }, 60000));
    EXPECT_EQ(server.lines().value(0), "frame 10 78") << "the pong";
    EXPECT_EQ(server.lines().value(1), r.closeFrame);
  }
}

// Closing waits for the server's Close: the server has read the last message
// before the socket goes, and what it sends meanwhile reaches no one.
TEST(MediaWsClient, CloseWaitsForTheServersAnswer) {
  if (!haveWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
  WsServer server("trusted", "answer");
  ASSERT_GT(server.port(), 0);
  qputenv("BRV_TEST_CA", server.ca().toLocal8Bit());
  WsClient ws;
  Events ev;
  ev.attach(ws);
  ws.open(QUrl(QString("wss://127.0.0.1:%1/").arg(server.port())));
  ASSERT_TRUE(brv::test::waitFor([&] { return ev.opened == 1 || !ev.closed.isEmpty(); }, 60000));
  ASSERT_EQ(ev.opened, 1) << ev.closed.join(";").toStdString();
  ws.sendText("last");
  ws.close();
  EXPECT_FALSE(ws.isOpen());
  ASSERT_TRUE(brv::test::waitFor([&] { return server.lines().contains("done"); }, 60000));
  EXPECT_EQ(server.lines().join(" | ").toStdString(),
            "frame 1 6c617374 | frame 8 03e8 | waited for the answer | done");  // "last"
  // A close() called by the client ends without onClosed, so callers must not wait for that
  // callback after it.
  EXPECT_TRUE(ev.texts.isEmpty());
  EXPECT_TRUE(ev.closed.isEmpty());
}

TEST(MediaWsClient, UpgradeAnswerInThreeSegmentsWithTheFirstFrame) {
  if (!haveWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
  // The close frame carries only the code 1000 and no text, so the reason expected below has
  // nothing after "server".
  WsServer server("trusted", "split", {"8105" + QByteArray("first").toHex(), "880203e8"});
  ASSERT_GT(server.port(), 0);
  qputenv("BRV_TEST_CA", server.ca().toLocal8Bit());
  WsClient ws;
  Events ev;
  ev.attach(ws);
  QList<QByteArray> textsAtOpen;
  // Replaces the handler set by attach(), so it has to count the opening itself. The copy of the
  // texts shows that onOpen runs before the first onText, even though the first frame comes in
  // with the upgrade answer.
  ws.onOpen = [&] {
    ++ev.opened;
    textsAtOpen = ev.texts;
  };
  ws.open(QUrl(QString("wss://127.0.0.1:%1/").arg(server.port())));
  ASSERT_TRUE(brv::test::waitFor([&] { return !ev.closed.isEmpty(); }, 60000));
  EXPECT_EQ(ev.opened, 1);
  EXPECT_TRUE(textsAtOpen.isEmpty());
  EXPECT_EQ(ev.texts, QList<QByteArray>{"first"});
  EXPECT_EQ(ev.closed, QStringList{"closed by the server"});
}

}  // namespace
}  // namespace brv::media
