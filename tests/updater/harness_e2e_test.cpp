// The application driven by test scripts from the command line: start-up,
// functions and state, modal dialogs and deferred actions, a TCP
// controller and switching, each checked through the harness's lines.
#include <gtest/gtest.h>

#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include "free_port.h"
#include "harness_run.h"

using brv::test::HarnessRun;

namespace {

quint16 freePort() { return brv::test::freeLoopbackPort(); }

QString pngPixel(const QStringList& args) {
  QProcess tool;
  tool.start("python3", QStringList{QString(BRV_SOURCE_DIR) + "/tools/png_pixel.py"} + args);
  if (!tool.waitForFinished(20000) || tool.exitCode() != 0) return "failed";
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Lines as one text, so a failure shows them readably.
std::string joined(const QStringList& lines) { return lines.join('\n').toStdString(); }

}  // namespace

TEST(HarnessEndToEnd, StartUpScriptSnapshotAndQuit) {
  BRV_SKIP_WITHOUT_APPLICATION();
  HarnessRun run;
  const QString png = run.path("s.png");
  run.start({"--eval", run.script("startup.js"), "--snapshot", png, "--quit-after-snapshot",
             "--eval-wait", "100"});
  ASSERT_EQ(run.finish(), 0);
  const QStringList expected = {
      "[log] hi",
      QString("[log] marker %1").arg(run.pid),
      "[log] windows Brivane - Untitled",
      "[log] texts QLabel: Preset",
      "[eval] 2",
      "[snapshot] " + png + " ok",
  };
  EXPECT_EQ(joined(run.tagged()), joined(expected));
  // The normal shutdown removed the running marker.
  EXPECT_FALSE(QFile::exists(run.path("running")));

  // The picture is the main window; the shell tool reads it like Qt does.
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(pngPixel({png}), QString("%1x%2").arg(image.width()).arg(image.height()));
  const QColor c = image.pixelColor(image.width() / 2, 3);
  EXPECT_EQ(pngPixel({png, QString("%1,3").arg(image.width() / 2), "-1,0"}),
            QString("%1,%2,%3\n0,0,0").arg(c.red()).arg(c.green()).arg(c.blue()));
}

TEST(HarnessEndToEnd, ScriptErrorIsReportedAndSetsTheExitCode) {
  BRV_SKIP_WITHOUT_APPLICATION();
  HarnessRun run;
  run.start({"--eval", run.script("failing.js"), "--quit-after-snapshot", "--eval-wait", "0"});
  EXPECT_EQ(run.finish(), 1);
  const QStringList lines = run.tagged();
  ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "[log] before");
  EXPECT_TRUE(lines[1].startsWith("[eval] ERROR ReferenceError: noSuchFunction"))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith("(line 2)")) << lines[1].toStdString();
}

TEST(HarnessEndToEnd, QuitFlagAloneDoesNothing) {
  BRV_SKIP_WITHOUT_APPLICATION();
  HarnessRun run;
  run.start({"--quit-after-snapshot", "--eval-wait", "0"});
  // Started (the running marker is written during start-up; a loaded machine
  // can take seconds to get there), then past the moment the harness would
  // run: still running, nothing printed.
  ASSERT_TRUE(brv::test::waitFor([&] { return QFile::exists(run.path("running")); }));
  brv::test::waitFor([&] { return run.process.state() != QProcess::Running; }, 1800);
  EXPECT_EQ(run.process.state(), QProcess::Running);
  EXPECT_TRUE(run.tagged().isEmpty()) << joined(run.tagged());
  run.process.terminate();
  EXPECT_EQ(run.finish(), 0);
}

TEST(HarnessEndToEnd, MissingScriptIsSkippedAndTheQuitFollows) {
  BRV_SKIP_WITHOUT_APPLICATION();
  HarnessRun run;
  run.start({"--eval", run.path("missing.js"), "--quit-after-snapshot", "--eval-wait", "0"});
  EXPECT_EQ(run.finish(), 0);
  EXPECT_TRUE(run.tagged().isEmpty()) << joined(run.tagged());
}

