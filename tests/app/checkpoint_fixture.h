// The fixture of the way back's checkpoint tests: a data folder of its own,
// the presets' link to a remote caller the case switches on (remote), the
// store's show and settings fresh and the checkpoints reset around each
// case.
#pragma once

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/credentials/credential_store.h"
#include "app/open_undo.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/show_makers.h"
#include "app/wayback/wayback_store.h"
#include "quiet_autosave.h"
#include "state/json_reader.h"
#include "test_support.h"

namespace brv {

using nlohmann::json;

struct CheckpointFixture : ::testing::Test {
  // The tests weigh what the store holds: no Last Preset's timed write is
  // kept among it, neither one this test's edits start nor one an earlier
  // test's left pending, which would take that test's show into this
  // test's folder when the set-up's events ran it.
  const test::QuietAutosave quiet;
  QTemporaryDir dir;
  // The presets lie where remote callers may open them: the data folder
  // (`dir`) is never theirs.
  QTemporaryDir presetsDir;
  Store& store = Store::get();
  Presets::EngineLink::Handler handler;
  bool remoteCaller = false;

  // Every count of the way back's account is checked against a whole
  // count of its states.
  std::uint64_t countsDiffering = 0;

  void SetUp() override {
    WaybackStore::setCountsChecked(true);
    countsDiffering = WaybackStore::countsDiffering();
    Paths::setDataDirOverride(dir.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    store.setSettingsSaveDelayMs(0);
    test::processPending();
    Presets::EngineLink link;
    link.addHandler = [this](Presets::EngineLink::Handler h) { handler = std::move(h); };
    link.tryExecute = [](const FunctionCall&, std::string*) { return true; };
    link.remoteCall = [this] { return remoteCaller; };
    link.callOrigin = [this] { return remoteCaller ? CallOrigin::Tcp : CallOrigin::Local; };
    Presets::get().init(link);
    // The store is the process's own: a test before this one in the same
    // process leaves its show and its settings there (an output size set,
    // a folder added), and a change a case expects to make would then
    // change nothing.
    store.production = ProductionState();
    store.settings = AppSettings();
    store.settings.web.remoteFolders = {presetsDir.path().toStdString(), "Documents"};
    forgetOpens();
    resetCheckpoints();
    // Who made the show's revisions is noted process-wide, and only where
    // the maker changes: a remote caller's change last in the test before
    // would make this test's first inputs, put in place without a store
    // change, that caller's rather than the operator's.
    forgetWaybackShowMakers();
  }
  void TearDown() override {
    store.settings.web.remoteFolders = WebSettings{}.remoteFolders;
    test::processPending();
    // What the test left to the writers is written while its folder still
    // stands: finished after it, a write would fail into the next test's
    // log.
    waitForCheckpoints();
    store.saveSettingsNow();
    store.setSettingsSaveDelayMs(400);
    resetCheckpoints();
    // The link's calls hold this fixture: let go of them with it.
    Presets::get().init();
    EXPECT_EQ(WaybackStore::countsDiffering(), countsDiffering)
        << "the way back's account kept from change to change differs from a whole count (the "
           "log says how)";
  }

  void call(const std::string& name, const std::string& value = {}) {
    ASSERT_TRUE(handler(name, makeCall(name, "", value)));
  }
  void remote(const std::function<void()>& fn) {
    remoteCaller = true;
    fn();
    remoteCaller = false;
  }
  static InputState input(const std::string& key, const std::string& title) {
    InputState in;
    in.key = key;
    in.title = title;
    return in;
  }
  QString presetFile(const char* name, const ProductionState& p) {
    const QString file = presetsDir.path() + "/" + name + ".brvp";
    EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(p))));
    return file;
  }
  // A show of one input "b" whose title is 300,000 bytes, as a preset file.
  QString bigPresetFile() {
    ProductionState big;
    big.inputs.push_back(input("b", std::string(300000, 'b')));
    return presetFile("big", big);
  }
  // An input "a" that the operator renames to each title and a remote
  // caller renames after it, each round's checkpoint kept.
  void operatorAndRemoteRounds(std::initializer_list<const char*> titles) {
    store.production.inputs.push_back(input("a", "a"));
    for (const std::string title : titles) {
      store.update([&](ProductionState& p) { p.inputs[0].title = title; }, true);
      remote([&] {
        store.update([&](ProductionState& p) { p.inputs[0].title = "remote " + title; }, true);
      });
      waitForCheckpoints();
    }
  }
  static json document(const QString& path) {
    json doc;
    EXPECT_TRUE(readJson(checkpointText(path).toStdString(), doc));
    return doc;
  }
  // The production a checkpoint holds, with its secrets back.
  static ProductionState productionOf(const QString& path) {
    ProductionState p = readPresetDocument(checkpointText(path).toStdString()).production;
    restorePresetSecrets(p, CredentialStore::get(), SecretShelf::Preset, path);
    return p;
  }
  // Every byte the checkpoints' store holds on disk.
  static QByteArray storeBytes() {
    QByteArray all;
    QDirIterator it(checkpointFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) all += test::readFile(it.next());
    return all;
  }
  static std::vector<std::string> titles(const ProductionState& p) {
    std::vector<std::string> out;
    for (const InputState& in : p.inputs) out.push_back(in.title);
    return out;
  }
};

}  // namespace brv
