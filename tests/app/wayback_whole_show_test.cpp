// A state of the way back costs what it changes in the show's whole record:
// the data sources' tables and the play lists are parts of their own beside
// the show's record, so that a remote caller's change of a few characters
// brings a few kilobytes however many rows the data sources hold, and the
// store keeps within its bound through rounds of an operator's act and a
// remote caller's light change. States whose rest is one part still read.
// What nobody made is nobody's account, and a refusal names who holds the
// bytes; below the free-space floor every remote change that would write
// is refused.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/remote_disk_room.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/given_up.h"
#include "app/wayback/ledger.h"
#include "app/wayback/show_identity.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "big_show.h"
#include "checkpoint_fixture.h"
#include "state/api_refusal.h"
#include "state/json_map.h"
#include "state/json_reader.h"

using namespace brv;

namespace {

constexpr int kWholeShowRows = 10000;  // about a MiB
constexpr std::int64_t kWholeShowBound = std::int64_t{8} << 20;

}  // namespace

TEST_F(CheckpointFixture, ARemoteValueBesideAMebibyteOfRowsBringsAFewKilobytes) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  setCheckpointBytes(kWholeShowBound);
  store.production.inputs.push_back(input("op", "op"));
  store.production.dataSources.push_back(test::rowsSource("a", kWholeShowRows, 0));
  store.production.playLists[0].items.push_back({"op", 1000.0});
  constexpr int kRounds = 30;
  // The first round writes the show's rows; the rest change a name and a
  // value.
  std::int64_t writtenAfterFirst = 0;
  for (int round = 0; round < kRounds; ++round) {
    {
      const OperatorEdits byTheOperator;
      store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                   true);
    }
    const TurnsOf turns("10.0.0.7");
    remote([&] {
      EXPECT_NO_THROW(store.update(
          [&](ProductionState& p) { p.dynamic.value[0] = "value " + std::to_string(1000 + round); },
          true))
          << "round " << round;
    });
    waitForCheckpoints();
    test::processPending();
    EXPECT_LE(checkpointStoreBytes(), kWholeShowBound + kWaybackLightChange) << "round " << round;
    if (round == 0) writtenAfterFirst = checkpointStoreWritten();
  }
  EXPECT_EQ(store.production.dynamic.value[0], "value " + std::to_string(1000 + kRounds - 1));
  // Each round's checkpoint, the operator's latest state and what the
  // remote change made: a few kilobytes, never the rows again.
  const std::int64_t perRound = (checkpointStoreWritten() - writtenAfterFirst) / (kRounds - 1);
  EXPECT_LT(perRound, 64 << 10) << perRound << " bytes a round";
  // Every checkpoint reads back whole, the rows and the play list with it.
  const std::vector<Checkpoint> kept = listCheckpoints();
  ASSERT_FALSE(kept.empty());
  for (const Checkpoint& c : {kept.front(), kept.back()}) {
    const ProductionState p = productionOf(c.path);
    ASSERT_EQ(p.dataSources.size(), 1u);
    EXPECT_EQ(p.dataSources[0], test::rowsSource("a", kWholeShowRows, 0));
    ASSERT_EQ(p.playLists.size(), 1u);
    EXPECT_EQ(p.playLists[0].items.size(), 1u);
  }
}

