/*
 * Checks how settings travel between an AppSettings record, the settings file and the credential
 * store, and what happens when the file is missing, broken, misshapen or too large. The tests
 * mostly put bytes or a record in place, call readSettingsFile or writeSettingsFile, and then
 * compare the record, the raw file, the stored items and the log. The fixture gives each test its
 * own data folder and a message handler that gathers warnings in one shared list, so "said once"
 * can be counted. Writing takes secrets out of the document and stores them under item names built
 * from their position; reading fills them in again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>

#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "app/settings_file.h"
#include "app/settings_secrets.h"
#include "failing_writes.h"
#include "state/address_secret.h"
#include "state/defaults.h"
#include "state/json_map.h"
#include "test_support.h"

using namespace brv;

namespace {

// The bytes this process has read through read() and its kin so far
// ("rchar" of /proc/self/io).
long long settingsTestBytesRead() {
  QFile io("/proc/self/io");
  if (!io.open(QIODevice::ReadOnly)) return 0;
  // Files under /proc report a size of 0, so the whole content is read and split rather than sized
  // first. mid(6) drops the six characters of "rchar:", leaving the number to trim and parse.
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return 0;
}

// Permission bits only, without the file type. A failed stat gives -1, which equals no real mode,
// so a comparison with 0600 fails rather than passing by chance.
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return st.st_mode & 0777;
}

// Global because a Qt message handler is a plain function pointer and cannot carry the fixture
// with it.
brv::test::LockedLines warnings;
// Messages of other types are dropped while this handler is installed, so an empty list means "no
// warning", not "no output".
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) warnings << text;
}

// The temporary folder is a member, so it exists before SetUp runs and is removed only after
// TearDown. Tests that look at the log rely on SetUp having cleared it and installed the handler.
struct SettingsFileFixture : ::testing::Test {
  QTemporaryDir dir;
  QtMessageHandler previous = nullptr;
  AppSettings fallback;

  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    // The list outlives each test; without this, lines from an earlier test would upset the counts
    // and the isEmpty checks.
    warnings.clear();
    previous = qInstallMessageHandler(collectWarnings);
    fallback = defaultSettings(Paths::documents().toStdString());
    // A path the AppSettings constructor does not give (that one is empty), so a test can tell
    // whether it got the fallback or constructor values.
    fallback.ffmpegPath = "/marker/of/the/fallback";
  }
  void TearDown() override { qInstallMessageHandler(previous); }

  CredentialStore& credentials() { return CredentialStore::get(); }
  QByteArray fileBytes() { return test::readFile(Paths::settingsFile()); }
  // json::parse throws on malformed text, so calling this is also a check that the file is valid
  // JSON.
  json fileJson() { return json::parse(fileBytes().toStdString()); }
};

// Settings holding every kind of secret.
AppSettings settingsWithSecrets() {
  AppSettings s;
  // Slots count from 0, so index 1 is output 2, and its item is named "outputs.slots.1...".
  s.outputs.slots[1].srtSettings.passphrase = "srt-pass-of-output-2";
  s.web.password = "web-login-pass";
  s.web.callToken = "call-service-token";
  StreamingProfile profile;
  profile.destinations.resize(2);
  profile.destinations[0].key = "stream-key-0";
  profile.destinations[1].password = "stream-pass-1";
  // This secret sits inside a longer value: only the passphrase may be hidden, while host, port
  // and mode must survive in the file.
  profile.destinations[1].url = "srt://10.0.0.9:9000?mode=caller&passphrase=stream-phrase-1";
  s.streaming.profiles = {profile};
  return s;
}

// Must hold each secret settingsWithSecrets() sets; the search through the file's bytes looks only
// for what is listed here.
const char* kSecretValues[] = {"srt-pass-of-output-2", "web-login-pass", "call-service-token",
                               "stream-key-0",         "stream-pass-1",  "stream-phrase-1"};

}  // namespace

TEST_F(SettingsFileFixture, MissingFileGivesTheFallbackNormalised) {
  // Three slots give normalising something to do: the read below must return eight.
  fallback.outputs.slots.resize(3);
  const AppSettings read = readSettingsFile(fallback);
  EXPECT_EQ(read.ffmpegPath, fallback.ffmpegPath);
  EXPECT_EQ(read.outputs.slots.size(), 8u) << "normalised";
  EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join("\n").toStdString();
}

TEST_F(SettingsFileFixture, UnreadableFileIsKeptAsideAndDefaultsAreUsed) {
  // Cut off in the middle: both objects are still open, so parsing fails at the end of the text.
  const QByteArray broken = "{\"web\": {\"port\": 9000,";
  ASSERT_TRUE(test::writeFile(Paths::settingsFile(), broken));

  const AppSettings read = readSettingsFile(fallback);
  EXPECT_EQ(read.ffmpegPath, fallback.ffmpegPath) << "the default settings";
  EXPECT_EQ(read.outputs.slots.size(), 8u) << "normalised";
  ASSERT_FALSE(warnings.all().isEmpty());
  EXPECT_TRUE(warnings.all().first().startsWith("settings.json: "))
      << warnings.all().first().toStdString();

  EXPECT_EQ(fileBytes(), broken) << "the file itself is left as it is";
  const QStringList aside = QDir(dir.path()).entryList({"settings-unreadable-*.json"});
  ASSERT_EQ(aside.size(), 1);
  const QString asidePath = dir.path() + "/" + aside.first();
  EXPECT_EQ(test::readFile(asidePath), broken);
  // Readable by the owner alone, since a settings file can carry secrets in plain text, as an
  // older one does.
  EXPECT_EQ(modeOf(asidePath), 0600);

  // The next save replaces the broken file; the copy stays.
  ASSERT_TRUE(writeSettingsFile(read));
  EXPECT_NO_THROW(fileJson());
  EXPECT_EQ(test::readFile(asidePath), broken);
}

TEST_F(SettingsFileFixture, EmptyObjectKeepsConstructorValues) {
  ASSERT_TRUE(test::writeFile(Paths::settingsFile(), "{}"));
  const AppSettings read = readSettingsFile(fallback);
  // A valid object with no members is not a failure: what the file leaves out comes from the
  // constructor. The fallback serves only when no settings object could be read.
  EXPECT_EQ(read.ffmpegPath, "") << "constructor values, not the fallback";
  EXPECT_EQ(read.outputs.slots.size(), 8u) << "normalised";
  EXPECT_TRUE(warnings.all().isEmpty());
}

// A fullscreen list of one entry is replaced by the defaults, and the log
// says so; the form with two entries keeps the operator's first output.
TEST_F(SettingsFileFixture, AOneEntryFullscreenListIsReplacedAndTheLogSaysSo) {
  ASSERT_TRUE(
      test::writeFile(Paths::settingsFile(),
                      R"({"display": {"fullscreen": [{"display": "2", "source": "Output"}]}})"));
  AppSettings read = readSettingsFile(fallback);
  ASSERT_EQ(read.display.fullscreen.size(), 4u);
  // "1" where the file said "2" shows that the whole list was replaced, not filled up behind the
  // operator's entry.
  EXPECT_EQ(read.display.fullscreen[0].display, "1");
  ASSERT_EQ(warnings.all().filter("display.fullscreen holds 1 entry").size(), 1)
      << warnings.all().join("\n").toStdString();

  // Drops the warning of the first read, so the isEmpty check at the end speaks of the second read
  // alone.
  warnings.clear();
  ASSERT_TRUE(test::writeFile(
      Paths::settingsFile(),
      R"({"display": {"fullscreen": [{"display": "2", "source": "Output"}, {"display": "None"}]}})"));
  read = readSettingsFile(fallback);
  // Two entries are enough to be kept: the list is filled up to four behind them.
  ASSERT_EQ(read.display.fullscreen.size(), 4u);
  EXPECT_EQ(read.display.fullscreen[0].display, "2");
  EXPECT_EQ(read.display.fullscreen[1].display, "None");
  EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join("\n").toStdString();
}

// Web settings' entries that name no folder or no address are left out at
// load, each said in the log; the others stay in their order.
TEST_F(SettingsFileFixture, WebFoldersAndAddressesThatAreNoneAreLeftOutWithALogLine) {
  ASSERT_TRUE(test::writeFile(Paths::settingsFile(), R"({"web": {
      "remoteFolders": ["/", "Documents", "shows", "/srv/shows"],
      "remoteMediaFolders": ["Videos", "~/"],
      "localAddresses": ["not an address", "localhost:3000", "localhost"]}})"));
  const AppSettings read = readSettingsFile(fallback);
  // "/srv/shows" stays although the test never creates it: an absolute path need not exist to be
  // accepted, while the bare word "shows" names nothing known.
  EXPECT_EQ(read.web.remoteFolders, (std::vector<std::string>{"Documents", "/srv/shows"}));
  EXPECT_EQ(read.web.remoteMediaFolders, (std::vector<std::string>{"Videos"}));
  EXPECT_EQ(read.web.localAddresses, (std::vector<std::string>{"localhost:3000"}));
  for (const char* said :
       {"web.remoteFolders: \"/\" is never open to remote callers",
        "web.remoteFolders: \"shows\" is not a folder", "web.remoteMediaFolders: \"~/\" is never",
        "web.localAddresses: \"not an address\" is not an address",
        "web.localAddresses: \"localhost\" names no port"})
    EXPECT_EQ(warnings.all().filter(said).size(), 1) << said << "\n"
                                                     << warnings.all().join("\n").toStdString();
}

TEST_F(SettingsFileFixture, SecretsLiveInTheCredentialStoreNotInTheFile) {
  ASSERT_TRUE(writeSettingsFile(settingsWithSecrets()));

  // Searching the raw bytes finds a secret wherever it might land, even inside a URL. The member
  // checks after it show that the members stay in the document, blanked.
  const QByteArray bytes = fileBytes();
  for (const char* secret : kSecretValues) EXPECT_FALSE(bytes.contains(secret)) << secret;
  const json doc = fileJson();
  EXPECT_EQ(doc["web"]["password"], "");
  EXPECT_EQ(doc["web"]["callToken"], "");
  EXPECT_EQ(doc["outputs"]["slots"][1]["srtSettings"]["passphrase"], "");
  EXPECT_EQ(doc["streaming"]["profiles"][0]["destinations"][0]["key"], "");
  EXPECT_EQ(doc["streaming"]["profiles"][0]["destinations"][1]["password"], "");
  EXPECT_EQ(doc["streaming"]["profiles"][0]["destinations"][1]["url"],
            "srt://10.0.0.9:9000?mode=caller&passphrase=***");
  EXPECT_FALSE(bytes.endsWith("\n"));
  EXPECT_TRUE(bytes.startsWith("{\n  \"")) << "indented by two";

  EXPECT_EQ(credentials().read("web.password"), "web-login-pass");
  EXPECT_EQ(credentials().read("outputs.slots.1.srtSettings.passphrase"), "srt-pass-of-output-2");
  EXPECT_EQ(credentials().read("streaming.profiles.0.destinations.0.key"), "stream-key-0");
  EXPECT_EQ(credentials().read("streaming.profiles.0.destinations.0.password"), std::nullopt)
      << "empty secrets have no item";

  // The file now holds only blanks and a masked URL, so these values can come only from the
  // credential store.
  const AppSettings read = readSettingsFile(fallback);
  EXPECT_EQ(read.web.password, "web-login-pass");
  EXPECT_EQ(read.web.callToken, "call-service-token");
  EXPECT_EQ(read.outputs.slots[1].srtSettings.passphrase, "srt-pass-of-output-2");
  EXPECT_EQ(read.streaming.profiles.at(0).destinations.at(0).key, "stream-key-0");
  EXPECT_EQ(read.streaming.profiles.at(0).destinations.at(1).password, "stream-pass-1");
  // The passphrase is put back where the file has "***"; connectUrl gives the address to connect
  // with.
  EXPECT_EQ(connectUrl(read.streaming.profiles.at(0).destinations.at(1)),
            "srt://10.0.0.9:9000?mode=caller&passphrase=stream-phrase-1");
}

TEST_F(SettingsFileFixture, OlderFileWithASecretMovesItAtTheNextSave) {
  // The empty first slot puts the passphrase at index 1, which must match the index in the item
  // name below.
  ASSERT_TRUE(test::writeFile(
      Paths::settingsFile(),
      R"({"outputs": {"slots": [{}, {"srtSettings": {"passphrase": "old-srt-pass"}}]}})"));
  AppSettings read = readSettingsFile(fallback);
  EXPECT_EQ(read.outputs.slots[1].srtSettings.passphrase, "old-srt-pass");

  // Reading accepts a secret found in the file; it is the write that moves it to the store and
  // blanks the member.
  ASSERT_TRUE(writeSettingsFile(read));
  EXPECT_FALSE(fileBytes().contains("old-srt-pass"));
  EXPECT_EQ(credentials().read("outputs.slots.1.srtSettings.passphrase"), "old-srt-pass");
  EXPECT_EQ(readSettingsFile(fallback).outputs.slots[1].srtSettings.passphrase, "old-srt-pass");
}

TEST_F(SettingsFileFixture, ClearedAndVanishedSecretsLoseTheirItems) {
  AppSettings s = settingsWithSecrets();
  s.outputs.slots.resize(8);
  s.outputs.slots[7].srtSettings.passphrase = "srt-pass-of-output-8";
  // An item outside the settings' own names, to show that the clean-up at a save does not sweep
  // the whole store.
  ASSERT_TRUE(credentials().write("preset.inputs.k.srt.passphrase", "not a settings item"));
  ASSERT_TRUE(writeSettingsFile(s));
  // Proves the item was there, so that its absence after the second save means it was removed.
  ASSERT_EQ(credentials().read("outputs.slots.7.srtSettings.passphrase"), "srt-pass-of-output-8");

  // Three ways for a secret to go: its value is emptied, its slot disappears (index 7 of a list
  // now four long), or the whole profile list is cleared.
  s.web.password.clear();
  s.outputs.slots.resize(4);
  s.streaming.profiles.clear();
  ASSERT_TRUE(writeSettingsFile(s));
  EXPECT_EQ(credentials().read("web.password"), std::nullopt);
  EXPECT_EQ(credentials().read("outputs.slots.7.srtSettings.passphrase"), std::nullopt);
  EXPECT_EQ(credentials().read("streaming.profiles.0.destinations.0.key"), std::nullopt);
  EXPECT_EQ(credentials().read("web.callToken"), "call-service-token");
  EXPECT_EQ(credentials().read("preset.inputs.k.srt.passphrase"), "not a settings item")
      << "items of other owners stay";

  // Blanks are refilled from the store at reading, so an item left behind would bring the old
  // password back.
  EXPECT_EQ(readSettingsFile(fallback).web.password, "") << "a cleared password stays cleared";
}

TEST_F(SettingsFileFixture, SecretListsOfRecordAndDocumentAgree) {
  // The members the reader refills must be exactly those the writer blanks.
  AppSettings s;
  s.outputs.slots.resize(3);
  s.streaming.profiles.resize(2);
  s.streaming.profiles[0].destinations.resize(2);
  s.streaming.profiles[1].destinations.resize(1);
  for (auto& profile : s.streaming.profiles)
    for (auto& d : profile.destinations) d.urlSecret = "srt://h?passphrase=p";
  std::set<std::string> fromRecord;
  // The callback also receives the value by reference, for refilling; only the names matter here.
  forEachSettingsSecret(s, [&](const std::string& item, std::string&) { fromRecord.insert(item); });
  json doc;
  to_json(doc, s);
  std::set<std::string> fromDocument;
  for (const SecretMember& m : secretMembersIn(doc)) {
    fromDocument.insert(m.item);
    EXPECT_TRUE(isSettingsSecretItem(m.item)) << m.item;
  }
  EXPECT_EQ(fromRecord, fromDocument);
  // Three slot passphrases, two web secrets (password and call token), and three secrets for each
  // of the 2 + 1 destinations: 3 + 2 + 9 = 14. The count also catches a member missing from both
  // lists, or two members sharing one name, which comparing the sets would not show.
  EXPECT_EQ(fromRecord.size(), 3u + 2u + 3u * 3u);
  EXPECT_FALSE(isSettingsSecretItem("web.username"));
  // The slot's place in the name must be a number, so "x" there does not make a settings item.
  EXPECT_FALSE(isSettingsSecretItem("outputs.slots.x.srtSettings.passphrase"));
}

TEST_F(SettingsFileFixture, FailedWriteKeepsThePreviousFileAndIsLogged) {
  AppSettings s;
  s.ffmpegPath = "/first";
  ASSERT_TRUE(writeSettingsFile(s));
  const QByteArray before = fileBytes();

  s.ffmpegPath = "/second";
  {
    // The limit lasts only for this block; the write after it must succeed again.
    test::FileSizeLimit limit(16);
    EXPECT_FALSE(writeSettingsFile(s));
  }
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(warnings.all().filter("Unable to write").size(), 1)
      << warnings.all().join("\n").toStdString();

  ASSERT_TRUE(writeSettingsFile(s));
  EXPECT_EQ(fileJson()["ffmpegPath"], "/second");
}

// Settings past the size the reader accepts are never written: the file
// keeps the last settings that fit, which the next start reads.
TEST_F(SettingsFileFixture, SettingsPastTheReadersCapAreNotWritten) {
  AppSettings s;
  s.ffmpegPath = "/first";
  ASSERT_TRUE(writeSettingsFile(s));
  const QByteArray before = fileBytes();
  EXPECT_EQ(settingsSizeRefusal(s), std::nullopt);

  // The text alone is as long as the cap, so the rest of the document pushes the file just past 16
  // MiB. The message rounds up to 17, as "16 MiB, more than the 16 MiB" would make no sense.
  s.ext = json{{"bulk", std::string(kMaxSettingsBytes, 'b')}};
  EXPECT_GT(settingsFileBytes(s), kMaxSettingsBytes);
  EXPECT_EQ(settingsSizeRefusal(s),
            "The settings would take 17 MiB, more than the 16 MiB a settings file may hold");
  EXPECT_FALSE(writeSettingsFile(s));
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(warnings.all().filter("more than the 16 MiB its reader accepts").size(), 1)
      << warnings.all().join("\n").toStdString();
  EXPECT_EQ(readSettingsFile(fallback).ffmpegPath, "/first");
}

// The size check measures the file as it is written (indented, secrets
// out): settings it lets through are written and read back at the next
// start, and settings it refuses are not, whatever their compact size.
TEST_F(SettingsFileFixture, TheSizeCheckMeasuresTheFileAsWritten) {
  AppSettings base;
  base.ext = json{{"bulk", ""}};
  // Each 'b' takes exactly one byte in the file, with no escaping, so this is the longest text
  // that still fits.
  const qint64 room = kMaxSettingsBytes - settingsFileBytes(base);
  // Small numbers: a few bytes each compact, a line each indented.
  const auto numbers = [](std::size_t count) {
    // With 3u << 20 = 3,145,728 numbers, the compact form takes two bytes each ("7,"), about 6
    // million in all. Indented, each takes a line of at least seven bytes, about 22 million, past
    // the cap of 16,777,216.
    AppSettings s;
    s.ext = json{{"bulk", json(std::vector<int>(count, 7))}};
    return s;
  };
  const auto text = [](qint64 bytes) {
    AppSettings s;
    s.ext = json{{"bulk", std::string(static_cast<std::size_t>(bytes), 'b')}};
    return s;
  };
  struct Case {
    const char* name;
    AppSettings settings;
    bool fits;
  } cases[] = {
      {"exactly the cap", text(room), true},
      {"one byte past the cap", text(room + 1), false},
      {"compact well below the cap, indented past it", numbers(3u << 20), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppSettings first;
    first.ffmpegPath = "/first";
    // Written anew for each case, so a refused write must leave exactly this file and not the
    // previous case's.
    ASSERT_TRUE(writeSettingsFile(first));
    EXPECT_EQ(settingsSizeRefusal(c.settings).has_value(), !c.fits);
    EXPECT_EQ(writeSettingsFile(c.settings), c.fits);
    const AppSettings read = readSettingsFile(fallback);
    if (c.fits) {
      // The predicted size must equal the real one to the byte, or the two cases around the cap
      // would mean nothing.
      EXPECT_EQ(fileBytes().size(), settingsFileBytes(c.settings));
      EXPECT_EQ(read.ext["bulk"], c.settings.ext["bulk"]);
    } else {
      // The refused settings are below the cap when dumped compactly, so it is the size as written
      // that decided.
      EXPECT_LT(static_cast<qint64>(dumpJson(c.settings.ext, -1).size()), kMaxSettingsBytes);
      EXPECT_EQ(read.ffmpegPath, "/first");
    }
  }
}

TEST_F(SettingsFileFixture, WrongShapeIsKeptAsideLikeAnUnreadableFile) {
  // All four are valid JSON, so parsing succeeds and it is the check for an object that refuses
  // them.
  for (const char* text : {"[1, 2]", "\"web\"", "42", "null"}) {
    // Clears the copy kept by the previous round, so that exactly one is expected in each.
    for (const QString& old : QDir(dir.path()).entryList({"settings-unreadable-*.json"}))
      QFile::remove(dir.path() + "/" + old);
    warnings.clear();
    ASSERT_TRUE(test::writeFile(Paths::settingsFile(), text));
    const AppSettings read = readSettingsFile(fallback);
    EXPECT_EQ(read.ffmpegPath, fallback.ffmpegPath) << text;
    ASSERT_FALSE(warnings.all().isEmpty()) << text;
    EXPECT_EQ(warnings.all().first(), "settings.json: the file does not hold a settings object")
        << text;
    const QStringList aside = QDir(dir.path()).entryList({"settings-unreadable-*.json"});
    ASSERT_EQ(aside.size(), 1) << text;
    EXPECT_EQ(test::readFile(dir.path() + "/" + aside.first()), QByteArray(text));
  }
}

TEST_F(SettingsFileFixture, OversizedFileIsMovedAsideUnread) {
  // 300 MiB, sparse: nothing of it is read.
  {
    QFile file(Paths::settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.write("{\"web\":{}}"));
    // Growing the file this way sets its length without writing data, so 300 MiB costs next to no
    // disk space.
    ASSERT_TRUE(file.resize(300ll << 20));
  }
  // The bytes the process read, not the time it took: a loaded machine
  // reads slowly, and a quick read of a sparse file is still a read.
  const long long readBefore = settingsTestBytesRead();
  const AppSettings read = readSettingsFile(fallback);
  // The bound is not zero because other reads count too, among them that of /proc/self/io itself.
  // It is still far below the 300 MiB that reading the file would add.
  EXPECT_LT(settingsTestBytesRead() - readBefore, 16ll << 20);
  EXPECT_EQ(read.ffmpegPath, fallback.ffmpegPath);
  ASSERT_FALSE(warnings.all().isEmpty());
  EXPECT_EQ(warnings.all().first(),
            "settings.json: the file is larger than 16 MiB and is not read");
  // Unlike a broken file, which stays in place beside its copy, this one is moved: copying it
  // would mean reading it.
  EXPECT_FALSE(QFile::exists(Paths::settingsFile()));
  const QStringList aside = QDir(dir.path()).entryList({"settings-unreadable-*.json"});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(QFileInfo(dir.path() + "/" + aside.first()).size(), 300ll << 20) << "kept whole";
}
