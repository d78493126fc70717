// The checkpoint of the operator's work before a remote caller's change:
// written once until the operator acts again, whatever remote callers and
// unattended edits (a list that advances) do, bounded in bytes, with its
// secrets kept by reference. The checkpoints of remote changes that need
// the engine are tested beside it: what a remote caller removes (inputs,
// clips, a list's own advance) in tests/engine/remote_changes_test.cpp, the
// ends of its timed transitions in tests/engine/remote_transitions_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <future>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <thread>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/event_doors.h"
#include "app/later_answer.h"
#include "app/open_undo.h"
#include "app/paths.h"
#include "app/prepared_calls.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/remote_disk_room.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/given_up.h"
#include "app/wayback/history.h"
#include "app/wayback/ledger.h"
#include "app/wayback/refused_opens.h"
#include "app/wayback/remote_rows.h"
#include "app/wayback/show_makers.h"
#include "app/wayback/wayback_store.h"
#include "app/wayback/wayback_store_files.h"
#include "checkpoint_fixture.h"
#include "held_checkpoints.h"
#include "no_room_for_parts.h"
#include "quiet_autosave.h"
#include "state/api_refusal.h"
#include "state/json_map.h"
#include "state/json_reader.h"
#include "test_support.h"
#include "writer_holds.h"

using namespace brv;

TEST_F(CheckpointFixture, RemoteOpensAndAListThatAdvancesNeverPushTheOperatorsShowOut) {
  ProductionState theirs;
  theirs.inputs.push_back(input("list", "their list"));
  theirs.inputs[0].type = "List";
  theirs.inputs[0].list =
      ListState{{{"/a.mp4", true, std::nullopt}, {"/b.mp4", true, std::nullopt}}};
  const QString theirFile = presetFile("theirs", theirs);

  // The operator's show, with an input added after it was saved and a key.
  ProductionState own;
  own.inputs.push_back(input("cam", "Camera"));
  call("OpenPreset", presetFile("own", own).toStdString());
  store.update(
      [](ProductionState& p) {
        p.inputs.push_back(input("late", "added after saving"));
        p.streamingDestinations.resize(1);
        p.streamingDestinations[0].url = "rtmp://live.example.com/app";
        p.streamingDestinations[0].key = "the operator's key";
      },
      true);
  store.updateSettings([](AppSettings& s) { s.display.outputSize = "3840x2160"; });
  const std::uint64_t operatorsRevision = operatorEditRevision();

  // More rounds than Undo and the history keep: a rename, an open, the
  // list's own advance.
  for (std::size_t round = 0; round < 64; ++round) {
    remote([&] {
      store.update([round](ProductionState& p) { p.inputs.at(0).title = std::to_string(round); },
                   true);
      call("OpenPreset", theirFile.toStdString());
    });
    const UnattendedEdits nobody;
    store.update([](ProductionState& p) { p.inputs.at(0).selectedIndex = 1; }, true);
  }
  EXPECT_EQ(operatorEditRevision(), operatorsRevision) << "the list's advance is nobody's edit";

  const std::vector<Checkpoint> kept = listCheckpoints();
  ASSERT_EQ(kept.size(), 1u) << "one checkpoint until the operator acts again";
  const json doc = document(kept[0].path);
  ASSERT_TRUE(checkpointOf(doc));
  EXPECT_EQ(checkpointOf(doc)->caller, "tcp");
  const ProductionState back = productionOf(kept[0].path);
  EXPECT_EQ(titles(back), (std::vector<std::string>{"Camera", "added after saving"}));
  ASSERT_FALSE(back.streamingDestinations.empty());
  EXPECT_EQ(back.streamingDestinations[0].key, "the operator's key");
  EXPECT_EQ(storeBytes().count("the operator's key"), 0) << "kept by reference";
  const std::optional<AppSettings> settings = checkpointSettings(doc);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->display.outputSize, "3840x2160");

  // Undo reaches the operator's show too: the remote shows the list
  // advanced in are no operator's work. It brings the show back as the
  // first open found it, after the remote caller's rename.
  int undone = 0;
  while (undoOpen()) ++undone;
  EXPECT_GT(undone, 0);
  EXPECT_EQ(titles(store.production), (std::vector<std::string>{"0", "added after saving"}));

  // The operator acts: the next remote change is kept once more.
  store.update([](ProductionState& p) { p.inputs.push_back(input("third", "third")); }, true);
  remote([&] { store.update([](ProductionState& p) { p.inputs.clear(); }, true); });
  remote([&] { store.update([](ProductionState& p) { p.inputs.clear(); }, true); });
  ASSERT_EQ(listCheckpoints().size(), 2u);
  EXPECT_EQ(titles(productionOf(listCheckpoints()[0].path)),
            (std::vector<std::string>{"0", "added after saving", "third"}));
}

// A checkpoint whose write fails is never reported kept: the log holds its
// failure once, in errno's words for the real cause (a read-only disk is
// no missing file), and no "kept as" line; nothing of it is listed.
TEST_F(CheckpointFixture, ACheckpointThatCannotBeWrittenIsNeverReportedKept) {
  store.production.inputs.push_back(input("a", "a"));
  const auto lifted = qScopeGuard([] { setStoreFileFault({}); });
  struct Case {
    const char* name;
    const char* under;
    StoreFileStep step;
    int error;
    const char* words;
  } cases[] = {
      {"a read-only disk", "/wayback/", StoreFileStep::Write, EROFS, "Read-only file system"},
      {"a manifest that does not read back", "/wayback/states/", StoreFileStep::ReadBack, EIO,
       "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetCheckpoints();
    store.production.inputs[0].title = c.name;
    setStoreFileFault([&c](StoreFileStep step, const QString& path) {
      return step == c.step && path.contains(c.under) ? c.error : 0;
    });
    const test::WarningLog log(true);
    EXPECT_FALSE(checkpointBeforeRemoteChange().isEmpty());
    waitForCheckpoints();
    test::processPending();
    EXPECT_EQ(log.count("kept as"), 0) << log.all().join("\n").toStdString();
    EXPECT_EQ(log.count("Checkpoints: unable to write"), 1);
    EXPECT_GE(log.count(c.words), 1);
    EXPECT_EQ(log.count("No such file or directory"), 0);
    setStoreFileFault({});
    EXPECT_TRUE(listCheckpoints().empty());
  }
}

// While the way back cannot write, a remote caller's open and its change of
// the settings are refused before they run, with the cause, as its edits
// are: nothing of the operator's could be kept before them.
TEST_F(CheckpointFixture, ARemoteOpenOrSettingsChangeTheWayBackCannotKeepIsRefused) {
  store.production.inputs.push_back(input("a", "operator's"));
  const std::string outputSize = store.settings.display.outputSize;
  ProductionState theirs;
  theirs.inputs.push_back(input("b", "theirs"));
  const QString file = presetFile("theirs", theirs);
  const auto lifted = qScopeGuard([] { setStoreFileFault({}); });
  setStoreFileFault([](StoreFileStep step, const QString& path) {
    return step == StoreFileStep::Write && path.contains("/wayback/") ? EROFS : 0;
  });
  const std::string cause = "the way back cannot write (Read-only file system)";
  std::vector<std::string> answers;
  remote([&] {
    const std::vector<std::function<void()>> changes = {
        [&] { call("OpenPreset", file.toStdString()); },
        [&] { store.updateSettings([](AppSettings& s) { s.display.outputSize = "1280x720"; }); }};
    for (const std::function<void()>& change : changes) try {
        change();
        answers.push_back("ran");
      } catch (const ApiRefusal& e) {
        answers.push_back(e.what());
      }
  });
  EXPECT_EQ(answers, (std::vector<std::string>{
                         "Unable to open " + file.toStdString() + ": " + cause,
                         "Unable to keep the operator's work before this change: " + cause}));
  EXPECT_EQ(titles(store.production), (std::vector<std::string>{"operator's"}));
  EXPECT_EQ(store.settings.display.outputSize, outputSize);
}

TEST_F(CheckpointFixture, TheBoundGivesUpTheOldestForANewerOneOnly) {
  store.production.inputs.push_back(input("a", std::string(4000, 'a')));
  store.production.streamingDestinations.resize(1);
  store.production.streamingDestinations[0].key = "first key";
  remote([&] { store.update([](ProductionState& p) { p.inputs[0].title = "x"; }, true); });
  ASSERT_EQ(listCheckpoints().size(), 1u);
  const QString first = listCheckpoints()[0].path;
  const auto keyRefOf = [](const QString& path) {
    return readPresetDocument(checkpointText(path).toStdString())
        .production.streamingDestinations.at(0)
        .keyRef;
  };
  const std::string firstRef = keyRefOf(first);
  ASSERT_TRUE(CredentialStore::get().read(secretItem(SecretShelf::Preset, firstRef)));

  // Room for one: the newer one stays, the older goes with the secret only
  // it named (a key that did not change keeps its reference).
  setCheckpointBytes(checkpointStoreBytes() + 100);
  store.update(
      [](ProductionState& p) {
        p.inputs[0].title = std::string(4000, 'b');
        p.streamingDestinations[0].key = "second key";
      },
      true);
  remote([&] { store.update([](ProductionState& p) { p.inputs[0].title = "y"; }, true); });
  const std::vector<Checkpoint> kept = listCheckpoints();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].path, first);
  EXPECT_EQ(productionOf(kept[0].path).inputs.at(0).title, std::string(4000, 'b'));
  EXPECT_FALSE(CredentialStore::get().read(secretItem(SecretShelf::Preset, firstRef)));
  EXPECT_EQ(productionOf(kept[0].path).streamingDestinations.at(0).key, "second key");

  // However many remote changes follow, they prune nothing.
  for (int i = 0; i < 5; ++i)
    remote([&] { store.update([](ProductionState& p) { p.inputs[0].title = "z"; }, true); });
  EXPECT_EQ(listCheckpoints().size(), 1u);
  EXPECT_EQ(listCheckpoints()[0].path, kept[0].path);
}

