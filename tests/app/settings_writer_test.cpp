#include "app/settings_writer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "app/settings_file.h"
#include "app/store.h"
#include "state/defaults.h"
#include "state/json_map.h"
#include "test_support.h"

using namespace brv;

namespace {

brv::test::LockedLines writerWarnings;
void collectWriterWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) writerWarnings << text;
}

struct SettingsWriterFixture : ::testing::Test {
  QTemporaryDir dir;
  QtMessageHandler previous = nullptr;

  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    writerWarnings.clear();
    previous = qInstallMessageHandler(collectWriterWarnings);
  }
  void TearDown() override {
    qInstallMessageHandler(previous);
    Paths::setDataDirOverride({});
  }

  static SettingsFileWrite prepared(const std::string& ffmpegPath) {
    AppSettings s;
    s.ffmpegPath = ffmpegPath;
    s.web.password = "kept-aside";
    return prepareSettingsFile(s);
  }
  json fileJson() { return json::parse(test::readFile(Paths::settingsFile()).toStdString()); }
};

}  // namespace

// Files handed over faster than they are written: the last one is on disk
// after a flush, and no older one lands after it.
TEST_F(SettingsWriterFixture, TheNewestOfRapidWritesIsOnDiskAfterAFlush) {
  SettingsWriter writer;
  for (int i = 0; i < 200; ++i) writer.submit(prepared("/path/" + std::to_string(i)));
  EXPECT_TRUE(writer.flush());
  EXPECT_EQ(fileJson()["ffmpegPath"], "/path/199");
  EXPECT_EQ(fileJson()["web"]["password"], "") << "the secret stays out of the file";
  EXPECT_EQ(CredentialStore::get().read("web.password"), "kept-aside");

  writer.submit(prepared("/again"));
  EXPECT_TRUE(writer.flush());
  EXPECT_EQ(fileJson()["ffmpegPath"], "/again");
  EXPECT_TRUE(writer.flush()) << "nothing waits: a flush returns at once";
  // Of this test's files (an earlier test's store may still warn of its own).
  EXPECT_TRUE(writerWarnings.all().filter(dir.path()).isEmpty())
      << writerWarnings.all().join("\n").toStdString();
}

TEST_F(SettingsWriterFixture, StoppingWritesWhatWaits) {
  {
    SettingsWriter writer;
    writer.submit(prepared("/first"));
    writer.submit(prepared("/last"));
  }
  EXPECT_EQ(fileJson()["ffmpegPath"], "/last");
}

// A run of failures is logged once and told by the flush; the next write
// that succeeds says so too.
TEST_F(SettingsWriterFixture, FailedWritesAreToldAndLoggedOnce) {
  SettingsWriter writer;
  // The run starts after a write that succeeded: a failed write an earlier
  // test ended with would make these the same run, logged already.
  writer.submit(prepared("/before"));
  ASSERT_TRUE(writer.flush());
  SettingsFileWrite nowhere = prepared("/x");
  nowhere.path = dir.filePath("missing/settings.json");
  writer.submit(nowhere);
  EXPECT_FALSE(writer.flush());
  writer.submit(nowhere);
  EXPECT_FALSE(writer.flush());
  EXPECT_EQ(writerWarnings.all().filter("Unable to write").size(), 1)
      << writerWarnings.all().join("\n").toStdString();

  writer.submit(prepared("/fine"));
  EXPECT_TRUE(writer.flush());
  EXPECT_EQ(fileJson()["ffmpegPath"], "/fine");
}

// The store hands its saves to the writer; saving now waits for the file,
// so a read right after sees the newest settings.
TEST_F(SettingsWriterFixture, TheStoresSaveNowIsOnDiskWhenItReturns) {
  Store& store = Store::get();
  store.setSettingsSaveDelayMs(0);
  for (int i = 0; i < 50; ++i) {
    store.updateSettings([i](AppSettings& s) { s.ffmpegPath = "/store/" + std::to_string(i); });
    if (i % 10 == 0) test::processPending();  // some saves go to the writer meanwhile
  }
  store.saveSettingsNow();
  EXPECT_EQ(readSettingsFile(defaultSettings("")).ffmpegPath, "/store/49");
  store.setSettingsSaveDelayMs(400);
}
