// Who made a part of the show is set by the change that made it: the rows
// a data source loads are the account of whoever chose where it loads them
// from (a remote caller, kept with the show; nobody's where the operator
// did), and a caller's loaded rows give way within its own share, so that
// they never fill another caller's room nor the bound, and the operator's
// recent states are never given up for those rows.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <functional>
#include <string>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/given_up.h"
#include "app/wayback/ledger.h"
#include "app/wayback/wayback_store.h"
#include "big_show.h"
#include "checkpoint_fixture.h"
#include "state/api_refusal.h"

using namespace brv;

namespace {

constexpr std::int64_t kBound = std::int64_t{8} << 20;  // a caller's share is 1 MiB
constexpr int kLoadRows = 10000;                        // about a MiB
const std::string kOpener = "10.0.0.9";

// A show of the operator's input and one data source read from the
// caller's machine.
ProductionState showWithAFeed(const std::string& id) {
  ProductionState show;
  show.inputs.push_back(CheckpointFixture::input("op", "op"));
  DataSource feed = test::rowsSource(id, 10, 0);
  feed.url = "http://10.0.0.9/rows.csv";
  show.dataSources.push_back(std::move(feed));
  return show;
}

// The show's data source loads the rows its server serves now, as a
// reload brings them: nobody asked for them.
void loadNewRows(Store& store, int served) {
  const UnattendedEdits nobody;
  store.update(
      [&](ProductionState& p) {
        if (p.dataSources.empty()) return;
        p.dataSources[0].tables = test::rowsSource(p.dataSources[0].id, kLoadRows, served).tables;
      },
      true);
}

}  // namespace

namespace {

constexpr int kRoundRows = 2000;  // about 200 KiB of new rows a load
const std::string kOther = "10.0.0.7";

// `show` as a preset file whose data sources' addresses `caller` chose
// (a show the caller saved after pointing them at its server).
QString presetChosenBy(CheckpointFixture& f, const char* name, const ProductionState& show,
                       const std::string& caller) {
  json doc = json::parse(Presets::serialise(show));
  const std::function<void(json&)> mark = [&](json& j) {
    if (j.is_object()) {
      if (const auto sources = j.find("dataSources"); sources != j.end() && sources->is_array())
        for (json& source : *sources) source["addressBy"] = caller;
      for (auto& [key, member] : j.items()) mark(member);
    } else if (j.is_array()) {
      for (json& member : j) mark(member);
    }
  };
  mark(doc);
  const QString file = f.presetsDir.path() + "/" + name + ".brvp";
  EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(doc.dump())));
  return file;
}

// The show's data source loads `rows` new rows, as a reload brings them.
void loadRows(Store& store, int rows, int served) {
  const UnattendedEdits nobody;
  store.update(
      [&](ProductionState& p) {
        if (p.dataSources.empty()) return;
        p.dataSources[0].tables = test::rowsSource(p.dataSources[0].id, rows, served).tables;
      },
      true);
}

// One round: the source loads new rows, the operator acts, another caller
// renames its input, and the checkpoints are kept.
void loadActAndRename(CheckpointFixture& f, int rows, int round) {
  loadRows(f.store, rows, round);
  {
    const OperatorEdits byTheOperator;
    f.store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                   true);
  }
  {
    const TurnsOf turns(kOther);
    f.remote([&] {
      f.store.update([&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(round); },
                     true);
    });
  }
  waitForCheckpoints();
  test::processPending();
}

std::string remoteOpen(CheckpointFixture& f, const std::string& caller, const QString& file) {
  std::string refusal;
  const TurnsOf turns(caller);
  f.remote([&] {
    try {
      f.call("OpenPreset", file.toStdString());
    } catch (const ApiRefusal& e) {
      refusal = e.what();
    }
  });
  return refusal;
}

// Who chose where the first data source of `p` loads from.
std::string addressBy(const ProductionState& p) {
  return p.dataSources.empty() ? "(no data source)" : p.dataSources[0].addressBy;
}

std::int64_t callersBytes(const WaybackAccounts& accounts, const std::string& caller) {
  const auto it = accounts.callers.find(caller);
  return it == accounts.callers.end() ? 0 : it->second;
}

// A show of the operator's input, another caller's input and one data
// source read from the opener's machine.
ProductionState showFedByTheOpener() {
  ProductionState show;
  show.inputs.push_back(CheckpointFixture::input("op", "op"));
  show.inputs.push_back(CheckpointFixture::input("theirs", "theirs"));
  DataSource feed = test::rowsSource("feed", 10, 0);
  feed.url = "http://10.0.0.9/rows.csv";
  show.dataSources.push_back(std::move(feed));
  return show;
}