// Past the bound, the checkpoints holding states after the operator's
// newest one (the shows restarts found) go first; the newest checkpoint and
// the operator's newest one stay whatever their size.
TEST_F(CheckpointFixture, TheBoundKeepsTheNewestAndTheOperatorsNewestWhateverTheirSize) {
  store.production.inputs.push_back(input("a", "start"));
  store.production.inputs.push_back(input("b", std::string(4000, 'b')));
  // Each written before the next is asked for.
  const auto remoteRename = [&](const std::string& title) {
    remote([&] { store.update([&](ProductionState& p) { p.inputs[0].title = title; }, true); });
    waitForCheckpoints();
  };
  const auto keptTitles = [] {
    std::multiset<std::string> out;
    for (const Checkpoint& c : listCheckpoints())
      out.insert(productionOf(c.path).inputs.at(0).title);
    return out;
  };
  remoteRename("r0");  // the show this run started with
  const std::int64_t first = checkpointStoreBytes();
  store.update([](ProductionState& p) { p.inputs[0].title = "operator's newest"; }, true);
  remoteRename("r1");  // the operator's act, then the remote change
  // What one more checkpoint adds: the long input is kept once.
  const std::int64_t one = checkpointStoreBytes() - first;
  // Three restarts, each finding the remote caller's show; the third finds
  // room for four checkpoints only.
  for (const char* title : {"r2", "r3", "r4"}) {
    resetCheckpoints();
    if (std::string(title) == "r4") setCheckpointBytes(checkpointStoreBytes() + one / 2);
    remoteRename(title);
  }
  EXPECT_EQ(keptTitles(), (std::multiset<std::string>{"start", "operator's newest", "r2", "r3"}))
      << "the oldest show a restart found went first";

  // A bound smaller than one checkpoint keeps those two.
  resetCheckpoints();
  setCheckpointBytes(1);
  remoteRename("r5");
  EXPECT_EQ(keptTitles(), (std::multiset<std::string>{"operator's newest", "r4"}));
}

// A remote caller that brings the way back an all-new rundown after each of
// the operator's acts pays for it with a refusal once the bound has no room
// for it, never with an operator's state: each of the operator's renames
// stays in a state read back whole, the store stays within its bound, and
// the refused import changes nothing, and its refusal says how much of
// what fills the bound are rows remote callers made. The small remote
// renames beside it still go through.
TEST_F(CheckpointFixture, ARemoteCallersBulkIsRefusedBeforeAnOperatorsStateIsGivenUp) {
  keepOperatorsLatestStates(true);
  // The rundown's rows keep their maker as their origin, as the rundown
  // tells the way back.
  setWaybackRemoteRows("rundown", &waybackRowOriginRemote);
  const auto off = qScopeGuard([] {
    keepOperatorsLatestStates(false);
    setWaybackRemoteRows("rundown", {});
  });
  store.production.inputs.push_back(input("a", "a"));
  store.production.inputs.push_back(input("b", "b"));
  const auto rundown = [](int round) {
    json rows = json::array();
    for (int i = 0; i < 2000; ++i)
      rows.push_back({{"id", std::to_string(round) + "-" + std::to_string(i)},
                      {"notes", std::string(200, char('a' + round % 26))},
                      {"origin", "tcp"}});
    return json{{"segments", std::move(rows)}};
  };
  const auto rundownRound = [this] {
    if (!store.production.ext.contains("rundown")) return std::string();
    return store.production.ext["rundown"]["segments"][0].value("id", std::string());
  };
  const std::int64_t oneImport = std::int64_t(dumpJson(rundown(0), -1).size());
  constexpr int kRounds = 10;
  std::int64_t bound = 0;
  std::vector<int> refusedRounds;
  for (int k = 0; k < kRounds; ++k) {
    const std::string title = "OPK-" + std::to_string(k);
    {
      const OperatorEdits byTheOperator;
      store.update([&](ProductionState& p) { p.inputs[0].title = title; }, true);
    }
    const std::string before = rundownRound();
    remote([&] {
      try {
        store.update([&](ProductionState& p) { p.ext.write("rundown") = rundown(k); }, true);
      } catch (const ApiRefusal& e) {
        refusedRounds.push_back(k);
        EXPECT_EQ(std::string(e.what()).rfind("Unable to keep the operator's work before this "
                                              "change: the way back keeps the operator's states",
                                              0),
                  0u)
            << e.what();
        // The remote callers' part of the bound, half of it, is full: the
        // caller refused is named.
        EXPECT_NE(std::string(e.what()).find("a remote caller whose address is not known"),
                  std::string::npos)
            << e.what();
      }
    });
    if (!refusedRounds.empty() && refusedRounds.back() == k)
      EXPECT_EQ(rundownRound(), before) << "round " << k << ": the refused import changed it";
    else
      EXPECT_EQ(rundownRound(), std::to_string(k) + "-0") << "round " << k;
    for (int r = 0; r < 3; ++r)
      remote([&] {
        EXPECT_NO_THROW(store.update(
            [&](ProductionState& p) { p.inputs[1].title = title + " remote " + std::to_string(r); },
            true));
      });
    waitForCheckpoints();
    // Room for the first round's state and four imports more: half of it,
    // the remote callers' part, for two and a half imports.
    if (k == 0) {
      bound = checkpointStoreBytes() + oneImport * 4;
      setCheckpointBytes(bound);
    }
  }
  // Refused only once room ran out, and from then on.
  std::vector<int> expected(kRounds - 2);
  std::iota(expected.begin(), expected.end(), 2);
  EXPECT_EQ(refusedRounds, expected);

  waitForCheckpoints();
  EXPECT_LE(checkpointStoreBytes(), bound);
  // Every state read back whole, from disk.
  resetCheckpoints();
  std::set<std::string> operators;
  for (const Checkpoint& c : listCheckpoints()) {
    ASSERT_TRUE(checkpointDocument(c.path)) << c.path.toStdString();
    operators.insert(productionOf(c.path).inputs.at(0).title);
  }
  for (int k = 0; k < kRounds; ++k)
    EXPECT_TRUE(operators.contains("OPK-" + std::to_string(k))) << "OPK-" << k << " was given up";
}

// A remote caller that records a macro of an eighth of its share, then
// records it again after each of the operator's renames, pays for its
// macros out of its own share of the bound: none of the operator's states
// (all of the last 30 minutes) is given up, its recording is refused once
// its share is full, in words that say whose bytes fill it, and another
// controller from another address is still served. The operator's state of
// each round reads back. The bound is an eighth of the program's, the
// macro with it (1 MiB of an 8 MiB share), so that the rounds are quick.
TEST_F(CheckpointFixture, ARemoteCallersMacrosCostItsOwnShareNeverTheOperatorsRecentStates) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  constexpr std::int64_t kBound = kCheckpointBytes / 8;
  setCheckpointBytes(kBound);
  WaybackGivenUp::get().seen();
  store.production.inputs.push_back(input("a", "a"));
  store.production.inputs.push_back(input("b", "b"));
  // The macro as the recorder keeps it: 263 steps of 4,000-character
  // names, another set of them each time it is recorded.
  const auto recording = [](int round) {
    json steps = json::array();
    for (int i = 0; i < 263; ++i)
      steps.push_back({{"fn", "SetInputName"},
                       {"input", "a"},
                       {"value", std::to_string(round) + std::string(4000, char('a' + i % 26))}});
    return json{{"id", "rs"}, {"name", "RS"}, {"steps", std::move(steps)}};
  };
  const auto record = [&](int round) {
    const TurnsOf caller("10.0.0.2");
    remote([&] {
      store.updateSettings(
          [&](AppSettings& s) { s.ext["macros"]["macros"] = json::array({recording(round)}); });
    });
  };
  record(-1);
  ASSERT_GE(dumpJson(store.settings.ext["macros"], -1).size(), std::size_t(1) << 20);
  ASSERT_EQ(WaybackLedger::share(kBound), std::int64_t(4) << 20);
  constexpr int kRounds = 40;
  std::vector<int> refused;
  for (int k = 0; k < kRounds; ++k) {
    {
      const OperatorEdits byTheOperator;
      store.update([k](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(k); },
                   true);
    }
    try {
      record(k);
    } catch (const ApiRefusal& e) {
      refused.push_back(k);
      const std::string why = e.what();
      EXPECT_NE(why.find("the changes of the remote caller 10.0.0.2 hold"), std::string::npos)
          << why;
      EXPECT_NE(why.find("share"), std::string::npos) << why;
    }
    // Another controller, from another address, is served.
    const TurnsOf other("10.0.0.3");
    remote([&] {
      EXPECT_NO_THROW(store.update(
          [k](ProductionState& p) { p.inputs[1].title = "other " + std::to_string(k); }, true))
          << "round " << k;
    });
    waitForCheckpoints();
  }
  ASSERT_FALSE(refused.empty()) << "the remote caller's share never filled";
  EXPECT_GT(refused.front(), 0) << "its first recordings fit in its share";
  // Refused from then on: its share stays full while the states holding
  // its macros are recent.
  EXPECT_EQ(refused.size(), std::size_t(kRounds - refused.front()));
  EXPECT_EQ(WaybackGivenUp::get().count(), 0) << "an operator's recent state was given up";
  EXPECT_LE(checkpointStoreBytes(), kBound);
  std::set<std::string> operators;
  for (const Checkpoint& c : listCheckpoints())
    if (checkpointDocument(c.path)) operators.insert(productionOf(c.path).inputs.at(0).title);
  for (int k = 0; k < kRounds; ++k)
    EXPECT_TRUE(operators.contains("OP-" + std::to_string(k))) << "OP-" << k << " was given up";

  // The account reads back from disk: with the store opened again, the
  // caller's share is still full, and its next recording is refused
  // before it runs.
  waitForCheckpoints();
  resetCheckpoints();
  setCheckpointBytes(kBound);
  {
    const OperatorEdits byTheOperator;
    store.update([](ProductionState& p) { p.inputs[0].title = "OP-again"; }, true);
  }
  const json before = store.settings.ext["macros"];
  EXPECT_THROW(record(kRounds), ApiRefusal);
  EXPECT_EQ(store.settings.ext["macros"], before);
}

