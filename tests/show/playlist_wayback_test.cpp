// The way back's account with the show running: a looping play list steps
// by itself between the operator's acts and a remote caller's, and what
// its steps bring is nobody's, counted to the remote callers and never to
// the operator.
#include <QScopeGuard>
#include <string>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/wayback/given_up.h"
#include "app/wayback/ledger.h"
#include "app/wayback/wayback_store.h"
#include "show_fixture.h"
#include "state/api_refusal.h"

namespace brv::playlist {
namespace {

// A step timer that fires only when told to.
class StepTimer : public FrameTimer {
 public:
  void start(int) override { active = true; }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  void fire() {
    active = false;
    onTimeout();
  }
  bool active = false;
};

class PlayListWaybackTest : public test::ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    // Every count of the way back's account is checked against a whole
    // count of its states.
    WaybackStore::setCountsChecked(true);
    countsDiffering = WaybackStore::countsDiffering();
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    auto owned = std::make_unique<StepTimer>();
    timer = owned.get();
    PlayListRunner::get().setTimer(std::move(owned));
    PlayListRunner::get().selectedRow = -1;
  }
  void TearDown() override {
    PlayListRunner::get().stop();
    ShowTest::TearDown();
    EXPECT_EQ(WaybackStore::countsDiffering(), countsDiffering)
        << "the account kept from change to change differs from a whole count (the log says how)";
  }
  WaybackAccounts accounts() {
    waitForCheckpoints();
    return waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  }
  StepTimer* timer = nullptr;
  std::uint64_t countsDiffering = 0;
};

TEST_F(PlayListWaybackTest, APlayListsStepsAreNeverTheOperatorsBytes) {
  keepOperatorsLatestStates(true);
  // As in the program: what no one asked for (the list's timer) is
  // nobody's, not the harness's.
  setDefaultEditAuthor(EditAuthor::nobody());
  const auto restore = qScopeGuard([] {
    harnessIsTheOperator();
    keepOperatorsLatestStates(false);
  });
  // Each state of the show's record (where the input on air lives) weighs
  // a quarter of a MiB, so a record the list made shows.
  const std::size_t restWeight = 256 * 1024;
  const auto actAsTheOperator = [&](const std::string& title) {
    const OperatorEdits byTheOperator;
    Store::get().update([&](ProductionState& p) { p.inputs[0].title = title; }, true);
  };
  {
    const OperatorEdits byTheOperator;
    Store::get().update(
        [&](ProductionState& p) {
          PlayList& list = p.playLists.at(0);
          p.categoryNames = {std::string(restWeight, 'L')};
          list.items = {{keyOf(1), 1000}, {keyOf(2), 1000}, {keyOf(3), 1000}};
          list.loop = true;
          list.transition = "Cut";
        },
        true);
    run("StartPlayList");
  }
  actAsTheOperator("op-start");
  const std::int64_t operatorsAtStart = accounts().operatorsBytes();
  ASSERT_GE(operatorsAtStart, std::int64_t(restWeight));

  const std::string caller = "10.0.0.7";
  for (int round = 0; round < 6; ++round) {
    timer->fire();  // the list steps: another input on air
    actAsTheOperator("op-" + std::to_string(round));
    {
      const TurnsOf turns(caller);
      engine->functions().execute(makeCall("SetInputName", keyOf(3), "R-" + std::to_string(round)),
                                  CallOrigin::Tcp);
    }
    waitForCheckpoints();
  }
  ASSERT_EQ(Store::get().production.inputs.at(2).title, "R-5");

  const WaybackAccounts after = accounts();
  // The list puts each of its three inputs on air: every record it made
  // after the operator's first is nobody's, and no caller's.
  EXPECT_GE(after.nobody, std::int64_t(2 * restWeight))
      << "the play list's steps were counted as the operator's";
  EXPECT_FALSE(after.callers.contains(kWaybackNobody));
  // The operator's renames bring a few kilobytes each, no rest of the list.
  EXPECT_LT(after.operatorsBytes() - operatorsAtStart, std::int64_t(restWeight))
      << "a rest the list made was counted as the operator's";
  const auto remote = after.callers.find(caller);
  ASSERT_NE(remote, after.callers.end()) << "the remote caller's renames were the operator's";
  EXPECT_GT(remote->second, 0);
  EXPECT_LT(remote->second, std::int64_t(restWeight))
      << "the list's rest was charged to the caller";
}

