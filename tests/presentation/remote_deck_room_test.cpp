// The room converted decks take: remote callers' folders are marked and
// held while shown, and past the bound the least recently used folders no
// input holds go, never the operator's; an operator's deck changed on disk
// leaves no folder of its earlier version behind.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "deck_fixture.h"
#include "sources/presentation/remote_deck_room.h"
#include "sources/presentation/slide_loader.h"
#include "test_support.h"

namespace brv::presentation {
namespace {

// A folder of `bytes` bytes below `root`, marked as a remote caller's used
// `age` seconds ago when `remote`.
QString deckFolder(const QString& root, const QString& name, int bytes, bool remote, int age) {
  const QString folder = root + "/" + name;
  QDir().mkpath(folder + "/builtin1");
  EXPECT_TRUE(test::writeFile(folder + "/builtin1/Slide1.png", QByteArray(bytes, 'x')));
  if (remote) {
    markRemoteDeckFolder(folder);
    QFile mark(folder + "/.remote-deck");
    EXPECT_TRUE(mark.open(QIODevice::ReadWrite));
    EXPECT_TRUE(mark.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                                 QFileDevice::FileModificationTime));
  }
  return folder;
}

TEST(RemoteDeckRoom, TheLeastRecentlyUsedUnheldRemoteFoldersGoPastTheBound) {
  QTemporaryDir dir;
  const QString root = dir.path();
  const QString held = deckFolder(root, "held", 3000, true, 400);
  const QString oldest = deckFolder(root, "oldest", 3000, true, 300);
  const QString older = deckFolder(root, "older", 3000, true, 200);
  const QString newest = deckFolder(root, "newest", 3000, true, 100);
  const QString operators = deckFolder(root, "operators", 10000, false, 0);
  std::shared_ptr<void> hold = holdDeckFolder(held);

  trimRemoteDeckFolders(root, 7000);
  EXPECT_TRUE(QFileInfo(held).isDir());
  EXPECT_FALSE(QFileInfo(oldest).exists());
  EXPECT_FALSE(QFileInfo(older).exists());
  EXPECT_TRUE(QFileInfo(newest + "/builtin1/Slide1.png").isFile());
  hold.reset();
  trimRemoteDeckFolders(root, 0);
  EXPECT_FALSE(QFileInfo(held).exists());
  EXPECT_FALSE(QFileInfo(newest).exists());
  EXPECT_TRUE(QFileInfo(operators + "/builtin1/Slide1.png").isFile());
}

// A remote caller's converted deck comes back marked and held; the
// operator's is held but not marked.
TEST(RemoteDeckRoom, ARemoteCallersDeckIsMarkedAndHeld) {
  QTemporaryDir dir;
  const QString deck = dir.filePath("deck.pptx");
  test::DeckRecipe recipe;
  recipe.slides = {test::slideXml(test::rectShape(2, 0, 0, 12192000, 6858000, "FF0000"))};
  ASSERT_TRUE(test::writeDeck(deck, recipe));
  ConvertOptions options;  // the built-in renderer only
  for (const bool remote : {true, false}) {
    const QString root = dir.filePath(remote ? "remote" : "local");
    const auto job = std::make_shared<LoadJob>();
    loadPresentation(job, deck, root, options,
                     remote ? std::optional(QStringList{dir.path()}) : std::nullopt);
    ASSERT_TRUE(job->result.error.isEmpty()) << job->result.error.toStdString();
    ASSERT_FALSE(job->result.slideDir.isEmpty());
    const QString folder = QFileInfo(job->result.slideDir).path();
    EXPECT_EQ(QFileInfo(folder + "/.remote-deck").isFile(), remote);
    EXPECT_NE(job->result.folderHold, nullptr);
    // Held, it survives any bound.
    trimRemoteDeckFolders(root, 0);
    EXPECT_TRUE(QFileInfo(job->result.slideDir).isDir()) << remote;
  }
}

// A deck changed on disk is converted into a folder of its own; the folder
// of the earlier version goes once no input shows it any more, and another
// deck's folder stays.
TEST(RemoteDeckRoom, TheFolderOfADecksEarlierVersionGoes) {
  QTemporaryDir dir;
  const QString root = dir.filePath("cache");
  const QString deck = dir.filePath("deck.pptx");
  const QString other = dir.filePath("other.pptx");
  const auto write = [](const QString& path, const char* colour, int ageSeconds) {
    test::DeckRecipe recipe;
    recipe.slides = {test::slideXml(test::rectShape(2, 0, 0, 12192000, 6858000, colour))};
    ASSERT_TRUE(test::writeDeck(path, recipe));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
  };
  const auto load = [&](const QString& path) {
    const auto job = std::make_shared<LoadJob>();
    loadPresentation(job, path, root, ConvertOptions{}, std::nullopt);
    EXPECT_TRUE(job->result.error.isEmpty()) << job->result.error.toStdString();
    return std::move(job->result);
  };
  write(other, "0000FF", 300);
  SlideSet otherSet = load(other);
  write(deck, "FF0000", 200);
  SlideSet first = load(deck);
  const QString firstFolder = QFileInfo(first.slideDir).path();
  write(deck, "00FF00", 100);
  SlideSet second = load(deck);
  const QString secondFolder = QFileInfo(second.slideDir).path();
  ASSERT_NE(firstFolder, secondFolder);
  EXPECT_TRUE(QFileInfo(first.slideDir).isDir()) << "still shown by an input";
  first = SlideSet();
  EXPECT_FALSE(QFileInfo(firstFolder).exists());
  // Shown by none, the earlier version's folder goes at once.
  second = SlideSet();
  write(deck, "FFFF00", 50);
  const SlideSet third = load(deck);
  EXPECT_FALSE(QFileInfo(secondFolder).exists());
  EXPECT_TRUE(QFileInfo(third.slideDir).isDir());
  EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
  EXPECT_TRUE(QFileInfo(otherSet.slideDir).isDir());
}

// What a show taken back converted for remote callers goes: at once where
// nothing holds it, when its last hold goes where something does; the
// folders the show on air uses and the operator's stay.
TEST(RemoteDeckRoom, TheRemoteFoldersAShowTakenBackLeftGo) {
  QTemporaryDir dir;
  const QString root = dir.filePath("cache");
  const auto folder = [&](const char* name, bool remote) {
    const QString path = root + "/" + name;
    QDir().mkpath(path + "/builtin1");
    test::writeFile(path + "/builtin1/Slide1.png", "x");
    if (remote) markRemoteDeckFolder(path);
    return path;
  };
  const QString unused = folder("unused", true);
  const QString held = folder("held", true);
  const QString onAir = folder("onair", true);
  const QString operators = folder("operators", false);
  std::shared_ptr<void> hold = holdDeckFolder(held);
  removeUnusedRemoteDeckFolders(root, {onAir});
  EXPECT_FALSE(QFileInfo::exists(unused));
  EXPECT_TRUE(QFileInfo(held).isDir()) << "still held by an input on its way out";
  EXPECT_TRUE(QFileInfo(onAir).isDir());
  EXPECT_TRUE(QFileInfo(operators).isDir());
  hold.reset();
  EXPECT_FALSE(QFileInfo::exists(held));
  EXPECT_TRUE(QFileInfo(onAir).isDir());
}

}  // namespace
}  // namespace brv::presentation