// Two remote callers hold bytes in the way back: the one whose share is
// full is refused, in words that name it and what it holds, never the
// other caller, whose changes are still taken.
TEST_F(CheckpointFixture, AShareRefusalNamesTheCallerRefusedNotAnotherWithBytes) {
  // Each caller's share: 2 MiB, a quarter of the remote callers' half.
  setCheckpointBytes(std::int64_t(16) << 20);
  store.production.inputs.push_back(input("a", "a"));
  const auto macro = [](const std::string& id, int round, int steps) {
    json list = json::array();
    for (int i = 0; i < steps; ++i)
      list.push_back({{"fn", "SetInputName"},
                      {"input", "a"},
                      {"value", std::to_string(round) + std::string(4000, char('a' + i % 26))}});
    return json{{"id", id}, {"name", id}, {"steps", std::move(list)}};
  };
  json macros = json::array({macro("early", 0, 60)});
  const auto record = [&](const char* caller, json list) {
    const TurnsOf turns(caller);
    remote(
        [&] { store.updateSettings([&](AppSettings& s) { s.ext["macros"]["macros"] = list; }); });
    macros = std::move(list);
  };
  const auto operatorActs = [&](int k) {
    const OperatorEdits byTheOperator;
    store.update([k](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(k); }, true);
  };
  // 10.0.0.2's macro (240 KB) is kept, then 10.0.0.9 records a longer
  // one each round until its share is full.
  operatorActs(0);
  record("10.0.0.2", macros);
  std::string refusal;
  for (int k = 1; k < 12 && refusal.empty(); ++k) {
    operatorActs(k);
    waitForCheckpoints();
    try {
      record("10.0.0.9", json::array({macros[0], macro("late", k, 150)}));
    } catch (const ApiRefusal& e) {
      refusal = e.what();
    }
    waitForCheckpoints();
  }
  ASSERT_FALSE(refusal.empty()) << "10.0.0.9's share never filled";
  EXPECT_NE(refusal.find("the changes of the remote caller 10.0.0.9 hold"), std::string::npos)
      << refusal;
  EXPECT_EQ(refusal.find("10.0.0.2 hold"), std::string::npos) << refusal;
  // The other caller's change is taken.
  operatorActs(20);
  EXPECT_NO_THROW(record("10.0.0.2", json::array({macro("early", 1, 60), macros[1]})));
}

// The checkpoint a remote caller's change sets off finds the store over
// its bound with another remote caller's bytes (the bound lowered after a
// remote caller recorded a long macro): it is written, and giving up room
// afterwards never costs the operator's recent states, which the
// operator's own bytes do not fill; the store stays over its bound.
TEST_F(CheckpointFixture,
       ARemoteChangesCheckpointOverTheBoundGivesUpNoneOfTheOperatorsRecentStates) {
  WaybackGivenUp::get().seen();
  store.production.inputs.push_back(input("a", "a"));
  store.production.inputs.push_back(input("b", "b"));
  const auto operatorRenames = [&](int k) {
    const OperatorEdits byTheOperator;
    store.update(
        [k](ProductionState& p) {
          p.inputs[0].title = "OP-" + std::to_string(k) + std::string(20000, char('a' + k));
        },
        true);
  };
  const auto remoteRenames = [&](const char* from, int k) {
    const TurnsOf caller(from);
    remote([&] {
      EXPECT_NO_THROW(store.update(
          [k](ProductionState& p) { p.inputs[1].title = "remote " + std::to_string(k); }, true))
          << "round " << k;
    });
    waitForCheckpoints();
  };
  for (int k = 0; k < 4; ++k) {
    operatorRenames(k);
    remoteRenames("10.0.0.3", k);
  }
  // 10.0.0.2 records a 2 MiB macro; the next checkpoint holds it.
  operatorRenames(4);
  {
    json steps = json::array();
    for (int i = 0; i < 540; ++i)
      steps.push_back({{"fn", "SetInputName"},
                       {"input", "a"},
                       {"value", std::string(4000, char('a' + i % 26))}});
    const TurnsOf caller("10.0.0.2");
    remote([&] {
      store.updateSettings([&](AppSettings& s) {
        s.ext["macros"]["macros"] =
            json::array({json{{"id", "m"}, {"name", "M"}, {"steps", std::move(steps)}}});
      });
    });
  }
  waitForCheckpoints();
  operatorRenames(5);
  remoteRenames("10.0.0.3", 5);
  const std::int64_t macroBytes = std::int64_t(dumpJson(store.settings.ext["macros"], -1).size());
  ASSERT_GE(macroBytes, std::int64_t(2) << 20);
  const std::int64_t over = checkpointStoreBytes() - macroBytes / 2;
  setCheckpointBytes(over);

  operatorRenames(6);
  remoteRenames("10.0.0.3", 6);
  EXPECT_EQ(store.production.inputs[1].title, "remote 6");
  EXPECT_EQ(WaybackGivenUp::get().count(), 0) << "an operator's recent state was given up";
  EXPECT_GT(checkpointStoreBytes(), over);
  std::set<std::string> operators;
  for (const Checkpoint& c : listCheckpoints())
    if (checkpointDocument(c.path))
      operators.insert(productionOf(c.path).inputs.at(0).title.substr(0, 4));
  for (int k = 0; k <= 6; ++k)
    EXPECT_TRUE(operators.contains("OP-" + std::to_string(k))) << "OP-" << k << " was given up";
}

// Two remote callers change the settings between two saves: A rewrites a
// long item after each operator's act, B a small one after it. Each item
// is counted to who changed it last, so A's bytes are A's, A is refused
// once its share is full, B is served, and no operator's state goes.
TEST_F(CheckpointFixture, TwoCallersChangingTheSettingsBetweenTwoSavesEachPayForTheirOwn) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  setCheckpointBytes(std::int64_t{48} << 20);
  WaybackGivenUp::get().seen();
  store.production.inputs.push_back(input("a", "a"));
  // A's macro, rewritten whole each round: about 1 MB of steps.
  const auto longItem = [](int round) {
    json steps = json::array();
    for (int i = 0; i < 250; ++i)
      steps.push_back({{"fn", "SetInputName"},
                       {"value", std::to_string(round) + std::string(4000, char('a' + i % 26))}});
    return json{{"id", "ra"}, {"name", "RA"}, {"steps", std::move(steps)}};
  };
  const auto asCaller = [&](const char* caller, const std::function<void(AppSettings&)>& change) {
    const TurnsOf turns(caller);
    bool refused = false;
    remote([&] {
      try {
        store.updateSettings(change);
      } catch (const ApiRefusal& e) {
        refused = true;
        EXPECT_NE(std::string(e.what()).find(std::string("the remote caller ") + caller),
                  std::string::npos)
            << e.what();
      }
    });
    return !refused;
  };
  constexpr int kRounds = 14;
  std::vector<int> refusedA;
  for (int k = 0; k < kRounds; ++k) {
    {
      const OperatorEdits byTheOperator;
      store.update([k](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(k); },
                   true);
    }
    // A's first change since the act is small (its recording starts), the
    // next one brings the long item; B's small change comes before the
    // settings are kept.
    const bool a =
        asCaller("10.0.0.2", [](AppSettings& st) { st.ext["macros"]["started"] = true; }) &&
        asCaller("10.0.0.2",
                 [&](AppSettings& st) { st.ext["macros"]["macros"] = json::array({longItem(k)}); });
    if (!a) refusedA.push_back(k);
    EXPECT_TRUE(asCaller("10.0.0.3", [k](AppSettings& st) { st.ext["notes"]["b"] = k; }))
        << "round " << k;
    waitForCheckpoints();
  }
  ASSERT_FALSE(refusedA.empty()) << "A's share never filled: its bytes were counted to another";
  EXPECT_GT(refusedA.front(), 0);
  EXPECT_EQ(WaybackGivenUp::get().count(), 0) << "an operator's recent state was given up";
  const WaybackAccounts accounts =
      waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  const auto a = accounts.callers.find("10.0.0.2");
  ASSERT_NE(a, accounts.callers.end());
  EXPECT_GE(a->second, std::int64_t{4} << 20) << "A's items are A's";
  EXPECT_LT(accounts.operatorsBytes(), std::int64_t{2} << 20) << "none of A's are the operator's";
  std::set<std::string> operators;
  for (const Checkpoint& c : listCheckpoints())
    if (checkpointDocument(c.path)) operators.insert(productionOf(c.path).inputs.at(0).title);
  for (int k = 0; k < kRounds; ++k)
    EXPECT_TRUE(operators.contains("OP-" + std::to_string(k))) << "OP-" << k << " was given up";
}

