/*
 * Checks where secrets land: the file back end alone, in the data folder, and CredentialStore with
 * a primary back end and that file as its fallback. The fixture gives each test a data folder of
 * its own and collects Qt's warnings, so a test can look at the file on disk and at what was
 * logged. MemoryBackend plays the primary and can be switched to refusing in the middle of a test.
 * The last test changes the session's environment variables and puts them back itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>

#include "app/credentials/credential_store.h"
#include "app/credentials/file_credentials.h"
#include "app/credentials/secret_service_credentials.h"
#include "app/paths.h"
#include "test_support.h"

using namespace brv;

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Gives the permission bits alone, without the file type, or -1 when stat fails, which equals no
// mode a test expects.
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return st.st_mode & 0777;
}

// A back end kept in memory that can be told to refuse writes, standing in
// for a keyring that says no.
class MemoryBackend : public CredentialBackend {
 public:
  bool refuseWrites = false;
  std::map<std::string, std::string> values;

  std::string name() const override { return "keyring"; }
  std::optional<std::string> read(const std::string& item) override {
    auto it = values.find(item);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool write(const std::string& item, const std::string& value) override {
    if (refuseWrites) return false;
    values[item] = value;
    return true;
  }
  bool remove(const std::string& item) override {
    values.erase(item);
    return true;
  }
  std::vector<std::string> items() override {
    std::vector<std::string> names;
    for (const auto& [name, value] : values) names.push_back(name);
    return names;
  }
};

// File-wide because a Qt message handler is a plain function and can't carry the fixture; SetUp
// clears it so no test counts an earlier one's warnings.
brv::test::LockedLines warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) warnings << text;
}

struct CredentialsFixture : ::testing::Test {
  QTemporaryDir dir;
  QtMessageHandler previous = nullptr;
  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    warnings.clear();
    previous = qInstallMessageHandler(collectWarnings);
  }
  // The handler is process-wide: left in place, it would swallow the messages of the tests that
  // follow.
  void TearDown() override { qInstallMessageHandler(previous); }
};

}  // namespace

TEST_F(CredentialsFixture, FileBackendKeepsItemsOwnerOnly) {
  FileCredentials file;
  EXPECT_EQ(file.read("web.password"), std::nullopt);
  EXPECT_TRUE(file.remove("web.password")) << "removing what is not there succeeds";

  ASSERT_TRUE(file.write("web.password", "hunter2"));
  ASSERT_TRUE(file.write("preset.inputs.k.srt.passphrase", "ünïcode pass"));
  EXPECT_EQ(file.read("web.password"), "hunter2");
  EXPECT_EQ(file.read("preset.inputs.k.srt.passphrase"), "ünïcode pass");
  EXPECT_EQ(modeOf(FileCredentials::path()), 0600) << "only the owner may read the secrets";

  ASSERT_TRUE(file.write("web.password", "changed"));
  EXPECT_EQ(file.read("web.password"), "changed");
  ASSERT_TRUE(file.remove("web.password"));
  EXPECT_EQ(file.read("web.password"), std::nullopt);
  EXPECT_EQ(file.items(), std::vector<std::string>{"preset.inputs.k.srt.passphrase"});
}

TEST_F(CredentialsFixture, FileBackendNarrowsAWiderFile) {
  ASSERT_TRUE(test::writeFile(FileCredentials::path(), R"({"web.password": "x"})"));
  QFile::setPermissions(FileCredentials::path(),
                        kOwnerOnly | QFileDevice::ReadOther | QFileDevice::ReadGroup);
  FileCredentials file;
  // Reading is enough to narrow the file: no write comes between the wider permissions and the
  // mode checked below.
  EXPECT_EQ(file.read("web.password"), "x");
  EXPECT_EQ(modeOf(FileCredentials::path()), 0600);
}

TEST_F(CredentialsFixture, DamagedFileIsKeptAsideBeforeItIsReplaced) {
  // JSON cut off inside its string. The read finds no value instead of failing hard, and the next
  // write moves these exact bytes to a ".damaged" neighbour before a new file takes the place.
  const QByteArray damaged = "{\"web.password\": \"lost?";
  ASSERT_TRUE(test::writeFile(FileCredentials::path(), damaged));
  FileCredentials file;
  EXPECT_EQ(file.read("web.password"), std::nullopt);
  ASSERT_TRUE(file.write("web.callToken", "t"));
  EXPECT_EQ(test::readFile(FileCredentials::path() + ".damaged"), damaged);
  EXPECT_EQ(file.read("web.callToken"), "t");
}

TEST_F(CredentialsFixture, RefusedSecretFallsBackToTheFileAndIsToldOnce) {
  auto keyring = std::make_unique<MemoryBackend>();
  // The store takes ownership of the back end; this plain pointer stays valid only as long as the
  // store lives.
  MemoryBackend* keyringView = keyring.get();
  CredentialStore store(std::move(keyring), std::make_unique<FileCredentials>());
  EXPECT_EQ(store.primaryName(), "keyring");

  ASSERT_TRUE(store.write("a", "1"));
  EXPECT_EQ(keyringView->values["a"], "1");
  EXPECT_FALSE(QFile::exists(FileCredentials::path())) << "the keyring kept it";

  keyringView->refuseWrites = true;
  ASSERT_TRUE(store.write("b", "value-of-b")) << "the fallback keeps what the keyring refuses";
  ASSERT_TRUE(store.write("c", "value-of-c"));
  EXPECT_EQ(store.read("b"), "value-of-b");
  // A new FileCredentials sees just what is on disk, so this shows that the fallback holds the
  // secret, whatever the store would answer.
  EXPECT_EQ(FileCredentials().read("c"), "value-of-c");
  // Both "b" and "c" were refused, yet one warning is expected.
  EXPECT_EQ(warnings.all().filter("refused to keep a secret").size(), 1)
      << warnings.all().join("\n").toStdString();
  EXPECT_FALSE(warnings.all().join("\n").contains("value-of")) << "no secret in the log";

  std::vector<std::string> items = store.items();
  // The names come from two back ends, "a" from the keyring and the others from the file, so the
  // test sorts them and relies on no order between them.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c"}));

  // Once the keyring accepts again, the copy in the file goes.
  keyringView->refuseWrites = false;
  ASSERT_TRUE(store.write("b", "value-of-b"));
  // A copy left in the file would be a second, soon outdated value for the same item.
  EXPECT_EQ(FileCredentials().read("b"), std::nullopt);
  EXPECT_EQ(store.read("b"), "value-of-b");

  // "c" was never taken by the keyring, so the removal has to reach the fallback too.
  store.remove("c");
  EXPECT_EQ(store.read("c"), std::nullopt);
}

TEST_F(CredentialsFixture, FileOnlyChoiceUsesTheDataFolder) {
  // The choice is made before get() is asked for the process's one store.
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  CredentialStore& store = CredentialStore::get();
  EXPECT_EQ(store.primaryName(), "file");
  ASSERT_TRUE(store.write("web.password", "pw"));
  EXPECT_EQ(FileCredentials().read("web.password"), "pw");

  // Another data folder has secrets of its own.
  QTemporaryDir other;
  Paths::setDataDirOverride(other.path());
  // The same store object now looks in the new folder: the file's place follows the override at
  // each read, and nothing read from the old folder is served from memory.
  EXPECT_EQ(store.read("web.password"), std::nullopt);
}

TEST_F(CredentialsFixture, NoSecretServiceWithoutASessionBus) {
  const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  // Unsetting the address alone is not enough, as D-Bus clients also look for a socket named "bus"
  // in the runtime directory; the test's folder has none.
  qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
  EXPECT_FALSE(secretServiceAvailable());
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  qputenv("XDG_RUNTIME_DIR", runtime);
  // qgetenv gives an empty array for an unset variable, and qputenv above would then leave it set
  // but empty, so it is unset again.
  if (address.isEmpty()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (runtime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
}
