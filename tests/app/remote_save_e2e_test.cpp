// A remote controller saving presets into the running application's presets
// folder over TCP, with a link in that folder that leads elsewhere.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUuid>

#include "app/bundle/bundle_writer.h"
#include "app/presets.h"
#include "net/tcp_client.h"
#include "state/production_state.h"
#include "test_support.h"

namespace {

// Brivane with a HOME of its own, listening on a free loopback port.
struct HomedApp {
  QProcess process;
  QString logPath;
  quint16 port = brv::test::freeLoopbackPort();
  // `web` adds members to the web settings ("\"name\":value,"), `more`
  // members to the settings ("\"recording\":{...},"), `args` arguments.
  HomedApp(const QString& dataDir, const QString& home, const QString& web = {},
           const QString& more = {}, const QStringList& args = {})
      : logPath(dataDir + "/logs/brivane.log") {
    brv::test::writeFile(
        dataDir + "/settings.json",
        brv::test::withOwnPorts(
            QString(R"({%1"web":{%2"tcpPort":%3}})").arg(more, web).arg(port).toUtf8()));
    QProcessEnvironment env = brv::test::appEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString(BRV_BINARY_DIR) + "/brivane", QStringList{"--user-data", dataDir} + args);
  }
  ~HomedApp() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  // Waits until the application runs and connects `controller` to its TCP
  // port; false when either does not come.
  bool connect(brv::test::LineClient& controller) {
    return port != 0 &&
           brv::test::waitFor(
               [&] { return brv::test::readFile(logPath).contains("Brivane is running"); },
               20000) &&
           controller.connectTo(port) && controller.line().startsWith("VERSION OK");
  }
};

}  // namespace

TEST(RemoteSave, ALinkFollowedByDotDotLeadsNowhereOutsideThePresetsFolder) {
  BRV_SKIP_WITHOUT_APPLICATION();
  // Documents/Brivane/lnk is a link to a folder outside Documents. Cleaned as
  // text, "lnk/../y.brvp" names Documents/Brivane/y.brvp; the kernel follows
  // the link first and would write y.brvp beside the link's target.
  QTemporaryDir dir;
  const QString home = dir.path() + "/home";
  const QString presets = home + "/Documents/Brivane";
  const QString elsewhere = dir.path() + "/elsewhere";
  ASSERT_TRUE(QDir().mkpath(presets));
  ASSERT_TRUE(QDir().mkpath(elsewhere + "/inner"));
  ASSERT_TRUE(QFile::link(elsewhere + "/inner", presets + "/lnk"));

  HomedApp app(dir.path() + "/data", home);
  brv::test::LineClient controller;
  ASSERT_TRUE(app.connect(controller));

  struct Case {
    QString value;
    bool saved;
    QString written;  // the file the save writes, or must not write
  } cases[] = {
      {presets + "/x.brvp", true, presets + "/x.brvp"},
      {presets + "/lnk/../y.brvp", false, elsewhere + "/y.brvp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    controller.send("FUNCTION SavePreset Value=" + c.value.toUtf8() + "\r\n");
    const QByteArray reply = controller.line();
    if (c.saved) {
      EXPECT_EQ(reply, "FUNCTION OK Completed");
    } else {
      EXPECT_TRUE(reply.startsWith("FUNCTION ER ")) << reply.toStdString();
    }
    EXPECT_EQ(QFileInfo::exists(c.written), c.saved);
  }
  EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty())
      << QDir(elsewhere).entryList(QDir::Files).join(", ").toStdString();
}

