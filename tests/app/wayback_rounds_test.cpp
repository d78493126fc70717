// Rounds of an operator's act and a remote caller's removal on a 20 MB show
// (90 inputs, a 50,000-row rundown): every state of the operator's is kept
// in the way back, read back whole after the store is read from disk
// again, also when the writer is held and the remote caller has to wait;
// the operator's last act is kept while the GUI thread is held.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "app/edit_authors.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/wayback_store.h"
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
  // Sixteen whole copies would take over 300 MB.
  EXPECT_LT(checkpointStoreBytes(), 60ll << 20);

  // Every object dropped and the store read from disk again, as after a
  // forced stop and a restart: each state is put together from its parts
  // there (the costly part of this test, done once).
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
  EXPECT_EQ(listCheckpoints().size(), std::size_t(kRounds));
  resetCheckpoints();
  EXPECT_EQ(operatorsTitles(), expected());
}

// Each act of the operator's reaches the way back at once: with the GUI
// thread held after it (a script that runs long, then a stop signal whose
// guard ends the program), the writer keeps it without that thread; a
// later act taken while the writer is busy takes the place of the one
// waiting, and the last of a quick burst is taken a moment after it.
TEST_F(WaybackRounds, TheOperatorsLastActBeforeTheGuiThreadIsHeldIsKept) {
  test::HeldCheckpoints held;
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  const auto rename = [](const std::string& title) {
    const OperatorEdits byTheOperator;
    Store::get().update([&](ProductionState& p) { p.inputs[5].title = title; }, true);
  };
  const auto titleOf = [](const std::optional<json>& doc) {
    return doc ? (*doc)["state"]["inputs"][5].value("title", std::string()) : std::string();
  };

  rename("renamed before the hold");
  // From here the GUI thread runs no event: it waits for another thread
  // that reads the way back from disk, as the next start would.
  const QString folder = checkpointFolder();
  std::optional<json> found;
  std::thread reader([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
      std::optional<json> doc = WaybackStore(folder).read("latest");
      if (titleOf(doc) == "renamed before the hold") {
        found = std::move(doc);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  reader.join();
  ASSERT_TRUE(found) << "the act is in the way back while the GUI thread is held";
  EXPECT_EQ((*found)["state"]["ext"]["rundown"]["segments"].size(), std::size_t(kRows));

  // Two acts apart while the writer is busy: the second's parts take the
  // place of the first's, still waiting.
  held.hold();
  rename("first while the writer is busy");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  rename("second while the writer is busy");
  held.letGo();
  waitForCheckpoints();
  EXPECT_EQ(titleOf(WaybackStore(folder).read("latest")), "second while the writer is busy");

  // The last act of a quick burst is taken a moment after it.
  rename("third, of a burst");
  rename("fourth, the burst's last");
  EXPECT_TRUE(test::waitFor(
      [&] {
        waitForCheckpoints();
        return titleOf(WaybackStore(folder).read("latest")) == "fourth, the burst's last";
      },
      20000));

  resetCheckpoints();
  const std::vector<Checkpoint> kept = listCheckpoints();
  ASSERT_EQ(kept.size(), 1u) << "one latest state, no checkpoint";
  const std::optional<json> latest = checkpointDocument(kept[0].path);
  EXPECT_EQ(titleOf(latest), "fourth, the burst's last");
  ASSERT_TRUE(latest);
  EXPECT_TRUE((*latest)["checkpoint"].value("latest", false));
}

}  // namespace
