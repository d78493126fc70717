// The switching functions run through the dispatcher: PreviewInput,
// ActiveInput, PreviewInputNext/Previous, GO and SelectCategory, with their
// edge cases and error texts.
#include <gtest/gtest.h>

#include <functional>

#include "state/api_error.h"
#include "switching_fixture.h"

namespace brv {
namespace {

using PA = Switcher::PreviewActive;

// One row of the table run by EveryFunctionAndEdge. A null setUp or check is skipped, so a row
// without a check is judged by its error text, its answer and the observed calls alone.
struct Case {
  const char* name;
  FunctionCall call;
  // Prepares the production (inputs a, b, c, d and the Mix input m).
  std::function<void(ProductionState&, AppSettings&)> setUp;
  // Compared for equality with the text of the ApiError, so a change of wording in the engine
  // fails the row.
  const char* error;  // "" for success
  // Checks the outcome.
  std::function<void(Engine&, const std::vector<FunctionCall>& handled)> check;
};

// Builds a call with extra parameters set after the input, e.g. call("GO", "c", {{"Mix", "1"}}).
// In this production Mix 1 is the mix input m, which the answers to the user call Mix 2.
FunctionCall call(const std::string& fn, const std::string& input = {},
                  std::map<std::string, std::string> more = {}) {
  FunctionCall c = makeCall(fn, input);
  for (auto& [k, v] : more) c.set(k, v);
  return c;
}

// Returns a reference into p.inputs, which is good only until the vector is replaced, as
// keepInputs does. An unknown key throws, so a misspelt key in a setUp ends the test instead of
// passing unnoticed.
InputState& in(ProductionState& p, const std::string& key) {
  for (InputState& i : p.inputs)
    if (i.key == key) return i;
  throw std::out_of_range(key);
}

// Keeps only the named inputs, in this order, numbered from 1.
void keepInputs(ProductionState& p, const std::vector<std::string>& keys) {
  // Copies are gathered first because in() still searches p.inputs; the list is replaced only once
  // every key has been found.
  std::vector<InputState> kept;
  for (const std::string& key : keys) kept.push_back(in(p, key));
  p.inputs = std::move(kept);
  // Numbers follow the new places, so a case that wants an odd number must set it after this call.
  for (size_t i = 0; i < p.inputs.size(); ++i) p.inputs[i].number = static_cast<int>(i + 1);
}

// Moves only the Preview; Active stays at the a that the test set before setUp.
void preview(ProductionState& p, const char* key) { p.preview = key; }

// The value is always "v", which expectShortcutCall looks for. The shortcut's key is left unset,
// so a case that matches by key fills it in itself.
Shortcut shortcut(const std::string& id, const std::string& fn, const std::string& input,
                  double duration, bool disabled) {
  Shortcut s;
  s.id = id;
  s.fn = fn;
  s.input = input;
  s.value = "v";
  s.duration = duration;
  s.disabled = disabled;
  return s;
}

// Captures by value because the returned check is kept in the static table, long after these
// arguments are gone. The mix is kMainMix or the key of a mix input, not the number used in a
// call's Mix.
auto expectPA(const std::string& mix, PA expected) {
  return [=](Engine& e, const std::vector<FunctionCall>&) { EXPECT_EQ(e.switcher().previewAndActive(mix), expected); };
}

// The rows pin the range 0 to 6: "3,7" reads as 3, -2 becomes 0, and 9 and 1e300 become 6. Rows
// that expect 0 from -2 or empty text start from another filter, so a call that did nothing would
// fail. Choosing a category must not mark the production unsaved.
auto expectCategory(int expected) {
  return [=](Engine&, const std::vector<FunctionCall>&) {
    EXPECT_EQ(Store::get().production.ui.categoryFilter, expected);
    EXPECT_FALSE(Store::get().production.unsaved);
  };
}

// The count is asserted first because at() throws when no run exists. The last check proves that a
// GO carrying Mix 1 left the pair of m empty and ran on the main mix.
auto expectRun(const std::string& effect, double duration, const std::string& to) {
  return [=](Engine& e, const std::vector<FunctionCall>&) {
    ASSERT_EQ(e.switcher().transitions().count(kMainMix), 1u);
    EXPECT_EQ(e.switcher().transitions().at(kMainMix).effect, effect);
    EXPECT_EQ(e.switcher().transitions().at(kMainMix).duration, duration);
    EXPECT_EQ(e.switcher().transitions().at(kMainMix).to, to);
    EXPECT_EQ(e.switcher().previewAndActive("m"), PA());
  };
}

// b and a are the pair set before setUp, so this check fits only cases whose setUp leaves Preview
// and Active alone.
auto expectUnchanged() {
  return [](Engine& e, const std::vector<FunctionCall>& handled) {
    EXPECT_EQ(e.switcher().previewAndActive(kMainMix), PA("b", "a"));
    EXPECT_TRUE(e.switcher().transitions().empty());
    EXPECT_TRUE(handled.empty());
  };
}

// The probe call is caught by the test's hook, so this sees the parameters that GO built from the
// shortcut. An empty duration means the call must have no Duration parameter at all, not one with
// empty text.
auto expectShortcutCall(const std::string& input, const std::string& duration) {
  return [=](Engine&, const std::vector<FunctionCall>& handled) {
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].function(), "TestShortcutProbe");
    EXPECT_EQ(handled[0].input(), input);
    EXPECT_EQ(handled[0].value(), "v");
    EXPECT_EQ(handled[0].has("Duration"), !duration.empty());
    EXPECT_EQ(handled[0].get("Duration"), duration);
  };
}

