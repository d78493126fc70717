#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <set>
#include <thread>

#include "app/remote_disk_room.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "ffmpeg_helpers.h"
#include "outputs/manager/outputs.h"
#include "outputs/outputs_module.h"
#include "outputs/record/file_names.h"
#include "outputs/record/snapshot_path.h"
#include "state/api_error.h"
#include "test_support.h"

using namespace brv;

TEST(SnapshotPaths, LocalAndRemoteRules) {
  out::recordingClock() = [] { return QDateTime(QDate(2026, 12, 15), QTime(16, 31, 35)); };
  const std::set<std::string> existing = {"/rec/shot.png"};
  auto taken = [&](const std::string& p) { return existing.count(p) > 0; };
  struct Case {
    const char* value;
    bool input;
    bool remote;
    const char* path;  // empty: refused
    const char* format;
    bool alpha;
  } cases[] = {
      {"", false, false, "/rec/Brivane Capture 15 December 2026 04-31-35.png", "PNG", false},
      {"shot", true, false, "/rec/shot.png", "PNG", true},
      {"sub/a.JPEG", true, false, "/rec/sub/a.JPEG", "JPG", false},
      {"/abs/a.tif", false, false, "/abs/a.tif", "PNG", false},
      {"a.bmp", false, false, "/rec/a.bmp", "BMP", false},
      {"shot.png", false, false, "/rec/shot.png", "PNG", false},  // a local caller may overwrite
      // Remote callers: a plain file name in the folder, an image suffix, never overwriting.
      {"shot.png", false, true, "/rec/shot 2.png", "PNG", false},
      {"x.jpg", false, true, "/rec/x.jpg", "JPG", false},
      {"x", true, true, "/rec/x.png", "PNG", true},
      {"../../x.png", false, true, "", "", false},
      {"/tmp/x.png", false, true, "", "", false},
      {"a\\b.png", false, true, "", "", false},
      {"..", false, true, "", "", false},
      {"x.sh", false, true, "", "", false},
      {"x\n.png", false, false, "", "", false},
  };
  for (const auto& c : cases) {
    const auto t = out::snapshotTarget("/rec", c.value, c.input, c.remote, taken);
    SCOPED_TRACE(std::string(c.value) + (c.remote ? " remote" : " local"));
    if (!*c.path) {
      EXPECT_FALSE(t.refusal.empty());
      continue;
    }
    EXPECT_EQ(t.refusal, "");
    EXPECT_EQ(t.path, c.path);
    EXPECT_EQ(t.format, c.format);
    EXPECT_EQ(t.alpha, c.alpha);
  }
  out::recordingClock() = nullptr;
}

TEST(Snapshots, WritesTheFormatTheNameAsksFor) {
  QTemporaryDir dir;
  Store::get().settings.recording.folder = dir.path().toStdString();
  auto& o = Outputs::get();
  o.hooks.readPicture = [](const ViewKind& view, std::vector<std::uint8_t>& rgba, int& w, int& h) {
    w = 8;
    h = 6;
    // The program is opaque red; an input is half transparent.
    const std::uint8_t a = view.kind == ViewKind::kInput ? 128 : 255;
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {a, 0, 0, a});
    return true;
  };
  const std::string program = o.snapshot("", "program.png");
  const std::string input = o.snapshot("k1", "input.png");
  const std::string jpeg = o.snapshot("", "photo.JPEG");
  EXPECT_EQ(program, dir.filePath("program.png").toStdString());
  EXPECT_THROW(o.snapshot("", "../../x.png", true), ApiError);
  const std::string again = o.snapshot("", "program.png", true);
  EXPECT_EQ(again, dir.filePath("program 2.png").toStdString());
  ASSERT_TRUE(test::waitFor([&] {
    test::processPending();
    return QFile::exists(QString::fromStdString(again)) && QFile::exists(QString::fromStdString(jpeg)) &&
           QFile::exists(QString::fromStdString(input));
  }));
  auto pixFmt = [](const std::string& p) {
    return test::ffprobe({"-show_entries", "stream=pix_fmt", "-of", "csv=p=0", QString::fromStdString(p)}).trimmed();
  };
  EXPECT_EQ(pixFmt(program), "rgb24");
  EXPECT_EQ(pixFmt(input), "rgba");
  EXPECT_TRUE(test::readFile(QString::fromStdString(jpeg)).startsWith("\xFF\xD8\xFF"));
  EXPECT_FALSE(QFile::exists(dir.filePath("../x.png")));
  o.hooks.readPicture = nullptr;
}

TEST(Snapshots, NamesTheFileSystemRefusesAreAnsweredAsRefusals) {
  QTemporaryDir dir;
  Store::get().settings.recording.folder = dir.path().toStdString();
  QFile plain(dir.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  auto& o = Outputs::get();
  const std::string longName = std::string(300, 'n') + ".png";
  struct Case {
    std::string name;
    bool remote;
  } cases[] = {{longName, true}, {longName, false}, {"plain/x.png", false}, {dir.filePath("plain/y.png").toStdString(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    try {
      o.snapshot("", c.name, c.remote);
      ADD_FAILURE() << "answered as saved";
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(), "Unable to save snapshot");
    }
  }
  test::processPending();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"plain"});
  EXPECT_EQ(test::readFile(dir.filePath("plain")), QByteArray());
}