// A data source's rows that did not change are shared by every state,
// whatever else of the source changed (its selected row); a state whose
// rest is one part, as earlier builds wrote it, reads with its lists; and
// a state whose rows cannot be read reads with what it holds, naming them.
TEST_F(CheckpointFixture, TheRestsListsArePartsOfTheirOwnAndEarlierStatesStillRead) {
  store.production.inputs.push_back(input("op", "op"));
  store.production.dataSources.push_back(test::rowsSource("a", 2000, 0));
  store.production.dataSources.push_back(test::rowsSource("b", 10, 0));
  int acts = 0;
  const auto act = [&](const std::function<void(ProductionState&)>& edit) {
    {
      const OperatorEdits byTheOperator;
      store.update(edit, true);
    }
    const TurnsOf turns("10.0.0.8");
    remote([&] {
      store.update([&](ProductionState& p) { p.dynamic.value[1] = std::to_string(++acts); }, true);
    });
    waitForCheckpoints();
  };
  act([](ProductionState& p) { p.inputs[0].title = "first"; });
  const std::int64_t written = checkpointStoreWritten();
  act([](ProductionState& p) { p.dataSources[0].selectedRow = 7; });
  EXPECT_LT(checkpointStoreWritten() - written, 16 << 10) << "the rows were written again";

  const std::shared_ptr<WaybackStore> kept = waybackStore();
  const std::vector<Checkpoint> states = listCheckpoints();
  ASSERT_EQ(states.size(), 2u);
  const QString newest = QFileInfo(states.front().path).completeBaseName();
  std::optional<json> manifest = json();
  ASSERT_TRUE(readJson(
      test::readFile(checkpointFolder() + "/states/" + newest + ".json").toStdString(), *manifest));
  ASSERT_TRUE(manifest->contains(kWaybackRestLists));
  const json& sources = (*manifest)[kWaybackRestLists]["dataSources"];
  ASSERT_EQ(sources.size(), 2u);
  ASSERT_EQ(sources[0].size(), 2u) << "the source's head, then its table's rows";
  ASSERT_TRUE(sources[0][1].is_array()) << "the table's rows in chunks";
  EXPECT_GT(sources[0][1].size(), 1u);
  EXPECT_EQ(productionOf(states.front().path).dataSources[0].selectedRow, 7);

  // As an earlier build kept it: the whole rest, lists and all, one part.
  ProductionState old;
  old.dataSources.push_back(test::rowsSource("old", 3, 0));
  old.playLists[0].name = "Old list";
  json rest = presetDocumentJson(ProductionState(old), false, QDateTime::currentDateTimeUtc());
  rest["state"]["inputs"] = json::array();
  rest["state"]["ext"] = json::object();
  ASSERT_TRUE(kept->commit("20260101-100000-000",
                           {{"rest", kept->put(QByteArray::fromStdString(dumpJson(rest, -1)))},
                            {"inputs", json::array()},
                            {"ext", json::object()},
                            {"record", {{"afterOperatorAct", true}}}}));
  const std::optional<json> back = kept->read("20260101-100000-000");
  ASSERT_TRUE(back);
  ProductionState read;
  from_json((*back)["state"], read);
  EXPECT_EQ(read.dataSources, old.dataSources);
  EXPECT_EQ(read.playLists[0].name, "Old list");

  // The newest state's first source's rows gone from disk: another state
  // of the show holds them too, so nothing is lost; with no other state
  // the source is left out and named.
  const std::string rows = sources[0][1][0].get<std::string>();
  ASSERT_TRUE(QFile::remove(checkpointFolder() + "/parts/" +
                            QString::fromStdString(rows.substr(0, 2)) + "/" +
                            QString::fromStdString(rows)));
  EXPECT_FALSE(kept->read(newest));
  const std::optional<WaybackStore::Salvaged> salvaged = kept->readWithWhatHolds(newest, {});
  ASSERT_TRUE(salvaged);
  ProductionState mended;
  from_json(salvaged->document["state"], mended);
  ASSERT_EQ(mended.dataSources.size(), 1u);
  EXPECT_EQ(mended.dataSources[0].id, "b");
  EXPECT_EQ(salvaged->missing, std::vector<std::string>{"data source 1"});
  const std::optional<WaybackStore::State> state = kept->state(newest);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->damaged, std::vector<std::string>{"table 1 of data source 1 is missing"});
}

// A round of a show whose data source reloads: new rows (nobody's), the
// operator's rename of input 1, then the remote caller 10.0.0.5's rename of
// input 2, each round's checkpoint kept. The operator's act may change
// more of the show (`operatorsToo`).
void reloadActAndRename(CheckpointFixture& f, int round,
                        const std::function<void(ProductionState&)>& operatorsToo = {}) {
  {
    const UnattendedEdits nobody;
    f.store.update(
        [&](ProductionState& p) {
          p.dataSources.assign(1, test::rowsSource("feed", kWholeShowRows, round));
        },
        true);
  }
  {
    const OperatorEdits byTheOperator;
    f.store.update(
        [&](ProductionState& p) {
          p.inputs[0].title = "OP-" + std::to_string(round);
          if (operatorsToo) operatorsToo(p);
        },
        true);
  }
  const TurnsOf turns("10.0.0.5");
  f.remote([&] {
    EXPECT_NO_THROW(f.store.update(
        [&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(round); }, true))
        << "round " << round;
  });
  waitForCheckpoints();
}

// What nobody made (a data source reloading new rows each round) is
// nobody's account: no caller's, not in the remote callers' part, so that
// a fresh caller's heavy change is kept while only nobody's bytes would
// fill that part, and the rounds' remote renames stay light.
TEST_F(CheckpointFixture, NobodysBytesAreNoCallersAndARefusalSaysWhoseTheyAre) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  setCheckpointBytes(kWholeShowBound);
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  constexpr int kRounds = 6;  // about 6 MiB of nobody's rows, past the remote callers' 4
  for (int round = 0; round < kRounds; ++round) {
    reloadActAndRename(*this, round);
  }
  test::processPending();
  const WaybackAccounts accounts =
      waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  EXPECT_GE(accounts.nobody, std::int64_t{4} << 20) << "the reloads' rows are nobody's";
  EXPECT_FALSE(accounts.callers.contains(kWaybackNobody));
  EXPECT_FALSE(accounts.callers.contains(kWaybackUnknownMaker));
  ASSERT_TRUE(accounts.callers.contains("10.0.0.5"));
  EXPECT_LT(accounts.callers.at("10.0.0.5"), 64 << 10) << "the renames brought the rows";
  EXPECT_LT(accounts.operatorsBytes(), std::int64_t{2} << 20)
      << "the reloads' rows were counted as the operator's";

  // A fresh caller's import of half a MiB: only nobody's bytes are past
  // the remote callers' part.
  {
    const OperatorEdits byTheOperator;
    store.update([](ProductionState& p) { p.inputs[0].title = "before the import"; }, true);
  }
  const TurnsOf turns("10.0.0.6");
  remote([&] {
    EXPECT_NO_THROW(store.update(
        [](ProductionState& p) {
          p.inputs.push_back(input("imported", std::string(512 << 10, 'i')));
        },
        true));
  });
  waitForCheckpoints();
  EXPECT_EQ(store.production.inputs.size(), 3u);
}

