// The start's clean-up removes the new files writes a stop cut short left
// in the way back's store, by the names the store gives them, once their
// writer cannot be at work on them; a living writer's, a link of such a
// name, a user's file and anything outside the store stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <ctime>
#include <map>
#include <set>

#include "app/wayback/wayback_store.h"
#include "app/wayback/wayback_store_files.h"
#include "test_support.h"

using namespace brv;

namespace {

// No process has this number: it is above any system's pid_max.
const QString kDead = "999999999";

void setAge(const QString& path, std::time_t seconds) {
  const timespec at{std::time(nullptr) - seconds, 0};
  const timespec times[2] = {at, at};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
            0);
}

// Every file and link under `folder`, by its path within it.
std::set<std::string> everythingIn(const QString& folder) {
  std::set<std::string> all;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) all.insert(QDir(folder).relativeFilePath(it.next()).toStdString());
  return all;
}

}  // namespace

TEST(WaybackLeftovers, TheCleanUpRemovesOnlyTheStoresOwnLeftoversOfGoneWriters) {
  QTemporaryDir data, outside;
  const QString store = data.path() + "/wayback";
  const QString hash = "ab" + QString(62, 'c');
  ASSERT_TRUE(QDir().mkpath(store + "/states"));
  ASSERT_TRUE(QDir().mkpath(store + "/parts/ab"));
  const QString live = QString::number(::getppid());
  const QString own = QString::number(::getpid());
  constexpr std::time_t kMinutes = 2 * 60, kHours = 2 * 60 * 60;
  struct Planted {
    const char* why;
    QString path;  // within the data folder
    std::time_t age;
    bool removed;
  } planted[] = {
      {"a checkpoint's, its writer gone",
       "wayback/states/.20260501-100001-000.json." + kDead + "-3.new", kMinutes, true},
      {"a version's, its writer gone",
       "wayback/states/.20260501-100002-000-version-remote.json." + kDead + "-4.new", kMinutes,
       true},
      {"a part's, its writer gone", "wayback/parts/ab/." + hash + "." + kDead + "-1.new", kMinutes,
       true},
      {"the index's, its writer gone", "wayback/.index." + kDead + "-2.new", kMinutes, true},
      {"a probe's, its writer gone", "wayback/states/.probe-" + kDead, kMinutes, true},
      {"a probe's new file, its writer gone",
       "wayback/parts/..probe-" + kDead + "." + kDead + "-9.new", kMinutes, true},
      {"this process's number, a number it never gave",
       "wayback/states/.last.json." + own + "-999999999.new", kMinutes, true},
      {"a living writer's", "wayback/states/.latest-2.json." + live + "-4.new", kMinutes, false},
      {"a living writer's probe", "wayback/states/.probe-" + live, kMinutes, false},
      {"a living number's, older than any write", "wayback/states/.latest.json." + live + "-5.new",
       kHours, true},
      {"a gone writer's, just written", "wayback/states/.last-2.json." + kDead + "-6.new", 0,
       false},
      // Not the store's names, or not where the store writes them.
      {"a user's file named after no state", "wayback/states/.my-notes.json." + kDead + "-1.new",
       kHours, false},
      {"a number with a leading zero", "wayback/states/.latest.json." + kDead + "-01.new", kHours,
       false},
      {"no new file's name", "wayback/states/latest.json." + kDead + "-1.new", kHours, false},
      {"a part in another part's folder",
       "wayback/parts/ab/.cd" + QString(62, 'c') + "." + kDead + "-1.new", kHours, false},
      {"a manifest's name among the parts", "wayback/parts/ab/.latest.json." + kDead + "-1.new",
       kHours, false},
      {"a settings file's name", "wayback/.settings.json." + kDead + "-1.new", kHours, false},
      {"the data folder's own", ".last.brvp." + kDead + "-1.new", kHours, false},
  };
  for (const Planted& p : planted) {
    ASSERT_TRUE(test::writeFile(data.path() + "/" + p.path, "a stop cut this short")) << p.why;
    setAge(data.path() + "/" + p.path, p.age);
  }
  // A link of a leftover's name, to a file outside.
  ASSERT_TRUE(test::writeFile(outside.path() + "/target.txt", "the user's file"));
  const QString link = "wayback/states/.latest.json." + kDead + "-8.new";
  ASSERT_TRUE(QFile::link(outside.path() + "/target.txt", data.path() + "/" + link));
  setAge(data.path() + "/" + link, kHours);

  std::set<std::string> expected = everythingIn(data.path());
  int removed = 0;
  for (const Planted& p : planted)
    if (p.removed) removed += expected.erase(p.path.toStdString()) ? 1 : 0;

  const test::WarningLog log(true);
  WaybackStore(store).tidy();
  std::set<std::string> left = everythingIn(data.path());
  // What the tidy itself writes.
  left.erase("wayback/index");
  left.erase("wayback/writers.lock");
  for (const Planted& p : planted)
    EXPECT_EQ(!left.contains(p.path.toStdString()), p.removed) << p.why;
  EXPECT_EQ(left, expected);
  EXPECT_EQ(QFileInfo(data.path() + "/" + link).symLinkTarget(), outside.path() + "/target.txt");
  EXPECT_EQ(test::readFile(outside.path() + "/target.txt"), "the user's file");
  EXPECT_EQ(log.count(QString("Way back: %1 temporary files of writes a stop cut short were "
                              "removed")
                          .arg(removed)),
            1);
  EXPECT_EQ(log.count("is no file of the store's"), 1) << "the link";
}

