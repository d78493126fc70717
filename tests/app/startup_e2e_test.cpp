// Runs the real application headless and checks its start, hand-over, crash
// recovery and shutdown through its files.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "free_port.h"
#include "state/json_map.h"
#include "test_support.h"

namespace {

// How long a start, a hand-over or a shutdown may take: each is waited for
// by what it leaves behind, and the limit only ends a run that is stuck, so
// it is generous enough for a machine whose every core is busy.
constexpr int kStepLimitMs = 60000;

struct App {
  QProcess process;
  explicit App(const QStringList& args) {
    QProcessEnvironment env = brv::test::appEnvironment();
    // No bus at all: neither a session bus nor a system bus answers.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/brivane-test-bus");
    env.remove("XDG_RUNTIME_DIR");
    process.setProcessEnvironment(env);
    process.setProgram(QString(BRV_BINARY_DIR) + "/brivane");
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
  }
  ~App() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

struct StartupE2E : ::testing::Test {
  QTemporaryDir dir;
  void SetUp() override { BRV_SKIP_WITHOUT_APPLICATION(); }
  QString marker() const { return QString::fromUtf8(brv::test::readFile(dir.path() + "/running")); }
  QString log() const {
    return QString::fromUtf8(brv::test::readFile(dir.path() + "/logs/brivane.log"));
  }
  bool waitRunning(App& app, int runs) {
    return brv::test::waitFor(
        [&] { return log().count("Brivane is running") >= runs && !marker().isEmpty(); },
        kStepLimitMs);
  }
};

}  // namespace

TEST_F(StartupE2E, StartHandOverCrashRecoveryAndShutdown) {
  // These runs need no control API listening.
  brv::test::writeFile(dir.path() + "/settings.json",
                       brv::test::withOwnPorts(R"({"web":{"tcpEnabled":false}})"));
  auto first = std::make_unique<App>(QStringList{"--user-data", dir.path()});
  ASSERT_TRUE(waitRunning(*first, 1)) << log().toStdString();
  EXPECT_EQ(marker(), QString::number(first->process.processId()));
  EXPECT_TRUE(log().startsWith("---- ")) << log().toStdString();
  EXPECT_TRUE(log().section('\n', 0, 0).endsWith(" Brivane " BRV_VERSION " started"));
  {
    const QString text = log();
    const QStringList steps = {"Start-up: loading the settings",
                               "Start-up: applying the proxy, theme and priority",
                               "Start-up: single-instance check",
                               "Start-up: starting the engine",
                               "Start-up: initialising the modules",
                               "Start-up: initialising the presets",
                               "Start-up: building the main window",
                               "Start-up: crash recovery",
                               "Brivane is running"};
    qsizetype at = 0;
    for (const QString& step : steps) {
      const qsizetype next = text.indexOf(step, at);
      EXPECT_GE(next, at) << step.toStdString();
      at = next;
    }
    // Without a bus the program runs as before and says so once; the line
    // may follow "Brivane is running" by a moment.
    EXPECT_TRUE(brv::test::waitFor(
        [&] { return log().contains("The system may sleep or blank the screen"); }, kStepLimitMs));
    EXPECT_EQ(log().count("The system may sleep or blank the screen"), 1) << log().toStdString();
  }

  // A second start on the same data folder hands its files over and ends.
  brv::test::writeFile(dir.path() + "/bad.brvp", "not a preset");
  App second({"--user-data", dir.path(), "--preset", dir.path() + "/bad.brvp"});
  ASSERT_TRUE(second.process.waitForFinished(kStepLimitMs));
  EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.process.exitCode(), 0);
  EXPECT_TRUE(
      brv::test::waitFor([&] { return log().contains("Unable to open preset"); }, kStepLimitMs))
      << "the first instance opened the handed-over preset";