// A caller whose share of the bound is full still makes a light change of
// the settings: it runs, is weighed once it ran and is kept; a change that
// brings a long item is put back and refused in words naming the caller.
TEST_F(CheckpointFixture, ACallerWhoseShareIsFullStillMakesALightSettingsChange) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  setCheckpointBytes(std::int64_t{16} << 20);
  store.production.inputs.push_back(input("a", "a"));
  const auto longItem = [](int round) {
    return json::array(
        {json{{"id", "ra"}, {"text", std::to_string(round) + std::string(1 << 20, 'r')}}});
  };
  const auto asCaller = [&](const std::function<void(AppSettings&)>& change,
                            const char* caller = "10.0.0.2") {
    const TurnsOf turns(caller);
    std::string refused;
    remote([&] {
      try {
        store.updateSettings(change);
      } catch (const ApiRefusal& e) {
        refused = e.what();
      }
    });
    return refused;
  };
  const auto act = [&](int k) {
    const OperatorEdits byTheOperator;
    store.update([k](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(k); }, true);
  };
  int round = 0;
  std::string refusal;
  for (; round < 12 && refusal.empty(); ++round) {
    act(round);
    refusal = asCaller([&](AppSettings& st) { st.ext["macros"]["macros"] = longItem(round); });
    waitForCheckpoints();
  }
  ASSERT_FALSE(refusal.empty()) << "the caller's share never filled";
  EXPECT_NE(refusal.find("the remote caller 10.0.0.2"), std::string::npos) << refusal;
  const json kept = store.settings.ext["macros"]["macros"];
  EXPECT_FALSE(kept == longItem(round - 1)) << "the refused item was kept";

  // Another caller's light change after the refused one is charged with
  // nothing the refused change put back.
  act(round);
  EXPECT_EQ(asCaller([](AppSettings& st) { st.ext["notes"]["c"] = "theirs"; }, "10.0.0.3"), "");
  EXPECT_EQ(asCaller([](AppSettings& st) { st.ext["notes"]["a"] = "light"; }), "");
  EXPECT_EQ(asCaller([](AppSettings& st) { st.ext["notes"]["b"] = "light too"; }), "");
  EXPECT_EQ(store.settings.ext["notes"],
            (json{{"a", "light"}, {"b", "light too"}, {"c", "theirs"}}));
  const std::string heavy =
      asCaller([&](AppSettings& st) { st.ext["macros"]["macros"] = longItem(round); });
  EXPECT_NE(heavy.find("the remote caller 10.0.0.2"), std::string::npos) << heavy;
  EXPECT_TRUE(store.settings.ext["macros"]["macros"] == kept) << "the long item was not put back";
  EXPECT_EQ(store.settings.ext["notes"]["a"], "light");
  // One that throws once it changed them leaves nothing of what it made.
  EXPECT_EQ(asCaller([&](AppSettings& st) {
              st.ext["notes"]["a"] = "thrown";
              st.ext["macros"]["macros"] = longItem(round + 50);
              throw ApiRefusal("the call's own refusal");
            }),
            "the call's own refusal");
  EXPECT_EQ(store.settings.ext["notes"]["a"], "light") << "the thrown change was left in place";
  EXPECT_TRUE(store.settings.ext["macros"]["macros"] == kept) << "the thrown item was left";
  act(round + 1);
  waitForCheckpoints();
  const WaybackAccounts accounts =
      waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  const auto other = accounts.callers.find("10.0.0.3");
  EXPECT_TRUE(other == accounts.callers.end() || other->second < kWaybackLightChange)
      << "the other caller was charged " << other->second << " bytes";

  // The operator makes the very item the caller was refused: it is the
  // operator's.
  {
    const OperatorEdits byTheOperator;
    store.updateSettings([&](AppSettings& st) { st.ext["macros"]["macros"] = longItem(round); });
  }
  act(round + 2);
  remote([&] {
    store.update([](ProductionState& p) { p.inputs[0].title = "a remote rename"; }, true);
  });
  waitForCheckpoints();
  EXPECT_GE(waybackStore()->accounts({kOperatorsRecentStates, std::string()}).operatorsBytes(),
            std::int64_t{1} << 20)
      << "the operator's item was charged to the caller refused it";
}

// A long item of the settings no one's act asked for (nobody's work) is
// never counted as the operator's.
TEST_F(CheckpointFixture, SettingsNoOneAskedForAreNeverTheOperators) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  store.production.inputs.push_back(input("a", "a"));
  const auto act = [&](const char* title) {
    const OperatorEdits byTheOperator;
    store.update([title](ProductionState& p) { p.inputs[0].title = title; }, true);
    waitForCheckpoints();
  };
  act("first");
  {
    const UnattendedEdits nobody;
    store.updateSettings([](AppSettings& st) {
      st.ext["macros"]["macros"] =
          json::array({json{{"id", "n"}, {"text", std::string(200000, 'n')}}});
    });
  }
  {
    // The operator's own long item, after it, stays the operator's.
    const OperatorEdits byTheOperator;
    store.updateSettings([](AppSettings& st) {
      st.ext["macros"]["macros"].push_back(json{{"id", "o"}, {"text", std::string(300000, 'o')}});
    });
  }
  act("second");
  const WaybackAccounts accounts =
      waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  EXPECT_GE(accounts.nobody, 200000) << "nobody's bytes were counted as the operator's";
  EXPECT_LT(accounts.nobody, 300000) << "the operator's item was counted as nobody's";
  EXPECT_GE(accounts.operatorsBytes(), 300000);
  EXPECT_EQ(accounts.remoteBytes(), 0) << "nobody's bytes were counted as a remote caller's";
}

// What nobody known changed in the show (a list stepping, a clock) is
// nobody's when it brings bytes the store lacks, and only then: a
// version of an input whose kept bytes nobody changed (only its meters
// moved) stays whoever's it was.
TEST_F(CheckpointFixture, ShowChangesNoOneAskedForAreNeverTheOperators) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  const std::size_t weight = 300000;
  store.production.inputs.push_back(input("big", std::string(weight, 'a')));
  store.production.inputs.push_back(input("small", "s"));
  int acts = 0;
  const auto act = [&] {
    const OperatorEdits byTheOperator;
    store.update([&](ProductionState& p) { p.inputs[1].title = "s" + std::to_string(acts++); },
                 true);
    waitForCheckpoints();
  };
  const auto accounts = [] {
    return waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  };
  const auto nobodys = [&] { return accounts().nobody; };
  act();
  const std::int64_t operators = accounts().operatorsBytes();
  ASSERT_GE(operators, std::int64_t(weight));
  {
    // As the frame loop writes the meters: nothing a state keeps.
    const UnattendedEdits nobody;
    store.production.inputs.write(0).audio.meterLeft = -12.0;
  }
  act();
  EXPECT_EQ(nobodys(), 0) << "the operator's input was taken for nobody's";
  {
    const UnattendedEdits nobody;
    store.update([&](ProductionState& p) { p.inputs[0].title = std::string(weight, 'b'); }, true);
  }
  act();
  EXPECT_GE(nobodys(), std::int64_t(weight)) << "nobody's version was counted as the operator's";
  EXPECT_LT(accounts().operatorsBytes() - operators, std::int64_t(weight));
}

// A show installed whole keeps the revisions it was read with: the show
// the program opens by itself (a start's, crash recovery's) is the
// installer's, as the states it came from say, not nobody's new bytes.
TEST_F(CheckpointFixture, AShowTheProgramOpensIsNotNobodysWork) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  const std::size_t weight = 300000;
  ProductionState show;
  show.inputs.push_back(input("opened", std::string(weight, 'o')));
  // Kept with its address apart, so the take copies it rather than the
  // parts the open prepared.
  show.inputs.back().source.params = json{{"address", "rtsp://192.0.2.1/cam"}};
  show.inputs.push_back(input("small", "s"));
  const QString file = presetFile("opened", show);
  {
    const UnattendedEdits theProgram;
    Presets::get().open(file, false);
  }
  {
    const OperatorEdits byTheOperator;
    store.update([](ProductionState& p) { p.inputs[1].title = "renamed"; }, true);
  }
  waitForCheckpoints();
  const WaybackAccounts accounts =
      waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  EXPECT_EQ(accounts.nobody, 0) << "the opened show was counted as nobody's";
  EXPECT_GE(accounts.operatorsBytes(), std::int64_t(weight));
}

// Remote callers, each at its share, from as many addresses as it takes:
// together they hold at most half of the bound, a caller's heavy change
// past that is refused in words naming it, and a light change of a caller
// (a rename, a preview) is kept all the same.
TEST_F(CheckpointFixture, RemoteCallersTogetherKeepWithinHalfTheBound) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  const std::int64_t bound = std::int64_t{32} << 20;
  setCheckpointBytes(bound);
  WaybackGivenUp::get().seen();
  store.production.inputs.push_back(input("op", "op"));
  int acts = 0;
  const auto act = [&] {
    const OperatorEdits byTheOperator;
    store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(acts++); },
                 true);
  };
  // Adds an input of about a MiB as `caller`: the refusal's words, empty
  // when it was kept.
  const auto heavy = [&](const std::string& caller, int n) {
    const TurnsOf turns(caller);
    std::string why;
    remote([&] {
      try {
        store.update(
            [&](ProductionState& p) {
              p.inputs.push_back(input(caller + "-" + std::to_string(n),
                                       caller + std::to_string(n) + std::string(1 << 20, 'h')));
            },
            true);
      } catch (const ApiRefusal& e) {
        why = e.what();
      }
    });
    waitForCheckpoints();
    return why;
  };
  // Each caller brings what its share takes, until the remote callers'
  // part is full.
  bool full = false;
  int callers = 0;
  for (int c = 1; c <= 12 && !full; ++c, ++callers) {
    const std::string caller = "10.0.0." + std::to_string(c);
    std::string why;
    for (int n = 0; n < 16 && why.empty(); ++n) {
      act();
      why = heavy(caller, n);
    }
    ASSERT_FALSE(why.empty()) << caller << " was never refused";
    EXPECT_NE(why.find("the remote caller " + caller), std::string::npos) << why;
    full = why.find("together") != std::string::npos;
  }
  ASSERT_TRUE(full) << callers << " callers never filled the remote callers' part";
  EXPECT_GT(callers, 4) << "one caller's share is a quarter of the remote callers' part";
  act();
  waitForCheckpoints();
  const WaybackAccounts accounts =
      waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  EXPECT_LE(WaybackLedger::remoteKept(accounts), bound / 2);
  // Another address: its heavy change is refused, naming it, not the first.
  const std::string refused = heavy("10.0.1.1", 0);
  EXPECT_NE(refused.find("the remote caller 10.0.1.1"), std::string::npos) << refused;
  EXPECT_NE(refused.find("together"), std::string::npos) << refused;
  // Its rename and a preview are kept.
  const TurnsOf turns("10.0.1.1");
  remote([&] {
    EXPECT_NO_THROW(store.update([](ProductionState& p) { p.inputs[0].title = "renamed"; }, true));
    EXPECT_NO_THROW(store.update([](ProductionState& p) { p.preview = "op"; }, true));
  });
  waitForCheckpoints();
  EXPECT_EQ(store.production.inputs[0].title, "renamed");
  EXPECT_EQ(store.production.preview, "op");
  EXPECT_EQ(WaybackGivenUp::get().count(), 0) << "an operator's recent state was given up";
}