// Writes to c, the input that the GO rows using this helper name in their call.
auto goAction(const std::string& action) {
  return [=](ProductionState& p, AppSettings&) { in(p, "c").goAction = action; };
}

// Built once, on first use. Inputs are added in the order a, b, c, d, m, so "3" in a call finds c.
// The setUps run later, against the production they are handed, so rows do not depend on their
// order.
const std::vector<Case>& cases() {
  static const std::vector<Case> list = {
      // PreviewInput and ActiveInput.
      {"PreviewInput", call("PreviewInput", "3"), nullptr, "", expectPA(kMainMix, PA("c", "a"))},
      {"PreviewInput on a mix", call("PreviewInput", "d", {{"Mix", "1"}}), nullptr, "",
       expectPA("m", PA("d", std::nullopt))},
      {"PreviewInput of an unknown input", call("PreviewInput", "zzz"), nullptr, "Input not found",
       expectUnchanged()},
      {"PreviewInput without Input and Preview", call("PreviewInput"),
       [](ProductionState& p, AppSettings&) { p.preview.reset(); }, "Input not found", nullptr},
      {"ActiveInput", call("ActiveInput", "c"), nullptr, "", expectPA(kMainMix, PA("b", "c"))},
      {"ActiveInput of the Preview swaps", call("ActiveInput"), nullptr, "",
       expectPA(kMainMix, PA("a", "b"))},
      {"ActiveInput on a mix", call("ActiveInput", "c", {{"Mix", "1"}}), nullptr, "",
       expectPA("m", PA(std::nullopt, "c"))},
      {"ActiveInput of an unknown input", call("ActiveInput", "zzz"), nullptr, "Input not found",
       expectUnchanged()},

      // Stepping the Preview.
      {"Next after the last wraps to the first", call("PreviewInputNext"),
       [](ProductionState& p, AppSettings&) {
         // Dropping d and m makes c the last input, so Next has to wrap. It lands on a, which is
         // also Active: stepping does not skip the input on air.
         keepInputs(p, {"a", "b", "c"});
         preview(p, "c");
       },
       "", expectPA(kMainMix, PA("a", "a"))},
      {"Previous of the last", call("PreviewInputPrevious"),
       [](ProductionState& p, AppSettings&) {
         keepInputs(p, {"a", "b", "c"});
         preview(p, "c");
       },
       "", expectPA(kMainMix, PA("b", "a"))},
      {"Previous of the first wraps to the last", call("PreviewInputPrevious"),
       [](ProductionState& p, AppSettings&) {
         keepInputs(p, {"a", "b", "c"});
         preview(p, "a");
       },
       "", expectPA(kMainMix, PA("c", "a"))},
      {"Next without Preview picks the first", call("PreviewInputNext"),
       [](ProductionState& p, AppSettings&) {
         keepInputs(p, {"a", "b", "c", "d"});
         p.preview.reset();
       },
       "", expectPA(kMainMix, PA("a", "a"))},
      {"Previous without Preview picks the second to last", call("PreviewInputPrevious"),
       [](ProductionState& p, AppSettings&) {
         // The expected keys fit a missing Preview counting as place -1: Next gives 0, which is a,
         // while Previous gives -2, which wraps to 2 of the four, c.
         keepInputs(p, {"a", "b", "c", "d"});
         p.preview.reset();
       },
       "", expectPA(kMainMix, PA("c", "a"))},
      {"Next with a single input", call("PreviewInputNext"),
       [](ProductionState& p, AppSettings&) {
         keepInputs(p, {"a"});
         p.preview.reset();
       },
       "", expectPA(kMainMix, PA("a", "a"))},
      {"Previous with a single input", call("PreviewInputPrevious"),
       [](ProductionState& p, AppSettings&) {
         keepInputs(p, {"a"});
         p.preview.reset();
       },
       "", expectPA(kMainMix, PA("a", "a"))},
      {"Next on a mix steps that mix through the whole list",
       call("PreviewInputNext", "", {{"Mix", "1"}}),
       [](ProductionState& p, AppSettings&) { in(p, "m").mix->preview = "d"; }, "",
       [](Engine& e, const std::vector<FunctionCall>&) {
         // The Mix input itself is part of the list, so the step after d reaches m. The second
         // check shows that the main pair did not move.
         EXPECT_EQ(e.switcher().previewAndActive("m"), PA("m", std::nullopt));
         EXPECT_EQ(e.switcher().previewAndActive(kMainMix), PA("b", "a"));
       }},
      {"Previous with a stray input number stays in the list", call("PreviewInputPrevious"),
       [](ProductionState& p, AppSettings&) {
         keepInputs(p, {"a", "b", "c"});
         // By its place in the list b would step back to a. The expected c fits stepping by
         // number: -8 is place -9 counted from 0, one back is -10, and that wraps to 2 of three.
         in(p, "b").number = -8;
       },
       "", expectPA(kMainMix, PA("c", "a"))},
      {"Next on an empty production", call("PreviewInputNext"),
       [](ProductionState& p, AppSettings&) { p.inputs.clear(); }, "",
       expectPA(kMainMix, PA("b", "a"))},

      // GO.
      {"GO Preview", call("GO", "c"), goAction("Preview"), "", expectPA(kMainMix, PA("c", "a"))},
      {"GO Cut on the main mix whatever the Mix", call("GO", "c", {{"Mix", "1"}}), goAction("Cut"),
       "", expectPA(kMainMix, PA("b", "c"))},
      {"GO QuickPlay", call("GO", "c"),
       [](ProductionState&, AppSettings& s) {
         // No goAction is set here, so the row also relies on a fresh input having QuickPlay as
         // its action.
         s.options.quickPlayTransition = "Zoom";
         s.options.quickPlayDuration = 700;
       },
       "", expectRun("Zoom", 700, "c")},
      {"GO Transition2 takes the slot, not the call's Mix and Duration",
       call("GO", "c", {{"Mix", "1"}, {"Duration", "9"}}), goAction("Transition2"), "",
       expectRun("Wipe", 1200, "c")},
      {"GO Transition5 names no slot", call("GO", "c"), goAction("Transition5"), "",
       expectUnchanged()},
      {"GO Transition0 names no slot", call("GO", "c"), goAction("Transition0"), "",
       expectUnchanged()},
      {"GO with an unknown action", call("GO", "c"), goAction("cut"), "", expectUnchanged()},
      {"GO Shortcut without a shortcut name", call("GO", "c"), goAction("Shortcut"), "",
       expectUnchanged()},
      {"GO Shortcut runs the first enabled match", call("GO", "c"),
       [](ProductionState& p, AppSettings& s) {
         in(p, "c").goAction = "Shortcut";
         in(p, "c").goShortcut = "k";
         // Both entries match k. The disabled one comes first and would start a Fade on the main
         // mix if it were run, so only skipping it yields the probe call.
         s.shortcuts = {shortcut("k", "Fade", "d", 0, true),
                        shortcut("k", "TestShortcutProbe", "d", 2000, false)};
       },
       "", expectShortcutCall("d", "2000")},
      {"GO Shortcut matches titles and keys, truncates the duration", call("GO", "c"),
       [](ProductionState& p, AppSettings& s) {
         in(p, "c").goAction = "Shortcut";
         in(p, "c").goShortcut = "F5";
         // Matches through its key F5, since its id is x. The entry y before it is enabled but
         // matches neither way. 1500.9 must arrive as "1500", cut off and not rounded.
         Shortcut byTitle = shortcut("x", "TestShortcutProbe", "", 1500.9, false);
         byTitle.key = "F5";
         s.shortcuts = {shortcut("y", "Fade", "", 0, false), byTitle};
       },
       "", expectShortcutCall("", "1500")},
      {"GO Shortcut with no enabled match", call("GO", "c"),
       [](ProductionState& p, AppSettings& s) {
         in(p, "c").goAction = "Shortcut";
         in(p, "c").goShortcut = "k";
         s.shortcuts = {shortcut("k", "TestShortcutProbe", "", 0, true)};
       },
       "", expectUnchanged()},
      {"GO Shortcut whose function fails", call("GO", "c"),
       [](ProductionState& p, AppSettings& s) {
         in(p, "c").goAction = "Shortcut";
         in(p, "c").goShortcut = "k";
         // The failure of the inner function has to reach the caller of GO as its own error, not
         // be swallowed or reworded.
         s.shortcuts = {shortcut("k", "NoSuchFunction", "", 0, false)};
       },
       "Function not found: NoSuchFunction", nullptr},
      {"GO without Input and without Preview", call("GO"),
       [](ProductionState& p, AppSettings&) { p.preview.reset(); }, "Input not found", nullptr},

      // SelectCategory.
      {"SelectCategory 3,7", call("SelectCategory", "", {{"Value", "3,7"}}), nullptr, "",
       expectCategory(3)},
      {"SelectCategory -2", call("SelectCategory", "", {{"Value", "-2"}}),
       [](ProductionState& p, AppSettings&) { p.ui.categoryFilter = 2; }, "", expectCategory(0)},
      {"SelectCategory 9", call("SelectCategory", "", {{"Value", "9"}}), nullptr, "",
       expectCategory(6)},
      {"SelectCategory empty", call("SelectCategory", "", {{"Value", ""}}),
       [](ProductionState& p, AppSettings&) { p.ui.categoryFilter = 4; }, "", expectCategory(0)},
      {"SelectCategory huge", call("SelectCategory", "", {{"Value", "1e300"}}), nullptr, "",
       expectCategory(6)},
  };
  return list;
}