// Below the free-space floor with a data source reloading: a remote rename
// whose checkpoint would write the reloaded rows is refused and put back,
// and the same caller's import after it is refused by the floor as well:
// no checkpoint was written below the floor in between.
TEST_F(CheckpointFixture, BelowTheFloorARefusedRenameLeavesTheImportRefusedToo) {
  store.production.inputs.push_back(input("op", "op"));
  store.production.dataSources.push_back(test::rowsSource("feed", 1000, 0));
  {
    const OperatorEdits byTheOperator;
    store.update([](ProductionState& p) { p.inputs[0].title = "kept with room"; }, true);
  }
  const TurnsOf turns("10.0.0.4");
  remote([&] { store.update([](ProductionState& p) { p.preview = "op"; }, true); });
  waitForCheckpoints();
  const std::size_t checkpoints = listCheckpoints().size();

  store.settings.web.remoteFreeSpaceMB = 1024;
  setFreeSpaceProbe([](const QString&) { return std::int64_t(900'000'000); });
  const auto roomy = qScopeGuard([this] {
    setFreeSpaceProbe(test::diskWithRoom);
    store.settings.web.remoteFreeSpaceMB = WebSettings{}.remoteFreeSpaceMB;
  });
  {
    const UnattendedEdits nobody;
    store.update([](ProductionState& p) { p.dataSources[0] = test::rowsSource("feed", 1000, 1); },
                 true);
  }
  {
    const OperatorEdits byTheOperator;
    store.update([](ProductionState& p) { p.inputs[0].title = "below the floor"; }, true);
  }
  const auto refused = [&](const std::function<void(ProductionState&)>& change) {
    std::string why;
    remote([&] {
      try {
        store.update(change, true);
      } catch (const ApiRefusal& e) {
        why = e.what();
      }
    });
    waitForCheckpoints();
    return why;
  };
  const std::string rename =
      refused([](ProductionState& p) { p.inputs[0].title = "renamed by the caller"; });
  EXPECT_NE(rename.find("1024 MB"), std::string::npos) << rename;
  EXPECT_EQ(store.production.inputs[0].title, "below the floor");
  const std::string import = refused(
      [](ProductionState& p) { p.inputs.push_back(input("imported", std::string(300000, 'i'))); });
  EXPECT_NE(import.find("1024 MB"), std::string::npos) << import;
  EXPECT_EQ(store.production.inputs.size(), 1u);
  EXPECT_EQ(listCheckpoints().size(), checkpoints) << "a checkpoint was written below the floor";
}

// Below the floor a remote change goes ahead only when the way back holds
// every part of the operator's work its checkpoint would name, the data
// sources' rows among them. The operator's and the caller's changes here
// change only the show's record (the preview): with the rows as kept the
// caller's is kept; after a reload its checkpoint would write rows the way
// back lacks, and it is refused and put back, nothing written.
TEST_F(CheckpointFixture, BelowTheFloorRowsReloadedSinceTheLastCheckpointRefuseARemoteChange) {
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  store.production.dataSources.push_back(test::rowsSource("feed", 1000, 0));
  const TurnsOf turns("10.0.0.4");
  // The operator previews "op", then the caller "theirs": the refusal, if
  // any.
  const auto actAndPreview = [&] {
    {
      const OperatorEdits byTheOperator;
      store.update([](ProductionState& p) { p.preview = "op"; }, true);
    }
    std::string why;
    remote([&] {
      try {
        store.update([](ProductionState& p) { p.preview = "theirs"; }, true);
      } catch (const ApiRefusal& e) {
        why = e.what();
      }
    });
    waitForCheckpoints();
    return why;
  };
  ASSERT_EQ(actAndPreview(), "");
  ASSERT_EQ(listCheckpoints().size(), 1u);

  store.settings.web.remoteFreeSpaceMB = 1024;
  setFreeSpaceProbe([](const QString&) { return std::int64_t(900'000'000); });
  const auto roomy = qScopeGuard([this] {
    setFreeSpaceProbe(test::diskWithRoom);
    store.settings.web.remoteFreeSpaceMB = WebSettings{}.remoteFreeSpaceMB;
  });
  EXPECT_EQ(actAndPreview(), "") << "refused though the way back holds every part";
  EXPECT_EQ(store.production.preview, "theirs");
  EXPECT_EQ(listCheckpoints().size(), 2u);

  {
    const UnattendedEdits nobody;
    store.update([](ProductionState& p) { p.dataSources[0] = test::rowsSource("feed", 1000, 1); },
                 true);
  }
  const std::string why = actAndPreview();
  EXPECT_NE(why.find("1024 MB"), std::string::npos) << why;
  EXPECT_EQ(store.production.preview, "op");
  EXPECT_TRUE(store.production.dataSources[0] == test::rowsSource("feed", 1000, 1));
  EXPECT_EQ(listCheckpoints().size(), 2u) << "a checkpoint was written below the floor";
}

