// Below remote callers' free-space floor a remote change that brings more
// than a light change to the way back is refused in the floor's words,
// whoever would write its bytes later: the operator's next state would
// otherwise write a caller's import the floor held back from its own
// checkpoint.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <string>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/remote_disk_room.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/ledger.h"
#include "checkpoint_fixture.h"
#include "state/api_refusal.h"

using namespace brv;

namespace {

// A remote change; the refusal's words, empty when it was kept.
std::string remoteChange(CheckpointFixture& f,
                         const std::function<void(ProductionState&)>& change) {
  std::string why;
  const TurnsOf turns("10.0.0.3");
  f.remote([&] {
    try {
      f.store.update(change, true);
    } catch (const ApiRefusal& e) {
      why = e.what();
    }
  });
  return why;
}

}  // namespace

// Rounds of the operator's rename, a remote caller's import of a few
// hundred kilobytes and its rename, the operator's states kept as the
// operator acts: each import is refused by the floor, the renames are
// kept, and the store on that disk grows by at most a light change a
// round. With room above the floor the same import is kept.
TEST_F(CheckpointFixture, BelowTheFloorARemoteImportIsRefusedWhoeverWouldWriteIt) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  store.production.inputs.push_back(input("op", "op"));
  store.production.inputs.push_back(input("theirs", "theirs"));
  const auto operatorAct = [&](const std::string& title) {
    const OperatorEdits byTheOperator;
    store.update([&](ProductionState& p) { p.inputs[0].title = title; }, true);
  };
  int imports = 0;
  const auto import = [&] {
    ++imports;
    return [n = imports](ProductionState& p) {
      p.inputs.push_back(
          input("imported-" + std::to_string(n), std::string(300000, char('a' + n % 26))));
    };
  };
  operatorAct("kept with room");
  waitForCheckpoints();

  store.settings.web.remoteFreeSpaceMB = 1024;
  setFreeSpaceProbe([](const QString&) { return std::int64_t(900'000'000); });
  const auto roomy = qScopeGuard([this] {
    setFreeSpaceProbe(test::diskWithRoom);
    store.settings.web.remoteFreeSpaceMB = WebSettings{}.remoteFreeSpaceMB;
  });
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    operatorAct("OP-" + std::to_string(round));
    waitForCheckpoints();
    const std::int64_t before = checkpointStoreBytes();
    const std::string refused = remoteChange(*this, import());
    EXPECT_NE(refused.find("1024 MB free"), std::string::npos)
        << "round " << round << ": " << refused;
    EXPECT_EQ(
        remoteChange(*this,
                     [&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(round); }),
        "")
        << "round " << round;
    operatorAct("OP-" + std::to_string(round) + " again");
    waitForCheckpoints();
    test::processPending();
    EXPECT_EQ(store.production.inputs.size(), 2u) << "round " << round;
    EXPECT_LE(checkpointStoreBytes() - before, kWaybackLightChange) << "round " << round;
  }

  // A few MB above the floor, taken by a write accepted for that disk and
  // not done yet: as good as written, it leaves too little for the import
  // until it is done.
  setFreeSpaceProbe([](const QString&) { return std::int64_t(1'024'000'000 + 4'000'000); });
  operatorAct("a write on its way");
  {
    const PendingWrite onItsWay(Paths::dataDirPath() + "/export.csv", 3'900'000);
    const std::string refused = remoteChange(*this, import());
    EXPECT_NE(refused.find("1024 MB free"), std::string::npos) << refused;
    EXPECT_EQ(store.production.inputs.size(), 2u);
  }
  EXPECT_EQ(remoteChange(*this, import()), "");
  EXPECT_EQ(store.production.inputs.size(), 3u);

  // Room above the floor again: the import is kept.
  setFreeSpaceProbe([](const QString&) { return std::int64_t(4'000'000'000); });
  operatorAct("with room");
  EXPECT_EQ(remoteChange(*this, import()), "");
  EXPECT_EQ(store.production.inputs.size(), 4u);
}