// The names the clean-up looks for are those the store's writes make.
TEST(WaybackLeftovers, AWritesNewFileIsNamedAsTheCleanUpReadsIt) {
  QTemporaryDir data;
  const QString target = data.path() + "/latest.json";
  std::optional<StoreNewFile> seen;
  setStoreFileFault([&](StoreFileStep step, const QString& path) {
    if (step != StoreFileStep::Rename || path != target) return 0;
    for (const QString& file : QDir(data.path()).entryList(QDir::Files | QDir::Hidden))
      if (file.startsWith(".")) seen = storeNewFileOf(file);
    return 0;
  });
  const auto restore = qScopeGuard([] { setStoreFileFault({}); });
  ASSERT_TRUE(writeStoreFile(target, "{}"));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->name, "latest.json");
  EXPECT_EQ(seen->pid, ::getpid());
  EXPECT_FALSE(storeWriterGone(seen->pid, seen->number)) << "this process's own";
  EXPECT_TRUE(storeWriterGone(seen->pid, seen->number + 1)) << "a number it never gave";
}

// A new file an earlier process of the same number left under the name a
// write takes next does not fail that write.
TEST(WaybackLeftovers, AWriteTakesTheNextNameWhenAnEarlierProcessLeftItsOwn) {
  QTemporaryDir data;
  const QString target = data.path() + "/index";
  // Which number this process gives next: one more than its last.
  std::optional<StoreNewFile> seen;
  setStoreFileFault([&](StoreFileStep step, const QString&) {
    if (step == StoreFileStep::Rename)
      for (const QString& file : QDir(data.path()).entryList(QDir::Files | QDir::Hidden))
        if (file.startsWith(".")) seen = storeNewFileOf(file);
    return 0;
  });
  const auto restore = qScopeGuard([] { setStoreFileFault({}); });
  ASSERT_TRUE(writeStoreFile(target, "first"));
  ASSERT_TRUE(seen);
  const QString next = QString(".index.%1-%2.new").arg(::getpid()).arg(seen->number + 1);
  ASSERT_TRUE(test::writeFile(data.path() + "/" + next, "an earlier process's"));
  EXPECT_TRUE(writeStoreFile(target, "second"));
  EXPECT_EQ(test::readFile(target), "second");
  EXPECT_EQ(test::readFile(data.path() + "/" + next), "an earlier process's");
}
