// The preset history through its module and window: the change test,
// versions written on request, automatically and after saving, retention,
// unreadable files, the restore, the difference text and the settings'
// effect (the store's own helpers are tested in
// tests/app/wayback_history_test.cpp). Versions are states of the way
// back's store; those of earlier builds are files. Writes run at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/later_answer.h"
#include "app/module_ext.h"
#include "app/open_undo.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/registries/show_replace_notes.h"
#include "app/remote_disk_room.h"
#include "app/remote_notices.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/history.h"
#include "app/wayback/last_preset_places.h"
#include "app/wayback/wayback_store.h"
#include "big_show.h"
#include "show/playlist/playlist_module.h"
#include "show/rundown/rundown.h"
#include "show/show_module.h"
#include "state/api_error.h"
#include "state/api_refusal.h"
#include "state/json_map.h"
#include "test_support.h"
#include "ui/ui_kit_support.h"
#include "workspace/history/history_module.h"
#include "workspace/history/history_restore.h"
#include "workspace/history/ui/history_dialog.h"
#include "workspace/history/ui/history_ui_module.h"
#include "workspace_fixture.h"

using namespace brv;
using namespace brv::workspace;
using json = nlohmann::json;

namespace {

Module historyModule() {
  return {"workspace_history",
          [](ModuleContext& context) {
            history::useWriter(makeInlineWriter());
            history::init(context);
          },
          &history::shutdown};
}

struct HistoryTest : ::testing::Test {
  test::WorkspaceFixture f{
      {historyModule(), {"workspace_history_ui", &history::initUi, &history::shutdownUi}}};
  HistoryStore& store() { return *historyStore(); }
  // The versions of a preset name (paths of store states and files) in the
  // order they were written.
  QStringList files(const QString& preset = "Untitled") {
    QStringList paths;
    for (const Version& v : listVersions())
      if (!v.checkpoint && v.preset == preset) paths.prepend(v.path);
    return paths;
  }
  static json document(const QString& path, const QString& = {}) {
    Version v;
    v.path = path;
    json doc;
    EXPECT_TRUE(readVersion(v, &doc)) << path.toStdString();
    return doc;
  }
  static bool remoteOne(const QString& path) {
    return path.endsWith("-remote.json") || path.endsWith("-remote.brvp");
  }
  // Parts on disk that no kept state names.
  static QStringList unnamedParts() {
    const QString folder = checkpointFolder();
    std::set<std::string> named;
    for (const WaybackStore::State& s : WaybackStore(folder).states())
      named.insert(s.parts.begin(), s.parts.end());
    QStringList unnamed;
    for (QDirIterator it(folder + "/parts", QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
      if (const QString file = QFileInfo(it.next()).fileName(); !named.contains(file.toStdString()))
        unnamed << file;
    return unnamed;
  }
  static std::int64_t historyStoreBytes() {
    return waybackStore()->bytesOf([](const WaybackStore::State& s) { return s.history; });
  }
};

}  // namespace

TEST_F(HistoryTest, TheDigestIgnoresWhatPlayingChanges) {
  test::wsInput("a", "Clip", "Video");
  const QByteArray before = productionDigest(Store::get().production);
  EXPECT_EQ(before.size(), 20);
  ProductionState p = Store::get().production;
  p.tbar = 0.5;
  p.unsaved = true;
  p.inputs[0].state = "Running";
  p.inputs[0].position = 1234;
  p.inputs[0].error = "gone";
  EXPECT_EQ(productionDigest(p), before);
  p.inputs[0].title = "Other";
  EXPECT_NE(productionDigest(p), before);
}

TEST_F(HistoryTest, SnapshotsAlwaysWriteAndKeepSecretsOut) {
  InputState& srt = test::wsInput("srt", "SRT", "SRT");
  srt.source.srt = SrtInputSettings{};
  srt.source.srt->passphrase = "s3cret";
  f.run("PresetSnapshot", {{"Value", "before the show"}});
  f.run("PresetSnapshot");
  f.run("PresetSnapshot", {{"Value", "../../x"}});
  ASSERT_EQ(files().size(), 3u);
  for (const Version& v : listVersions()) EXPECT_EQ(v.preset, "Untitled");
  const json first = document(files()[0]);
  EXPECT_EQ(first["history"]["note"], "before the show");
  EXPECT_EQ(first["history"]["presetName"], "Untitled");
  EXPECT_EQ(first["history"]["presetPath"], "");
  EXPECT_EQ(first["state"]["inputs"][0]["title"], "SRT");
  EXPECT_FALSE(first.contains("unsaved"));
  EXPECT_EQ(document(files()[1])["history"]["note"], "Function");
  EXPECT_EQ(document(files()[2])["history"]["note"], "../../x");
  QDirIterator kept(checkpointFolder(), QDir::Files, QDirIterator::Subdirectories);
  while (kept.hasNext())
    EXPECT_FALSE(test::readFile(kept.next()).contains("s3cret")) << kept.filePath().toStdString();
  // It reads back as a whole preset document and opens as an ordinary
  // preset, its secret back from the credential store.
  const json doc = document(files()[0]);
  EXPECT_EQ(doc["format"], "Brivane-preset");
  EXPECT_TRUE(doc.contains("saved"));
  ProductionState opened = Presets::deserialise(dumpJson(doc, 1));
  ASSERT_EQ(opened.inputs.size(), 1u);
  restorePresetSecrets(opened, CredentialStore::get(), SecretShelf::Preset, files()[0]);
  ASSERT_TRUE(opened.inputs[0].source.srt);
  EXPECT_EQ(opened.inputs[0].source.srt->passphrase, "s3cret");
}

// A remote caller's change of what the operator set gets a line of its own,
// holding the operator's state before it.
TEST_F(HistoryTest, ARemoteChangeOfTheOperatorsSettingIsAVersionOfItsOwn) {
  forgetRemoteChangeNotices();
  test::wsInput("a", "Camera");
  Store::get().production.streamingDestinations.assign(1, StreamDestination{});
  Store::get().production.streamingDestinations[0].url = "rtmp://operator/live";
  tellRemoteChange("Stream 1's destination");
  store().waitIdle();
  ASSERT_EQ(files().size(), 1u);
  const json version = document(files()[0]);
  EXPECT_EQ(version["history"]["note"],
            "Before a remote caller's change of Stream 1's destination");
  EXPECT_EQ(version["state"]["streamingDestinations"][0]["url"], "rtmp://operator/live");
}

TEST_F(HistoryTest, TheNewestKeepVersionsOfAFolderStay) {
  saveHistorySettings({true, 5, 5});
  Store::get().production.presetName = "Other";
  f.run("PresetSnapshot");
  Store::get().production.presetName = "Show";
  for (int i = 0; i < 7; ++i) f.run("PresetSnapshot", {{"Value", std::to_string(i)}});
  ASSERT_EQ(files("Show").size(), 5u);
  EXPECT_EQ(files("Other").size(), 1u);
  QStringList notes;
  for (const Version& v : listVersions())
    if (v.preset == "Show") {
      Version read = v;
      ASSERT_TRUE(readVersion(read));
      notes << read.note;
    }
  EXPECT_EQ(notes, (QStringList{"6", "5", "4", "3", "2"}));
  // The preset file written from a version goes with it.
  Version oldest;
  oldest.path = files("Show").first();
  oldest.preset = "Show";
  oldest.stored = true;
  const QString file = versionPresetFile(oldest);
  ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  EXPECT_EQ(files("Show").size(), 5u) << "listed once";
  f.run("PresetSnapshot", {{"Value", "7"}});
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(files("Show").size(), 5u);
}

// Versions asked for faster than the writer writes them: nothing waits
// for the writer on the GUI thread. The operator's are all taken and
// written, in order, whatever the writer holds; a remote caller's while the
// bound of theirs is held is refused busy and takes nothing.
namespace {

// A writer held until the test lets it go (or, should a take wait for it, a
// while later, so that such a build fails instead of hanging).
struct HeldWriter : BackgroundWriter {
  std::unique_ptr<BackgroundWriter> inner = makeThreadWriter();
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  void submit(Job job, Done done) override {
    inner->submit(
        [this, job = std::move(job)] {
          std::unique_lock held(lock);
          if (!opened.wait_for(held, std::chrono::seconds(20), [this] { return open; }))
            open = true;
          held.unlock();
          return job();
        },
        std::move(done));
  }
  void waitIdle() override { inner->waitIdle(); }
  bool waitIdleFor(std::chrono::milliseconds atMost) override { return inner->waitIdleFor(atMost); }
  bool isOpen() {
    std::lock_guard held(lock);
    return open;
  }
  void letGo() {
    {
      std::lock_guard held(lock);
      open = true;
    }
    opened.notify_all();
  }
};

}  // namespace

TEST_F(HistoryTest, NoVersionWaitsForABusyWriterAndTheOperatorsAreAllKept) {
  saveHistorySettings({true, 5, 100});
  Store::get().production.presetName = "Slow";
  auto writer = std::make_unique<HeldWriter>();
  HeldWriter& held = *writer;
  HistoryStore history(std::move(writer));
  const auto edit = [](const std::string& title) {
    Store::get().production.inputs.clear();
    test::wsInput("a", title);
  };
  for (int i = 0; i < kHistoryHeldCopies; ++i) {
    edit("Theirs " + std::to_string(i));
    history.saveVersion("r" + std::to_string(i), true, VersionAuthor::RemoteCaller);
  }
  for (int i = 0; i < 3; ++i) {
    edit("Camera " + std::to_string(i));
    history.saveVersion(std::to_string(i), true);
  }
  EXPECT_EQ(history.heldCopies(), kHistoryHeldCopies + 3) << "the operator's are all taken";
  QString refused;
  history.saveVersion("theirs", true, VersionAuthor::RemoteCaller,
                      [&refused](bool ok, const QString& why) {
                        if (!ok) refused = why;
                      });
  EXPECT_FALSE(held.isOpen()) << "nothing waited for the writer";
  EXPECT_EQ(history.heldCopies(), kHistoryHeldCopies + 3) << "the refused one took nothing";
  held.letGo();
  history.waitIdle();
  EXPECT_EQ(refused, QString::fromUtf8(kHistoryBusy));
  EXPECT_EQ(history.heldCopies(), 0);
  QStringList notes;
  for (const QString& file : files("Slow"))
    notes << QString::fromStdString(document(file, "Slow")["history"]["note"].get<std::string>());
  EXPECT_EQ(notes, (QStringList{"r0", "r1", "0", "1", "2"}));

  // With the writer caught up, a remote caller's version is written.
  history.saveVersion("theirs", true, VersionAuthor::RemoteCaller);
  history.waitIdle();
  EXPECT_EQ(files("Slow").size(), 6u);
}

// A version asked for by a call waits for the held writer only so long:
// the operator's call returns and a remote caller's is told the version is
// still being written (on the GUI thread, and off it for a caller that
// waits there), and every version taken is written once the writer goes.
TEST_F(HistoryTest, AVersionsCallWaitsForTheWriterWithinItsBound) {
  saveHistorySettings({true, 10, 100});
  Store::get().production.presetName = "Held";
  auto writer = std::make_unique<HeldWriter>();
  HeldWriter& held = *writer;
  HistoryStore history(std::move(writer));
  setHistoryWaitBound(std::chrono::milliseconds(100));
  setLaterAnswerBound(std::chrono::milliseconds(100));
  const auto bounds = qScopeGuard([] {
    setHistoryWaitBound(kHistoryWaitBound);
    setLaterAnswerBound(kLaterAnswerBound);
  });
  const auto edit = [](const std::string& title) {
    Store::get().production.inputs.clear();
    test::wsInput("a", title);
  };
  edit("Operator's");
  EXPECT_NO_THROW(history.saveVersionNow("operator", true)) << "the operator's call returns";
  edit("Theirs");
  try {
    history.saveVersionNow("theirs", true, VersionAuthor::RemoteCaller);
    ADD_FAILURE() << "a remote caller was told the version was written";
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), kHistoryUnderWay);
  }
  edit("Theirs later");
  auto answer = std::make_shared<LaterAnswer>();
  history.saveVersionAnswering("answered", true, VersionAuthor::RemoteCaller, answer);
  EXPECT_EQ(answer->wait(nullptr), std::optional<std::string>(kHistoryUnderWay));
  EXPECT_FALSE(held.isOpen()) << "every wait ended by its bound";