// The operator's newest ten states are recent whatever their time: a
// remote change that could be kept only by giving up the tenth newest is
// refused, and one that fits once the older ones go gives up those alone.
TEST_F(CheckpointFixture, TheTenthNewestOperatorsStateIsNeverGivenUpForARemoteChange) {
  setOperatorsRecentWindow(std::chrono::seconds(0));
  store.production.inputs.push_back(input("a", "a"));
  store.production.inputs.push_back(input("b", "b"));
  const auto round = [&](int k) {
    {
      const OperatorEdits byTheOperator;
      store.update(
          [k](ProductionState& p) {
            p.inputs[0].title = "OP-" + std::to_string(k) + std::string(200000, char('a' + k % 26));
          },
          true);
    }
  };
  const auto remoteTitle = [&](std::size_t chars) {
    bool ok = true;
    remote([&] {
      try {
        store.update([chars](ProductionState& p) { p.inputs[1].title = std::string(chars, 'r'); },
                     true);
      } catch (const ApiRefusal&) {
        ok = false;
      }
    });
    waitForCheckpoints();
    return ok;
  };
  for (int k = 0; k < 12; ++k) {
    round(k);
    ASSERT_TRUE(remoteTitle(std::size_t(10 + k)));
  }
  setCheckpointBytes(checkpointStoreBytes());
  const auto kept = [] {
    std::set<int> out;
    for (const Checkpoint& c : listCheckpoints()) {
      const std::string title = productionOf(c.path).inputs.at(0).title;
      if (title.rfind("OP-", 0) == 0) out.insert(std::stoi(title.substr(3)));
    }
    return out;
  };
  // Beside the operator's next state, one and a half states' bytes more:
  // the two older states are too few to make room, the tenth newest stays.
  round(12);
  EXPECT_FALSE(remoteTitle(320000)) << "kept by giving up the tenth newest";
  EXPECT_TRUE(kept().contains(3));
  EXPECT_TRUE(kept().contains(2));
  // Half a state more fits once the oldest go (the refused change kept
  // no checkpoint of round 12: the newest ten are rounds 3 to 11 and 13).
  round(13);
  EXPECT_TRUE(remoteTitle(80000));
  const std::set<int> after = kept();
  for (int k : {3, 4, 5, 6, 7, 8, 9, 10, 11, 13}) EXPECT_TRUE(after.contains(k)) << k;
  EXPECT_FALSE(after.contains(0));
}

// Once the operator's states fill the bound (here with what a remote caller
// brought), the oldest of them make room for the checkpoint before a
// remote caller's change and for what it brings: every remote change
// is accepted, each state given up is named in the log, in the account
// the status bar shows and in the note of the checkpoint that gave it up,
// and the operator's newest ten stay.
TEST_F(CheckpointFixture, TheOperatorsOldestStatesMakeRoomForARemoteChangeAndTheNewestTenStay) {
  setOperatorsRecentWindow(std::chrono::seconds(0));
  WaybackGivenUp::get().seen();
  store.production.inputs.push_back(input("a", "a"));
  store.production.inputs.push_back(input("b", "b"));
  test::WarningLog log;
  constexpr int kRounds = 20;
  std::int64_t bound = 0;
  for (int k = 0; k < kRounds; ++k) {
    {
      const OperatorEdits byTheOperator;
      store.update([k](ProductionState& p) { p.inputs[0].title = "OPK-" + std::to_string(k); },
                   true);
    }
    remote([&] {
      EXPECT_NO_THROW(store.update(
          [k](ProductionState& p) {
            p.inputs[1].title = "remote " + std::to_string(k) + std::string(20000, char('a' + k));
          },
          true))
          << "round " << k;
    });
    waitForCheckpoints();
    // Room for about sixteen of the operator's states.
    if (k == 1) {
      bound = checkpointStoreBytes() * 8;
      setCheckpointBytes(bound);
    }
  }
  waitForCheckpoints();
  EXPECT_EQ(store.production.inputs[1].title.substr(0, 9), "remote 19");
  EXPECT_LE(checkpointStoreBytes(), bound);
  std::set<int> kept;
  for (const Checkpoint& c : listCheckpoints()) {
    const std::string title = productionOf(c.path).inputs.at(0).title;
    kept.insert(std::stoi(title.substr(4)));
  }
  for (int k = kRounds - 10; k < kRounds; ++k) EXPECT_TRUE(kept.contains(k)) << k;
  EXPECT_FALSE(kept.contains(0)) << "the oldest went first";
  const int givenUp = kRounds - static_cast<int>(kept.size());
  EXPECT_GT(givenUp, 0);
  EXPECT_EQ(log.count("Way back: the operator's state "), givenUp);
  EXPECT_EQ(WaybackGivenUp::get().count(), givenUp);
  EXPECT_TRUE(WaybackGivenUp::get().notice().startsWith("The way back gave up the operator's"))
      << WaybackGivenUp::get().notice().toStdString();
  int noted = 0;
  for (Version& v : listVersions())
    if (v.checkpoint && readVersion(v) && v.note.contains("gave up the operator's")) ++noted;
  EXPECT_GT(noted, 0);
  WaybackGivenUp::get().seen();
}

// The Last Preset's state, never given up, counts as no checkpoint when the
// bound is reached: a long one that fills the bound leaves the newest
// checkpoint and the operator's newest where they are, and only a show a
// start found goes.
TEST_F(CheckpointFixture, TheLastPresetsStateFillingTheBoundTakesNoCheckpointsPlace) {
  store.production.inputs.push_back(input("a", "start"));
  const auto remoteRename = [&](const std::string& title) {
    remote([&] { store.update([&](ProductionState& p) { p.inputs[0].title = title; }, true); });
    waitForCheckpoints();
  };
  store.update([](ProductionState& p) { p.inputs[0].title = "operator's newest"; }, true);
  remoteRename("r1");  // keeps "operator's newest"
  resetCheckpoints();
  remoteRename("r2");  // a start's show: keeps "r1"

  // The Last Preset's state of a show with a long input, beyond the bound.
  const auto bytesOf = [](bool last) {
    return waybackStore()->bytesOf(
        [last](const WaybackStore::State& s) { return isLastPresetStateName(s.name) == last; });
  };
  const std::int64_t real = bytesOf(false);
  store.production.inputs.push_back(input("long", std::string(200000, 'l')));
  QString why;
  ASSERT_TRUE(takeLastPresetState()(&why)) << why.toStdString();
  store.production.inputs.eraseIf([](const InputState& in) { return in.key == "long"; });
  ASSERT_GT(bytesOf(true), 200000);

  // Another start's show, its checkpoint within a bound the real states
  // fit.
  resetCheckpoints();
  setCheckpointBytes(real + 20000);
  remoteRename("r3");  // keeps "r2", the newest
  std::multiset<std::string> kept;
  for (const Checkpoint& c : listCheckpoints())
    kept.insert(productionOf(c.path).inputs.at(0).title);
  EXPECT_EQ(kept, (std::multiset<std::string>{"operator's newest", "r2"}));
  const std::optional<json> last = WaybackStore(checkpointFolder()).read(lastPresetStateName());
  ASSERT_TRUE(last) << "the Last Preset's state is never given up";
  EXPECT_EQ((*last)["state"]["inputs"].size(), 2u);
}

// A remote caller's open of a show the way back's bound has no room for
// beside the operator's states is refused before it is installed, whether
// the caller asks for it or a stored step of the operator's that it set off
// does (a step of the operator's macro it plays); one that fits opens.
TEST_F(CheckpointFixture, ARemoteOpenTheBoundHasNoRoomForIsRefusedBeforeItIsInstalled) {
  operatorAndRemoteRounds({"first", "second"});
  ASSERT_EQ(listCheckpoints().size(), 2u);
  const QString file = bigPresetFile();
  setCheckpointBytes(checkpointStoreBytes() + 100000);
  const std::pair<const char*, std::function<void(const std::function<void()>&)>> ways[] = {
      {"the caller's call", [&](const std::function<void()>& open) { remote(open); }},
      {"the operator's step on the caller's word",
       [](const std::function<void()>& open) {
         const RemoteEdits byTheCaller(CallOrigin::Tcp);
         const StepOnCallersWord onItsWord;
         open();
       }},
  };
  for (const auto& [way, asked] : ways) {
    SCOPED_TRACE(way);
    // A file of its own: one refused before is refused again before it is
    // read.
    ProductionState big;
    big.inputs.push_back(input("b", std::string(300000, 'b')));
    const QString own = presetFile(way == ways[0].first ? "big-call" : "big-step", big);
    std::string refusal;
    asked([&] {
      try {
        call("OpenPreset", own.toStdString());
      } catch (const ApiRefusal& e) {
        refusal = e.what();
      }
    });
    EXPECT_EQ(refusal.rfind("Unable to open " + own.toStdString() +
                                ": the way back keeps the operator's states of the last 30 "
                                "minutes and the newest 10 within ",
                            0),
              0u)
        << refusal;
    EXPECT_NE(refusal.find("and this change would bring"), std::string::npos) << refusal;
    EXPECT_EQ(titles(store.production), (std::vector<std::string>{"remote second"}));
    waitForCheckpoints();
    EXPECT_EQ(listCheckpoints().size(), 2u) << "no operator state was given up";
  }

  setCheckpointBytes(kCheckpointBytes);
  remote([&] { call("OpenPreset", file.toStdString()); });
  EXPECT_EQ(store.production.inputs.list().at(0).key, "b");
}

// A remote change that is not light is kept only while it leaves the light
// changes' reserve (a 32nd of the bound) free: one that would fit in the
// bound but not beside the reserve is refused, an input a caller adds and
// an open it asks for alike; with room for the reserve besides, it is kept.
TEST_F(CheckpointFixture, ARemoteChangeThatIsNotLightLeavesTheReserveToTheLightOnes) {
  store.production.inputs.push_back(input("a", "a"));
  store.production.inputs.push_back(input("long", std::string(std::size_t{4} << 20, 'l')));
  const auto act = [&](const std::string& title) {
    const OperatorEdits byTheOperator;
    store.update([&](ProductionState& p) { p.inputs[0].title = title; }, true);
  };
  // An operator's act and a remote rename after it: the state before the
  // rename is kept, with what the remote changes before it made.
  const auto kept = [&](const std::string& title) {
    act(title);
    remote([&] {
      store.update([&](ProductionState& p) { p.inputs[0].title = "remote " + title; }, true);
    });
    waitForCheckpoints();
  };
  // Three of the operator's recent states, which share the long input.
  for (const std::string title : {"first", "second", "third"}) kept(title);
  const QString file = bigPresetFile();
  // Each brings about 300,000 bytes; the refusal's words, empty when kept.
  const std::pair<const char*, std::function<std::string()>> cases[] = {
      {"an added input",
       [&] {
         std::string refused;
         remote([&] {
           try {
             store.update(
                 [](ProductionState& p) {
                   p.inputs.push_back(input("added", std::string(300000, 'x')));
                 },
                 true);
           } catch (const ApiRefusal& e) {
             refused = e.what();
           }
         });
         return refused;
       }},
      {"an open", [&] {
         std::string refused;
         remote([&] {
           try {
             call("OpenPreset", file.toStdString());
           } catch (const ApiRefusal& e) {
             refused = e.what();
           }
         });
         return refused;
       }}};
  int round = 0;
  for (const auto& [what, bring] : cases) {
    SCOPED_TRACE(what);
    kept("kept before " + std::string(what));
    act("before " + std::string(what));
    const std::int64_t keptBytes =
        waybackStore()->accounts({kOperatorsRecentStates, std::string()}).keptForRemote;
    ASSERT_GT(keptBytes, std::int64_t{4} << 20);
    const std::int64_t withIt = keptBytes + 300000;
    // It and what is kept fit in the bound, not beside its reserve.
    setCheckpointBytes(withIt * 64 / 63);
    const std::size_t inputs = store.production.inputs.size();
    const std::string refused = bring();
    EXPECT_NE(refused.find("the way back keeps"), std::string::npos)
        << "kept in the light changes' reserve: " << refused;
    EXPECT_EQ(store.production.inputs.size(), inputs);
    waitForCheckpoints();
    // With room for the reserve as well, kept.
    setCheckpointBytes(withIt * 32 / 31 + 100000);
    act("again " + std::to_string(round++));
    EXPECT_EQ(bring(), "");
    waitForCheckpoints();
  }
  EXPECT_EQ(store.production.inputs.list().at(0).key, "b");
}

