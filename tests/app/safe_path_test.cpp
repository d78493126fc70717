#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

#include "app/paths.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "test_support.h"

using namespace brv;

// Every kind of file that is not a regular one is refused by name, in both
// directions, before anything opens it.
TEST(SafePath, OnlyRegularFilesPass) {
  QTemporaryDir dir;
  const auto path = [&](const char* name) { return dir.filePath(name); };
  ASSERT_TRUE(test::writeFile(path("plain.txt"), "bytes"));
  ASSERT_TRUE(QDir().mkdir(path("folder")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(path("plain.txt"), path("link")));
  ASSERT_TRUE(QFile::link("/dev/null", path("device link")));
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketPath = QFile::encodeName(path("sock"));
  ASSERT_LT(static_cast<size_t>(socketPath.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    QString file;
    const char* reading;  // refusal; "" passes
    const char* writing;
  } cases[] = {
      {path("plain.txt"), "", ""},
      {path("link"), "", ""},
      {path("missing"), "No such file or directory", ""},
      {path("folder"), "a folder", "a folder"},
      {path("pipe"), "a FIFO (a named pipe), not a regular file",
       "a FIFO (a named pipe), not a regular file"},
      {"/dev/null", "a device, not a regular file", "a device, not a regular file"},
      {path("device link"), "a device, not a regular file", "a device, not a regular file"},
      {path("sock"), "a socket, not a regular file", "a socket, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    EXPECT_EQ(checkPathForReading(c.file, PathCaller::Local).refusal, c.reading);
    EXPECT_EQ(checkPathForWriting(c.file, PathCaller::Local).refusal, c.writing);
  }
  QString reason;
  EXPECT_FALSE(readRegularFile(path("pipe"), 1024, &reason)) << "a FIFO would block the reader";
  EXPECT_EQ(reason, "a FIFO (a named pipe), not a regular file");
  ::close(s);
}

// A remote caller's paths on a home, Documents and data folder of their own.
class SafePathRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home() + "/.config"));
    Paths::setDataDirOverride(data());
    for (const QString& folder :
         {docs() + "/Brivane", outside() + "/deep/sub", data(), home() + "/.ssh"})
      ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& file :
         {docs() + "/show.txt", outside() + "/shadow", outside() + "/deep/x.txt",
          data() + "/credentials.json", home() + "/.ssh/id_rsa"})
      ASSERT_TRUE(test::writeFile(file, "secret"));
    ASSERT_TRUE(QFile::link(outside() + "/deep/sub", docs() + "/Brivane/lnk"));
    ASSERT_TRUE(QFile::link(outside() + "/deep/sub", docs() + "/lnk"));
  }
  void TearDown() override {
    Paths::setDataDirOverride({});
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
  }
  QString home() const { return root.path() + "/home"; }
  QString docs() const { return home() + "/Documents"; }
  QString data() const { return root.path() + "/data"; }
  QString outside() const { return root.path() + "/outside"; }

  QTemporaryDir root;
  QByteArray savedHome, savedConfig;
};