  held.letGo();
  history.waitIdle();
  test::processPending();
  EXPECT_EQ(answer->wait(nullptr), std::optional<std::string>(kHistoryUnderWay))
      << "the answer given stands";
  QStringList notes;
  for (const QString& file : files("Held"))
    notes << QString::fromStdString(document(file, "Held")["history"]["note"].get<std::string>());
  EXPECT_EQ(notes, (QStringList{"operator", "theirs", "answered"}));
}

TEST_F(HistoryTest, AutomaticVersionsComeOnlyAfterChanges) {
  const std::int64_t t0 = 1'700'000'000'000;
  store().setLastAutoCheck(t0);
  store().autoCheck(t0 + 10 * 60000);
  EXPECT_TRUE(files().isEmpty());  // no inputs
  test::wsInput("a", "Camera");
  store().autoCheck(t0 + 12 * 60000);  // within the interval of the last check
  EXPECT_TRUE(files().isEmpty());
  store().autoCheck(t0 + 16 * 60000);
  EXPECT_EQ(files().size(), 1u) << files().join(", ").toStdString();
  EXPECT_EQ(document(files()[0])["history"]["note"], "Auto");
  Store::get().production.tbar = 0.7;
  store().autoCheck(t0 + 22 * 60000);
  EXPECT_EQ(files().size(), 1u);
  Store::get().input("a")->title = "Camera 1";
  store().autoCheck(t0 + 28 * 60000);
  EXPECT_EQ(files().size(), 2u);
}