  // A second start without files ends at once and opens nothing.
  App bare({"--user-data", dir.path()});
  ASSERT_TRUE(bare.process.waitForFinished(kStepLimitMs));
  EXPECT_EQ(bare.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(bare.process.exitCode(), 0);

  // The preset option and the positional files are all handed over and
  // opened in order, as the recent list (newest first) shows.
  QStringList handed;
  for (const char* name : {"x.brvp", "a.brvp", "b.brvp"}) {
    handed << dir.path() + "/" + name;
    brv::test::writeFile(handed.back(),
                         R"({"format":"Brivane-preset","version":"1.0.39","state":{}})");
  }
  App many({"--user-data", dir.path(), "--preset", handed[0], handed[1], handed[2]});
  ASSERT_TRUE(many.process.waitForFinished(kStepLimitMs));
  EXPECT_EQ(many.process.exitCode(), 0);
  const auto recent = [&] {
    const auto doc = brv::json::parse(
        brv::test::readFile(dir.path() + "/settings.json").toStdString(), nullptr, false);
    QStringList paths;
    if (doc.is_object() && doc.contains("recentPresets") && doc["recentPresets"].is_array())
      for (const auto& p : doc["recentPresets"])
        if (p.is_string()) paths << QString::fromStdString(p.get<std::string>());
    return paths;
  };
  EXPECT_TRUE(brv::test::waitFor(
      [&] {
        return recent() == QStringList{handed[2], handed[1], handed[0]};
      },
      kStepLimitMs))
      << recent().join(", ").toStdString();

  // Killed: the next start reopens the Last Preset and marks the recovery.
  first.reset();
  brv::test::writeFile(dir.path() + "/last.brvp",
                       R"({"format":"Brivane-preset","state":{"presetName":"Saved","inputs":[
      {"key":"in-a","number":1,"type":"Colour","title":"Recovered camera"},
      {"key":"in-b","number":2,"type":"Colour","title":"Recovered slides"}]}})");
  // The recovered production is read back through the control API.
  const quint16 port = brv::test::freeLoopbackPort();
  ASSERT_NE(port, 0);
  brv::test::writeFile(
      dir.path() + "/settings.json",
      brv::test::withOwnPorts(QString(R"({"web":{"tcpPort":%1}})").arg(port).toUtf8()));
  auto third = std::make_unique<App>(QStringList{"--user-data", dir.path()});
  ASSERT_TRUE(waitRunning(*third, 2));
  EXPECT_TRUE(log().contains("warning Brivane did not quit normally last time"));
  EXPECT_EQ(marker(), QString::number(third->process.processId()) + " recovered");
  {
    QByteArray xml;
    const bool recovered = brv::test::waitFor(
        [&] {
          QTcpSocket socket;
          socket.connectToHost(QHostAddress::LocalHost, port);
          if (!socket.waitForConnected(5000)) return false;
          socket.write("XML\r\n");
          xml.clear();
          brv::test::waitFor(
              [&] {
                xml += socket.readAll();
                return xml.contains("</zaro>");
              },
              10000);
          return xml.contains("Recovered camera") && xml.contains("Recovered slides");
        },
        kStepLimitMs);
    EXPECT_TRUE(recovered) << "the Last Preset's inputs are open again: " << xml.toStdString();
  }

  // Killed again within 60 s: an empty start. The recovered run clears its
  // mark after 60 s; where the machine was too slow to get here before, its
  // kill is a first crash again: the start after it recovers once more and
  // is killed as soon as it runs (up to three such starts).
  int runs = 2;
  for (int again = 0; again < 3 && !marker().endsWith(" recovered"); ++again) {
    third.reset();
    third = std::make_unique<App>(QStringList{"--user-data", dir.path()});
    ASSERT_TRUE(waitRunning(*third, ++runs));
  }
  ASSERT_TRUE(marker().endsWith(" recovered"))
      << "every recovered run had cleared its mark before it was killed: "
      << marker().toStdString();
  third.reset();
  auto fourth = std::make_unique<App>(QStringList{"--user-data", dir.path()});
  ASSERT_TRUE(waitRunning(*fourth, runs + 1));
  EXPECT_TRUE(log().contains("warning Brivane did not quit normally twice"));
  EXPECT_EQ(marker(), QString::number(fourth->process.processId()));

  // A normal end runs the shutdown in order and removes the marker.
  fourth->process.terminate();
  ASSERT_TRUE(fourth->process.waitForFinished(kStepLimitMs));
  EXPECT_EQ(fourth->process.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(dir.path() + "/running"));
  const QString text = log();
  const QStringList steps = {"Shutdown: removing the running marker",
                             "Shutdown: flushing the Last Preset", "Shutdown: stopping the engine",
                             "Shutdown: saving the settings", "Shutdown: done"};
  qsizetype at = text.lastIndexOf("Brivane is running");
  for (const QString& step : steps) {
    const qsizetype next = text.indexOf(step, at);
    EXPECT_GT(next, at) << step.toStdString();
    at = next;
  }
  EXPECT_TRUE(QFile::exists(dir.path() + "/settings.json"));
}

// Wrong options are answered before the program opens the display or writes
// a file: without any display, and with a HOME of its own that stays empty.
TEST(StartupOptionsE2E, AnsweredBeforeTheDisplayOpens) {
  BRV_SKIP_WITHOUT_APPLICATION();
  struct Case {
    QStringList args;
    int exitCode;
    const char* output;
  };
  const Case cases[] = {
      {{"--bogus"}, 2, "Unknown option 'bogus'"},
      {{"--version"}, 2, "Unknown option 'version'"},
      {{"--user-data"}, 2, "Missing value after '--user-data'"},
      {{"--preset", "a.brvp", "--snapshot"}, 2, "Missing value after '--snapshot'"},
      {{"-h"}, 0, "--user-data <dir>"},
  };
  for (const Case& c : cases) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      env.remove(name);
    // The display's platform, which cannot start here: a program that
    // opened it before judging its options would end there instead.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.start(QString(BRV_BINARY_DIR) + "/brivane", c.args);
    ASSERT_TRUE(process.waitForFinished(kStepLimitMs)) << c.args.join(' ').toStdString();
    const QString output =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.args.join(' ').toStdString() << "\n"
                                                          << output.toStdString();
    EXPECT_EQ(process.exitCode(), c.exitCode) << c.args.join(' ').toStdString() << "\n"
                                              << output.toStdString();
    EXPECT_TRUE(output.contains(c.output)) << c.args.join(' ').toStdString() << "\n"
                                           << output.toStdString();
    EXPECT_TRUE(output.contains("--user-data <dir>")) << output.toStdString();
    EXPECT_TRUE(QDir(home.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty())
        << c.args.join(' ').toStdString() << " wrote into HOME";
  }
}
