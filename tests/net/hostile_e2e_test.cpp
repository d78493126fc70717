// The running application against a hostile controller over loopback: paths
// with NUL bytes, a burst of costly queries beside a second controller, and
// more idle connections than the process has file descriptors for.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "running_app.h"  // terminateApp
#include "tcp_client.h"
#include "test_support.h"

using brv::test::LineClient;

namespace {

// Brivane under a 1,024-descriptor limit, listening on `port`.
struct LimitedApp {
  QProcess process;
  LimitedApp(const QString& dataDir, quint16 port) {
    brv::test::writeFile(
        dataDir + "/settings.json",
        brv::test::withOwnPorts(QString(R"({"web":{"tcpPort":%1}})").arg(port).toUtf8()));
    // A HOME of its own: remote saves go to the presets folder of its Documents.
    QProcessEnvironment env = brv::test::appEnvironment();
    env.insert("HOME", dataDir + "/home");
    env.insert("XDG_CONFIG_HOME", dataDir + "/home/.config");
    QDir().mkpath(dataDir + "/home/Documents/Brivane");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([] {
      rlimit limit{1024, 1024};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    process.start(QString(BRV_BINARY_DIR) + "/brivane", {"--user-data", dataDir});
  }
  ~LimitedApp() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

QByteArray greeted(LineClient& c, quint16 port, int timeoutMs = 5000) {
  if (!c.connectTo(port)) return "<not connected>";
  return c.line(timeoutMs);
}

}  // namespace

TEST(HostileController, PathsBurstsAndFloodsAgainstTheRunningApplication) {
  BRV_SKIP_WITHOUT_APPLICATION();
  // The test holds both ends of the flood.
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 4096)
    GTEST_SKIP() << "needs 4,096 descriptors for the flood";
  own.rlim_cur = own.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(own.rlim_max, 65536);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);

  QTemporaryDir dir;
  const quint16 port = brv::test::freeLoopbackPort();
  ASSERT_NE(port, 0);
  LimitedApp app(dir.path(), port);
  const QString logPath = dir.path() + "/logs/brivane.log";
  ASSERT_TRUE(brv::test::waitFor(
      [&] { return brv::test::readFile(logPath).contains("Brivane is running"); }, 20000));

  LineClient controller;
  ASSERT_EQ(greeted(controller, port), "VERSION OK 29.0.0.49");

  // NUL bytes in paths: refused, nothing created, nothing read, no hang.
  const QByteArray folder = dir.path().toUtf8();
  const QByteArray nul[] = {"FUNCTION SavePreset Value=" + folder + "/evil.sh%00.brvp",
                            "FUNCTION OpenPreset Value=/etc/passwd%00.brvp",
                            "FUNCTION OpenPreset Value=/dev/ptmx%00.brvp"};
  for (const QByteArray& line : nul) {
    controller.send(line + "\r\n");
    const QByteArray reply = controller.line();
    EXPECT_TRUE(reply.startsWith("FUNCTION ER ")) << reply.toStdString();
    EXPECT_FALSE(reply.contains("root")) << reply.toStdString();
  }
  controller.send("PING\r\n");
  EXPECT_EQ(controller.line(), "PING OK PONG");
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/evil.sh"));

  // A burst of costly queries from one controller leaves another served.
  {
    LineClient busy, quick;
    ASSERT_EQ(greeted(busy, port), "VERSION OK 29.0.0.49");
    ASSERT_EQ(greeted(quick, port), "VERSION OK 29.0.0.49");
    QByteArray burst;
    for (int i = 0; i < 1000; ++i) burst += "XMLTEXT //*[//*[//*]]\r\n";
    busy.send(burst);
    // The quick controller is answered between the busy one's commands:
    // the rounds stay far below the many seconds the whole burst takes,
    // with room for a machine busy with other tests.
    std::vector<qint64> rounds;
    for (int round = 0; round < 5; ++round) {
      QElapsedTimer timer;
      timer.start();
      quick.send("PING\r\n");
      EXPECT_EQ(quick.line(), "PING OK PONG");
      rounds.push_back(timer.elapsed());
    }
    std::sort(rounds.begin(), rounds.end());
    EXPECT_LT(rounds[2], 1000);
    EXPECT_LT(rounds[4], 2000);
  }