TEST_F(HistoryTest, SavingTheProductionWritesASavedVersion) {
  test::wsInput("a", "Camera");
  ProductionState& p = Store::get().production;
  p.unsaved = true;
  store().onProductionChanged();
  p.unsaved = false;  // saved, but without a preset file
  store().onProductionChanged();
  EXPECT_TRUE(files().isEmpty());
  p.unsaved = true;
  store().onProductionChanged();
  p.unsaved = false;
  p.presetPath = "/tmp/show.brvp";
  store().onProductionChanged();
  ASSERT_EQ(files().size(), 1u);
  EXPECT_EQ(document(files()[0])["history"]["note"], "Saved");
  store().onProductionChanged();  // was not unsaved
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(HistoryTest, AFailedWriteFailsTheSnapshotAndIsTriedAgain) {
  resetCheckpoints();
  test::wsInput("a", "Camera");
  const QByteArray digest = store().lastDigest();
  QDir(checkpointFolder()).removeRecursively();
  QDir().mkpath(checkpointFolder());
  ASSERT_TRUE(test::writeFile(checkpointFolder() + "/states", "in the way"));
  EXPECT_EQ(f.failure("PresetSnapshot"), "Unable to save a version of the production");
  store().autoCheck(std::numeric_limits<std::int64_t>::max() / 2);
  EXPECT_EQ(store().lastDigest(), digest);  // set only after a commit
  EXPECT_EQ(unnamedParts(), QStringList()) << "the parts the failed writes put went with them";
  QFile::remove(checkpointFolder() + "/states");
  QDir().mkpath(checkpointFolder() + "/states");
  store().saveVersionNow("Auto", false);
  EXPECT_EQ(files().size(), 1u);
  resetCheckpoints();
}

TEST_F(HistoryTest, UnreadableVersionsAreRefused) {
  test::wsInput("a", "Camera");
  f.run("PresetSnapshot", {{"Value", "good"}});
  const QByteArray bytes = QByteArray::fromStdString(dumpJson(document(files()[0]), 1));
  QDir().mkpath(historyRoot() + "/Broken");
  test::writeFile(historyRoot() + "/Broken/20260101-000000-000.brvp", bytes.left(bytes.size() / 2));
  test::writeFile(historyRoot() + "/Broken/20260101-000000-001.brvp", "[1, 2, 3]");
  test::writeFile(historyRoot() + "/Broken/20260101-000000-002.brvp",
                  R"({"history": {"note": 5}, "state": {}})");
  // Readable, but its record is damaged: refused before anything is replaced.
  test::writeFile(
      historyRoot() + "/Broken/20260101-000000-003.brvp",
      R"({"format": "Brivane-preset", "history": {"note": "x", "presetName": 5}, "state": {}})");
  const ProductionState before = Store::get().production;
  int refused = 0;
  for (const Version& v : listVersions()) {
    if (v.preset != "Broken") continue;
    Version read = v;
    json doc;
    if (!v.path.endsWith("-003.brvp")) {
      EXPECT_FALSE(readVersion(read, &doc) && isPresetDocument(doc)) << v.path.toStdString();
    }
    try {
      store().restoreNow(v);
    } catch (const std::exception&) {
      ++refused;
    }
  }
  EXPECT_EQ(refused, 4);
  EXPECT_EQ(Store::get().production, before);

  // A version of the store with a part changed on disk lists from its
  // manifest, and is refused whole when it is read or restored.
  Version stored;
  stored.path = files().at(0);
  json manifest;
  ASSERT_TRUE(parseJson(test::readFile(stored.path).toStdString(), manifest));
  const std::string part = manifest["inputs"][0].get<std::string>();
  ASSERT_TRUE(test::writeFile(
      checkpointFolder() + "/parts/" + QString::fromStdString(part.substr(0, 2) + "/" + part),
      "{}"));
  ASSERT_TRUE(readVersion(stored));
  EXPECT_EQ(stored.note, "good");
  json doc;
  EXPECT_FALSE(readVersion(stored, &doc));
  EXPECT_THROW(store().restoreNow(stored), std::exception);
  EXPECT_EQ(Store::get().production, before);
}

// The question before a restore says what the restore does to the outputs
// on air: a recording stops, a stream goes on with the version's program.
TEST_F(HistoryTest, TheRestoreQuestionSaysWhatStopsAndWhatGoesOn) {
  f.run("PresetSnapshot");
  const Version v = listVersions().front();
  struct Case {
    bool recording, streaming;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.recording) + std::to_string(c.streaming));
    OutputStatus& o = Store::get().production.outputStatus;
    o.recording = c.recording;
    o.streaming.assign(5, false);
    o.streaming[1] = c.streaming;
    test::ModalAnswers answers({test::press("No")});
    EXPECT_FALSE(restoreAsking(store(), v));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("Replace the current production with this version?"));
    EXPECT_EQ(answers.seen[0].contains("The recording stops."), c.recording)
        << answers.seen[0].toStdString();
    EXPECT_EQ(answers.seen[0].contains("The stream goes on with this version's program."),
              c.streaming);
  }
  Store::get().production.outputStatus = {};
}

// The question names what else the restore stops or changes: what the
// features add (a running rundown) and the preview, which shows the
// version's, each only when it applies.
TEST_F(HistoryTest, TheRestoreQuestionNamesTheRundownAndThePreview) {
  test::wsInput("a", "Camera");
  test::wsInput("b", "Interview");
  Store::get().production.preview = "a";
  f.run("PresetSnapshot");
  const Version withCamera = listVersions().front();
  Store::get().production.preview.reset();
  f.run("PresetSnapshot", {{"Value", "no preview"}});
  const Version withNone = listVersions().front();
  const auto asked = [this](const Version& v) {
    test::ModalAnswers answers({test::press("No")});
    EXPECT_FALSE(restoreAsking(store(), v));
    return answers.count() == 1 ? answers.seen[0] : QString();
  };
  struct Case {
    std::optional<std::string> preview;
    const Version& version;
    const char* said;  // empty: no line about the preview
  };
  for (const Case& c : {Case{"a", withCamera, ""},
                        Case{"b", withCamera, "The preview shows Camera instead of Interview."},
                        Case{std::nullopt, withCamera, "The preview shows Camera."},
                        Case{"b", withNone, "The preview (Interview) is emptied."},
                        Case{std::nullopt, withNone, ""}}) {
    SCOPED_TRACE(c.said);
    Store::get().production.preview = c.preview;
    const QString question = asked(c.version);
    EXPECT_EQ(question.contains("The preview"), *c.said != 0) << question.toStdString();
    if (*c.said) {
      EXPECT_TRUE(question.contains(c.said)) << question.toStdString();
    }
  }
  ShowReplaceNotes::add("test", [](const ProductionState*, const QString&) {
    return QString("The running rundown stops (2/3 Interview).");
  });
  const QScopeGuard gone([] { ShowReplaceNotes::remove("test"); });
  EXPECT_TRUE(asked(withNone).contains("\nThe running rundown stops (2/3 Interview)."));
  // Put in place, the version's preview is the one shown.
  Store::get().production.preview = "b";
  store().restoreNow(withCamera);
  EXPECT_EQ(Store::get().production.preview, std::optional<std::string>("a"));
}