// A file whose remote open the bound refused, opened again unchanged, is
// refused from what it would bring before it is read: bytes garbled in
// place under the same size and time are never parsed. A file changed
// since is read and weighed again, and once the bound has room it opens.
TEST_F(CheckpointFixture, ARemoteOpenRefusedOnceIsRefusedAgainBeforeItIsRead) {
  operatorAndRemoteRounds({"first", "second"});
  const QString file = bigPresetFile();
  const QByteArray text = test::readFile(file);
  setCheckpointBytes(checkpointStoreBytes() + 100000);
  const auto open = [&] {
    std::string answer;
    remote([&] {
      try {
        call("OpenPreset", file.toStdString());
      } catch (const std::exception& e) {
        answer = e.what();
      }
    });
    return answer;
  };
  const std::string bound = "Unable to open " + file.toStdString() + ": the way back keeps ";
  ASSERT_EQ(open().rfind(bound, 0), 0u);

  // The same size, time and inode: what it held is not looked at again.
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
  {
    QFile garbled(file);
    ASSERT_TRUE(garbled.open(QIODevice::ReadWrite));
    garbled.write(QByteArray(text.size(), '#'));
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
  const std::string again = open();
  EXPECT_EQ(again.rfind(bound, 0), 0u) << again;
  EXPECT_NE(again.find("and this change would bring"), std::string::npos) << again;

  // Replaced under the same name, of the same size and time: another
  // file (another inode), read again.
  {
    const QString other = file + ".new";
    ASSERT_TRUE(test::writeFile(other, QByteArray(text.size(), '#')));
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()),
              0);
    struct stat replaced {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &replaced), 0);
    ASSERT_NE(replaced.st_ino, before.st_ino);
    ASSERT_EQ(replaced.st_size, before.st_size);
    EXPECT_EQ(open().rfind(bound, 0), std::string::npos) << "a replaced file is read again";
  }

  // Changed since (another time): read, and refused for what it holds.
  const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), later, 0), 0);
  EXPECT_EQ(open().rfind(bound, 0), std::string::npos) << "a changed file is read again";

  ASSERT_TRUE(test::writeFile(file, text));
  setCheckpointBytes(kCheckpointBytes);
  EXPECT_EQ(open(), "");
  EXPECT_EQ(store.production.inputs.list().at(0).key, "b");
}

// A remote open the bound refuses claims none of its show's bytes for its
// caller, whether the door read it ahead of the call or the call read it:
// the operator opening the same show afterwards brings its own bytes (a
// long blob, whose pieces no remote marking changes). Read ahead, it is
// refused from the parts the store lacked where it was read, and the file
// is remembered as refused.
void refusedRemoteOpenThenTheOperators(CheckpointFixture& f, bool readAhead) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  f.operatorAndRemoteRounds({"first", "second"});
  ProductionState show;
  show.inputs.push_back(CheckpointFixture::input("b", "b"));
  json rows = json::array();
  for (int i = 0; i < 2000; ++i)
    rows.push_back({{"id", i}, {"text", std::string(200, char('a' + i % 26))}});
  show.ext.set("notes", json{{"rows", std::move(rows)}});
  const QString file = f.presetFile("notes", show);
  setCheckpointBytes(checkpointStoreBytes() + 100000);
  // The caller's open, read ahead as the doors read it when `ahead`; the
  // refusal's words, empty when it opened.
  const auto open = [&](bool ahead) {
    std::string answer;
    f.remote([&] {
      std::shared_ptr<PreparedCall> prepared;
      if (ahead) {
        prepared = prepareCall(makeCall("OpenPreset", "", file.toStdString()), CallOrigin::Tcp);
        if (prepared) prepared->run();
      }
      const RunPrepared readied(prepared);
      try {
        f.call("OpenPreset", file.toStdString());
      } catch (const ApiRefusal& e) {
        answer = e.what();
      }
    });
    return answer;
  };
  const std::string answer = open(readAhead);
  EXPECT_EQ(answer.rfind("Unable to open " + file.toStdString() + ": the way back keeps ", 0), 0u)
      << answer;
  EXPECT_TRUE(openRefusedBefore(file));

  setCheckpointBytes(kCheckpointBytes);
  f.call("OpenPreset", file.toStdString());
  f.store.update([](ProductionState& p) { p.inputs[0].title = "the operator's"; }, true);
  f.remote([&] {
    f.store.update([](ProductionState& p) { p.inputs[0].title = "a remote rename"; }, true);
  });
  waitForCheckpoints();
  const WaybackAccounts accounts =
      waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  EXPECT_LT(accounts.remoteBytes(), 100000) << "the operator's show was charged to the caller";
  EXPECT_GE(accounts.operatorsBytes(), 400000);

  // The store holds that show now: under as tight a bound the caller's
  // open of it brings a few kilobytes, and opens.
  setCheckpointBytes(checkpointStoreBytes() + 100000);
  EXPECT_EQ(open(readAhead), "");
  EXPECT_EQ(f.store.production.inputs.list().at(0).title, "b");
}

TEST_F(CheckpointFixture, ARemoteOpenReadAheadAndRefusedClaimsNoneOfTheShowsBytes) {
  refusedRemoteOpenThenTheOperators(*this, true);
}

TEST_F(CheckpointFixture, ARemoteOpenReadByTheCallAndRefusedClaimsNoneOfTheShowsBytes) {
  refusedRemoteOpenThenTheOperators(*this, false);
}

// A remote open refused after the checkpoint before it was asked for is a
// change never made: when that checkpoint then fails, no controller is told
// "The change was made".
TEST_F(CheckpointFixture, ARefusedOpenWhoseCheckpointFailsIsNotToldMade) {
  operatorAndRemoteRounds({"first", "second"});
  const QString file = bigPresetFile();
  setCheckpointBytes(checkpointStoreBytes() + 100000);
  store.update([](ProductionState& p) { p.inputs[0].title = "the operator's"; }, true);
  std::vector<std::string> told;
  const int listening =
      addLateRefusalListener([&told](const std::string& function, const std::string& text) {
        told.push_back(function + ": " + text);
      });
  const auto deaf = qScopeGuard([listening] { removeLateRefusalListener(listening); });
  test::NoRoomForParts noRoom;
  remote([&] {
    LaterAnswers answers("OpenPreset");
    EXPECT_THROW(call("OpenPreset", file.toStdString()), ApiRefusal);
  });
  waitForCheckpoints();
  test::processPending();
  EXPECT_TRUE(unkeptWorkHeld()) << "the checkpoint before the open was to fail";
  EXPECT_EQ(told, std::vector<std::string>{});
  EXPECT_EQ(titles(store.production), (std::vector<std::string>{"the operator's"}));
}

// The operator's own open is never weighed against the way back's bound: a
// show the bound has no room for beside the operator's states opens, as the
// operator asked, and the bound then gives up what it must.
TEST_F(CheckpointFixture, TheOperatorsOwnOpenOpensWhateverTheBound) {
  operatorAndRemoteRounds({"first", "second", "third"});
  const QString file = bigPresetFile();
  setCheckpointBytes(checkpointStoreBytes() + 100000);
  EXPECT_NO_THROW(call("OpenPreset", file.toStdString()));
  EXPECT_EQ(store.production.inputs.list().at(0).key, "b");
}

// A checkpoint file holds no secret of the show or the settings in clear:
// they come back from the credential store.
TEST_F(CheckpointFixture, ACheckpointFileHoldsNoSecretInTheClear) {
  store.settings.web.password = "web-password-in-the-clear";
  store.settings.web.callToken = "call-token-in-the-clear";
  store.production.inputs.push_back(input("a", "a"));
  store.production.streamingDestinations.resize(1);
  store.production.streamingDestinations[0].key = "stream-key-in-the-clear";
  remote([&] { store.update([](ProductionState& p) { p.inputs[0].title = "x"; }, true); });
  ASSERT_EQ(listCheckpoints().size(), 1u);
  const QByteArray bytes = storeBytes();
  for (const char* secret :
       {"web-password-in-the-clear", "call-token-in-the-clear", "stream-key-in-the-clear"})
    EXPECT_FALSE(bytes.contains(secret)) << secret;
  const std::optional<AppSettings> settings =
      checkpointSettings(document(listCheckpoints()[0].path));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->web.password, "web-password-in-the-clear");
  EXPECT_EQ(settings->web.callToken, "call-token-in-the-clear");
  EXPECT_EQ(productionOf(listCheckpoints()[0].path).streamingDestinations.at(0).key,
            "stream-key-in-the-clear");
}