// The data source reloading new rows before each operator act, a remote
// rename after it: what nobody made goes, oldest first, so the store keeps
// within its bound, and every state of the operator's stays.
TEST_F(CheckpointFixture, NobodysOldestBytesGiveWayAndTheOperatorsStatesStay) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  setCheckpointBytes(kWholeShowBound);
  WaybackGivenUp::get().seen();
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  constexpr int kRounds = 24;  // about 24 MiB of nobody's rows
  const auto checkpointsKept = [] {
    std::vector<Checkpoint> kept = listCheckpoints();
    std::erase_if(kept, [](const Checkpoint& c) { return c.path == operatorsLatestStatePath(); });
    return kept;
  };
  const auto holdsItsOwn = [](const Checkpoint& c, int round) {
    return productionOf(c.path).dataSources.at(0) ==
           test::rowsSource("feed", kWholeShowRows, round);
  };
  bool oldestGaveWay = false;
  for (int round = 0; round < kRounds; ++round) {
    reloadActAndRename(*this, round);
    test::processPending();
    EXPECT_LE(checkpointStoreBytes(), kWholeShowBound + kWaybackLightChange) << "round " << round;
    // Each version of the feed is named by one state until one gives way:
    // of those, the oldest goes first, not the newest that may (the one
    // just below the newest four), until the oldest has.
    const std::vector<Checkpoint> now = checkpointsKept();
    if (oldestGaveWay || now.size() < 6) continue;
    oldestGaveWay = !holdsItsOwn(now.back(), 0);
    EXPECT_TRUE(oldestGaveWay || holdsItsOwn(now[5], round - 5))
        << "round " << round << ": round " << round - 5
        << " gave way before the oldest, named by as few states";
  }
  EXPECT_TRUE(oldestGaveWay) << "the oldest rows never gave way";
  std::vector<Checkpoint> kept = checkpointsKept();
  EXPECT_EQ(kept.size(), std::size_t(kRounds)) << "a checkpoint of the operator's was given up";
  EXPECT_EQ(WaybackGivenUp::get().count(), 0) << "an operator's recent state was given up";
  // Each keeps the operator's and the caller's names. What gave way is an
  // older version for the next newer: each state holds the rows of its own
  // round or of a later one, never of a round later than a newer state
  // holds, the newest few their own, and some older ones a later round's.
  const auto roundOf = [](const DataSource& rows) {
    for (int r = 0; r < kRounds; ++r)
      if (rows == test::rowsSource("feed", kWholeShowRows, r)) return r;
    return -1;
  };
  int newerHolds = kRounds;
  int gaveWay = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const ProductionState p = productionOf(kept[i].path);
    const int round = kRounds - 1 - int(i);
    ASSERT_EQ(p.inputs.size(), 2u);
    EXPECT_EQ(p.inputs[0].title, "OP-" + std::to_string(round));
    EXPECT_EQ(p.inputs[1].title, round == 0 ? "theirs" : "R-" + std::to_string(round - 1));
    ASSERT_EQ(p.dataSources.size(), 1u);
    const int holds = roundOf(p.dataSources[0]);
    EXPECT_GE(holds, round) << "round " << round << " holds an older round's rows";
    EXPECT_LE(holds, newerHolds) << "round " << round << " holds rows newer than a newer state's";
    if (i < 4) {
      EXPECT_EQ(holds, round) << "the newest reloads' rows gave way";
    }
    gaveWay += holds > round ? 1 : 0;
    newerHolds = holds;
  }
  EXPECT_GT(gaveWay, 0) << "nothing nobody made gave way";
  EXPECT_EQ(productionOf(kept.front().path).dataSources[0],
            test::rowsSource("feed", kWholeShowRows, kRounds - 1));
}

// What nobody made gives way only to a newer version of its own show: the
// last checkpoint of a show the operator then replaced with another (of
// the same template: its data source has the same key) keeps its rows
// while the new show's older reloads give way.
TEST_F(CheckpointFixture, NobodysBytesGiveWayOnlyToTheirOwnShowsVersion) {
  setCheckpointBytes(kWholeShowBound);
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  constexpr int kFirstShows = 2, kRounds = 16;  // past the bound by twice its room
  for (int round = 0; round < kRounds; ++round) {
    // The operator opens the other show.
    if (round == kFirstShows) beginWaybackShow();
    reloadActAndRename(*this, round);
    test::processPending();
  }
  EXPECT_LE(checkpointStoreBytes(), kWholeShowBound + kWaybackLightChange);
  const std::vector<Checkpoint> kept = listCheckpoints();
  ASSERT_EQ(kept.size(), std::size_t(kRounds));
  const auto rowsOf = [&](int round) {
    return productionOf(kept[std::size_t(kRounds - 1 - round)].path).dataSources.at(0);
  };
  EXPECT_TRUE(rowsOf(kFirstShows - 1) == test::rowsSource("feed", kWholeShowRows, kFirstShows - 1))
      << "the first show's last rows gave way to the next show's";
  EXPECT_TRUE(rowsOf(0) == test::rowsSource("feed", kWholeShowRows, kFirstShows - 1))
      << "the first show's older rows did not give way to its newer";
  EXPECT_FALSE(rowsOf(kFirstShows) == test::rowsSource("feed", kWholeShowRows, kFirstShows))
      << "the next show's oldest rows did not give way";
}