// The question names what the restore does to what is on air, and the
// restore does what it says: a running rundown the version does not hold
// stops and goes with its segments, one it holds stops with them kept; a
// running play list goes on with the version's; an overlay on air goes off
// or shows the version's.
struct RestoreOnAirTest : ::testing::Test {
  test::WorkspaceFixture f{{historyModule(),
                            {"playlist", &playlist::init, &playlist::shutdown},
                            {"show", &show::init, &show::shutdown}}};
  HistoryStore& store() { return *historyStore(); }
  QString asked(const Version& v) {
    test::ModalAnswers answers({test::press("No")});
    EXPECT_FALSE(restoreAsking(store(), v));
    return answers.count() == 1 ? answers.seen[0] : QString();
  }
};

TEST_F(RestoreOnAirTest, AVersionWithoutTheRundownReplacesItByNoneAndSaysSo) {
  test::wsInput("a", "Camera");
  test::wsInput("b", "Interview");
  f.run("PresetSnapshot", {{"Value", "no rundown"}});
  const Version bare = listVersions().front();
  show::Rundown& rundown = show::Rundown::get();
  rundown.edit([](show::RundownData& d) {
    for (const char* name : {"Intro", "Interview", "Close"}) {
      show::Segment s;
      s.name = name;
      s.duration = 60;
      d.segments.push_back(s);
    }
  });
  f.run("PresetSnapshot", {{"Value", "with rundown"}});
  const Version held = listVersions().front();
  f.run("RundownStart");
  f.run("RundownNext");
  ASSERT_TRUE(rundown.running);

  const QString replaced =
      "The running rundown (2/3 Interview) stops and is replaced by none: its 3 segments go.";
  EXPECT_TRUE(asked(bare).contains(replaced)) << asked(bare).toStdString();
  const QString withIt = asked(held);
  EXPECT_TRUE(withIt.contains("The running rundown stops (2/3 Interview)."))
      << withIt.toStdString();
  EXPECT_FALSE(withIt.contains("replaced by none"));

  // Said and done: the version's rundown is none.
  test::ModalAnswers yes({test::press("Yes")});
  ASSERT_TRUE(restoreAsking(store(), bare));
  EXPECT_TRUE(rundown.data.segments.empty());
  EXPECT_FALSE(rundown.running);
  // Restoring the version that holds it brings the three segments back,
  // not started.
  {
    test::ModalAnswers again({test::press("Yes")});
    ASSERT_TRUE(restoreAsking(store(), held));
  }
  EXPECT_EQ(rundown.data.segments.size(), 3u);
  EXPECT_FALSE(rundown.started);
}

TEST_F(RestoreOnAirTest, APlayListAndOverlaysOnAirAreNamedWhenTheVersionChangesThem) {
  test::wsInput("a", "Camera");
  test::wsInput("b", "Title");
  ProductionState& p = Store::get().production;
  p.playLists.assign(1, PlayList{});
  p.playLists[0].items = {{"a", 5000}, {"b", 5000}};
  f.run("PresetSnapshot", {{"Value", "same list"}});
  const Version same = listVersions().front();
  p.playLists[0].items.clear();
  f.run("PresetSnapshot", {{"Value", "empty list"}});
  const Version empty = listVersions().front();
  p.playLists[0].items = {{"a", 5000}, {"b", 5000}};

  // Nothing of either on air: neither is named.
  EXPECT_FALSE(asked(empty).contains("play list"));
  EXPECT_FALSE(asked(empty).contains("Overlay"));

  p.outputStatus.playList = true;
  p.overlays[0].input = "b";
  p.overlays[0].phase = "on";
  const QString toEmpty = asked(empty);
  EXPECT_TRUE(toEmpty.contains(
      "The running play list stops at its next step: this version's play list has no entries."))
      << toEmpty.toStdString();
  EXPECT_TRUE(toEmpty.contains("Overlay 1 (Title) goes off the air.")) << toEmpty.toStdString();
  EXPECT_FALSE(asked(same).contains("play list"));

  // Said and done: the version's overlay channels are the ones on air.
  test::ModalAnswers yes({test::press("Yes")});
  ASSERT_TRUE(restoreAsking(store(), empty));
  EXPECT_EQ(Store::get().production.overlays[0].phase, "off");
  EXPECT_TRUE(Store::get().production.playLists[0].items.empty());
  Store::get().production.outputStatus.playList = false;
}

TEST_F(HistoryTest, RestoreInstallsTheVersionUnsavedWithItsName) {
  test::wsInput("a", "Camera");
  Store::get().production.presetName = "Show";
  Store::get().production.presetPath = "/tmp/show.brvp";
  f.run("PresetSnapshot");
  Version v = listVersions().front();
  test::wsInput("b", "Extra");
  Store::get().production.presetName = "Else";
  store().restoreNow(v);
  const ProductionState& p = Store::get().production;
  ASSERT_EQ(p.inputs.size(), 1u);
  EXPECT_EQ(p.presetName, "Show");
  EXPECT_EQ(p.presetPath, "/tmp/show.brvp");
  EXPECT_TRUE(p.unsaved);
  const QStringList kept = files("Show");
  store().saveVersionNow("unchanged since the restore", false);
  EXPECT_EQ(files("Show"), kept) << "the restore is the change test's reference";
  // Without a recorded name: "Restored", no preset file.
  test::writeFile(
      historyRoot() + "/Show/20200101-000000-000.brvp",
      R"({"format": "Brivane-preset", "state": {"inputs": []}, "history": {"note": "x"}})");
  Version bare;
  bare.path = historyRoot() + "/Show/20200101-000000-000.brvp";
  store().restoreNow(bare);
  EXPECT_EQ(Store::get().production.presetName, "Restored");
  EXPECT_FALSE(Store::get().production.presetPath);
}