  // 1,100 idle connections against 1,024 descriptors: the ones past the cap
  // are closed at once, a new controller is refused cleanly, and saving
  // still finds descriptors.
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  int open = 0, closed = 0;
  const auto count = [&] {
    open = closed = 0;
    for (auto& s : idle) {
      if (s->state() == QAbstractSocket::ConnectedState) ++open;
      if (s->state() == QAbstractSocket::UnconnectedState) ++closed;
    }
    return open + closed == static_cast<int>(idle.size());
  };
  // In batches, within the listening backlog, from 40 loopback addresses
  // (one address alone holds no more than its share of the places).
  while (idle.size() < 1100) {
    for (int i = 0; i < 25; ++i) {
      idle.push_back(std::make_unique<QTcpSocket>());
      idle.back()->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + idle.size() % 40)));
      idle.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    ASSERT_TRUE(brv::test::waitFor(count, 5000)) << open << " open, " << closed << " closed";
  }
  // Refused ones are closed once the greeting of the kept ones has come.
  EXPECT_TRUE(brv::test::waitFor([&] { return count() && closed >= 1100 - 256; }))
      << open << " open, " << closed << " closed";
  // A newcomer from an address holding fewer places than the flood's
  // biggest share takes the place of the quietest of them: a flood never
  // locks out a new controller.
  LineClient late;
  EXPECT_EQ(greeted(late, port), "VERSION OK 29.0.0.49") << "a newcomer of a small share is served";

  controller.send("FUNCTION SavePreset Value=" + folder +
                  "/home/Documents/Brivane/during%20the%20flood.brvp\r\n");
  EXPECT_EQ(controller.line(), "FUNCTION OK Completed");
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/home/Documents/Brivane/during the flood.brvp"));
  const QByteArray log = brv::test::readFile(logPath);
  EXPECT_EQ(log.count("connections are open, the most allowed"), 1) << log.toStdString();
  EXPECT_FALSE(log.contains("Too many open files")) << log.toStdString();

  // When the flood leaves, new controllers are served again.
  idle.clear();
  LineClient after;
  EXPECT_TRUE(brv::test::waitFor(
      [&] {
        after.socket.abort();
        after.buffer.clear();
        return greeted(after, port, 300) == "VERSION OK 29.0.0.49";
      },
      10000));
}

TEST(HostileController, OversizedSettingsFileDoesNotHoldUpTheStart) {
  BRV_SKIP_WITHOUT_APPLICATION();
  // The settings are not read, so every listener takes its default port:
  // the application runs in a network namespace of its own, where those
  // ports are no one else's.
  QProcess probe;
  probe.start("unshare", {"-rn", "true"});
  if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
      probe.exitCode() != 0)
    GTEST_SKIP() << "no network namespace of its own can be made here (unshare -rn), and on the "
                    "machine's own network the application would listen on the default ports";
  QTemporaryDir dir;
  {
    // 300 MiB, sparse.
    QFile file(dir.path() + "/settings.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.write("{\"web\":{\"tcpEnabled\":false}}"));
    ASSERT_TRUE(file.resize(300ll << 20));
  }
  QProcess app;
  app.setProcessEnvironment(brv::test::appEnvironment());
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // unshare becomes the application: its process id is the application's.
  app.start("unshare", {"-rn", QString(BRV_BINARY_DIR) + "/brivane", "--user-data", dir.path()});
  const QString logPath = dir.path() + "/logs/brivane.log";
  // The start is not held up: the file is set aside unread (the message
  // below), not parsed, however long a loaded machine takes to start.
  ASSERT_TRUE(brv::test::waitFor(
      [&] { return brv::test::readFile(logPath).contains("Brivane is running"); }, 20000));
  const QByteArray log = brv::test::readFile(logPath);
  EXPECT_TRUE(log.contains("settings.json: the file is larger than 16 MiB and is not read"))
      << log.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList({"settings-unreadable-*.json"}).size(), 1);
  EXPECT_TRUE(brv::test::terminateApp(app));
}
