// Work a remote caller starts that ends later is that caller's: the end of
// its timed transition, stinger or Quick Play is no act of the operator's,
// so rounds of them never push the operator's show out of the checkpoints,
// a restart included; the operator's own transitions stay the operator's.
// Its end comes when it comes, whatever the checkpoint writer is doing: it
// never waits for the writer on the GUI thread, and the operator's state
// before it is kept all the same.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/wayback/checkpoint.h"
#include "held_checkpoints.h"
#include "switching_fixture.h"
#include "test_support.h"

namespace brv::test {
namespace {

class RemoteTransitions : public SwitchingTest {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    resetCheckpoints();
    // The operator's show: three inputs, one renamed and not saved.
    addInputs({"a", "b", "c"});
    store().update([](ProductionState& p) { p.inputs[0].title = "OP-UNSAVED-MARK"; }, true);
    setMain("b", "a");
  }
  void TearDown() override {
    resetCheckpoints();
    Paths::setDataDirOverride({});
  }

  void remote(const std::string& fn, const std::string& input,
              std::map<std::string, std::string> more = {}) {
    FunctionCall call = makeCall(fn, input, more.count("Value") ? more["Value"] : "");
    for (const auto& [k, v] : more) call.set(k, v);
    engine.functions().execute(call, CallOrigin::Tcp);
  }
  // Whether some checkpoint holds the operator's unsaved rename.
  static bool operatorsShowKept() {
    for (const Checkpoint& c : listCheckpoints()) {
      const ProductionState p = readPresetDocument(checkpointText(c.path).toStdString()).production;
      for (const InputState& in : p.inputs)
        if (in.title == "OP-UNSAVED-MARK") return true;
    }
    return false;
  }

  QTemporaryDir dir;
};

TEST_F(RemoteTransitions, EveryTimedTransitionARemoteCallerStartsEndsAsItsChange) {
  // The first remote change keeps the operator's show; what follows is the
  // caller's.
  remote("SetInputName", "3", {{"Value", "remote"}});
  ASSERT_EQ(listCheckpoints().size(), 1u);
  const std::uint64_t operators = operatorEditRevision();
  const char* const kinds[] = {"Fade",      "Merge",       "Wipe",     "Zoom",     "Slide",
                               "CrossZoom", "Transition1", "Stinger1", "QuickPlay"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string to = production().active == std::optional<std::string>("a") ? "b" : "a";
    remote(kind, to, {{"Duration", "500"}});
    ASSERT_TRUE(engine.switcher().transitionOf(kMainMix)) << "a timed transition runs";
    frame(2000);
    EXPECT_FALSE(engine.switcher().transitionOf(kMainMix));
    EXPECT_EQ(production().active, to) << "it ended";
    EXPECT_EQ(operatorEditRevision(), operators) << "its end is the remote caller's";
    EXPECT_FALSE(checkpointDue()) << "the operator did not act";
  }

  // The operator's own transition ends as the operator's act.
  engine.functions().execute(makeCall("Fade", "c", ""), CallOrigin::Local);
  frame(2000);
  EXPECT_GT(operatorEditRevision(), operators);
  EXPECT_TRUE(checkpointDue());
}

TEST_F(RemoteTransitions, FadeRoundsLeaveTheOperatorsShowInACheckpointAcrossARestart) {
  remote("RemoveInput", "3");
  ASSERT_EQ(listCheckpoints().size(), 1u);
  // Room for two whole checkpoints of this show; shared parts make room for more.
  const std::int64_t one = checkpointStoreBytes();
  setCheckpointBytes(2 * one + one / 2);
  for (int round = 0; round < 40; ++round) {
    if (round == 20) {
      // A restart: the show it finds is taken for the operator's once.
      resetCheckpoints();
      setCheckpointBytes(2 * one + one / 2);
    }
    remote("Fade", round % 2 ? "1" : "2", {{"Duration", "500"}});
    frame(4000);
    remote("SetInputName", "1", {{"Value", "remote-k" + std::to_string(round)}});
  }
  EXPECT_TRUE(operatorsShowKept());
  EXPECT_LE(checkpointStoreBytes(), 2 * one + one / 2);
}

TEST_F(RemoteTransitions, ItsEndNeverWaitsForTheWriterAndKeepsTheOperatorsState) {
  addMix("m");
  struct Case {
    const char* name;
    const char* function;
    const char* mix;  // the Mix number, empty for the main mix
    bool operatorCuts;
  };
  const Case cases[] = {
      {"a fade reaching its end", "Fade", "", false},
      {"Quick Play", "QuickPlay", "", false},
      {"a fade of a Mix input", "Fade", "1", false},
      {"a fade the operator's cut ends early", "Fade", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mix = *c.mix ? "m" : kMainMix;
    const auto active = [&] { return engine.switcher().previewAndActive(mix).second; };
    const std::string to = active() == std::optional<std::string>("b") ? "c" : "b";
    HeldCheckpoints held;
    std::map<std::string, std::string> more{{"Duration", "500"}};
    if (*c.mix) more["Mix"] = c.mix;
    remote(c.function, to, more);
    ASSERT_TRUE(engine.switcher().transitionOf(mix)) << "a timed transition runs";

    // Every copy of the show is taken by checkpoints the held writer has
    // not written, and the operator has acted since.
    const std::vector<std::string> operators = held.takeEveryCopy("operator-last");
    ASSERT_TRUE(checkpointBehind());

    const bool returned = held.returnsWhileHeld([&] {
      if (c.operatorCuts) {
        const OperatorEdits byTheOperator;
        engine.switcher().cut(mix, "a");
      } else {
        frame(2000);
      }
    });
    EXPECT_TRUE(returned) << "the end waited for the writer on the GUI thread";
    EXPECT_FALSE(engine.switcher().transitionOf(mix));
    EXPECT_EQ(active(), c.operatorCuts ? "a" : to);
    // Its checkpoint's copy waits for the writer: every remote caller waits
    // with it, so that no more of their work piles up copies.
    EXPECT_TRUE(checkpointBehind());

    held.letGo();
    waitForCheckpoints();
    processPending();
    EXPECT_FALSE(checkpointBehind());
    EXPECT_EQ(listCheckpoints().size(), operators.size());
    const std::set<std::string> kept = HeldCheckpoints::keptTitles();
    for (const std::string& title : operators) EXPECT_TRUE(kept.count(title)) << title;
  }
}

}  // namespace
}  // namespace brv::test