// The kernel follows a link before the ".." after it: "Brivane/lnk/../x"
// is written beside the link's target, not in Brivane, though it cleans to
// a name in Brivane.
TEST_F(SafePathRemote, ALinkFollowedByDotDotIsRefusedWhereverItCleansTo) {
  struct Case {
    QString path;
    PathAccess access;
    bool ok;
  } cases[] = {
      {docs() + "/Brivane/x.brvp", PathAccess::Write, true},
      {docs() + "/Brivane/lnk/../x.brvp", PathAccess::Write, false},
      {docs() + "/Brivane/lnk/../../Brivane/x.brvp", PathAccess::Write, false},
      {docs() + "/show.txt", PathAccess::Read, true},
      {docs() + "/lnk/../x.txt", PathAccess::Read, false},
      {docs() + "/lnk/../../Documents/show.txt", PathAccess::Read, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const QStringList folders =
        c.access == PathAccess::Write ? remoteWriteFolders() : remoteDefaultFolders();
    EXPECT_EQ(checkRemotePath(c.path, c.access, folders).ok(), c.ok);
  }
  EXPECT_FALSE(QFileInfo::exists(outside() + "/deep/x.brvp"));
}

// "/", the home folder, a folder holding it and the data folder are never a
// folder a remote caller may use, whoever names them; a folder below the
// home folder or inside the data folder still is.
TEST_F(SafePathRemote, RootHomeAndTheDataFolderAreNeverARemoteFolder) {
  ASSERT_TRUE(QDir().mkpath(data() + "/history"));
  ASSERT_TRUE(test::writeFile(data() + "/history/v1.txt", "kept"));
  struct Case {
    QStringList folders;
    QString path;
    bool ok;
  } cases[] = {
      {{"/"}, outside() + "/shadow", false},
      {{home()}, home() + "/.ssh/id_rsa", false},
      {{home()}, docs() + "/show.txt", false},
      {{root.path()}, outside() + "/shadow", false},  // holds the home folder
      {{data()}, data() + "/credentials.json", false},
      {{data()}, data() + "/history/v1.txt", false},
      {{data() + "/history"}, data() + "/history/v1.txt", true},
      {{outside()}, outside() + "/shadow", true},
      {{docs()}, docs() + "/show.txt", true},
      {{"/", home(), docs()}, docs() + "/show.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.folders.join(",") + " " + c.path).toStdString());
    EXPECT_EQ(checkRemotePath(c.path, PathAccess::Read, c.folders).ok(), c.ok);
    EXPECT_EQ(insideRemoteFolders(c.path, c.folders), c.ok);
  }
}

// An entry of the web settings' folders is refused with the reason when it
// names no folder a remote caller may use, and a refusal lists only the
// folders that are used.
TEST_F(SafePathRemote, AFolderEntryThatIsNoneIsRefusedAndNeverListed) {
  struct Case {
    std::string entry;
    const char* refused;  // empty: taken
  } cases[] = {
      {"Documents", ""},
      {"Recordings", ""},
      {outside().toStdString(), ""},
      {"~/Documents", ""},
      {(outside() + "/not yet made").toStdString(), ""},
      {"/", "\"/\" is never open to remote callers"},
      {"~/", "is never open to remote callers"},
      {home().toStdString(), "is never open to remote callers"},
      {root.path().toStdString(), "is never open to remote callers"},
      {data().toStdString(), "is never open to remote callers"},
      {"shows", "\"shows\" is not a folder"},
      {(outside() + "/shadow").toStdString(), "is a file, not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const QString why = remoteFolderEntryRefusal(c.entry);
    EXPECT_EQ(why.isEmpty(), !*c.refused) << why.toStdString();
    EXPECT_TRUE(why.contains(c.refused)) << why.toStdString();
  }
  const PathCheck check =
      checkRemotePath(outside() + "/shadow", PathAccess::Read, {"/", docs(), home()});
  ASSERT_FALSE(check.ok());
  EXPECT_TRUE(check.refusal.endsWith("(" + docs() + ")")) << check.refusal.toStdString();
  QString reason;
  EXPECT_LT(openRemoteFileForReading(outside() + "/shadow", {"/", docs()}, &reason), 0);
  EXPECT_TRUE(reason.endsWith("(" + docs() + ")")) << reason.toStdString();
}

// With Documents set to the home folder, as xdg-user-dirs does when the
// folder was removed, a remote caller reads nothing of the home folder.
TEST_F(SafePathRemote, DocumentsThatAreTheHomeOpenNothing) {
  ASSERT_TRUE(test::writeFile(home() + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME\"\n"));
  ASSERT_EQ(QDir(Paths::documents()).canonicalPath(), QDir(home()).canonicalPath());
  for (const QString& path : {home() + "/.ssh/id_rsa", docs() + "/show.txt"}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(checkRemotePath(path, PathAccess::Read, remoteDefaultFolders()).ok());
    EXPECT_FALSE(remoteMayRead(path));
  }
  test::WarningLog log;
  warnWhenDocumentsIsHome();
  warnWhenDocumentsIsHome();
  // Once in the life of the process: a second run of this test in the same
  // process (--gtest_repeat) finds it said already.
  static int warnings = 0;
  warnings += log.count("Documents is the home folder");
  EXPECT_EQ(warnings, 1);
}

// A folder of pictures: one of the folders itself or one below it, never a
// link out of them; the folders the web settings name, by word or path.
TEST_F(SafePathRemote, FoldersOfPicturesAndTheFoldersTheSettingsName) {
  ASSERT_TRUE(QDir().mkpath(docs() + "/pics"));
  struct Case {
    QString path;
    bool ok;
  } cases[] = {
      {docs() + "/pics", true},
      {docs(), true},
      {docs() + "/show.txt", true},
      {docs() + "/lnk", false},
      {outside() + "/deep", false},
      {docs() + "/pics/../pics", false},
      {data(), false},
      {docs() + "/missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(checkRemotePath(c.path, PathAccess::ReadFolder, remoteDefaultFolders()).ok(), c.ok);
  }
  Store::get().settings.web.remoteFolders = {"Documents", (outside() + "/deep").toStdString(),
                                             "~/.ssh", "relative", "Nowhere"};
  EXPECT_EQ(remoteDefaultFolders(), (QStringList{docs(), outside() + "/deep", home() + "/.ssh"}));
  EXPECT_TRUE(
      checkRemotePath(outside() + "/deep/x.txt", PathAccess::Read, remoteDefaultFolders()).ok());
  Store::get().settings.web.remoteFolders = WebSettings{}.remoteFolders;
}
