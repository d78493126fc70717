// Rounds of an operator's act and a remote caller's removal on a 20 MB show
// (90 inputs, a 50,000-row rundown): every state of the operator's is kept
// in the way back, read back whole after the store is read from disk
// again, also when the writer is held and the remote caller has to wait.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "app/operator_checkpoint.h"
#include "app/store.h"
#include "big_show.h"
#include "held_checkpoints.h"
#include "test_support.h"

using namespace brv;
using nlohmann::json;

namespace {

constexpr int kRounds = 16;
constexpr int kRows = test::kBigShowRows;


struct WaybackRounds : ::testing::Test {
  void SetUp() override { Store::get().production = test::twentyMegabyteShow(); }
  void TearDown() override { Store::get().production = ProductionState(); }

  // The titles of every input of every checkpoint, and whether each holds
  // the whole rundown.
  static std::multiset<std::string> operatorsTitles() {
    std::multiset<std::string> titles;
    for (const Checkpoint& c : listCheckpoints()) {
      const std::optional<json> doc = checkpointDocument(c.path);
      EXPECT_TRUE(doc) << c.path.toStdString();
      if (!doc) continue;
      EXPECT_EQ((*doc)["state"]["ext"]["rundown"]["segments"].size(), std::size_t(kRows));
      for (const json& in : (*doc)["state"]["inputs"]) {
        const std::string title = in.value("title", std::string());
        if (title.rfind("OPIN-", 0) == 0) titles.insert(title);
      }
    }
    return titles;
  }
  static std::multiset<std::string> expected() {
    std::multiset<std::string> titles;
    for (int k = 0; k < kRounds; ++k) titles.insert("OPIN-" + std::to_string(k));
    return titles;
  }
};

TEST_F(WaybackRounds, EveryOperatorsStateIsKeptAndReadBackFromDisk) {
  test::HeldCheckpoints held;
  for (int k = 0; k < kRounds; ++k) {
    const std::string title = "OPIN-" + std::to_string(k);
    test::HeldCheckpoints::operatorAdds(title);
    test::HeldCheckpoints::remoteTakesAway(title);
  }
  waitForCheckpoints();
  test::processPending();
  EXPECT_EQ(listCheckpoints().size(), std::size_t(kRounds));
  EXPECT_EQ(operatorsTitles(), expected());
  // Sixteen whole copies would take over 300 MB.
  EXPECT_LT(checkpointStoreBytes(), 60ll << 20);

  // Every object dropped and the store read from disk again, as after a
  // forced stop and a restart.
  resetCheckpoints();
  EXPECT_EQ(operatorsTitles(), expected());
}

TEST_F(WaybackRounds, WithTheWriterHeldTheRemoteCallWaitsAndNothingIsLost) {
  test::HeldCheckpoints held;
  held.hold();
  for (int k = 0; k < kRounds; ++k) {
    const std::string title = "OPIN-" + std::to_string(k);
    test::HeldCheckpoints::operatorAdds(title);
    bool went = false, refused = false;
    whenCheckpointNotBehind(
        std::chrono::steady_clock::now() + std::chrono::minutes(2),
        [&] {
          test::HeldCheckpoints::remoteTakesAway(title);
          went = true;
        },
        [&] { refused = true; });
    if (k > 0) {
      EXPECT_FALSE(went) << "round " << k << ": the remote call waits for the writer";
      // The writer writes the last round's state and stops again.
      held.hold();
      held.letGo();
      EXPECT_TRUE(test::waitFor([&] { return went || refused; }, 120000));
    }
    EXPECT_TRUE(went) << "round " << k;
    EXPECT_FALSE(refused) << "round " << k;
  }
  held.letGo();
  waitForCheckpoints();
  test::processPending();
  EXPECT_EQ(operatorsTitles(), expected());
  resetCheckpoints();
  EXPECT_EQ(operatorsTitles(), expected());
}

}  // namespace
