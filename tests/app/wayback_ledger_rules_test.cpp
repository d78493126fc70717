// The ledger's rules that need no store: what a refusal says of whose
// bytes fill the bound, and the room a change that is not light leaves to
// the light ones. A light change of a caller whose share is full is judged
// by what it brings, never by the checkpoint before it.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <algorithm>
#include <string>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/ledger.h"
#include "app/wayback/wayback_store.h"
#include "checkpoint_fixture.h"
#include "state/api_refusal.h"

using namespace brv;

// A refusal says whose bytes fill the bound in words an operator reads:
// the operator's own, a named caller's, a caller whose address is not
// known, nobody's; never a caller named "remote".
TEST(WaybackLedgerWords, ARefusalNamesWhoHoldsTheBytes) {
  WaybackAccounts accounts;
  accounts.keptForRemote = std::int64_t{10} << 20;
  accounts.callersKept["10.0.0.2"] = std::int64_t{2} << 20;
  accounts.callersKept[kWaybackUnknownMaker] = std::int64_t{1} << 20;
  accounts.nobodyKept = std::int64_t{3} << 20;
  const std::string words = WaybackLedger::whose(accounts).toStdString();
  EXPECT_NE(words.find("4 MiB are the operator's own"), std::string::npos) << words;
  EXPECT_NE(words.find("2 MiB brought by the remote caller 10.0.0.2"), std::string::npos) << words;
  EXPECT_NE(words.find("1 MiB brought by a remote caller whose address is not known"),
            std::string::npos)
      << words;
  EXPECT_NE(words.find("3 MiB brought by nobody (a data source reloading"), std::string::npos)
      << words;
  EXPECT_EQ(words.find("the remote caller remote"), std::string::npos) << words;
  EXPECT_EQ(waybackCallerWords({}).toStdString(), "the operator");
  EXPECT_EQ(waybackCallerWords("127.0.0.1 process 4242").toStdString(),
            "the program of process 4242 on this machine");
  EXPECT_EQ(waybackCallerWords("10.0.0.2").toStdString(), "the remote caller 10.0.0.2");
}

// A refusal by the remote callers' half names who holds the most of it,
// rows a source loaded called so; a full share refuses in its own words,
// never "this change would bring 0 KiB more".
TEST(WaybackLedgerWords, TheHalfsRefusalNamesItsLargestHoldersAndLoadedRows) {
  const std::int64_t bound = std::int64_t{256} << 20;
  const std::int64_t mib = std::int64_t{1} << 20;
  WaybackAccounts accounts;
  accounts.callersKept = {{"10.0.0.1", 30 * mib},
                          {"10.0.0.2", 33 * mib},
                          {"10.0.0.3", 30 * mib},
                          {"10.0.0.4", 30 * mib},
                          {"10.0.0.5", 2 * mib}};
  accounts.loadedKept = {{"10.0.0.2", 29 * mib}};
  accounts.keptForRemote = 200 * mib;
  const std::string half =
      WaybackLedger::shareRefusal(accounts, "10.0.0.5", 8 * mib, bound, "kept").toStdString();
  EXPECT_NE(half.find("together within 128 MiB of it: they hold 125 MiB of those states (the "
                      "changes of the remote caller 10.0.0.2 hold 33 MiB of those states (29 MiB "
                      "of them rows a source loaded from where it chose), the changes of the "
                      "remote caller 10.0.0.1 hold 30 MiB"),
            std::string::npos)
      << half;
  EXPECT_NE(half.find("the changes of the remote caller 10.0.0.5 2 MiB of them, and this change "
                      "would bring 8 MiB more"),
            std::string::npos)
      << half;
  const std::string full =
      WaybackLedger::shareFullRefusal(accounts, "10.0.0.2", bound, "kept").toStdString();
  EXPECT_NE(full.find("the changes of the remote caller 10.0.0.2 hold 33 MiB of those states (29 "
                      "MiB of them rows a source loaded from where it chose), the whole of its "
                      "share"),
            std::string::npos)
      << full;
  EXPECT_EQ(full.find("0 KiB more"), std::string::npos) << full;
  const std::string whose = WaybackLedger::whose(accounts).toStdString();
  EXPECT_NE(whose.find("4 MiB brought by the remote caller 10.0.0.2, 29 MiB rows a source loaded "
                       "from where the remote caller 10.0.0.2 chose"),
            std::string::npos)
      << whose;
}