TEST(HistoryDifferences, RemovedAddedRenamedThenTheList) {
  ProductionState now;
  for (const auto& [key, title] : std::vector<std::pair<std::string, std::string>>{
           {"b", "Bee"}, {"c", "Sea 2"}, {"d", "Dee"}}) {
    InputState in;
    in.key = key;
    in.title = title;
    now.inputs.push_back(in);
  }
  const json doc = {{"state",
                     {{"inputs",
                       {{{"key", "a"}, {"title", "Ay"}, {"number", 1}, {"type", "Colour"}},
                        {{"key", "b"}, {"title", "Bee"}, {"number", 2}, {"type", "Video"}},
                        {{"key", "c"}, {"title", "Sea"}, {"number", 3}},
                        "not an object"}}}}};
  EXPECT_EQ(versionDifferences(doc, now).toStdString(),
            "Inputs in this version: 4 (now 3)\n"
            "  \xE2\x88\x92 not in the current production: \n"
            "  \xE2\x88\x92 not in the current production: Ay\n"
            "  + added since: Dee\n"
            "  ~ renamed: Sea \xE2\x86\x92 Sea 2\n"
            "\n"
            "1. Ay  (Colour)\n"
            "2. Bee  (Video)\n"
            "3. Sea  ()\n"
            "0.   ()");
  json many = {{"state", {{"inputs", json::array()}}}};
  for (int i = 0; i < 75; ++i) many["state"]["inputs"].push_back({{"key", std::to_string(i)}});
  const QStringList lines = versionDifferences(many, ProductionState()).split('\n');
  EXPECT_EQ(lines.size(), 2 + 60 + 1 + 75);
  EXPECT_EQ(lines.last(), QString::fromUtf8("  …"));
}

TEST_F(HistoryTest, VersionsOfOneMillisecondKeepTheirOrder) {
  saveHistorySettings({true, 5, 5});
  QDir().mkpath(historyRoot() + "/Untitled");
  for (const char* name : {"20250101-000000-000", "20250101-000000-000-2", "20250101-000000-000-10",
                           "20240101-000000-000", "20230101-000000-000"})
    test::writeFile(historyRoot() + "/Untitled/" + name + ".brvp",
                    R"({"history": {"note": "old"}, "state": {}})");
  const std::vector<Version> listed = listVersions();
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_TRUE(listed[0].path.endsWith("-000-10.brvp"));
  EXPECT_TRUE(listed[1].path.endsWith("-000-2.brvp"));
  EXPECT_TRUE(listed[2].path.endsWith("20250101-000000-000.brvp"));
  f.run("PresetSnapshot");  // the sixth: the oldest goes
  const QString kept = files().join(' ');
  EXPECT_FALSE(kept.contains("20230101-000000-000.brvp")) << kept.toStdString();
  EXPECT_TRUE(kept.contains("20250101-000000-000-2.brvp"));
  EXPECT_EQ(files().size(), 5u);
}

TEST_F(HistoryTest, RemoteCallersVersionsPruneOnlyTheirOwn) {
  saveHistorySettings({true, 5, 5});
  test::wsInput("a", "Camera");
  f.run("PresetSnapshot", {{"Value", "the operator's"}});
  for (int i = 0; i < 12; ++i)
    f.engine->functions().execute(test::wsCall("PresetSnapshot", {{"Value", "remote"}}),
                                  CallOrigin::Tcp);
  QStringList own, remote;
  for (const QString& file : files()) (remoteOne(file) ? remote : own) << file;
  EXPECT_EQ(own.size(), 1) << "no number of a remote caller's versions prunes the operator's";
  EXPECT_EQ(remote.size(), 5);
  EXPECT_EQ(document(own.first())["history"]["note"], "the operator's");
  const std::vector<Version> listed = listVersions();
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const Version& v) { return v.remote; }),
            5);

  // Automatic versions of a remote caller's edits only are the remote
  // callers'; one that holds an edit of the operator's is the operator's.
  const std::int64_t t0 = 1'700'000'000'000;
  store().setLastAutoCheck(t0);
  setRemoteEditing([] { return true; });
  Store::get().updateInput(
      "a", [](InputState& in) { in.title = "by a remote caller"; }, true);
  store().autoCheck(t0 + 10 * 60000);
  setRemoteEditing([] { return false; });
  Store::get().updateInput(
      "a", [](InputState& in) { in.title = "by the operator"; }, true);
  store().autoCheck(t0 + 20 * 60000);
  setRemoteEditing({});
  QStringList autos;
  for (const QString& file : files())
    if (document(file)["history"]["note"] == "Auto") autos << file;
  ASSERT_EQ(autos.size(), 2);
  EXPECT_TRUE(remoteOne(autos[0])) << autos[0].toStdString();
  EXPECT_FALSE(remoteOne(autos[1])) << autos[1].toStdString();
}

TEST_F(HistoryTest, ACheckpointIsListedAndRestoresTheShowAndItsSettings) {
  resetCheckpoints();
  test::wsInput("a", "Camera");
  Store::get().updateSettings([](AppSettings& s) { s.display.outputSize = "3840x2160"; });
  setRemoteEditing([] { return true; });
  setRemoteCallerName([] { return std::string("http"); });
  Store::get().update([](ProductionState& p) { p.inputs.clear(); }, true);
  Store::get().updateSettings([](AppSettings& s) { s.display.outputSize = "1280x720"; });
  setRemoteEditing({});
  setRemoteCallerName({});

  std::vector<Version> listed = listVersions();
  const auto kept =
      std::find_if(listed.begin(), listed.end(), [](const Version& v) { return v.checkpoint; });
  ASSERT_NE(kept, listed.end());
  Version v = *kept;
  ASSERT_TRUE(readVersion(v));
  EXPECT_EQ(v.note, "Before a remote caller's change");
  EXPECT_EQ(v.caller, "http");
  EXPECT_EQ(v.inputs, 1);

  store().restoreNow(v);
  ASSERT_EQ(Store::get().production.inputs.size(), 1u);
  EXPECT_EQ(Store::get().production.inputs[0].title, "Camera");
  EXPECT_EQ(Store::get().settings.display.outputSize, "3840x2160");
  resetCheckpoints();
}

