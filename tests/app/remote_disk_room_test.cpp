// The free space remote callers' writes leave on the disk: a write that
// would leave less than the floor is refused with an answer that names it,
// a bundle counted with the media it would hold. The floor is raised to
// near the disk's free space, so nothing is written to reach it.
#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>

#include "app/remote_disk_room.h"
#include "app/store.h"
#include "state/production_state.h"
#include "test_support.h"

namespace brv {
namespace {

TEST(RemoteDiskRoom, AWriteThatLeavesLessThanTheFloorIsRefused) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The disk as the system tells it, not the test programs' disk with room.
  setFreeSpaceProbe({});
  const auto roomy = qScopeGuard([] { setFreeSpaceProbe(test::diskWithRoom); });
  // The floors are fractions of the free space, so that a nearly full disk
  // tests as well as an empty one; other programs' writes move it by far
  // less than a quarter while the test runs.
  const qint64 freeMB = QStorageInfo(dir.path()).bytesAvailable() / (1000 * 1000);
  if (freeMB < 100) GTEST_SKIP() << "the test needs 100 MB free, the disk has " << freeMB;
  // A media file of half the free space that takes no room on the disk.
  const qint64 clipMB = freeMB / 2;
  const QString clip = dir.filePath("clip.mp4");
  {
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(clipMB * 1000 * 1000));
  }
  Store& store = Store::get();
  // The floor goes back as it was: a later test of this process saves with it.
  const int keptFloor = store.settings.web.remoteFreeSpaceMB;
  const auto restore = qScopeGuard([&store, keptFloor] {
    store.settings.web.remoteFreeSpaceMB = keptFloor;
    store.production.inputs.clear();
  });
  InputState video;
  video.key = "11111111-1111-4111-8111-111111111111";
  video.type = "Video";
  video.source.path = clip.toStdString();
  store.production.inputs = {video};
  const QString preset = dir.filePath("show.brvp");
  const QString bundle = dir.filePath("show.brvpz");
  struct Case {
    qint64 floorMB;
    bool presetRefused;
    bool bundleRefused;
  } cases[] = {
      {0, false, false},              // no floor
      {1, false, false},              // the disk has room for all
      {freeMB / 4, false, false},     // the media leave a quarter above the floor
      {freeMB * 3 / 4, false, true},  // the media do not fit above the floor
      {freeMB + 1000, true, true},    // the disk is below the floor already
  };
  for (const Case& c : cases) {
    store.settings.web.remoteFreeSpaceMB = int(c.floorMB);
    const QString presetWhy = remoteWriteRoomRefusal(preset);
    const QString bundleWhy = remoteWriteRoomRefusal(bundle);
    EXPECT_EQ(!presetWhy.isEmpty(), c.presetRefused) << c.floorMB;
    EXPECT_EQ(!bundleWhy.isEmpty(), c.bundleRefused) << c.floorMB;
    if (c.bundleRefused) {
      EXPECT_TRUE(bundleWhy.contains(QString::number(c.floorMB) + " MB free"))
          << bundleWhy.toStdString();
    }
  }
  // A folder that is not there yet is judged by the disk it will be made on.
  store.settings.web.remoteFreeSpaceMB = int(freeMB + 1000);
  EXPECT_FALSE(remoteWriteRoomRefusal(dir.filePath("new/folder/show.brvp")).isEmpty());
}

// A write accepted for the disk and not done yet is as good as written:
// the room above the floor it leaves is what the next write is judged by,
// until it is done.
TEST(RemoteDiskRoom, WritesOnTheirWayTakeTheirRoom) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  setFreeSpaceProbe([](const QString&) { return std::int64_t(1'024'000'000 + 4'000'000); });
  const auto roomy = qScopeGuard([] { setFreeSpaceProbe(test::diskWithRoom); });
  Store& store = Store::get();
  const int keptFloor = store.settings.web.remoteFreeSpaceMB;
  const auto restore =
      qScopeGuard([&store, keptFloor] { store.settings.web.remoteFreeSpaceMB = keptFloor; });
  store.settings.web.remoteFreeSpaceMB = 1024;
  const QString csv = dir.filePath("export.csv");
  EXPECT_TRUE(remoteWriteRoomRefusal(csv, 1'000'000).isEmpty());
  {
    const PendingWrite onItsWay(dir.filePath("show.brvp"), 3'500'000);
    EXPECT_TRUE(remoteWriteRoomRefusal(csv, 1'000'000).contains("1024 MB free"));
  }
  EXPECT_TRUE(remoteWriteRoomRefusal(csv, 1'000'000).isEmpty());
}

}  // namespace
}  // namespace brv
