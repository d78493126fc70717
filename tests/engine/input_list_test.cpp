// The input list service: adding, replacing, removing with undo, moving and
// duplicating inputs, with the references a removal clears and keeps.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "frame_fixture.h"

namespace brv {
namespace {

using test::addInput;

// Builds small input lists in the shared production state, changes them through the engine's input
// list and reads the state back. The helpers check the two things an edit must keep right: the
// order of the keys and the numbers that follow from it. A signal spy counts how often a call
// announces itself. Tests about built sources also call start() and processPending(), because a
// source follows the state change later; the others look at state alone.
class InputListTest : public test::EngineFrameTest {
 protected:
  InputList& list() { return engine->inputList(); }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const InputState& in : production().inputs) out.push_back(in.key);
    return out;
  }
  // Numbers are one-based positions: index 0 must hold number 1, index 4 number 5. Any call that
  // inserts, removes or reorders has to renumber the whole list.
  void expectNumbered() {
    const auto& inputs = production().inputs;
    for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(inputs[i].number, int(i + 1));
  }
  // "c" ends up in the middle as number 3, so it can move both ways and has neighbours on both
  // sides when it is removed.
  void addFive() {
    for (const char* k : {"a", "b", "c", "d", "e"}) addInput(k, std::string("In ") + k);
  }
};

TEST_F(InputListTest, AddAppendsAndTheFirstInputBecomesPreviewAndActive) {
  start();
  QSignalSpy spy(engine.get(), &Engine::inputsChanged);
  InputSource colour;
  colour.colour = "#FF0000";
  // The empty title asks for a derived one, here built from the type and the colour.
  InputState* first = list().add("Colour", colour, "");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->number, 1);
  EXPECT_EQ(first->title, "Colour #FF0000");
  EXPECT_FALSE(first->userBlank);
  EXPECT_EQ(production().preview, first->key);
  EXPECT_EQ(production().active, first->key);
  EXPECT_TRUE(production().unsaved);
  // Copied out before the next add, so the later checks do not depend on the pointer still being
  // good once the list has grown.
  const std::string firstKey = first->key;

  InputState* blank = list().add("Blank", {}, "Mine");
  EXPECT_EQ(blank->number, 2);
  EXPECT_EQ(blank->title, "Mine");
  EXPECT_TRUE(blank->userBlank);
  // Preview and active are filled only while they are unset, so the second input leaves both on
  // the first.
  EXPECT_EQ(production().preview, firstKey);
  EXPECT_EQ(production().active, firstKey);
  EXPECT_EQ(spy.count(), 2);

  // The source follows through the reconciliation.
  test::processPending();
  EXPECT_NE(fake(firstKey), nullptr);
}

TEST_F(InputListTest, RemoveRenumbersClearsWhatShowsTheInputAndKeepsTheRest) {
  addFive();
  // The mix shows "c" on both its sides, so removal has to look inside other inputs as well as at
  // the production's own fields.
  addInput("m", "Mix", "Mix").mix = MixState{"c", "c", "Fade", 500, true};
  // The indices 0 and 1 used below are "a" and "b". Both stand before "c", so they name the same
  // inputs after the removal and after the undo.
  ProductionState& p = production();
  p.inputs[0].layers[0].input = "c";
  // References to "b" and "d" are the controls: they must survive the removal of "c".
  p.inputs[0].layers[1].input = "b";
  p.inputs[0].triggers.push_back({"OnTransitionIn", "Cut", "c", 0, 0, ""});
  p.inputs[1].list = ListState{};
  p.inputs[1].list->items.push_back({"c", true, std::nullopt});
  p.preview = "c";
  p.active = "c";
  p.overlays[2].input = "c";
  p.overlays[2].phase = "on";
  p.overlays[3].input = "b";
  p.overlays[3].phase = "on";
  // This overlay shows nothing now and merely remembers "c"; the memory has to be cleared too.
  p.overlays[0].lastInput = "c";
  p.dynamic.input[1] = "c";
  p.dynamic.input[2] = "d";

  QSignalSpy spy(engine.get(), &Engine::inputsChanged);
  // The key handed over lives in the list it is removed from.
  list().remove(store().input("c")->key);
  // One removal is one announcement, however many references it cleared.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "d", "e", "m"}));
  expectNumbered();
  EXPECT_FALSE(p.inputs[0].layers[0].input);
  EXPECT_EQ(p.inputs[0].layers[1].input, "b");
  EXPECT_FALSE(store().input("m")->mix->preview);
  EXPECT_FALSE(store().input("m")->mix->active);
  EXPECT_FALSE(p.preview);
  EXPECT_FALSE(p.active);
  EXPECT_FALSE(p.overlays[2].input);
  // Clearing the input is not enough: an overlay left "on" without an input would count as showing
  // something.
  EXPECT_EQ(p.overlays[2].phase, "off");
  EXPECT_EQ(p.overlays[3].phase, "on");
  EXPECT_FALSE(p.overlays[0].lastInput);
  EXPECT_FALSE(p.dynamic.input[1]);
  EXPECT_EQ(p.dynamic.input[2], "d");
  // Triggers and list items keep the key.
  EXPECT_EQ(p.inputs[0].triggers[0].input, "c");
  EXPECT_EQ(p.inputs[1].list->items[0].path, "c");
  ASSERT_EQ(p.ui.removedInputs.size(), 1u);

  // Undo puts it back at its number; the cleared references stay cleared.
  list().undoRemove();
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "c", "d", "e", "m"}));
  expectNumbered();
  EXPECT_FALSE(p.preview);
  EXPECT_FALSE(p.inputs[0].layers[0].input);
  EXPECT_TRUE(p.ui.removedInputs.empty());

  // Unknown keys change nothing.
  list().remove("nobody");
  EXPECT_EQ(keys().size(), 6u);
}