// The Last Preset's state, which the notice after an abnormal end names, is
// listed with the checkpoints under the time that notice gives, in the
// list's own words, says so when it cannot be read whole, and restores
// its show.
TEST_F(HistoryTest, TheLastPresetsStateIsListedAtTheNoticesTimeAndRestores) {
  resetCheckpoints();
  test::wsInput("a", "Camera");
  Store::get().production.presetName = "Show";
  QString why;
  ASSERT_TRUE(takeLastPresetState()(&why)) << why.toStdString();
  test::wsInput("b", "Extra");

  const auto lastOf = [] {
    std::optional<Version> found;
    for (const Version& v : listVersions())
      if (v.lastPreset) found = v;
    return found;
  };
  std::optional<Version> listed = lastOf();
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->checkpoint);
  const std::vector<LastPresetPlace> places = lastPresetPlaces({}, lastPresetStatePath(), {});
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(listed->time, places[0].kept.toLocalTime());
  ASSERT_TRUE(readVersion(*listed));
  EXPECT_EQ(listed->note, "The Last Preset's state");
  EXPECT_EQ(listed->preset, "Show");
  EXPECT_EQ(listed->inputs, 1);

  store().restoreNow(*listed);
  ASSERT_EQ(Store::get().production.inputs.size(), 1u);
  EXPECT_EQ(Store::get().production.inputs[0].title, "Camera");

  // A part of it gone between runs: listed as damaged, with what is missing.
  const WaybackStore::State kept = *waybackStore()->state(lastPresetStateName());
  const QString part = QString::fromStdString(kept.parts.at(1 + (kept.settings ? 1 : 0)));
  ASSERT_TRUE(QFile::remove(checkpointFolder() + "/parts/" + part.left(2) + "/" + part));
  resetCheckpoints();
  listed = lastOf();
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->damaged, std::vector<std::string>{"input 1 is missing"});
  resetCheckpoints();
}

// The version before a remote caller's open is written from the show the way
// back keeps, as it was on air; an open over a show unchanged since it was
// installed adds no version.
TEST_F(HistoryTest, ARemoteOpenWritesTheShowItReplacedAsItWasOnAir) {
  resetCheckpoints();
  forgetOpens();
  const auto show = [](const char* name, const char* title) {
    ProductionState p;
    p.presetName = name;
    InputState in;
    in.key = "a";
    in.title = title;
    p.inputs.push_back(in);
    p.ext.write("rundown") = {{"segments", json::array({{{"id", "s1"}, {"name", title}}})}};
    return p;
  };
  const auto remoteOpen = [](ProductionState p) {
    keepBeforeRemoteInstall();
    Presets::get().replace(std::move(p));
    noteInstalled(true);
  };
  Presets::get().replace(show("Ours", "the operator's"));
  Store::get().updateInput(
      "a", [](InputState& in) { in.title = "the operator's, edited"; }, true);

  remoteOpen(show("Theirs", "the remote caller's"));
  const QStringList ours = files("Ours");
  ASSERT_EQ(ours.size(), 1);
  const json doc = document(ours[0], "Ours");
  EXPECT_EQ(doc["history"]["note"], "Before a remote caller's open");
  EXPECT_FALSE(remoteOne(ours[0])) << "it holds the operator's edit";
  EXPECT_EQ(doc["state"]["inputs"][0]["title"], "the operator's, edited");
  EXPECT_EQ(doc["state"]["ext"]["rundown"]["segments"][0]["name"], "the operator's");
  ASSERT_TRUE(undoOpen());
  EXPECT_EQ(Store::get().production.inputs.at(0).title, "the operator's, edited");

  // Two remote opens in a row: the second replaces a show nobody changed.
  Store::get().updateInput(
      "a", [](InputState& in) { in.title = "after the Undo"; }, true);
  remoteOpen(show("Theirs", "the remote caller's"));
  remoteOpen(show("Others", "another remote caller's"));
  EXPECT_EQ(files("Ours").size(), 2u) << "the show after the Undo was edited";
  EXPECT_TRUE(files("Theirs").isEmpty()) << "unchanged since it was installed";
  EXPECT_EQ(store().heldCopies(), 0);
  forgetOpens();
  resetCheckpoints();
}

// The change test's reference after an install holds nothing of the show:
// a version of the show unchanged since is not written, one edited since
// is.
TEST_F(HistoryTest, TheReferenceAfterAnInstallHoldsNothingOfTheShow) {
  ProductionState& p = Store::get().production;
  p.presetName = "Installed";
  InputState in;
  in.key = "a";
  in.title = "as opened";
  p.inputs = {in};
  p.ext = json::object();
  p.ext.write("rundown") = {{"segments", json::array({{{"id", "s1"}, {"name", "Opening"}}})}};
  store().setReference(p);
  EXPECT_EQ(store().heldCopies(), 0);
  store().saveVersionNow("unchanged", false);
  EXPECT_TRUE(files("Installed").isEmpty());
  Store::get().updateInput(
      "a", [](InputState& i) { i.title = "edited"; }, true);
  store().saveVersionNow("edited", false);
  ASSERT_EQ(files("Installed").size(), 1u);
  EXPECT_EQ(document(files("Installed")[0])["state"]["inputs"][0]["title"], "edited");
  store().saveVersionNow("edited, again", false);
  EXPECT_EQ(files("Installed").size(), 1u) << "equal to the last version";
}

// A version after one input was renamed on a 20 MB show writes the parts
// that changed, not the show, and reads back whole.
TEST_F(HistoryTest, AVersionAfterARenameOnABigShowWritesWhatChanged) {
  Store::get().production = test::twentyMegabyteShow();
  Store::get().production.presetName = "Big";
  const auto emptied = qScopeGuard([] { Store::get().production = ProductionState(); });
  f.run("PresetSnapshot", {{"Value", "first"}});
  const std::int64_t first = waybackStore()->written();
  EXPECT_GT(first, 10ll << 20) << "the first version holds the whole show";
  Store::get().updateInput(
      "show-7", [](InputState& in) { in.title = "renamed"; }, true);
  store().saveVersionNow("after the rename", false);
  const std::int64_t second = waybackStore()->written() - first;
  EXPECT_GT(second, 0);
  EXPECT_LT(second, 1ll << 20);
  EXPECT_FALSE(QFileInfo::exists(historyRoot())) << "no whole file";
  ASSERT_EQ(files("Big").size(), 2u);
  const json doc = document(files("Big")[1]);
  EXPECT_EQ(doc["history"]["note"], "after the rename");
  EXPECT_EQ(doc["state"]["inputs"][7]["title"], "renamed");
  EXPECT_EQ(doc["state"]["ext"]["rundown"]["segments"].size(), std::size_t(test::kBigShowRows));
  EXPECT_LT(historyStoreBytes(), first + (1ll << 20)) << "the two share their parts";
  // Read from disk again, as after a restart.
  resetCheckpoints();
  ASSERT_EQ(files("Big").size(), 2u);
  EXPECT_EQ(document(files("Big")[1])["state"]["inputs"][7]["title"], "renamed");
  EXPECT_EQ(document(files("Big")[0])["state"]["inputs"][7]["title"], "show colour 7");
  resetCheckpoints();
}