// A remote caller's burst of snapshots, sent faster than the pictures are
// written, leaves the disk at or above the free-space floor: every picture
// accepted counts as taken until it lands. The disk is one of the test's
// making: 3 MB above the floor, less the files the folder holds.
TEST(Snapshots, ABurstOfRemoteSnapshotsStopsAtTheFloor) {
  QTemporaryDir dir;
  test::resetProduction();
  Store& store = Store::get();
  auto& o = Outputs::get();
  // The floor, the disk and the picture hook go back as they were, however
  // the test ends.
  const int keptFloor = store.settings.web.remoteFreeSpaceMB;
  const auto restore = qScopeGuard([&store, &o, keptFloor] {
    store.settings.web.remoteFreeSpaceMB = keptFloor;
    setFreeSpaceProbe(test::diskWithRoom);
    o.hooks.readPicture = nullptr;
  });
  store.settings.recording.folder = dir.path().toStdString();
  store.settings.web.remoteFreeSpaceMB = 1000;
  const std::int64_t floor = 1000LL * 1000 * 1000;
  const auto written = [&] {
    std::int64_t bytes = 0;
    for (const QFileInfo& file : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
      bytes += file.size();
    return bytes;
  };
  setFreeSpaceProbe([&](const QString&) { return floor + 3'000'000 - written(); });
  Engine engine;
  ModuleContext context{store, engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"outputs", &out::init, &out::shutdown}}, context);
  // Each picture is a BMP of 230,454 bytes.
  o.hooks.readPicture = [](const ViewKind&, std::vector<std::uint8_t>& rgba, int& w, int& h) {
    w = 320;
    h = 240;
    rgba.assign(std::size_t(w) * h * 4, 200);
    return true;
  };
  int accepted = 0;
  std::string refusal;
  for (int i = 0; i < 300; ++i) try {
      engine.functions().execute(makeCall("Snapshot", "", "shot.bmp"), CallOrigin::Tcp);
      ++accepted;
    } catch (const ApiError& e) {
      refusal = e.what();
    }
  ASSERT_TRUE(test::waitFor([&] {
    test::processPending();
    return pendingWriteBytes(dir.path()) == 0;
  }));
  EXPECT_GE(accepted, 3) << "the room there was at the start";
  EXPECT_LT(accepted, 300);
  EXPECT_NE(refusal.find("leave 1000 MB free"), std::string::npos) << refusal;
  EXPECT_GE(floor + 3'000'000 - written(), floor) << accepted << " pictures";
  // The operator's snapshot is not held to it.
  o.snapshot("", "operator.bmp");
  ASSERT_TRUE(test::waitFor([&] {
    test::processPending();
    return pendingWriteBytes(dir.path()) == 0 && QFile::exists(dir.filePath("operator.bmp"));
  }));
  modules.stop();
}

// Another program puts a link to a file outside at the name a remote
// caller's snapshot takes, and takes it away again, while the snapshots
// run: the file the link leads to is never written, whichever moment the
// link appears between the name's check and the write.
TEST(Snapshots, ARemoteSnapshotNeverWritesThroughALinkPutAtItsName) {
  QTemporaryDir dir, outside;
  Store::get().settings.recording.folder = dir.path().toStdString();
  auto& o = Outputs::get();
  const auto restore = qScopeGuard([&o] { o.hooks.readPicture = nullptr; });
  o.hooks.readPicture = [](const ViewKind&, std::vector<std::uint8_t>& rgba, int& w, int& h) {
    w = 16;
    h = 16;
    rgba.assign(std::size_t(w) * h * 4, 200);
    return true;
  };
  const QString kept = outside.filePath("kept.bmp");
  ASSERT_TRUE(test::writeFile(kept, "the user's own file"));
  const QString named = dir.filePath("race.bmp");
  std::atomic<bool> stop{false};
  std::atomic<int> links{0};
  std::thread planter([&] {
    while (!stop) {
      QFile::remove(named);
      if (QFile::link(kept, named)) ++links;
      QFile::remove(named);
    }
  });
  int taken = 0;
  for (int i = 0; (i < 2000 || links < 100 || taken == 0) && i < 30000; ++i) {
    try {
      o.snapshot("", "race.bmp", true);
      ++taken;
    } catch (const ApiError&) {
    }
    // Pictures land under numbered names beside a file found at the name:
    // they are cleared once written, so each snapshot asks for the same name.
    test::processPending();
    for (const QString& other : QDir(dir.path()).entryList({"race *.bmp"}, QDir::Files))
      QFile::remove(dir.filePath(other));
  }
  stop = true;
  planter.join();
  ASSERT_TRUE(test::waitFor([&] {
    test::processPending();
    return pendingWriteBytes(dir.path()) == 0;
  }));
  EXPECT_GT(taken, 0);
  EXPECT_TRUE(test::readFile(kept) == "the user's own file") << "a picture went through the link";
}
