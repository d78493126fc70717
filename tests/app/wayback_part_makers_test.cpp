// Who made a part of the show is set by the change that made it: the rows
// a data source loads are the account of whoever chose where it loads them
// from, a show a remote caller opened being that caller's, so that the
// caller's opens are refused once its share is full and the operator's
// recent states are never given up for those rows.
#include <gtest/gtest.h>

#include <QScopeGuard>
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
// caller's machine, as the operator saved it.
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

// Each round the operator renames the input, then the caller opens one show
// and the other, and after each open its data source loads new rows from
// the caller's machine. The rows are the opener's: its opens are refused
// once its share is full, in the share's words, while the rows the show it
// left on air goes on loading stay within the bound; none of the operator's
// states is given up, and none of the rows is counted as the operator's.
TEST_F(CheckpointFixture, RowsARemoteOpensSourcesLoadLaterAreTheOpeners) {
  keepOperatorsLatestStates(true);
  setCheckpointBytes(kBound);
  const auto off = qScopeGuard([] {
    keepOperatorsLatestStates(false);
    setCheckpointBytes(kCheckpointBytes);
  });
  WaybackGivenUp::get().seen();
  store.production.inputs.push_back(input("op", "op"));
  const QString shows[] = {presetFile("first", showWithAFeed("a")),
                           presetFile("second", showWithAFeed("b"))};
  int opened = 0;
  std::string refusal;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    {
      const OperatorEdits byTheOperator;
      store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                   true);
    }
    for (const QString& file : shows) {
      {
        const TurnsOf turns(kOpener);
        remote([&] {
          try {
            call("OpenPreset", file.toStdString());
            ++opened;
          } catch (const ApiRefusal& e) {
            refusal = e.what();
          }
        });
      }
      // Opened or not, the show on air loads what the caller's machine
      // serves: the same rows for both shows within a round.
      loadNewRows(store, round);
      waitForCheckpoints();
      test::processPending();
    }
    EXPECT_LE(checkpointStoreBytes(), kBound + kWaybackLightChange) << "round " << round;
  }
  EXPECT_GE(opened, 2);
  EXPECT_FALSE(refusal.empty()) << "all " << opened << " opens ran past the opener's share";
  EXPECT_NE(refusal.find("the changes of the remote caller 10.0.0.9 hold"), std::string::npos)
      << refusal;
  EXPECT_EQ(WaybackGivenUp::get().count(), 0) << "an operator's state was given up";
  const WaybackAccounts accounts =
      waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  EXPECT_LT(accounts.operatorsBytes(), std::int64_t{1} << 20)
      << "the rows the opener's shows loaded were counted as the operator's";
  const auto theirs = accounts.callers.find(kOpener);
  ASSERT_NE(theirs, accounts.callers.end()) << "the opener brought nothing";
  EXPECT_GE(theirs->second, std::int64_t{512} << 10);
}