TEST_F(InputListTest, UndoKeepsEveryRemovedInputAndPlacesByNumber) {
  for (int i = 0; i < 12; ++i) addInput("k" + std::to_string(i), "In");
  // Each input has number 1 at the moment it goes, since the ones before it have left. Undo works
  // newest first, so k10 returns to place 1 ahead of k11, then k9 ahead of k10, and so on until
  // the first order is back.
  for (int i = 0; i < 11; ++i) list().remove("k" + std::to_string(i));
  EXPECT_EQ(production().ui.removedInputs.size(), 11u);
  // The oldest removal stays at the front and undo takes from the back.
  EXPECT_EQ(production().ui.removedInputs.front().key, "k0");
  for (int i = 0; i < 11; ++i) list().undoRemove();
  EXPECT_EQ(keys(), (std::vector<std::string>{"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8",
                                              "k9", "k10", "k11"}));
  list().remove("k0");
  expectNumbered();

  // A number beyond the end appends; a key in use again gets a new key.
  list().remove("k9");  // number 9
  // With k0 and the old k9 gone too, this leaves k6, k7, k8, k10 and k11.
  for (const char* k : {"k1", "k2", "k3", "k4", "k5"}) list().remove(k);
  // Takes the key while the old k9 waits for its undo, which forces the clash.
  addInput("k9", "Again");
  list().undoRemove();  // k5, number 5 of 5 remaining + k9 → index 4
  list().undoRemove();
  list().undoRemove();
  list().undoRemove();
  list().undoRemove();  // k1
  list().undoRemove();  // old k9, number 9
  const auto& inputs = production().inputs;
  // Five inputs that stayed, the new k9 and six undone ones make twelve; k0 is still waiting to be
  // undone.
  ASSERT_EQ(inputs.size(), 12u);
  // Number 9 is index 8, with k1 to k8 filling the places before it.
  EXPECT_EQ(inputs[8].title, "In");
  EXPECT_NE(inputs[8].key, "k9");
  EXPECT_EQ(store().input("k9")->title, "Again");
  expectNumbered();

  // Beyond the end of a short list: appended.
  while (production().inputs.size() > 1) list().remove(production().inputs.front().key);
  list().undoRemove();
  EXPECT_EQ(production().inputs.size(), 2u);
  EXPECT_EQ(production().inputs.back().number, 2);
}