// The history takes its parts from the same set as the checkpoints: a
// version of the show a checkpoint was just taken of copies no input and no
// piece of a blob, and each reads back as the show, its secret from the
// credential store.
TEST_F(HistoryTest, AVersionAfterACheckpointOfTheSameShowSharesItsParts) {
  resetCheckpoints();
  InputState& srt = test::wsInput("srt", "SRT", "SRT");
  srt.source.srt = SrtInputSettings{};
  srt.source.srt->passphrase = "s3cret";
  test::wsInput("cam", "Camera");
  json rows = json::array();
  for (int i = 0; i < 700; ++i) rows.push_back({{"id", i}, {"name", "Row " + std::to_string(i)}});
  Store::get().production.ext.set("rundown", {{"title", "Show"}, {"segments", rows}});
  Store::get().production.ext.set("notes", {{"text", "short"}});
  const auto emptied = qScopeGuard([] {
    Store::get().production = ProductionState();
    resetCheckpoints();
  });
  noteOperatorActed();
  ASSERT_FALSE(checkpointBeforeRemoteChange().isEmpty());
  waitForCheckpoints();
  const std::size_t copied = waybackPartsCopied();
  store().saveVersionNow("after the checkpoint", true);
  EXPECT_EQ(waybackPartsCopied(), copied) << "the version copied parts the checkpoint holds";

  const std::vector<Checkpoint> checkpoints = listCheckpoints();
  ASSERT_EQ(checkpoints.size(), 1u);
  const std::optional<json> checkpoint = checkpointDocument(checkpoints[0].path);
  ASSERT_TRUE(checkpoint);
  ASSERT_EQ(files().size(), 1u);
  const json version = document(files()[0]);
  for (const json* doc : {&*checkpoint, &version}) {
    ProductionState read = Presets::deserialise(dumpJson(*doc, -1));
    restorePresetSecrets(read, CredentialStore::get(), SecretShelf::Preset, "read back");
    ASSERT_EQ(read.inputs.size(), 2u);
    EXPECT_EQ(read.inputs[0].title, "SRT");
    ASSERT_TRUE(read.inputs[0].source.srt);
    EXPECT_EQ(read.inputs[0].source.srt->passphrase, "s3cret");
    EXPECT_EQ(read.inputs[1].title, "Camera");
    EXPECT_EQ(read.ext.all(), Store::get().production.ext.all());
  }
}

// A remote change that changes nothing gives up the checkpoint it took,
// whose rest names the key under the reference the version before gave it:
// the version's key stays in the credential store.
TEST_F(HistoryTest, ACheckpointGivenUpLeavesTheKeyOfAVersionKeptBefore) {
  resetCheckpoints();
  test::wsInput("cam", "Camera");
  Store::get().update(
      [](ProductionState& p) {
        p.streamingDestinations.resize(1);
        p.streamingDestinations[0].url = "rtmp://live.example.com/app";
        p.streamingDestinations[0].key = "the operator's key";
      },
      true);
  const auto emptied = qScopeGuard([] {
    setRemoteEditing({});
    Store::get().production = ProductionState();
    resetCheckpoints();
  });
  store().saveVersionNow("with the key", true);
  noteOperatorActed();
  setRemoteEditing([] { return true; });
  Store::get().update([](ProductionState&) {}, true);
  setRemoteEditing({});
  EXPECT_TRUE(listCheckpoints().empty()) << "nothing changed: no checkpoint";
  ASSERT_FALSE(files().isEmpty());
  const json version = document(files()[0]);
  EXPECT_EQ(version["history"]["note"], "with the key");
  ProductionState read = Presets::deserialise(dumpJson(version, -1));
  restorePresetSecrets(read, CredentialStore::get(), SecretShelf::Preset, "read back");
  ASSERT_FALSE(read.streamingDestinations.empty());
  EXPECT_EQ(read.streamingDestinations[0].key, "the operator's key");
}

// Versions earlier builds wrote as whole files stay listed beside the
// store's and restore as before.
TEST_F(HistoryTest, VersionFilesOfEarlierBuildsStayListedAndRestorable) {
  test::wsInput("a", "Camera");
  ProductionState old;
  InputState in;
  in.key = "o";
  in.title = "kept in a file";
  old.inputs.push_back(in);
  json doc;
  parseJson(Presets::serialise(old), doc);
  doc["history"] = {{"note", "Auto"}, {"presetName", "Show"}, {"presetPath", ""}};
  QDir().mkpath(historyRoot() + "/Show");
  ASSERT_TRUE(test::writeFile(historyRoot() + "/Show/20240101-000000-000.brvp",
                              QByteArray::fromStdString(dumpJson(doc, 1))));
  Store::get().production.presetName = "Show";
  f.run("PresetSnapshot", {{"Value", "in the store"}});
  const QStringList both = files("Show");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(both[0].endsWith(".brvp"));
  EXPECT_EQ(document(both[1])["history"]["note"], "in the store");
  Version file;
  file.path = both[0];
  store().restoreNow(file);
  ASSERT_EQ(Store::get().production.inputs.size(), 1u);
  EXPECT_EQ(Store::get().production.inputs[0].title, "kept in a file");
  Version stored;
  stored.path = both[1];
  store().restoreNow(stored);
  ASSERT_EQ(Store::get().production.inputs.size(), 1u);
  EXPECT_EQ(Store::get().production.inputs[0].title, "Camera");
  EXPECT_EQ(Store::get().production.presetName, "Show");
}