// What the operator changed of a reloading data source is the operator's,
// however old its checkpoint: a cell the operator typed over, a row the
// operator selected, stay in their checkpoints while nobody's reloads
// around them give way.
TEST_F(CheckpointFixture, TheOperatorsChangeOfAReloadingSourceNeverGivesWayAsNobodys) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  setCheckpointBytes(kWholeShowBound);
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  constexpr int kRounds = 16;  // past the bound by twice its room
  constexpr int kTyped = 2, kSelected = 4;
  for (int round = 0; round < kRounds; ++round) {
    reloadActAndRename(*this, round, [round](ProductionState& p) {
      if (round == kTyped) p.dataSources[0].tables[0].rows[5][2] = "typed by the operator";
      if (round == kSelected) p.dataSources[0].selectedRow = 7;
    });
    test::processPending();
  }
  EXPECT_LE(checkpointStoreBytes(), kWholeShowBound + kWaybackLightChange);
  std::vector<Checkpoint> kept = listCheckpoints();
  std::erase_if(kept, [](const Checkpoint& c) { return c.path == operatorsLatestStatePath(); });
  ASSERT_EQ(kept.size(), std::size_t(kRounds)) << "a checkpoint of the operator's was given up";
  const auto sourceOf = [&](int round) {
    const ProductionState p = productionOf(kept[std::size_t(kRounds - 1 - round)].path);
    return p.dataSources.empty() ? DataSource() : p.dataSources[0];
  };
  const DataSource typed = sourceOf(kTyped);
  ASSERT_EQ(typed.tables.size(), 1u);
  EXPECT_EQ(typed.tables[0].rows.at(5)[2], "typed by the operator");
  EXPECT_EQ(sourceOf(kSelected).selectedRow, 7);
  // And nobody's reloads before them did give way.
  EXPECT_FALSE(sourceOf(0) == test::rowsSource("feed", kWholeShowRows, 0));
}

namespace {

// What nobody changes each round, in the shape each case names: about a
// MiB new each round.
struct NobodysShape {
  const char* what;
  void (*change)(ProductionState& p, int round);
};

// A data source whose number of tables alternates: one table one round,
// two the next, all rows new.
void alternatingTables(ProductionState& p, int round) {
  DataSource source = test::rowsSource("feed", kWholeShowRows / 2, round);
  if (round % 2 == 1) {
    DataTable second = source.tables[0];
    second.name = "Sheet2";
    for (auto& row : second.rows) row[0] += " b";
    source.tables.push_back(std::move(second));
  }
  p.dataSources.assign(1, std::move(source));
}

// An input whose text a clock rewrites.
void inputsText(ProductionState& p, int round) {
  p.inputs[2].title = std::to_string(round) + std::string(std::size_t{1} << 20, 'c');
}

// A play list whose items nobody rewrites.
void playListItems(ProductionState& p, int round) {
  p.playLists[0].items.clear();
  for (int i = 0; i < 2000; ++i)
    p.playLists[0].items.push_back(
        {"clip-" + std::to_string(round) + "-" + std::to_string(i) + std::string(400, 'p'),
         1000.0});
}

// The show's record (all but its inputs, blobs and long lists), a long
// value in it that nobody rewrites: a remote rename beside it brings the
// input it renames, never the record it left as it was.
void recordsText(ProductionState& p, int round) {
  p.categoryNames.at(0) = std::to_string(round) + std::string(std::size_t{1} << 20, 'r');
}

const NobodysShape kNobodysShapes[] = {
    {"a data source whose tables alternate", alternatingTables},
    {"an input", inputsText},
    {"a play list", playListItems},
    {"the show's record", recordsText},
};

}  // namespace

// Rounds of a change nobody made, an operator's act and a remote rename,
// for each shape of what nobody changes: an older version that only nobody
// changed since gives way to the next newer, so the store keeps within its
// bound, and every checkpoint stays with the operator's and the caller's
// work in it.
TEST_F(CheckpointFixture, NobodysBytesOfEveryShapeGiveWay) {
  constexpr int kRounds = 16;  // twice the bound
  for (const NobodysShape& shape : kNobodysShapes) {
    SCOPED_TRACE(shape.what);
    // A data folder of the case's own.
    QTemporaryDir folder;
    Paths::setDataDirOverride(folder.path());
    resetCheckpoints();
    setCheckpointBytes(kWholeShowBound);
    store.production = ProductionState();
    for (const char* key : {"op", "theirs", "clock"})
      store.production.inputs.push_back(input(key, key));
    WaybackGivenUp::get().seen();
    // The thing's first shape is the operator's (a source the operator
    // added): nobody's reloads come back to it every other round.
    {
      const OperatorEdits byTheOperator;
      store.update([&](ProductionState& p) { shape.change(p, 0); }, true);
    }
    for (int round = 0; round < kRounds; ++round) {
      {
        const UnattendedEdits nobody;
        store.update([&](ProductionState& p) { shape.change(p, round); }, true);
      }
      {
        const OperatorEdits byTheOperator;
        store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                     true);
      }
      const TurnsOf turns("10.0.0.5");
      remote([&] {
        EXPECT_NO_THROW(store.update(
            [&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(round); }, true))
            << "round " << round;
      });
      waitForCheckpoints();
      test::processPending();
      ASSERT_LE(checkpointStoreBytes(), kWholeShowBound + kWaybackLightChange) << "round " << round;
    }
    const std::vector<Checkpoint> kept = listCheckpoints();
    EXPECT_EQ(kept.size(), std::size_t(kRounds)) << "a checkpoint was given up";
    EXPECT_EQ(WaybackGivenUp::get().count(), 0);
    // The oldest holds the operator's work of its moment, the newest what
    // nobody made last.
    const ProductionState oldest = productionOf(kept.back().path);
    ASSERT_EQ(oldest.inputs.size(), 3u);
    EXPECT_EQ(oldest.inputs[0].title, "OP-0");
    EXPECT_EQ(oldest.inputs[1].title, "theirs");
    ProductionState last = store.production;
    last.inputs[0].title = "OP-" + std::to_string(kRounds - 1);
    const ProductionState newest = productionOf(kept.front().path);
    ProductionState expected;
    expected.inputs = last.inputs;
    shape.change(expected, kRounds - 1);
    EXPECT_EQ(newest.dataSources, expected.dataSources);
    EXPECT_EQ(newest.inputs[2].title, expected.inputs[2].title);
    EXPECT_EQ(newest.playLists[0].items.size(), expected.playLists[0].items.size());
    EXPECT_EQ(newest.categoryNames, expected.categoryNames);
  }
}

