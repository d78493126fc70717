// Tally: the program and preview sets gathered through layers, transitions,
// overlays, virtual duplicates and Mix inputs, the tally text, and audio
// following video.
#include <gtest/gtest.h>

#include <functional>

#include "switching_fixture.h"

namespace brv {
namespace {

using Keys = std::set<std::string>;

// The order a to e, then m, is also the order of the digits in the tally text, so adding or moving
// an input here changes the string expected below.
class TallyCompute : public test::SwitchingTest {
 protected:
  TallyCompute() {
    addInputs({"a", "b", "c", "d", "e"});
    addMix("m");
  }
};

TEST_F(TallyCompute, ProgramAndPreviewSets) {
  struct Case {
    const char* name;
    std::function<void(Engine&, ProductionState&)> setUp;
    Keys program;
    Keys preview;
  };
  // Returns a reference so that edits reach the live state. The key has to name an input the
  // fixture added, since the found position is dereferenced as it is.
  auto in = [](ProductionState& p, const std::string& key) -> InputState& {
    return *std::find_if(p.inputs.begin(), p.inputs.end(),
                         [&](const InputState& i) { return i.key == key; });
  };
  const Case cases[] = {
      {"active and preview",
       [](Engine&, ProductionState& p) {
         p.active = "a";
         p.preview = "b";
       },
       {"a"},
       {"b"}},
      {"layers of layers",
       [&](Engine&, ProductionState& p) {
         p.active = "a";
         // c is reached in two steps, from a to b and from b to c. The layer showing d is
         // disabled, so d stays out.
         in(p, "a").layers[2].input = "b";
         in(p, "b").layers[0].input = "c";
         in(p, "a").layers[3].input = "d";
         in(p, "a").layers[3].enabled = false;
       },
       {"a", "b", "c"},
       {}},
      {"layers showing each other",
       [&](Engine&, ProductionState& p) {
         p.active = "a";
         in(p, "a").layers[0].input = "b";
         in(p, "b").layers[0].input = "a";
       },
       {"a", "b"},
       {}},
      {"transition on the main mix",
       [](Engine& e, ProductionState& p) {
         p.active = "a";
         Switcher::RunningTransition run;
         // While a transition runs, both its ends and the stinger's input count as program, though
         // Active is still a alone.
         run.from = "a";
         run.to = "b";
         run.stingerInput = "e";
         e.switcher().setTransition(kMainMix, run);
       },
       {"a", "b", "e"},
       {}},
      {"overlay channels",
       [](Engine&, ProductionState& p) {
         p.overlays[0].input = "a";  // phase "off": not shown
         p.overlays[1].input = "b";
         p.overlays[1].phase = "in";
         p.overlays[7].input = "c";
         p.overlays[7].phase = "out";
         p.overlays[8].input = "d";  // stinger settings, no channel
         p.overlays[8].phase = "on";
       },
       {"b", "c"},
       {}},
      {"virtual duplicate puts its origin on program",
       [&](Engine&, ProductionState& p) {
         p.active = "a";
         in(p, "a").virtualOf = "c";
       },
       {"a", "c"},
       {}},
      {"Mix input shows its Active, not its Preview",
       [&](Engine&, ProductionState& p) {
         p.active = "m";
         in(p, "m").mix->active = "c";
         in(p, "m").mix->preview = "d";
       },
       {"m", "c"},
       {}},
      {"Mix input with a running transition",
       [&](Engine& e, ProductionState& p) {
         // The Mix input stands in Preview only, so both ends of its own transition go to the
         // preview set and none to program.
         p.preview = "m";
         in(p, "m").mix->active = "c";
         Switcher::RunningTransition run;
         run.from = "c";
         run.to = "e";
         e.switcher().setTransition("m", run);
       },
       {},
       {"m", "c", "e"}},
      {"a key naming no input",
       [](Engine&, ProductionState& p) { p.active = "gone"; },
       {"gone"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProductionState saved = production();
    // Runs are held by the switcher and are no part of the saved copy; without this, the run set
    // by one row would still count in the next.
    engine.switcher().dropTransitions();
    c.setUp(engine, production());
    engine.switcher().computeTally();
    EXPECT_EQ(engine.switcher().programTally(), c.program);
    EXPECT_EQ(engine.switcher().previewTally(), c.preview);
    production() = saved;
  }
}

// The chain n0 to n10 has ten links. Nine levels are gathered, n0 to n8, so n9 and n10 stay out
// although the chain reaches them.
TEST_F(TallyCompute, GatheringStopsNineLevelsDeep) {
  for (int i = 0; i < 11; ++i) test::addInput("n" + std::to_string(i), "n");
  for (int i = 0; i < 10; ++i)
    input("n" + std::to_string(i)).layers[0].input = "n" + std::to_string(i + 1);
  production().active = "n0";
  engine.switcher().computeTally();
  Keys expected;
  for (int i = 0; i < 9; ++i) expected.insert("n" + std::to_string(i));
  EXPECT_EQ(engine.switcher().programTally(), expected);
}

TEST_F(TallyCompute, PreviewOverlaysCountAsPreview) {
  // An empty string stands for a channel that previews nothing, and must not turn into an empty
  // key in the preview set.
  switching::automation().previewOverlays = [](const Engine&) {
    return std::vector<std::string>{"", "d", "", "", "", "", "", ""};
  };
  production().preview = "a";
  engine.switcher().computeTally();
  EXPECT_EQ(engine.switcher().previewTally(), (Keys{"a", "d"}));
}

// One digit per input in list order: 1 for program, 2 for preview, 0 for neither. Here a is both
// Preview and Active and reads 1, b comes from an overlay, c from a layer of a, e from the preview
// overlays, and d and m are unused: 111020.
TEST_F(TallyCompute, TallyTextProgramWins) {
  setMain("a", "a");
  input("a").layers[0].input = "c";
  production().overlays[0].input = "b";
  production().overlays[0].phase = "on";
  switching::automation().previewOverlays = [](const Engine&) {
    return std::vector<std::string>{"e"};
  };
  engine.switcher().computeTally();
  EXPECT_EQ(engine.switcher().tallyString(), "111020");

  // No new computeTally() runs here: the text is built from the inputs present when it is asked
  // for, so an empty list gives an empty string.
  production().inputs.clear();
  EXPECT_EQ(engine.switcher().tallyString(), "");
}

class TallyAutoMix : public test::SwitchingTest {
 protected:
  TallyAutoMix() {
    addInputs({"a", "b"});
    setMain("b", "a");
  }
  bool muted(const std::string& key) { return input(key).audio.muted; }
};

TEST_F(TallyAutoMix, InputsGoingOnAndOffAirAreUnmutedAndMuted) {
  // The first computation already acts on the mutes: it unmutes a, which is on air, and mutes b.
  // That is no edit, so unsaved stays false.
  input("a").audio.muted = true;
  engine.switcher().computeTally();
  EXPECT_FALSE(muted("a"));
  EXPECT_TRUE(muted("b"));
  EXPECT_FALSE(production().unsaved);

  engine.switcher().cut(kMainMix, std::nullopt);
  EXPECT_TRUE(muted("a"));
  EXPECT_FALSE(muted("b"));

  // The operator's mutes stand while the air state holds.
  input("b").audio.muted = true;
  input("a").audio.muted = false;
  // With no input changing its air state, a computation must neither touch a mute nor report a
  // store change.
  const auto changes = store().changeCount();
  engine.switcher().computeTally();
  EXPECT_TRUE(muted("b"));
  EXPECT_FALSE(muted("a"));
  EXPECT_EQ(store().changeCount(), changes);

  // Off air and on again: sound back.
  engine.switcher().cut(kMainMix, std::nullopt);
  engine.switcher().cut(kMainMix, std::nullopt);
  EXPECT_FALSE(muted("b"));

  // Without auto mix nothing is touched.
  input("a").audio.autoMix = false;
  input("a").audio.muted = false;
  engine.switcher().computeTally();
  EXPECT_FALSE(muted("a"));
  EXPECT_EQ(engine.switcher().audioFollowOnAir().count("a"), 0u);
}

TEST_F(TallyAutoMix, AfterALoadTheFirstComputationOnlyRecords) {
  input("a").audio.muted = true;
  // After this reset the next computation notes which inputs are on air and leaves the mutes
  // alone, so a stays muted on air and b stays unmuted off air.
  engine.switcher().resetAudioFollow();
  engine.switcher().computeTally();
  EXPECT_TRUE(muted("a"));
  EXPECT_FALSE(muted("b"));
  EXPECT_FALSE(engine.switcher().audioFollowResetPending());
  EXPECT_EQ(engine.switcher().audioFollowOnAir(), (std::map<std::string, bool>{{"a", true}, {"b", false}}));

  // Removed inputs leave the record.
  production().inputs.pop_back();
  engine.switcher().computeTally();
  EXPECT_EQ(engine.switcher().audioFollowOnAir(), (std::map<std::string, bool>{{"a", true}}));
}

TEST_F(TallyAutoMix, FurtherMixesUnmuteTheirActive) {
  addMix("m1");
  addMix("m2");
  test::addInput("c", "c");
  InputState& c = input("c");
  // Turned off so that the main mix cannot touch c's mute; what changes it below comes from
  // mixAuto alone.
  c.audio.autoMix = false;
  c.audio.muted = true;
  // Entry 1 belongs to the second Mix input (mix number 3).
  c.mixAuto = {MixAuto{}, MixAuto{true, true, false, true}};
  // m1 is mix number 2 and reads entry 0, a default MixAuto, so showing c there leaves it muted.
  input("m1").mix->active = "c";
  engine.switcher().computeTally();
  EXPECT_TRUE(input("c").audio.muted);

  input("m2").mix->active = "c";
  engine.switcher().computeTally();
  EXPECT_FALSE(input("c").audio.muted);
  EXPECT_EQ(engine.switcher().programTally(), (std::set<std::string>{"a"}));

  // c is still the Active of m1, but only entry 1 follows, so leaving m2 mutes it.
  engine.switcher().cut("m2", "b");
  EXPECT_TRUE(input("c").audio.muted);
}

}  // namespace
}  // namespace brv