// Past the bound in bytes over all preset names, counted as the store
// counts them (a part that several versions share once), the remote
// callers' versions go first, oldest first, whatever name they are under;
// then the operator's oldest, named in the log; the operator's newest stays.
TEST_F(HistoryTest, PastTheByteBoundRemoteCallersVersionsGoFirstAcrossNames) {
  const auto restore = qScopeGuard([] { setHistoryBytes(kHistoryBytes); });
  // Every version shares the long input and has one of its own.
  test::wsInput("shared", std::string(200000, 's'));
  test::wsInput("a", "");
  int round = 0;
  const auto snapshot = [this, &round](const char* preset, const char* note, bool remote) {
    Store::get().production.presetName = preset;
    Store::get().input("a")->title = std::string(20000, char('a' + round++));
    if (remote)
      f.engine->functions().execute(test::wsCall("PresetSnapshot", {{"Value", note}}),
                                    CallOrigin::Tcp);
    else
      f.run("PresetSnapshot", {{"Value", note}});
  };
  snapshot("Own", "O1", false);
  const std::int64_t first = historyStoreBytes();
  snapshot("Theirs", "R1", true);
  const std::int64_t one = historyStoreBytes() - first;  // a version's own parts
  EXPECT_LT(one, 30000);
  snapshot("Others", "R2", true);
  snapshot("Theirs", "R3", true);
  const auto notes = [this] {
    std::set<std::string> all;
    for (const char* preset : {"Own", "Theirs", "Others"})
      for (const QString& file : files(preset))
        all.insert(document(file)["history"]["note"].get<std::string>());
    return all;
  };
  ASSERT_EQ(notes().size(), 4u);

  // Five versions in a bound of little more than four: the long input
  // counted for each would not hold one of them.
  setHistoryBytes(first + one * 7 / 2);
  snapshot("Own", "O2", false);
  EXPECT_EQ(notes(), (std::set<std::string>{"O1", "R2", "R3", "O2"}));

  const test::WarningLog log;
  setHistoryBytes(first + one * 3 / 2);
  snapshot("Own", "O3", false);
  EXPECT_EQ(notes(), (std::set<std::string>{"O2", "O3"})) << "the remote callers' went first";
  EXPECT_EQ(log.count("a version of the operator's, was given up"), 1);
  EXPECT_EQ(log.count("(O1)"), 1) << "the line names it";

  // One version over the bound alone is kept: it is the operator's newest.
  setHistoryBytes(1);
  snapshot("Own", "O4", false);
  EXPECT_EQ(notes(), (std::set<std::string>{"O4"}));
  EXPECT_EQ(unnamedParts(), QStringList());
}

// Where a version would leave less free on the disk than the floor, a
// remote caller's is not written; the operator's is, the remote callers'
// making room for it.
TEST_F(HistoryTest, BelowTheFloorOnlyTheOperatorsVersionsAreWritten) {
  const auto unprobed = qScopeGuard([] { setFreeSpaceProbe(test::diskWithRoom); });
  Store::get().settings.web.remoteFreeSpaceMB = 1024;
  std::int64_t freeBytes = 50'000'000'000;
  setFreeSpaceProbe([&freeBytes](const QString&) { return freeBytes; });
  test::wsInput("a", "Camera");
  f.engine->functions().execute(test::wsCall("PresetSnapshot", {{"Value", "R1"}}), CallOrigin::Tcp);
  f.engine->functions().execute(test::wsCall("PresetSnapshot", {{"Value", "R2"}}), CallOrigin::Tcp);
  ASSERT_EQ(files().size(), 2u);

  freeBytes = 900'000'000;
  const std::int64_t written = waybackStore()->written();
  // Automatic versions of a remote caller's edits only are the remote
  // callers'.
  setRemoteEditing([] { return true; });
  Store::get().updateInput(
      "a", [](InputState& in) { in.title = "by a remote caller"; }, false);
  setRemoteEditing({});
  Store::get().production.unsaved = true;
  std::string failed;
  store().saveVersion("Auto", false, VersionAuthor::RemoteCaller,
                      [&failed](bool ok, const QString& why) {
                        if (!ok) failed = why.toStdString();
                      });
  store().waitIdle();
  EXPECT_NE(failed.find("1024 MB free"), std::string::npos) << failed;
  EXPECT_EQ(files().size(), 2u);

  EXPECT_EQ(waybackStore()->written(), written) << "nothing was written";

  f.run("PresetSnapshot", {{"Value", "the operator's"}});
  ASSERT_EQ(files().size(), 1u) << "the remote callers' versions made room";
  EXPECT_EQ(document(files()[0])["history"]["note"], "the operator's");
}

// Below the floor a remote caller's change that would make the operator's
// work be kept first (a checkpoint, a version before its open or before
// its change of the operator's setting) is refused in the floor's words:
// nothing changes and nothing is written. With room it goes ahead.
TEST_F(HistoryTest, BelowTheFloorARemoteChangeThatWouldKeepTheOperatorsWorkIsRefused) {
  static bool remoteCaller = false;
  static Presets::EngineLink::Handler handler;
  Presets::EngineLink link;
  link.addHandler = [](Presets::EngineLink::Handler h) { handler = std::move(h); };
  link.tryExecute = [](const FunctionCall&, std::string*) { return true; };
  link.remoteCall = [] { return remoteCaller; };
  link.callOrigin = [] { return remoteCaller ? CallOrigin::Tcp : CallOrigin::Local; };
  Presets::get().init(link);
  resetCheckpoints();
  forgetRemoteChangeNotices();
  forgetOpens();
  const auto restore = qScopeGuard([] {
    setFreeSpaceProbe(test::diskWithRoom);
    setRemoteEditing({});
    resetCheckpoints();
    forgetOpens();
  });
  QTemporaryDir presets;
  Store::get().settings.web.remoteFolders = {presets.path().toStdString()};
  const QString theirs = presets.path() + "/theirs.brvp";
  ASSERT_TRUE(test::writeFile(theirs, QByteArray::fromStdString(Presets::serialise({}))));
  Store::get().settings.web.remoteFreeSpaceMB = 1024;
  std::int64_t freeBytes = 900'000'000;
  setFreeSpaceProbe([&freeBytes](const QString&) { return freeBytes; });
  test::wsInput("a", "Camera");
  Store::get().production.presetName = "Ours";
  {
    const OperatorEdits hand;
    Store::get().updateInput(
        "a", [](InputState& in) { in.title = "the operator's"; }, true);
  }
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"an edit",
       [] {
         Store::get().updateInput(
             "a", [](InputState& in) { in.title = "a remote caller's"; }, true);
       }},
      {"an open",
       [&theirs] { handler("OpenPreset", makeCall("OpenPreset", "", theirs.toStdString())); }},
      {"a change of the operator's setting", [] { tellRemoteChange("Stream 1's destination"); }},
  };
  const auto nothingKept = [this] { return listCheckpoints().empty() && files("Ours").isEmpty(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    remoteCaller = true;
    try {
      c.change();
      ADD_FAILURE() << "not refused";
    } catch (const ApiRefusal& e) {
      EXPECT_NE(std::string(e.what()).find("1024 MB free"), std::string::npos) << e.what();
    }
    remoteCaller = false;
    store().waitIdle();
    EXPECT_EQ(Store::get().production.presetName, "Ours");
    ASSERT_EQ(Store::get().production.inputs.size(), 1u);
    EXPECT_EQ(Store::get().production.inputs[0].title, "the operator's");
    EXPECT_TRUE(nothingKept());
  }

  freeBytes = 50'000'000'000;
  remoteCaller = true;
  tellRemoteChange("Stream 1's destination");
  cases[0].change();
  cases[1].change();
  remoteCaller = false;
  store().waitIdle();
  EXPECT_EQ(Store::get().production.presetName, "theirs");
  EXPECT_EQ(listCheckpoints().size(), 1u);
  EXPECT_EQ(files("Ours").size(), 2u) << "before the setting's change and before the open";
}
