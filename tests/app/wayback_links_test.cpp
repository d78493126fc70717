// The way back's store follows no link: a manifest, a part, the index, the
// writers' lock or a folder of the store planted as a symbolic link to
// something outside the data folder leaves that outside as it was, through
// the store's open, its tidying, a state written and read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/room.h"
#include "app/wayback/wayback_store.h"
#include "test_support.h"

using namespace brv;
using nlohmann::json;

namespace {

const QByteArray kRest = R"({"state":{"title":"kept"}})";

std::string hashOf(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

int modeOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

bool isLink(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Every file of `folder` with its bytes and mode.
std::map<QString, std::pair<QByteArray, int>> filesOf(const QString& folder) {
  std::map<QString, std::pair<QByteArray, int>> all;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    all[name] = {test::readFile(folder + "/" + name), modeOf(folder + "/" + name)};
  return all;
}

}  // namespace

TEST(WaybackLinks, NothingOutsideTheStoreIsTouchedThroughAPlantedLink) {
  const QString part = QString::fromStdString(hashOf(kRest));
  struct Case {
    const char* name;
    QString link;  // in the store's folder
    bool toFolder;
    bool writes;  // the store still writes a state
  } cases[] = {
      {"a manifest", "states/latest.json", false, true},
      {"a part", "parts/" + part.left(2) + "/" + part, false, true},
      {"the index", "index", false, true},
      {"the writers' lock", "writers.lock", false, true},
      {"the states' folder", "states", true, false},
      {"the parts' folder", "parts", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir data, outside;
    const QString folder = data.path() + "/wayback";
    // A user's files outside, one of them named as a manifest would be and
    // one empty, as a kill leaves a manifest.
    ASSERT_TRUE(test::writeFile(outside.path() + "/my-notes.json", "the user's notes"));
    ASSERT_TRUE(test::writeFile(outside.path() + "/empty.json", ""));
    ASSERT_TRUE(test::writeFile(outside.path() + "/target.txt", "the user's file"));
    for (const QString& name : QDir(outside.path()).entryList(QDir::Files))
      ::chmod(QFile::encodeName(outside.path() + "/" + name).constData(), 0644);
    const auto before = filesOf(outside.path());

    const QString at = folder + "/" + c.link;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(at).absolutePath()));
    ASSERT_TRUE(QFile::link(c.toFolder ? outside.path() : outside.path() + "/target.txt", at));

    const test::WarningLog log;
    QString why;
    bool committed = false;
    QString probe;
    {
      WaybackStore store(folder);
      store.tidy();
      const std::string rest = store.put(kRest, &why);
      if (!rest.empty())
        committed = store.commit(
            "latest", json{{"rest", rest}, {"inputs", json::array()}, {"ext", json::object()}},
            &why);
      if (committed) {
        EXPECT_TRUE(store.read("latest"));
      }
      probe = store.probeWrites();
      // A state of the store removed again.
      if (committed) store.remove("latest");
      store.tidy();
    }
    EXPECT_EQ(filesOf(outside.path()), before) << "outside the data folder";
    EXPECT_EQ(committed, c.writes) << why.toStdString();
    if (c.writes) {
      EXPECT_EQ(probe, QString());
    } else {
      EXPECT_FALSE(probe.isEmpty());
      EXPECT_TRUE(isLink(at)) << "the link is left as it was";
      EXPECT_GE(log.count("is no folder of the store's"), 1);
    }
  }
}

// The start's clean-up removes the empty and unreadable manifests a stop
// left, by the store's own names only: a user's files in the states'
// folder stay.
TEST(WaybackLinks, TheCleanUpRemovesOnlyTheStoresOwnNames) {
  QTemporaryDir data;
  const QString states = data.path() + "/wayback/states/";
  ASSERT_TRUE(QDir().mkpath(states));
  const std::map<QString, QByteArray> user = {{"my-notes.json", "the user's notes"},
                                              {"empty.json", ""}};
  for (const auto& [name, bytes] : user) ASSERT_TRUE(test::writeFile(states + name, bytes));
  ASSERT_TRUE(test::writeFile(states + "20260501-100001-000.json", ""));
  ASSERT_TRUE(test::writeFile(states + "20260501-100002-000-version.json", "{\"torn"));
  const test::WarningLog log;
  WaybackStore(data.path() + "/wayback").tidy();
  EXPECT_EQ(QDir(states).entryList(QDir::Files), QStringList({"empty.json", "my-notes.json"}));
  for (const auto& [name, bytes] : user) EXPECT_EQ(test::readFile(states + name), bytes);
  EXPECT_EQ(log.count("is no state of the store's and is left"), 2);
}

// The program's own store on a states' folder that is a link: a remote
// caller's change after the operator's act is refused with the cause, and
// the checkpoint asked for anyway writes nothing through the link.
TEST(WaybackLinks, AStatesFolderThatIsALinkKeepsNothingAndRefusesTheChange) {
  QTemporaryDir data, outside;
  Paths::setDataDirOverride(data.path());
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  const auto restore = qScopeGuard([] {
    waitForCheckpoints();
    resetCheckpoints();
  });
  ASSERT_TRUE(test::writeFile(outside.path() + "/my-notes.json", "the user's notes"));
  ASSERT_TRUE(QDir().mkpath(data.path() + "/wayback"));
  ASSERT_TRUE(QFile::link(outside.path(), data.path() + "/wayback/states"));
  const auto before = filesOf(outside.path());
  resetCheckpoints();
  Store& store = Store::get();
  store.production = ProductionState();
  InputState in;
  in.key = "a";
  in.title = "operator's";
  store.production.inputs.push_back(in);
  EXPECT_EQ(wayBackWriteRefusal(WayBackChange::Edit),
            "the way back cannot write (" + errnoWords(ELOOP) + ")");
  checkpointBeforeRemoteChange();
  waitForCheckpoints();
  test::processPending();
  EXPECT_EQ(filesOf(outside.path()), before);
  EXPECT_TRUE(isLink(data.path() + "/wayback/states"));
}