// Nobody's bytes fill the whole bound (a data source reloading all-new rows
// each round): a fresh caller's heavy change is kept, for what nobody made
// gives way to it, and no state of the operator's goes.
TEST_F(CheckpointFixture, AFreshCallersHeavyChangeIsKeptWhileOnlyNobodysBytesFillTheBound) {
  setCheckpointBytes(kWholeShowBound);
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  constexpr int kRounds = 12;  // half as much again as the bound
  for (int round = 0; round < kRounds; ++round) reloadActAndRename(*this, round);
  test::processPending();
  const std::size_t checkpoints = listCheckpoints().size();
  // Right after the last round's rename: no checkpoint is due, and the
  // import is weighed beside the states kept for the operator alone.
  const test::WarningLog log;
  const TurnsOf turns("10.0.0.6");
  // Weighed before it is read, as a remote import is, and once it ran.
  std::string ahead;
  remote([&] { ahead = incomingBoundRefusal(512 << 10).toStdString(); });
  EXPECT_EQ(ahead, "");
  std::string why;
  remote([&] {
    try {
      store.update(
          [](ProductionState& p) {
            p.inputs.push_back(input("imported", std::string(512 << 10, 'i')));
          },
          true);
    } catch (const ApiRefusal& e) {
      why = e.what();
    }
  });
  waitForCheckpoints();
  test::processPending();
  EXPECT_EQ(why, "");
  EXPECT_EQ(store.production.inputs.size(), 3u);
  EXPECT_EQ(listCheckpoints().size(), checkpoints) << "a checkpoint was given up";
  EXPECT_LE(checkpointStoreBytes(), kWholeShowBound + kWaybackLightChange);
  EXPECT_EQ(log.count("recent states are kept"), 0) << log.all().join("\n").toStdString();
}

// Nobody's rows in data sources the operator then removed: no newer
// checkpoint holds a version of those sources to give way to, so their
// rows stay with the checkpoint that names them and are no room for
// remote callers' imports, which are refused once they would take the
// store past its bound rather than keep it over.
TEST_F(CheckpointFixture, NobodysBytesWithNoNewerVersionAreNoRoom) {
  setCheckpointBytes(kWholeShowBound);
  WaybackGivenUp::get().seen();
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  const auto actAndRename = [&](const std::string& round,
                                const std::function<void(ProductionState&)>& edit) {
    {
      const OperatorEdits byTheOperator;
      store.update(
          [&](ProductionState& p) {
            p.inputs[0].title = "OP-" + round;
            if (edit) edit(p);
          },
          true);
    }
    const TurnsOf turns("10.0.0.5");
    remote(
        [&] { store.update([&](ProductionState& p) { p.inputs[1].title = "R-" + round; }, true); });
    waitForCheckpoints();
    test::processPending();
  };
  // Six MiB of rows nobody loaded, kept in a checkpoint, then removed.
  {
    const UnattendedEdits nobody;
    store.update(
        [](ProductionState& p) {
          for (int i = 0; i < 6; ++i)
            p.dataSources.push_back(
                test::rowsSource("feed" + std::to_string(i), kWholeShowRows, i));
        },
        true);
  }
  actAndRename("loaded", {});
  actAndRename("removed", [](ProductionState& p) { p.dataSources.clear(); });
  ASSERT_EQ(listCheckpoints().size(), 2u);
  // Fresh callers' imports, each within its share, then a checkpoint that
  // holds those kept.
  int refused = 0;
  std::string why;
  for (int caller = 0; caller < 5; ++caller) {
    const TurnsOf turns("10.0.1." + std::to_string(caller));
    remote([&] {
      try {
        store.update(
            [&](ProductionState& p) {
              p.inputs.push_back(input("imported" + std::to_string(caller),
                                       std::string(768 << 10, char('a' + caller))));
            },
            true);
      } catch (const ApiRefusal& e) {
        ++refused;
        why = e.what();
      }
    });
  }
  actAndRename("after the imports", {});
  EXPECT_LE(checkpointStoreBytes(), kWholeShowBound + kWaybackLightChange);
  EXPECT_GT(refused, 0);
  EXPECT_NE(why.find("brought by nobody"), std::string::npos) << why;
  EXPECT_EQ(WaybackGivenUp::get().count(), 0) << "an operator's recent state was given up";
  // The removed sources' rows are still the first checkpoint's.
  const std::vector<Checkpoint> kept = listCheckpoints();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(productionOf(kept.back().path).dataSources.size(), 6u);
}

namespace {

// The time a manifest's record gives (empty where it has none): a
// manifest written again keeps the time of the state it was written for.
std::string recordTimeOf(const json& manifest) {
  const auto record = manifest.find("record");
  return record != manifest.end() && record->is_object() ? record->value("time", std::string())
                                                         : std::string();
}

}  // namespace