TEST(RemoteSave, AFreshHomeGetsItsPresetsFolderOnTheFirstSave) {
  BRV_SKIP_WITHOUT_APPLICATION();
  // A home as a new user has it: no Documents/Brivane yet, nor Documents.
  QTemporaryDir dir;
  const QString home = dir.path() + "/home";
  const QString presets = home + "/Documents/Brivane";
  ASSERT_TRUE(QDir().mkpath(home));

  HomedApp app(dir.path() + "/data", home);
  brv::test::LineClient controller;
  ASSERT_TRUE(app.connect(controller));

  struct Case {
    QString value;
    QByteArray reply;
    bool written;
  } cases[] = {
      {presets + "/x.brvp", "FUNCTION OK Completed", true},
      {presets + "/Shows/y.brvp", "FUNCTION OK Completed", true},
      // Outside the presets folder nothing is made.
      {home + "/Documents/Other/z.brvp", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    controller.send("FUNCTION SavePreset Value=" + c.value.toUtf8() + "\r\n");
    const QByteArray reply = controller.line();
    if (c.written) {
      EXPECT_EQ(reply, c.reply);
    } else {
      EXPECT_TRUE(reply.startsWith("FUNCTION ER ")) << reply.toStdString();
    }
    EXPECT_EQ(QFileInfo::exists(c.value), c.written);
  }
  EXPECT_FALSE(QFileInfo::exists(home + "/Documents/Other"));
  EXPECT_FALSE(brv::test::readFile(app.logPath).contains("saves into the presets folders only"));
}

TEST(RemoteSave, BundlesStopAtTheFreeSpaceFloor) {
  BRV_SKIP_WITHOUT_APPLICATION();
  // The floor is set at three quarters of the disk's free space and the
  // bundle's media is a file of half of it that takes no room, so the
  // floor is reached without writing to the disk, on a nearly full disk
  // as on an empty one.
  QTemporaryDir dir;
  const QString home = dir.path() + "/home";
  const QString presets = home + "/Documents/Brivane";
  ASSERT_TRUE(QDir().mkpath(presets));
  ASSERT_TRUE(QDir().mkpath(home + "/Videos"));
  const qint64 freeMB = QStorageInfo(dir.path()).bytesAvailable() / (1000 * 1000);
  if (freeMB < 100) GTEST_SKIP() << "the test needs 100 MB free, the disk has " << freeMB;
  const qint64 floorMB = freeMB * 3 / 4;
  const QString clip = home + "/Videos/big.mp4";
  {
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(freeMB / 2 * 1000 * 1000));
  }

  HomedApp app(dir.path() + "/data", home, QString(R"("remoteFreeSpaceMB":%1,)").arg(floorMB));
  brv::test::LineClient controller;
  ASSERT_TRUE(app.connect(controller));
  controller.send("FUNCTION AddInput Value=Video|" + clip.toUtf8() + "\r\n");
  ASSERT_EQ(controller.line(), "FUNCTION OK Completed");

  // A preset, which holds no media, still fits; the bundle would take the
  // disk below the floor and is refused with the reason, leaving nothing.
  controller.send("FUNCTION SavePreset Value=" + presets.toUtf8() + "/show.brvp\r\n");
  EXPECT_EQ(controller.line(), "FUNCTION OK Completed");
  controller.send("FUNCTION SavePreset Value=" + presets.toUtf8() + "/show.brvpz\r\n");
  const QByteArray reply = controller.line();
  EXPECT_TRUE(reply.startsWith("FUNCTION ER Unable to save " + presets.toUtf8() + "/show.brvpz"))
      << reply.toStdString();
  EXPECT_TRUE(reply.contains(QByteArray::number(floorMB) + " MB free")) << reply.toStdString();
  EXPECT_EQ(QDir(presets).entryList(QDir::Files), QStringList{"show.brvp"});
}