// The operator's latest state keeps the settings as a checkpoint does, their
// secrets by reference, and a later act that leaves them as they were
// shares their part.
TEST_F(CheckpointFixture, TheOperatorsLatestStateKeepsTheSettings) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  store.production.inputs.push_back(input("a", "a"));
  {
    const OperatorEdits byTheOperator;
    store.updateSettings([](AppSettings& s) {
      s.display.outputSize = "3840x2160";
      s.web.password = "web-password-in-the-clear";
    });
  }
  const QString latest = checkpointFolder() + "/states/latest.json";
  const auto manifest = [&latest] {
    json doc;
    return readJson(test::readFile(latest).toStdString(), doc) ? doc : json();
  };
  ASSERT_TRUE(test::waitFor(
      [&] {
        waitForCheckpoints();
        return manifest().contains("settings");
      },
      20000));
  const std::optional<AppSettings> settings = checkpointSettings(document(latest));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->display.outputSize, "3840x2160");
  EXPECT_EQ(settings->web.password, "web-password-in-the-clear");
  EXPECT_FALSE(storeBytes().contains("web-password-in-the-clear"));

  const json before = manifest();
  {
    const OperatorEdits byTheOperator;
    store.update([](ProductionState& p) { p.inputs[0].title = "renamed"; }, true);
  }
  ASSERT_TRUE(test::waitFor(
      [&] {
        waitForCheckpoints();
        return manifest()["inputs"] != before["inputs"];
      },
      20000));
  EXPECT_EQ(manifest()["settings"], before["settings"]) << "unchanged settings are shared";
  EXPECT_EQ(productionOf(latest).inputs.at(0).title, "renamed");
  ASSERT_TRUE(checkpointSettings(document(latest)));
  EXPECT_EQ(checkpointSettings(document(latest))->display.outputSize, "3840x2160");
}

// The last of two acts a moment apart reaches the way back with the GUI
// thread held right after it: its parts are taken at once, and the writer
// writes them without that thread when its pace allows.
TEST_F(CheckpointFixture, TheLastActOfABurstBeforeAHoldIsKept) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  store.production.inputs.push_back(input("a", "a"));
  const auto rename = [this](const std::string& title) {
    const OperatorEdits byTheOperator;
    store.update([&title](ProductionState& p) { p.inputs[0].title = title; }, true);
  };
  rename("the burst's first");
  rename("the burst's last, then a hold");
  // From here the GUI thread runs no event: it waits for another thread
  // that reads the way back from disk, as the next start would.
  const QString folder = checkpointFolder();
  std::string title;
  std::thread reader([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      const std::optional<json> doc = WaybackStore(folder).read("latest");
      title = doc ? (*doc)["state"]["inputs"][0].value("title", std::string()) : std::string();
      if (title == "the burst's last, then a hold") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  reader.join();
  EXPECT_EQ(title, "the burst's last, then a hold");
}

// A checkpoint asked for right after a latest state was written is
// written at once: the next latest state waits for its pace beside the
// writer's queue, not on the writer, and a wait for the writer starts it.
TEST_F(CheckpointFixture, ACheckpointNeverWaitsForTheLatestStatesPace) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] {
    setLatestStatePace({});
    keepOperatorsLatestStates(false);
  });
  store.production.inputs.push_back(input("a", "a"));
  const auto rename = [this](const std::string& title) {
    const OperatorEdits byTheOperator;
    store.update([&title](ProductionState& p) { p.inputs[0].title = title; }, true);
  };
  const auto latestTitle = [] {
    const std::optional<json> doc = WaybackStore(checkpointFolder()).read("latest");
    return doc ? (*doc)["state"]["inputs"][0].value("title", std::string()) : std::string();
  };
  rename("written");
  ASSERT_TRUE(test::waitFor(
      [&] {
        waitForCheckpoints();
        return latestTitle() == "written";
      },
      20000));
  setLatestStatePace(std::chrono::hours(1));
  rename("paced");
  QString path;
  remote([&] { path = checkpointBeforeRemoteChange(); });
  ASSERT_FALSE(path.isEmpty());
  bool answered = false;
  whenCheckpointsWritten([&] { answered = true; }, std::chrono::seconds(20));
  ASSERT_TRUE(test::waitFor(
      [&] {
        test::processPending();
        return answered;
      },
      30000));
  EXPECT_GT(QFileInfo(path).size(), 0) << "the checkpoint was not written in time";
  EXPECT_EQ(latestTitle(), "written") << "the latest state waits for its pace";
  EXPECT_EQ(productionOf(path).inputs.at(0).title, "paced");
  waitForCheckpoints();
  EXPECT_EQ(latestTitle(), "paced");
}