struct OwnShare : CheckpointFixture {
  void SetUp() override {
    CheckpointFixture::SetUp();
    keepOperatorsLatestStates(true);
    setCheckpointBytes(kBound);
  }
  void TearDown() override {
    keepOperatorsLatestStates(false);
    setCheckpointBytes(kCheckpointBytes);
    CheckpointFixture::TearDown();
  }
  WaybackAccounts accounts() const {
    return waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  }
};

}  // namespace

// Each round the operator renames the input, then the caller opens one show
// and the other, and after each open its data source loads new rows from
// the caller's machine. Where the caller chose that address (the shows as
// it saved them) the rows are the opener's, and its opens are refused once
// its share is full; where the operator did, they are nobody's, whoever
// opens the show. Either way the rows each show left on air stay within
// the bound, the opens in turn being refused by
// it once they would not;
// none of the operator's states is given up, and none of the rows is
// counted as the operator's.
void opensInTurn(OwnShare& f, bool callerChose);

TEST_F(OwnShare, RowsARemoteOpensSourcesLoadFromItsAddressAreTheOpeners) {
  opensInTurn(*this, true);
}

TEST_F(OwnShare, RowsARemoteOpensSourcesLoadFromTheOperatorsAddressAreNobodys) {
  opensInTurn(*this, false);
}

void opensInTurn(OwnShare& f, bool callerChose) {
  Store& store = f.store;
  const auto input = &CheckpointFixture::input;
  const auto accounts = [&f] { return f.accounts(); };
  {
    WaybackGivenUp::get().seen();
    store.production.inputs.push_back(input("op", "op"));
    const auto fileOf = [&](const char* name, const char* id) {
      return callerChose ? presetChosenBy(f, name, showWithAFeed(id), kOpener)
                         : f.presetFile(name, showWithAFeed(id));
    };
    const QString shows[] = {fileOf("first", "a"), fileOf("second", "b")};
    int opened = 0;
    std::string refusal;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
      {
        const OperatorEdits byTheOperator;
        store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                     true);
      }
      for (const QString& file : shows) {
        if (const std::string why = remoteOpen(f, kOpener, file); why.empty())
          ++opened;
        else
          refusal = why;
        // Opened or not, the show on air loads what the caller's machine
        // serves: the same rows for both shows within a round.
        loadNewRows(store, round);
        waitForCheckpoints();
        test::processPending();
      }
      EXPECT_LE(checkpointStoreBytes(), kBound + kWaybackLightChange) << "round " << round;
    }
    EXPECT_GE(opened, 2);
    EXPECT_FALSE(refusal.empty()) << "all " << opened << " opens were kept";
    EXPECT_EQ(refusal.find(" 0 KiB more"), std::string::npos) << refusal;
    EXPECT_EQ(WaybackGivenUp::get().count(), 0) << "an operator's state was given up";
    const WaybackAccounts after = accounts();
    EXPECT_LT(after.operatorsBytes(), std::int64_t{1} << 20)
        << "the rows the opener's shows loaded were counted as the operator's";
    if (callerChose) {
      EXPECT_NE(refusal.find("the changes of the remote caller 10.0.0.9 hold"), std::string::npos)
          << refusal;
      EXPECT_GE(callersBytes(after, kOpener), std::int64_t{512} << 10);
    } else {
      EXPECT_LT(callersBytes(after, kOpener), kWaybackLightChange);
      EXPECT_GE(after.nobody, std::int64_t{512} << 10);
    }
  }
}

// A caller opens a show whose data source loads from an address it chose,
// then sends nothing more; each round the source loads new rows, the
// operator acts and another caller renames. The opener's loaded rows give
// way within its own share: its account stays within the share and one
// load, the store within its bound, the other caller's heavy change is
// kept, and the opener's next open of the show is accepted.
TEST_F(OwnShare, ACallersLoadedRowsGiveWayWithinItsShareWithNoFurtherCall) {
  const QString file = presetChosenBy(*this, "fed", showFedByTheOpener(), kOpener);
  ASSERT_EQ(remoteOpen(*this, kOpener, file), "");
  constexpr int kRounds = 40;  // about 8 MiB of new rows: the bound, eight shares
  for (int round = 0; round < kRounds; ++round) loadActAndRename(*this, kRoundRows, round);
  const WaybackAccounts after = accounts();
  const std::int64_t share = WaybackLedger::share(kBound);
  const std::int64_t oneLoad = kRoundRows * 130;
  EXPECT_GE(callersBytes(after, kOpener), oneLoad / 2) << "the rows were not the opener's";
  EXPECT_LE(callersBytes(after, kOpener), share + oneLoad + kWaybackLightChange);
  EXPECT_LE(checkpointStoreBytes(), kBound + kWaybackLightChange);
  EXPECT_LT(after.operatorsBytes(), std::int64_t{1} << 20);
  // Another caller's heavy change is kept: the opener's rows fill neither
  // that caller's share nor the remote callers' half.
  std::string why;
  {
    const TurnsOf turns(kOther);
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
  }
  EXPECT_EQ(why, "");
  waitForCheckpoints();
  test::processPending();
  // Once what it opened has loaded, the opener opens the show again.
  EXPECT_EQ(remoteOpen(*this, kOpener, file), "");
  loadActAndRename(*this, kRoundRows, kRounds);
  EXPECT_LE(callersBytes(accounts(), kOpener), share + 2 * oneLoad + kWaybackLightChange);
}