// A remote caller's changes of an input the looping list also steps (each
// step restarts the input it puts on air): the versions the caller's
// changes made are the caller's whatever the list did to the input after
// them, so its heavy changes are refused once its share is full, and no
// byte of them is nobody's.
TEST_F(PlayListWaybackTest, ACallersChangesOfAnInputTheListStepsAreTheCallers) {
  keepOperatorsLatestStates(true);
  setDefaultEditAuthor(EditAuthor::nobody());
  constexpr std::int64_t kBound = std::int64_t{8} << 20;  // a share of 1 MiB
  setCheckpointBytes(kBound);
  const auto restore = qScopeGuard([] {
    harnessIsTheOperator();
    keepOperatorsLatestStates(false);
    setCheckpointBytes(kCheckpointBytes);
  });
  WaybackGivenUp::get().seen();
  // Input 3 weighs a quarter of a MiB (the operator's filters on it): every
  // version of it is a heavy change.
  const std::size_t inputWeight = 256 * 1024;
  {
    const OperatorEdits byTheOperator;
    Store::get().update(
        [&](ProductionState& p) {
          p.inputs[2].filters = std::vector<std::string>{std::string(inputWeight, 'N')};
          PlayList& list = p.playLists.at(0);
          list.items = {{keyOf(1), 1000}, {keyOf(2), 1000}, {keyOf(3), 1000}};
          list.loop = true;
          list.transition = "Cut";
        },
        true);
    run("StartPlayList");
  }
  const std::string caller = "10.0.0.8";
  int accepted = 0;
  std::string refusal;
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds && refusal.empty(); ++round) {
    {
      const OperatorEdits byTheOperator;
      Store::get().update(
          [&](ProductionState& p) { p.inputs[0].title = "op-" + std::to_string(round); }, true);
    }
    {
      const TurnsOf turns(caller);
      try {
        engine->functions().execute(
            makeCall("SetInputName", keyOf(3), "R-" + std::to_string(round)), CallOrigin::Tcp);
        ++accepted;
      } catch (const ApiRefusal& e) {
        refusal = e.what();
      }
    }
    // The list goes round once, restarting input 3 after the caller's
    // change, and the input plays on: its position moves.
    for (int step = 0; step < 3; ++step) timer->fire();
    {
      const UnattendedEdits playing;
      Store::get().updateInput(
          keyOf(3), [&](InputState& in) { in.position = 40.0 * (round + 1); }, false);
    }
    waitForCheckpoints();
  }
  EXPECT_FALSE(refusal.empty()) << "the caller passed its share by " << accepted << " changes";
  EXPECT_NE(refusal.find("the remote caller 10.0.0.8"), std::string::npos) << refusal;
  EXPECT_GE(accepted, 2);
  const WaybackAccounts after = accounts();
  const auto theirs = after.callers.find(caller);
  ASSERT_NE(theirs, after.callers.end());
  EXPECT_GE(theirs->second, std::int64_t(accepted - 1) * std::int64_t(inputWeight))
      << "versions the caller made were counted elsewhere";
  EXPECT_LT(after.nobody, std::int64_t(inputWeight))
      << "the caller's versions were counted as nobody's";
  EXPECT_EQ(WaybackGivenUp::get().count(), 0) << "an operator's recent state was given up";
}

}  // namespace
}  // namespace brv::playlist