TEST_F(InputListTest, MoveClampsThePositionAndAlwaysAnnounces) {
  struct Case {
    std::int32_t position;
    std::vector<std::string> order;
  };
  // Positions count from one: 2 puts "c" at index 1. Anything below 1 means the first place and
  // anything above 5 the last. The two limits of the type catch arithmetic done before the clamp,
  // as the minimum less one does not fit.
  const Case cases[] = {
      {0, {"c", "a", "b", "d", "e"}},  {-5, {"c", "a", "b", "d", "e"}},
      {1, {"c", "a", "b", "d", "e"}},  {2, {"a", "c", "b", "d", "e"}},
      {5, {"a", "b", "d", "e", "c"}},  {99, {"a", "b", "d", "e", "c"}},
      {std::numeric_limits<std::int32_t>::min(), {"c", "a", "b", "d", "e"}},
      {std::numeric_limits<std::int32_t>::max(), {"a", "b", "d", "e", "c"}},
  };
  addFive();
  for (const Case& c : cases) {
    // Puts "c" back in the middle before the spy exists, so this move is not counted.
    list().move("c", 3);
    QSignalSpy spy(engine.get(), &Engine::inputsChanged);
    list().move("c", c.position);
    EXPECT_EQ(keys(), c.order) << c.position;
    expectNumbered();
    EXPECT_EQ(spy.count(), 1);
  }
  QSignalSpy spy(engine.get(), &Engine::inputsChanged);
  list().move("nobody", 1);
  // An unknown key moves nothing but is still announced.
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(InputListTest, DuplicatesPointAtTheOriginAndLeaveRemovedOriginsAlone) {
  InputState& cam = addInput("cam", "Cam");
  cam.hasAudio = true;
  cam.error = "lost";
  list().duplicate("cam");
  // A copy by value, because the duplicates and removals below change the list it came from.
  const InputState copy = production().inputs.back();
  EXPECT_EQ(copy.title, "Virtual - Cam");
  EXPECT_EQ(copy.virtualOf, "cam");
  EXPECT_EQ(copy.number, 2);
  // Audio presence and the error belong to the running origin and are not taken over.
  EXPECT_FALSE(copy.hasAudio);
  EXPECT_FALSE(copy.error);
  EXPECT_NE(copy.key, "cam");

  list().duplicate(copy.key);
  // A copy of a copy points at the origin itself and takes its title from there, so the prefix
  // appears once.
  EXPECT_EQ(production().inputs.back().title, "Virtual - Cam");
  EXPECT_EQ(production().inputs.back().virtualOf, "cam");
  EXPECT_EQ(list().originOf(copy.key), "cam");
  EXPECT_EQ(list().originOf("cam"), "cam");
  EXPECT_EQ(list().originOf("nobody"), "nobody");

  // The origin goes: its copies keep pointing at it, and a copy of such an
  // orphan keeps the pointer too.
  list().remove("cam");
  EXPECT_EQ(store().input(copy.key)->virtualOf, "cam");
  // With "cam" gone the copy resolves to itself, although its pointer is kept.
  EXPECT_EQ(list().originOf(copy.key), copy.key);
  list().duplicate(copy.key);
  EXPECT_EQ(production().inputs.back().virtualOf, "cam");
  // The orphan now serves as its own origin for the title, so the prefix is added a second time.
  EXPECT_EQ(production().inputs.back().title, "Virtual - Virtual - Cam");
  list().undoRemove();
  // The undone input has its old key, so the kept pointers resolve again without being rewritten.
  EXPECT_EQ(list().originOf(copy.key), "cam");
}

TEST_F(InputListTest, ReplaceKeepsSettingsOnlyWhenAskedAndAlwaysRebuilds) {
  addInput("a", "A");
  InputState& b = addInput("b", "B", "Video");
  b.source.path = "/clip.mp4";
  start();
  test::processPending();
  ASSERT_EQ(factory.buildsOf["b"], 1);

  // The settings are set anew in each pass, because the first replacement drops them.
  for (bool keep : {false, true}) {
    InputState& old = input("b");
    old.layers[0].input = "a";
    old.triggers = {{"OnTransitionIn", "Cut", "", 0, 0, ""}};
    old.audio.volume = 42;
    old.category = 3;
    old.autoPlay = false;
    old.loop = true;
    QSignalSpy spy(engine.get(), &Engine::inputsChanged);
    const int builds = factory.buildsOf["b"];
    InputSource same;
    same.path = "/clip.mp4";
    list().replace("b", "Video", same, "", {}, keep);
    EXPECT_EQ(spy.count(), 1);
    const InputState& now = input("b");
    EXPECT_EQ(now.number, 2);
    // The empty title is derived from the last part of the path.
    EXPECT_EQ(now.title, "clip.mp4");
    EXPECT_EQ(now.layers[0].input == std::optional<std::string>("a"), keep) << keep;
    EXPECT_EQ(now.triggers.size(), keep ? 1u : 0u);
    EXPECT_EQ(now.audio.volume == 42, keep);
    EXPECT_EQ(now.category == 3, keep);
    // Auto play and loop are not among the kept settings: both passes take auto play from the
    // options and reset loop to false.
    EXPECT_TRUE(now.autoPlay == store().settings.options.autoPlayWithTransition);
    EXPECT_FALSE(now.loop);
    // Counted without processing pending work, so the rebuild has to happen inside replace().
    EXPECT_EQ(factory.buildsOf["b"], builds + 1) << "rebuilt with an unchanged signature";
  }
  list().replace("nobody", "Video", {}, "", {}, true);
  EXPECT_EQ(production().inputs.size(), 2u);
}

TEST_F(InputListTest, AClipReplacingTheProgramInPlacePlaysAsACutWouldBringIt) {
  addInput("blank", "Blank", "Blank");
  addInput("next", "Blank 2", "Blank");
  production().active = "blank";
  production().preview = "next";
  start();
  test::processPending();
  InputSource clip;
  clip.path = "/clip.mp4";

  struct Case {
    const char* what;
    const char* key;
    bool autoPlay;
    bool plays;
  };
  // The cases build on each other: the last one replaces the clip that the first put on program.
  const Case cases[] = {
      {"on program", "blank", true, true},
      {"on preview only", "next", true, false},
      {"on program, auto play off", "blank", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before replace(), which takes the new input's auto play from this option.
    store().settings.options.autoPlayWithTransition = c.autoPlay;
    list().replace(c.key, "Video", clip, "", {}, false);
    test::processPending();
    EXPECT_EQ(input(c.key).state == "Running", c.plays) << input(c.key).state;
    ASSERT_NE(fake(c.key), nullptr);
    // The state and the source must agree; either one alone could claim to play.
    EXPECT_EQ(fake(c.key)->isPlaying, c.plays);
  }
}

}  // namespace
}  // namespace brv