TEST(RemoteSave, FilesOfTheProgramsNamingAndBundleMediaStopAtTheFloor) {
  BRV_SKIP_WITHOUT_APPLICATION();
  // The floor is set 1 GB above the disk's free space: every write of a
  // remote caller is below it, whoever names the file.
  QTemporaryDir dir;
  const QString home = dir.path() + "/home";
  const QString data = dir.path() + "/data";
  const QString documents = home + "/Documents";
  const QString recordings = home + "/Videos/Brivane";
  ASSERT_TRUE(QDir().mkpath(documents + "/Brivane"));
  ASSERT_TRUE(QDir().mkpath(recordings));
  // The operator's bundle, with one clip of media.
  const QString clip = documents + "/clip.mp4";
  brv::test::writeFile(clip, QByteArray(64 * 1024, 'x'));
  brv::ProductionState show;
  brv::InputState video;
  video.key = "11111111-1111-4111-8111-111111111111";
  video.type = "Video";
  video.title = "Clip";
  video.source.path = clip.toStdString();
  show.inputs = {video};
  const QString bundle = documents + "/Brivane/show.brvpz";
  brv::bundle::writeBundle(bundle, show);
  ASSERT_TRUE(QFileInfo(bundle).isFile());

  // The operator's show at start-up: below the floor no remote caller's
  // edit is taken before the operator's work is kept, so none adds them.
  brv::ProductionState own;
  for (const char* type : {"Colour", "List", "VideoDelay"}) {
    brv::InputState in;
    in.key = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    in.type = type;
    in.title = type;
    own.inputs.push_back(in);
  }
  const QString ownPreset = documents + "/own.brvp";
  ASSERT_TRUE(
      brv::test::writeFile(ownPreset, QByteArray::fromStdString(brv::Presets::serialise(own))));
  const qint64 freeMB = QStorageInfo(dir.path()).bytesAvailable() / (1000 * 1000);
  HomedApp app(data, home, QString(R"("remoteFreeSpaceMB":%1,)").arg(freeMB + 1000),
               QString(R"("recording":{"folder":"%1"},)").arg(recordings), {"--preset", ownPreset});
  brv::test::LineClient controller;
  ASSERT_TRUE(app.connect(controller));
  controller.send("FUNCTION AddInput Value=Colour\r\n");
  EXPECT_TRUE(controller.line().startsWith("FUNCTION ER Unable to keep the operator's work"));
  controller.send("XMLTEXT zaro/inputs/input[3]/@type\r\n");
  ASSERT_EQ(controller.line(), "XMLTEXT OK VideoDelay");
  // Every file under the folders the calls would write into.
  const auto files = [&] {
    QStringList found;
    for (const QString& root : {home, data + "/history"}) {
      QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) found << it.next();
    }
    found.sort();
    return found;
  };
  const QStringList before = files();

  const QByteArray why = QByteArray::number(freeMB + 1000) + " MB free";
  struct Case {
    QByteArray call;
    QByteArray answer;  // how the refusal starts
  } cases[] = {
      {"Snapshot", "FUNCTION ER Unable to save snapshot: "},
      {"SnapshotInput Input=1", "FUNCTION ER Unable to save snapshot: "},
      {"SnapshotToInput", "FUNCTION ER Unable to save still: "},
      {"ListExport Input=2", "FUNCTION ER Unable to save playlist: "},
      {"AsRunExportCSV", "FUNCTION ER Unable to save export: "},
      {"PresetSnapshot", "FUNCTION ER Unable to save preset history version: "},
      {"SaveVideoDelay Input=3", "FUNCTION ER Unable to save Video Delay clip: "},
      {"OpenPreset Value=" + bundle.toUtf8(),
       "FUNCTION ER Unable to open " + bundle.toUtf8() + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.toStdString());
    controller.send("FUNCTION " + c.call + "\r\n");
    const QByteArray reply = controller.line();
    EXPECT_TRUE(reply.startsWith(c.answer)) << reply.toStdString();
    EXPECT_TRUE(reply.contains(why)) << reply.toStdString();
  }
  EXPECT_EQ(files(), before);
  EXPECT_FALSE(QFileInfo::exists(documents + "/Brivane/show_media"));
  // The show on air is the one the bundle would have replaced.
  controller.send("XMLTEXT zaro/inputs/input[1]/@type\r\n");
  EXPECT_EQ(controller.line(), "XMLTEXT OK Colour");
}