// A remote change after an operator's act waits for its checkpoint alone:
// what nobody made gives way after it, in a write of its own that writes
// each manifest again at most once, so the change waits for as much late
// in a long show of a reloading feed as early in it. The giving way's
// rewrites are held until the change is answered: one the change waited
// for would have to be done before. Every round is judged by what it
// counts (the manifests written again before its answer, and twice), from
// the show's start to past the first slice of the giving way's walk over
// the checkpoints; what gave way is counted at both ends of the show.
TEST_F(CheckpointFixture, ARemoteChangeWaitsForNoGivingWayHoweverLongTheShowRan) {
  // Room for about eighty of the feed's versions beside the manifests: the
  // rounds past it give nobody's bytes up, and the manifests of the last
  // round still fit.
  constexpr std::int64_t kBound = std::int64_t{4} << 20;
  constexpr int kRows = 400;  // about 40 KB a reload
  // More checkpoints than the giving way walks before it first lets the
  // program's own writes go.
  constexpr int kRounds = 300;
  setCheckpointBytes(kBound);
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  struct Watch {
    std::mutex lock;
    std::condition_variable changed;
    bool on = false;
    bool answered = false;
    bool patienceLost = false;
    std::string roundStart;
    int doneBeforeAnswer = 0;
    int rewrites = 0;
    int twice = 0;
    std::set<std::string> rewritten;
  };
  const auto watch = std::make_shared<Watch>();
  waybackStore()->setBeforeCommit([watch](const json& manifest) {
    std::unique_lock lock(watch->lock);
    if (!watch->on) return;
    const std::string time = recordTimeOf(manifest);
    // The checkpoint the change waits for is of this round.
    if (time >= watch->roundStart) return;
    ++watch->rewrites;
    if (!watch->rewritten.insert(time).second) ++watch->twice;
    if (watch->answered) return;
    // Held until the change is answered (a minute at most, once in the
    // show).
    if (!watch->patienceLost &&
        !watch->changed.wait_for(lock, std::chrono::seconds(60), [&] { return watch->answered; }))
      watch->patienceLost = true;
    if (!watch->answered) ++watch->doneBeforeAnswer;
  });
  const auto unhook = qScopeGuard([] { waybackStore()->setBeforeCommit({}); });
  // The rounds whose take gave nobody's bytes up.
  std::vector<int> gaveWay;
  for (int n = 0; n <= kRounds; ++n) {
    {
      const UnattendedEdits nobody;
      store.update(
          [&](ProductionState& p) { p.dataSources.assign(1, test::rowsSource("feed", kRows, n)); },
          true);
    }
    {
      const OperatorEdits byTheOperator;
      store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(n); },
                   true);
    }
    {
      std::lock_guard lock(watch->lock);
      watch->answered = false;
      watch->doneBeforeAnswer = watch->rewrites = watch->twice = 0;
      watch->rewritten.clear();
      watch->on = true;
      watch->roundStart = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    }
    const TurnsOf turns("10.0.0.5");
    remote([&] {
      store.update([&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(n); }, true);
    });
    // As a door waits before the change runs.
    bool answered = false;
    whenCheckpointsWritten(
        [&] {
          answered = true;
          std::lock_guard lock(watch->lock);
          watch->answered = true;
          watch->changed.notify_all();
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(test::waitFor([&] { return answered; }, 180000)) << "round " << n;
    waitForCheckpoints();
    std::lock_guard lock(watch->lock);
    watch->on = false;
    ASSERT_EQ(watch->doneBeforeAnswer, 0) << "round " << n << ": the change waited for "
                                          << watch->doneBeforeAnswer << " manifests written again";
    ASSERT_EQ(watch->twice, 0) << "round " << n << ": a manifest was written twice in a take";
    ASSERT_FALSE(watch->patienceLost) << "round " << n;
    if (watch->rewrites > 0) gaveWay.push_back(n);
  }
  // Nobody's bytes gave way once the bound was reached, and still did late
  // in the show.
  ASSERT_FALSE(gaveWay.empty()) << "nothing of nobody's gave way";
  EXPECT_LT(gaveWay.front(), kRounds / 2) << "the first take to give way came late";
  EXPECT_GE(gaveWay.back(), kRounds - 10) << "nothing gave way in the last rounds";
  EXPECT_LE(checkpointStoreBytes(), kBound + kWaybackLightChange);
  EXPECT_EQ(listCheckpoints().size(), std::size_t{kRounds + 1});
}