TEST(HarnessEndToEnd, FunctionsSettingsAndState) {
  BRV_SKIP_WITHOUT_APPLICATION();
  HarnessRun run;
  run.start({"--eval", run.script("functions.js"), "--quit-after-snapshot", "--eval-wait", "0"});
  ASSERT_EQ(run.finish(), 0);
  const QStringList expected = {
      "[log] nope Function not found: Nope",
      "[log] badjson bad JSON",
      "[log] empty bad JSON",
      "[log] cut []",
      "[log] cutjson []",
      "[log] port 9123",
      "[log] preset Round trip",
      "[log] titles Blank,Renamed",
      "[log] caught true",
      "[log] hook no hook missing",
      "[log] functions true",
      "[log] outputs true",
      "[log] cameras [] pixels 0,0,0;0,0,0 meters 0.000,0.000",
      "[eval] ok",
  };
  EXPECT_EQ(joined(run.tagged()), joined(expected));
  // The settings change reached the settings file at shutdown.
  EXPECT_TRUE(brv::test::readFile(run.path("settings.json")).contains("9123"));
}

TEST(HarnessEndToEnd, ModalDialogDeferredActionsAndQuitRequest) {
  BRV_SKIP_WITHOUT_APPLICATION();
  HarnessRun run;
  brv::test::writeFile(run.path("bad.brvp"), "garbage");
  run.start({"--eval", run.script("modal.js")});
  ASSERT_EQ(run.finish(), 0);
  const QStringList lines = run.tagged();
  ASSERT_EQ(lines.size(), 9) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "[log] accepted 1");
  EXPECT_TRUE(lines[1].startsWith("[modal] Brivane | Unable to open preset: "))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(" | OK")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "[log] still running Brivane - Untitled");
  EXPECT_EQ(lines[3], "[log] later ran");
  EXPECT_EQ(lines[4], "[later] 2");
  EXPECT_EQ(lines[5], "[later] key ctrl+Return ok");
  EXPECT_EQ(lines[6], "[later] click No such button not found");
  EXPECT_EQ(lines[7], "[later] key +F5 no window");
  // The later step scheduled at the end never ran: the script had ended.
  EXPECT_EQ(lines[8], "[eval] done");
  EXPECT_FALSE(QFile::exists(run.path("running")));
  const QByteArray log = brv::test::readFile(run.path("logs/brivane.log"));
  EXPECT_TRUE(log.contains("Shutdown: done")) << log.toStdString();
}

TEST(HarnessEndToEnd, TcpControllerSwitchesWhileTheScriptWatches) {
  BRV_SKIP_WITHOUT_APPLICATION();
  HarnessRun run;
  const quint16 port = freePort();
  ASSERT_NE(port, 0);
  // Every other listener on a port of its own too.
  brv::test::writeFile(
      run.path("settings.json"),
      brv::test::withOwnPorts(QString(R"({"web":{"tcpPort":%1}})").arg(port).toUtf8()));
  run.start({"--eval", run.script("tcp.js"), "--quit-after-snapshot", "--eval-wait", "0"});
  ASSERT_TRUE(run.waitLine("[log] ready")) << run.lines().join('\n').toStdString();

  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(socket.waitForConnected(30000));
  // Hidden functions are unknown to remote callers.
  socket.write("FUNCTION __Anything\r\nFUNCTION Cut\r\nTALLY\r\n");
  // A generous deadline: on a loaded machine the greeting waits for the
  // lookup of the connecting program, and the replies for the GUI thread.
  QByteArray received;
  brv::test::waitFor(
      [&] {
        received += socket.readAll();
        return received.count('\n') >= 4;
      },
      60000);
  const QList<QByteArray> replies = received.split('\n');
  ASSERT_GE(replies.size(), 4) << received.toStdString();
  EXPECT_TRUE(replies[0].startsWith("VERSION OK ")) << replies[0].toStdString();
  EXPECT_EQ(replies[1], "FUNCTION ER Function not found: __Anything\r");
  EXPECT_EQ(replies[2], "FUNCTION OK Completed\r");
  EXPECT_TRUE(replies[3].startsWith("TALLY OK ")) << replies[3].toStdString();

  ASSERT_EQ(run.finish(), 0);
  const QStringList expected = {"[log] ready", "[log] active changed true", "[eval] done"};
  EXPECT_EQ(joined(run.tagged()), joined(expected));
}

TEST(HarnessEndToEnd, SwitchingScenario) {
  BRV_SKIP_WITHOUT_APPLICATION();
  HarnessRun run;
  run.start({"--eval", run.script("switching.js"), "--quit-after-snapshot", "--eval-wait", "0"});
  ASSERT_EQ(run.finish(), 0);
  const QStringList expected = {
      "[log] start active 1 preview 2",
      "[log] cut active 2 preview 1",
      "[log] fade []",
      "[log] faded active 1 preview 2",
      "[log] preview 3 active 1 preview 3",
      "[log] active C active 3 preview 1",
      "[log] missing Input not found",
      "[eval] done",
  };
  EXPECT_EQ(joined(run.tagged()), joined(expected));
}