// A change that is not light leaves the reserve (a 32nd of the bound) to
// the light ones; a light one always fits.
TEST(WaybackLedgerRules, AHeavyChangeLeavesTheReserveToTheLightOnes) {
  const std::int64_t bound = std::int64_t{256} << 20;
  ASSERT_EQ(WaybackLedger::reserve(bound), std::int64_t{8} << 20);
  WaybackAccounts accounts;
  accounts.recentStates = 3;
  const std::int64_t need = std::int64_t{1} << 20;
  accounts.keptForRemote = bound - WaybackLedger::reserve(bound) - need;
  EXPECT_TRUE(WaybackLedger::fitsBesideKept(accounts, need, bound));
  EXPECT_FALSE(WaybackLedger::fitsBesideKept(accounts, need + 1, bound))
      << "a heavy change took the light changes' reserve";
  accounts.keptForRemote = bound;
  EXPECT_TRUE(WaybackLedger::fitsBesideKept(accounts, kWaybackLightChange, bound));
  EXPECT_FALSE(WaybackLedger::fitsBesideKept(accounts, kWaybackLightChange + 1, bound));
}

// A caller whose share is full renames an input just after the operator
// added 300 KB: the checkpoint before the rename holds the operator's
// bytes, and the rename, which brings a few, is light and kept.
TEST_F(CheckpointFixture, ALightChangeIsJudgedWithoutTheCheckpointBeforeIt) {
  // No latest state of the operator's: the checkpoint alone keeps the
  // operator's input before the rename.
  setCheckpointBytes(std::int64_t{8} << 20);
  store.production.inputs.push_back(input("a", "a"));
  const auto asCaller = [&](const std::function<void(ProductionState&)>& change) {
    const TurnsOf turns("10.0.0.2");
    std::string refused;
    remote([&] {
      try {
        store.update(change, true);
      } catch (const ApiRefusal& e) {
        refused = e.what();
      }
    });
    waitForCheckpoints();
    return refused;
  };
  const auto act = [&](const std::function<void(ProductionState&)>& edit) {
    const OperatorEdits byTheOperator;
    store.update(edit, true);
  };
  std::string full;
  for (int k = 0; k < 12 && full.empty(); ++k) {
    act([k](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(k); });
    full = asCaller([k](ProductionState& p) {
      p.inputs.push_back(input("r" + std::to_string(k), std::string(300000, char('a' + k))));
    });
  }
  ASSERT_NE(full.find("the changes of the remote caller 10.0.0.2 hold"), std::string::npos) << full;
  act([](ProductionState& p) { p.inputs.push_back(input("op", std::string(300000, 'o'))); });
  EXPECT_EQ(asCaller([](ProductionState& p) { p.inputs[0].title = "renamed by the caller"; }), "");
  EXPECT_EQ(store.production.inputs[0].title, "renamed by the caller");

  // Known before it runs (an import read ahead), a light change after the
  // operator's next 300 KB is told nothing either, under a bound that takes
  // the checkpoint before it beside the reserve, but not with the change.
  act([](ProductionState& p) { p.inputs.push_back(input("op2", std::string(300000, 'p'))); });
  const std::int64_t kept =
      waybackStore()->accounts({kOperatorsRecentStates, std::string()}).keptForRemote;
  setCheckpointBytes((kept + 300000 + kWaybackLightChange / 2) * kWaybackReserveParts /
                     (kWaybackReserveParts - 1));
  std::string ahead;
  {
    const TurnsOf turns("10.0.0.2");
    remote([&] { ahead = incomingBoundRefusal(kWaybackLightChange).toStdString(); });
  }
  EXPECT_EQ(ahead, "") << "weighed with the checkpoint before it";

  // Once it ran, the same: a change that brings back the operator's 300 KB
  // input as the way back holds it and names a new 50 KB title is over
  // 64 KiB to a quick look, within it told exactly, and light, after the
  // operator's next 300 KB and under a bound that takes the checkpoint
  // before it beside the reserve, but not with the change.
  const auto held = [](ProductionState& p) -> InputState& {
    return *std::find_if(p.inputs.begin(), p.inputs.end(),
                         [](const InputState& in) { return in.key == "op"; });
  };
  act([&](ProductionState& p) {
    held(p).title = "op, short";
    p.inputs.push_back(input("op3", std::string(300000, 'q')));
  });
  // The checkpoint before the change holds op2 and op3.
  setCheckpointBytes(
      (waybackStore()->accounts({kOperatorsRecentStates, std::string()}).keptForRemote +
       2 * 300000 + kWaybackLightChange / 2) *
      kWaybackReserveParts / (kWaybackReserveParts - 1));
  const std::string told = asCaller([&](ProductionState& p) {
    held(p).title = std::string(300000, 'o');
    p.inputs[0].title = std::string(50000, 'c');
  });
  EXPECT_EQ(told, "") << "weighed with the checkpoint before it";
  EXPECT_EQ(store.production.inputs[0].title, std::string(50000, 'c'));
}