// A checkpoint given while nobody's bytes give way (a remote caller's
// change after the operator's act) goes between two of the manifests
// written again, not after them all: the first rewrite is held until that
// checkpoint is given, and it is written before the next.
TEST_F(CheckpointFixture, ACheckpointGivenWhileNobodysBytesGiveWayWaitsForOneRewriteAtMost) {
  constexpr std::int64_t kBound = std::int64_t{2} << 20;
  setCheckpointBytes(kBound);
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  struct Watch {
    std::mutex lock;
    std::condition_variable changed;
    bool on = false;
    bool given = false;
    bool rewriting = false;
    std::string roundStart;
    std::string order;  // R: a manifest written again, N: one of this round
  };
  const auto watch = std::make_shared<Watch>();
  waybackStore()->setBeforeCommit([watch](const json& manifest) {
    std::unique_lock lock(watch->lock);
    if (!watch->on) return;
    const std::string time = recordTimeOf(manifest);
    const bool again = time < watch->roundStart;
    watch->order += again ? 'R' : 'N';
    if (!again || watch->rewriting) return;
    // The first rewrite waits for the next checkpoint to be given.
    watch->rewriting = true;
    watch->changed.notify_all();
    watch->changed.wait_for(lock, std::chrono::seconds(60), [&] { return watch->given; });
  });
  const auto unhook = qScopeGuard([] { waybackStore()->setBeforeCommit({}); });
  const TurnsOf turns("10.0.0.5");
  const auto round = [&](int n) {
    {
      const UnattendedEdits nobody;
      store.update(
          [&](ProductionState& p) { p.dataSources.assign(1, test::rowsSource("feed", 200, n)); },
          true);
    }
    {
      const OperatorEdits byTheOperator;
      store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(n); },
                   true);
    }
    remote([&] {
      store.update([&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(n); }, true);
    });
  };
  int n = 0;
  for (; n < 1000 && checkpointStoreBytes() < kBound; ++n) {
    round(n);
    waitForCheckpoints();
  }
  ASSERT_LT(n, 1000) << "the store never reached its bound";
  for (int tries = 0; tries < 20; ++tries, ++n) {
    {
      std::lock_guard lock(watch->lock);
      watch->on = true;
      watch->given = watch->rewriting = false;
      watch->order.clear();
      watch->roundStart = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    }
    round(n);
    const bool rewriting = test::waitFor(
        [&] {
          std::lock_guard lock(watch->lock);
          return watch->rewriting;
        },
        5000);
    // Given while the first rewrite is held: an act, and a remote change
    // after it.
    if (rewriting) {
      {
        const OperatorEdits byTheOperator;
        store.update([&](ProductionState& p) { p.inputs[0].title = "again"; }, true);
      }
      remote([&] { store.update([&](ProductionState& p) { p.inputs[1].title = "again"; }, true); });
    }
    {
      std::lock_guard lock(watch->lock);
      watch->given = true;
      watch->changed.notify_all();
    }
    waitForCheckpoints();
    std::lock_guard lock(watch->lock);
    watch->on = false;
    const std::string order =
        watch->order.substr(std::min(watch->order.find('R'), watch->order.size()));
    // A giving way of one rewrite tells nothing: the next round's may write
    // more.
    if (!rewriting || std::count(order.begin(), order.end(), 'R') < 2) continue;
    EXPECT_EQ(order.substr(0, 2), "RN")
        << "the checkpoint waited for more than one rewrite: " << order;
    EXPECT_NE(order.find('R', 2), std::string::npos) << order;
    return;
  }
  FAIL() << "no giving way wrote two manifests again";
}

// A reload that changes one cell of a long table brings the chunk of rows
// that holds it, not the table; a state an earlier build kept, each
// table's rows one part, still reads whole.
TEST_F(CheckpointFixture, AReloadThatChangesACellBringsItsChunkOfRows) {
  store.production.inputs.push_back(input("op", "op"));
  store.production.dataSources.push_back(test::rowsSource("feed", 20000, 0));
  const auto round = [&](int n) {
    {
      const UnattendedEdits nobody;
      store.update(
          [&](ProductionState& p) {
            p.dataSources[0].tables[0].rows[7000][3] = std::string(280, char('a' + n));
          },
          true);
    }
    {
      const OperatorEdits byTheOperator;
      store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(n); },
                   true);
    }
    const TurnsOf turns("10.0.0.9");
    remote([&] {
      store.update([&](ProductionState& p) { p.dynamic.value[0] = std::to_string(n); }, true);
    });
    waitForCheckpoints();
  };
  round(0);
  const std::int64_t before = checkpointStoreWritten();
  round(1);
  // The table is about 2 MB: the cell's chunk, the source's head and the
  // checkpoint's manifest are a few tens of kilobytes.
  EXPECT_LT(checkpointStoreWritten() - before, 96 << 10);
  const std::vector<Checkpoint> states = listCheckpoints();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(productionOf(states.front().path).dataSources, store.production.dataSources);
  ProductionState first = store.production;
  first.dataSources[0].tables[0].rows[7000][3] = std::string(280, 'a');
  EXPECT_EQ(productionOf(states.back().path).dataSources, first.dataSources);

  // As the build before kept it: the table's rows one part.
  const std::shared_ptr<WaybackStore> kept = waybackStore();
  const QString newest = QFileInfo(states.front().path).completeBaseName();
  json manifest;
  ASSERT_TRUE(readJson(
      test::readFile(checkpointFolder() + "/states/" + newest + ".json").toStdString(), manifest));
  json head = store.production.dataSources[0];
  head["tables"][0]["rows"] = json::array();
  const std::string rows = kept->put(QByteArray::fromStdString(
      dumpJson(json(store.production.dataSources[0].tables[0].rows), -1)));
  manifest[kWaybackRestLists]["dataSources"][0] =
      json::array({kept->put(QByteArray::fromStdString(dumpJson(head, -1))), rows});
  manifest.erase("format");
  manifest.erase("version");
  manifest.erase(WaybackLedger::kManifestMember);
  ASSERT_TRUE(kept->commit("20260101-100000-000", manifest));
  const std::optional<json> back = kept->read("20260101-100000-000");
  ASSERT_TRUE(back);
  ProductionState read;
  from_json((*back)["state"], read);
  EXPECT_EQ(read.dataSources, store.production.dataSources);
}