class SwitchingFunctions : public test::SwitchingTest {};

// One engine serves all rows, so each round rebuilds the state, applies the row's setUp, runs the
// call under a hook and an observer, and removes both again.
TEST_F(SwitchingFunctions, EveryFunctionAndEdge) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    test::resetProduction();
    // Running transitions live in the switcher, not in the production, so the reset above does not
    // end them. A run left by a row such as GO QuickPlay would otherwise leak into the next.
    engine.switcher().dropTransitions();
    addInputs({"a", "b", "c", "d"});
    addMix("m");
    ProductionState& p = production();
    // Four slots put Transition0 and Transition5 just outside either end. Slot 2, Wipe at 1200, is
    // what the Transition2 row expects.
    p.transitions = {TransitionSlot{"Fade", 500}, TransitionSlot{"Wipe", 1200},
                     TransitionSlot{"Zoom", 800}, TransitionSlot{"Cube", 900}};
    setMain("b", "a");
    // Runs last so that it can override the inputs, the slots and the pair set above.
    if (c.setUp) c.setUp(p, store().settings);

    std::vector<FunctionCall> handled;
    std::vector<std::string> observed;
    // Returning true takes the call as handled, so the probe needs no real function behind it.
    // Other names return false and go on to the engine's own functions.
    const auto hook = engine.functions().addCallHook([&](const std::string& name, const FunctionCall& hook) {
      if (name != "TestShortcutProbe") return false;
      handled.push_back(hook);
      return true;
    });
    const auto observer = engine.functions().addObserver(
        [&](const FunctionCall& fc) { observed.push_back(fc.function()); });

    std::string error;
    try {
      // A successful switch answers with empty text. If the call throws, this comparison is never
      // reached and the error is judged below.
      EXPECT_EQ(engine.functions().execute(c.call), "");
    } catch (const ApiError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    if (error.empty()) {
      // Exactly one entry is expected, even for GO Shortcut: the call that GO makes inside is seen
      // by the hook but not reported to observers.
      EXPECT_EQ(observed, std::vector<std::string>{c.call.function()});
    }
    if (c.check) c.check(engine, handled);
    // Both callbacks hold references to locals of this round, so they must go before it ends. A
    // failed ASSERT in a check returns only from that check, so these lines are still reached.
    engine.functions().removeCallHook(hook);
    engine.functions().removeObserver(observer);
  }
}