// A caller adds a data source at its server's address: what it loads is
// the caller's, and who chose the address is kept with the show (a save
// and the operator's open of it, a state of the way back). Once the
// operator points it elsewhere, what it loads is nobody's.
TEST_F(OwnShare, WhatASourceLoadsIsTheCallersThatChoseItsAddressUntilTheOperatorChanges) {
  constexpr int kSmallRows = 500;  // about 55 KiB a load: the share never fills
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  {
    const TurnsOf turns(kOpener);
    remote([&] {
      store.update(
          [](ProductionState& p) {
            DataSource feed = test::rowsSource("feed", 10, 0);
            feed.url = "http://10.0.0.9/rows.csv";
            p.dataSources.push_back(std::move(feed));
          },
          true);
    });
  }
  ASSERT_EQ(addressBy(store.production), kOpener);
  for (int round = 0; round < 4; ++round) loadActAndRename(*this, kSmallRows, round);
  const std::int64_t chosen = callersBytes(accounts(), kOpener);
  EXPECT_GE(chosen, 3 * kSmallRows * 90) << "the rows were not the caller's";
  // Kept with the show: in its file and in the way back's states. The
  // operator's open of the file saved goes on booking the loads to the
  // caller, as after a restart, with no note of who chose kept in memory.
  EXPECT_EQ(addressBy(productionOf(listCheckpoints().front().path)), kOpener);
  const QString saved = presetFile("saved", store.production);
  forgetWaybackShowMakers();
  call("OpenPreset", saved.toStdString());
  EXPECT_EQ(addressBy(store.production), kOpener);
  for (int round = 4; round < 8; ++round) loadActAndRename(*this, kSmallRows, round);
  const std::int64_t reopened = callersBytes(accounts(), kOpener);
  EXPECT_GE(reopened, chosen + 3 * kSmallRows * 90)
      << "the loads after the open were not the caller's";

  {
    const OperatorEdits byTheOperator;
    store.update([](ProductionState& p) { p.dataSources[0].url = "http://10.0.0.1/ours.csv"; },
                 true);
  }
  EXPECT_EQ(addressBy(store.production), "");
  for (int round = 8; round < 14; ++round) loadActAndRename(*this, kSmallRows, round);
  const WaybackAccounts after = accounts();
  EXPECT_LE(callersBytes(after, kOpener), reopened + kWaybackLightChange)
      << "rows loaded from the operator's address were booked to the caller";
  EXPECT_GE(after.nobody, 4 * kSmallRows * 90);
}

// A remote open is weighed with the rows the opened file carries: a file
// whose data source holds twice the caller's share of rows is refused in
// the share's words, and the show on air stays.
TEST_F(OwnShare, ARemoteOpenIsWeighedWithTheRowsItsFileCarries) {
  store.production.inputs.push_back(input("op", "op"));
  ProductionState big;
  big.inputs.push_back(input("theirs", "theirs"));
  big.dataSources.push_back(test::rowsSource("feed", 20000, 0));  // about 2 MiB
  const QString file = presetFile("rows", big);
  const std::string why = remoteOpen(*this, kOpener, file);
  EXPECT_EQ(why.rfind("Unable to open " + file.toStdString(), 0), 0u) << why;
  EXPECT_NE(why.find("the changes of the remote caller 10.0.0.9 hold"), std::string::npos) << why;
  EXPECT_EQ(why.find(" 0 KiB more"), std::string::npos) << why;
  EXPECT_EQ(titles(store.production), (std::vector<std::string>{"op"}));
  EXPECT_LE(checkpointStoreBytes(), kBound);
}