// Below the free-space floor a remote caller's change that would need a
// checkpoint is refused only when it changed something and the way back
// lacks the show's parts: what it changed is put back and nothing is kept.
// One that changes nothing is answered as with room; after a restart, a
// show whose parts the way back holds already is kept without room.
TEST_F(CheckpointFixture, BelowTheFloorOnlyAChangeThatNeedsRoomIsRefused) {
  store.settings.web.remoteFreeSpaceMB = 1024;
  std::int64_t freeBytes = 900'000'000;
  setFreeSpaceProbe([&freeBytes](const QString&) { return freeBytes; });
  const auto restore = qScopeGuard([this] {
    setFreeSpaceProbe(test::diskWithRoom);
    store.settings.web.remoteFreeSpaceMB = WebSettings{}.remoteFreeSpaceMB;
  });
  store.production.inputs.push_back(input("a", "a"));
  json rows = json::array();
  for (int i = 0; i < 300; ++i) rows.push_back({{"name", "row " + std::to_string(i)}});
  store.production.ext.write("rundown") = {{"segments", rows}};
  {
    const OperatorEdits byTheOperator;
    store.update([](ProductionState& p) { p.inputs[0].title = "the operator's"; }, true);
  }
  const ProductionState operators = store.production;
  const AppSettings operatorsSettings = store.settings;
  const auto refusedIn = [&](const std::function<void()>& change) {
    bool refused = false;
    remote([&] {
      try {
        change();
      } catch (const ApiRefusal& e) {
        refused = true;
        EXPECT_NE(std::string(e.what()).find("1024 MB free"), std::string::npos) << e.what();
      }
    });
    return refused;
  };
  const struct {
    const char* what;
    std::function<void()> change;
    bool refused;
  } cases[] = {
      {"an edit that changes nothing",
       [&] {
         store.update([](ProductionState& p) { p.inputs[0].title = "the operator's"; }, true);
       },
       false},
      {"a settings change that changes nothing",
       [&] {
         store.updateSettings([](AppSettings& s) { s.display.outputSize = s.display.outputSize; });
       },
       false},
      {"an input renamed",
       [&] {
         store.updateInput(
             "a", [](InputState& in) { in.title = "a remote caller's"; }, true);
       },
       true},
      {"a row of a long list edited",
       [&] {
         store.update(
             [](ProductionState& p) { p.ext.write("rundown")["segments"][150]["name"] = "x"; },
             true);
       },
       true},
      {"an input added and the preset renamed",
       [&] {
         store.update(
             [](ProductionState& p) {
               p.inputs.push_back(input("b", "b"));
               p.presetName = "theirs";
             },
             true);
       },
       true},
      {"a settings change",
       [&] { store.updateSettings([](AppSettings& s) { s.display.outputSize = "3840x2160"; }); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusedIn(c.change), c.refused);
    EXPECT_TRUE(store.production == operators);
    EXPECT_TRUE(store.settings == operatorsSettings);
    EXPECT_TRUE(listCheckpoints().empty());
    EXPECT_TRUE(checkpointDue());
  }
  // A change that throws after it changed something: put back, and the
  // caller gets its own error.
  remote([&] {
    EXPECT_THROW(store.update(
                     [](ProductionState& p) {
                       p.inputs[0].title = "half made";
                       throw std::runtime_error("midway");
                     },
                     true),
                 std::runtime_error);
  });
  EXPECT_TRUE(store.production == operators);

  // With room the change goes ahead and keeps the operator's show.
  freeBytes = 50'000'000'000;
  EXPECT_FALSE(refusedIn(cases[2].change));
  ASSERT_EQ(listCheckpoints().size(), 1u);

  // A restart on that show, below the floor: its parts are all kept, so
  // the change goes ahead and its checkpoint names them.
  store.production = operators;
  resetCheckpoints();
  freeBytes = 900'000'000;
  const std::int64_t before = checkpointStoreWritten();
  EXPECT_FALSE(refusedIn(cases[3].change));
  EXPECT_EQ(store.production.ext["rundown"]["segments"][150]["name"], "x");
  ASSERT_EQ(listCheckpoints().size(), 2u);
  EXPECT_LT(checkpointStoreWritten() - before, 16384) << "its record, no part";
  ProductionState kept = productionOf(listCheckpoints()[0].path);
  EXPECT_EQ(titles(kept), titles(operators));
  EXPECT_EQ(kept.ext["rundown"], operators.ext.at("rundown"));
  // So does a change of the settings there.
  store.production = operators;
  resetCheckpoints();
  EXPECT_FALSE(refusedIn(cases[5].change));
  EXPECT_EQ(store.settings.display.outputSize, "3840x2160");
  EXPECT_EQ(listCheckpoints().size(), 3u);

  // A restart on a show the way back lacks: refused, put back.
  ProductionState unkept = operators;
  unkept.inputs[0].title = "kept nowhere";
  store.production = unkept;
  resetCheckpoints();
  EXPECT_TRUE(refusedIn(cases[2].change));
  EXPECT_TRUE(store.production == unkept);
  store.settings = operatorsSettings;
  EXPECT_TRUE(refusedIn(cases[5].change));
  EXPECT_TRUE(store.settings == operatorsSettings);
  EXPECT_EQ(listCheckpoints().size(), 3u);
}

// A remote call that changes nothing uses up no checkpoint; what an HTTP
// route or a remote function changes is no act of the operator's.
TEST_F(CheckpointFixture, OnlyTheOperatorsChangesAreActsAndNothingChangedWritesNothing) {
  store.production.inputs.push_back(input("a", "the operator's"));
  remote([&] {
    store.update([](ProductionState&) {}, true);
    store.updateInput(
        "a", [](InputState& in) { in.title = "the operator's"; }, true);
    store.updateSettings([](AppSettings&) {});
  });
  EXPECT_TRUE(listCheckpoints().empty());
  EXPECT_TRUE(checkpointDue());

  const std::uint64_t operators = operatorEditRevision();
  {
    const RemoteEdits route(CallOrigin::Http);
    store.updateSettings([](AppSettings& s) { s.display.outputSize = "1280x720"; });
    store.update([](ProductionState& p) { p.inputs[0].title = "theirs"; }, true);
  }
  {
    const UnattendedEdits dataSource;
    store.update([](ProductionState& p) { p.inputs[0].title = "a clock's"; }, true);
  }
  EXPECT_EQ(operatorEditRevision(), operators);
  EXPECT_FALSE(checkpointDue());
  ASSERT_EQ(listCheckpoints().size(), 1u);
  EXPECT_EQ(productionOf(listCheckpoints()[0].path).inputs.at(0).title, "the operator's");
  EXPECT_EQ(checkpointOf(document(listCheckpoints()[0].path))->caller, "http");

  // The operator's door marks the operator, inside any other author.
  {
    const RemoteEdits route(CallOrigin::Http);
    const OperatorEdits window;
    store.update([](ProductionState& p) { p.inputs[0].title = "the operator's again"; }, true);
  }
  EXPECT_GT(operatorEditRevision(), operators);
  EXPECT_TRUE(checkpointDue());
  // Work deferred for its author finishes as that author's.
  std::function<void()> later;
  {
    const RemoteEdits tcp(CallOrigin::Tcp);
    later = asCurrentAuthor([&] { EXPECT_TRUE(remoteEditing()); });
  }
  later();

  // A worker thread's scopes are its own: one that outlives a scope of the
  // GUI thread's never brings that back.
  auto gui = std::make_unique<RemoteEdits>(CallOrigin::Tcp);
  std::promise<void> opened, release;
  std::thread worker([&] {
    const UnattendedEdits workersOwn;
    opened.set_value();
    release.get_future().wait();
  });
  opened.get_future().wait();
  gui.reset();
  release.set_value();
  worker.join();
  EXPECT_TRUE(operatorEditing()) << "the test program is the operator";
}

TEST_F(CheckpointFixture, ARemoteSaveLeavesTheOperatorsFileAndRecentListAlone) {
  ProductionState own;
  own.inputs.push_back(input("cam", "Camera"));
  const QString ownFile = presetFile("own", own);
  call("OpenPreset", ownFile.toStdString());
  ASSERT_EQ(store.settings.recentPresets, std::vector<std::string>{ownFile.toStdString()});

  // A folder of this run's own: the presets folder is the user's, which
  // test programs running side by side share.
  QDir shows(Presets::remoteSaveFolders().first() + "/checkpoint-test-" +
             QUuid::createUuid().toString(QUuid::Id128));
  ASSERT_TRUE(shows.mkpath("."));
  const QString theirs = shows.filePath("controller.brvp");
  remote([&] { call("SavePreset", theirs.toStdString()); });
  EXPECT_TRUE(QFileInfo::exists(theirs));
  EXPECT_EQ(store.production.presetPath, ownFile.toStdString()) << "the operator's Save goes home";
  EXPECT_EQ(store.production.presetName, "own");
  // A remote caller's open keeps its preset off the operator's recent list.
  remote([&] { call("OpenPreset", theirs.toStdString()); });
  test::processPending();
  EXPECT_EQ(store.settings.recentPresets, std::vector<std::string>{ownFile.toStdString()});
  shows.removeRecursively();
}

// The rest of a remote caller's call, run once it was answered (a step left
// to the event loop, keys it typed that the windows handle later), changes
// the show with the writer held and every copy it is given taken: it does
// not wait for the writer, and the operator's state before it is kept.
TEST_F(CheckpointFixture, TheRestOfARemoteCallersCallNeverWaitsForTheWriter) {
  struct Case {
    const char* name;
    std::function<void(std::function<void()>)> runLater;
  };
  const Case cases[] = {
      {"a step left to the event loop",
       [](std::function<void()> change) {
         std::function<void()> step;
         {
           const RemoteEdits tcp(CallOrigin::Tcp);
           step = asCurrentAuthor(std::move(change));
         }
         step();
       }},
      {"keys it typed",
       [](std::function<void()> change) {
         noteTypedKeyEvent(7000, EditAuthor::remote(CallOrigin::Tcp));
         deliverAsItsAuthor({QEvent::KeyPress, true, 7000}, [&] {
           change();
           return true;
         });
         forgetTypedKeyEvents();
         // The operator's key after them: the next test's keys are not
         // taken for this caller's.
         deliverAsItsAuthor({QEvent::KeyPress, true, 7001}, [] { return true; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::HeldCheckpoints held;
    const std::vector<std::string> operators = held.takeEveryCopy("operator-last");
    ASSERT_TRUE(checkpointBehind());
    EXPECT_TRUE(held.returnsWhileHeld([&] {
      c.runLater([] { test::HeldCheckpoints::takeAway("operator-last"); });
    })) << "the change waited for the writer on the GUI thread";
    EXPECT_FALSE(test::HeldCheckpoints::showHas("operator-last"));
    EXPECT_TRUE(checkpointBehind()) << "remote callers wait while its copy does";

    held.letGo();
    waitForCheckpoints();
    test::processPending();
    EXPECT_FALSE(checkpointBehind());
    EXPECT_EQ(listCheckpoints().size(), operators.size());
    const std::set<std::string> kept = test::HeldCheckpoints::keptTitles();
    for (const std::string& title : operators) EXPECT_TRUE(kept.count(title)) << title;
  }
}

// The Preset History window's look at the way back waits for no writer:
// with the writer held behind a checkpoint asked for, the versions written
// by now are listed and a kept checkpoint read, and the one being written
// comes in once it is.
TEST_F(CheckpointFixture, TheHistoryWindowsListingWaitsForNoWriter) {
  test::HeldCheckpoints held;
  test::HeldCheckpoints::operatorAdds("kept");
  test::HeldCheckpoints::remoteTakesAway("kept");
  waitForCheckpoints();
  held.leaveBehind("written-later", "after");
  std::vector<Version> listed;
  EXPECT_TRUE(held.returnsWhileHeld([&] {
    listed = listVersions(false);
    for (Version& v : listed) {
      if (v.checkpoint) {
        EXPECT_TRUE(readVersion(v)) << v.path.toStdString();
      }
    }
  })) << "the listing waited for the writer";
  EXPECT_EQ(
      std::count_if(listed.begin(), listed.end(), [](const Version& v) { return v.checkpoint; }),
      1);
  held.letGo();
  waitForCheckpoints();
  const std::vector<Version> all = listVersions(false);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Version& v) { return v.checkpoint; }),
            2);
}

// A checkpoint that finds every copy for the writer taken waits for room
// only so long on the GUI thread: then it takes a copy of its own, says so
// in the log, and the operator's state before the change is kept once the
// writer catches up.
TEST_F(CheckpointFixture, ACheckpointWaitingForRoomTakesACopyOfItsOwnPastItsBound) {
  test::HeldCheckpoints held;
  const std::vector<std::string> operators = held.takeEveryCopy("operator-last");
  setCheckpointRoomWait(std::chrono::milliseconds(200));
  const test::WarningLog log;
  EXPECT_TRUE(held.returnsWhileHeld([] { test::HeldCheckpoints::remoteTakesAway("operator-last"); },
                                    std::chrono::seconds(10)))
      << "the checkpoint waited on the GUI thread past its bound";
  EXPECT_EQ(log.count("takes a copy of its own"), 1);
  EXPECT_FALSE(test::HeldCheckpoints::showHas("operator-last"));
  EXPECT_TRUE(checkpointBehind()) << "remote callers wait while its copy does";

  held.letGo();
  waitForCheckpoints();
  test::processPending();
  EXPECT_FALSE(checkpointBehind());
  const std::set<std::string> kept = test::HeldCheckpoints::keptTitles();
  for (const std::string& title : operators) EXPECT_TRUE(kept.count(title)) << title;
}

// A remote caller's save that the writer does not start on within the
// bound is taken back: the caller is answered busy and nothing is written,
// then or once the writer goes; with the writer free the same call writes.
TEST_F(CheckpointFixture, ARemoteSaveTheWriterDoesNotReachInTimeIsTakenBackAndAnsweredBusy) {
  store.production.inputs.push_back(input("cam", "Camera"));
  // A folder of this run's own: the presets folder is the user's, which
  // test programs running side by side share.
  QDir shows(Presets::remoteSaveFolders().first() + "/bound-test-" +
             QUuid::createUuid().toString(QUuid::Id128));
  ASSERT_TRUE(shows.mkpath("."));
  const auto gone = qScopeGuard([&] { shows.removeRecursively(); });
  const QString theirs = shows.filePath("late.brvp");
  setLaterAnswerBound(std::chrono::milliseconds(100));
  const auto bound = qScopeGuard([] { setLaterAnswerBound(kLaterAnswerBound); });
  const auto save = [&] {
    std::shared_ptr<LaterAnswer> later;
    remote([&] {
      LaterAnswers answers("SavePreset");
      call("SavePreset", theirs.toStdString());
      later = answers.take();
    });
    return later;
  };

  test::WriterHolds writer;
  writer.hold();
  const std::shared_ptr<LaterAnswer> late = save();
  ASSERT_TRUE(late) << "the caller waits for the file off the GUI thread";
  EXPECT_EQ(late->wait(nullptr), std::optional<std::string>(kSaveWaitBusy));
  EXPECT_TRUE(late->withdrawn());
  // A call answered on the GUI thread (a macro's step) waits there as long
  // at most, and is taken back the same way.
  remoteCaller = true;
  try {
    handler("SavePreset", makeCall("SavePreset", "", theirs.toStdString()));
    ADD_FAILURE() << "answered as saved";
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), kSaveWaitBusy);
  }
  remoteCaller = false;
  writer.letGo();
  waitForCheckpoints();
  test::processPending();
  EXPECT_FALSE(QFileInfo::exists(theirs)) << "a save answered busy wrote its file";

  setLaterAnswerBound(kLaterAnswerBound);
  const std::shared_ptr<LaterAnswer> inTime = save();
  ASSERT_TRUE(inTime);
  std::optional<std::string> answer;
  inTime->whenDone([&answer](const std::string& error) { answer = error; });
  // The outcome comes through the event loop, which the wait runs.
  EXPECT_TRUE(test::waitFor([&] { return answer.has_value(); }));
  EXPECT_EQ(answer, std::optional<std::string>(""));
  EXPECT_TRUE(QFileInfo::exists(theirs));
}