// A switch to what is on air, or with nothing to take, changes nothing
// and says so; the same call to another input switches.
TEST_F(SwitchingFunctions, ASwitchThatChangesNothingSaysSo) {
  addInputs({"a", "b"});
  addMix("m");
  production().transitions = {TransitionSlot{"Fade", 500}};
  setMain("b", "a");
  input("a").goAction = "Cut";
  const std::string onAir = "Nothing changed: Input 1 (a) is on the Output already";
  // The order matters: the rows share one production, and Cut to b, which really switches, has to
  // come last so that a is on air for those before it.
  const struct {
    FunctionCall call;
    std::string answer;
  } cases[] = {
      {call("Cut", "a"), onAir},
      {call("CutDirect", "a"), onAir},
      {call("ActiveInput", "a"), onAir},
      {call("Fade", "a"), onAir},
      {call("Transition1", "a"), onAir},
      {call("GO", "a"), onAir},
      {call("Cut", "", {{"Mix", "1"}}),
       "Nothing changed: there is no Preview input to take to Mix 2"},
      {call("Cut", "b"), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine.functions().execute(c.call), c.answer) << c.call.function();
    // Also holds for the timed Fade and Transition1: a switch to the input on air must not start a
    // run.
    EXPECT_EQ(engine.switcher().transitions().size(), 0u) << c.call.function();
  }
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
}

// A switch to the input on air while a transition runs on that mix ends
// the transition: it changed something, and is not answered as if it had
// not. The same switch on another mix's transition still changes nothing.
TEST_F(SwitchingFunctions, ASwitchToTheInputOnAirEndsARunningTransition) {
  addInputs({"a", "b"});
  addMix("m");
  production().transitions = {TransitionSlot{"Fade", 500}};
  // Each round starts again from b and a, because the switch before it may have changed the pair
  // or left a run.
  for (const char* name : {"Cut", "CutDirect", "Fade", "Transition1"}) {
    SCOPED_TRACE(name);
    engine.switcher().dropTransitions();
    setMain("b", "a");
    engine.switcher().setTbar(kMainMix, 0.4);  // a hand-driven run to b
    ASSERT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
    EXPECT_EQ(engine.functions().execute(call(name, "a")), "");
    // The empty answer alone is not enough; the dispatcher's own flag must agree that the call did
    // something.
    EXPECT_FALSE(engine.functions().nothingMatched());
    // True for names that begin with Cut, so for Cut and CutDirect. Fade and Transition1 are timed
    // and may leave a run of their own, so they are not checked for one.
    if (std::string(name).rfind("Cut", 0) == 0) {
      EXPECT_EQ(engine.switcher().transitions().count(kMainMix), 0u);
    }
  }
  engine.switcher().dropTransitions();
  setMain("b", "a");
  // The run is on the main mix while the call goes to m, which has no Preview, so the answer must
  // still be that nothing changed.
  engine.switcher().setTbar(kMainMix, 0.4);
  EXPECT_EQ(engine.functions().execute(call("Cut", "", {{"Mix", "1"}})),
            "Nothing changed: there is no Preview input to take to Mix 2");
  // A Duration that does not read is refused before anything switches.
  engine.switcher().dropTransitions();
  // With a on Preview and b on air, a Fade to a would be a real switch, so a refusal that came too
  // late would show in the checks below.
  setMain("a", "b");
  try {
    engine.functions().execute(call("Fade", "a", {{"Duration", "slow"}}));
    // Reached only if execute did not throw; without it a Duration that was accepted would slip
    // past the catch.
    ADD_FAILURE() << "a Fade of Duration slow was taken";
  } catch (const ApiError& e) {
    EXPECT_EQ(std::string(e.what()), "Duration is not a number: slow");
  }
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
}

}  // namespace
}  // namespace brv
