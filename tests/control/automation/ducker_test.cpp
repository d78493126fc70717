/*
 * Checks the gains the Ducker applies by stepping a virtual clock and calling tick() by hand, so
 * every ramp can be computed exactly. A test sets trigger levels in MeterAudio, installs rules
 * with duckFresh, advances with duckSteps and reads the gain back from the same MeterAudio. The
 * Ducker is a singleton that carries its rules, states and applied gains from one call to the
 * next, which is why duckFresh switches it off and clears it first. The later tests cover loading
 * odd saved data and the status report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/module_ext.h"
#include "automation_fixture.h"
#include "test_support.h"

namespace brv::test {
namespace {

using automation::Ducker;
using automation::DuckRule;

// The id is made from the depth and the first trigger, for example "r-6.000000mic". States are
// kept by id, so rules used together must differ in one of the two. At least one trigger is
// required, and it is read before the list is moved away.
DuckRule duckRule(std::vector<std::string> triggers, std::vector<std::string> targets,
                  double depth = -15, double hold = 0) {
  DuckRule r;
  r.id = "r" + std::to_string(depth) + triggers.front();
  r.triggers = std::move(triggers);
  r.targets = std::move(targets);
  r.depth = depth;
  r.hold = hold;
  return r;
}

// One step is 20 ms on the virtual clock followed by one tick, so 25 steps are 500 ms however long
// the test really takes.
void duckSteps(int n) {
  for (int i = 0; i < n; ++i) {
    virtualNow() += 20;
    Ducker::instance().tick();
  }
}

// Switching off comes first, as it returns the gains the old rules had lowered. With the states
// cleared too, the new rules start at 0 dB even if they reuse an id.
void duckFresh(std::vector<DuckRule> rules) {
  Ducker& d = Ducker::instance();
  d.setActive(false);
  d.rules = std::move(rules);
  d.states.clear();
  d.setActive(true);
}

TEST(Ducker, RampsLinearlyInDbHoldsAndReleases) {
  MeterAudio audio;
  startAutomation(audio);
  addInput("mic", "Mic");
  addInput("music", "Music");
  duckFresh({duckRule({"mic"}, {"music"}, -15, 500)});
  audio.setLevel("mic", -20);
  // The first steps lower the gain by 6 dB each, which is 15 dB over 50 ms in steps of 20 ms. The
  // third would reach -18 and stops at the depth of -15. Rounding to two decimals allows an exact
  // comparison.
  std::vector<double> down;
  for (int i = 0; i < 3; ++i) {
    duckSteps(1);
    down.push_back(std::round(audio.gainDb("music") * 100) / 100);
  }
  EXPECT_EQ(down, (std::vector<double>{-6, -12, -15}));
  // The gain is a linear factor: 10 to the power of -15/20 is about 0.1778.
  EXPECT_NEAR(audio.automationGain("music"), 0.1778, 1e-3);

  // Hold 500 ms after the trigger fell, then 0.375 dB per step for 800 ms.
  audio.setLevel("mic", -120);
  duckSteps(25);
  EXPECT_NEAR(audio.gainDb("music"), -15, 1e-3);
  duckSteps(1);
  EXPECT_NEAR(audio.gainDb("music"), -14.625, 1e-3);
  // With the step before, 39 release steps have run: 39 × 0.375 is 14.625 dB, which leaves -0.375.
  // The 40th step reaches 0 dB, where the gain must be exactly 1 and the input is dropped from the
  // applied gains.
  duckSteps(38);
  EXPECT_NEAR(audio.gainDb("music"), -0.375, 1e-3);
  duckSteps(1);
  EXPECT_EQ(audio.automationGain("music"), 1.0f);
  EXPECT_TRUE(Ducker::instance().appliedGains.empty());
  // Steady states set nothing further.
  const std::size_t calls = audio.calls.size();
  duckSteps(20);
  EXPECT_EQ(audio.calls.size(), calls);
}

TEST(Ducker, RuleVariantsTable) {
  MeterAudio audio;
  startAutomation(audio);
  addInput("mic", "Mic");
  addInput("music", "Music");
  struct Case {
    const char* name;
    DuckRule rule;
    double afterOneStep;  // dB on "music"
  };
  DuckRule positive = duckRule({"mic"}, {"music"}, 15);
  DuckRule zero = duckRule({"mic"}, {"music"}, 0);
  // An attack of 1 ms is over well within one step of 20 ms, so the full -15 dB is there after the
  // first tick.
  DuckRule instant = duckRule({"mic"}, {"music"}, -15);
  instant.attack = 0;
  DuckRule negative = duckRule({"mic"}, {"music"}, -15);
  negative.attack = -5;
  DuckRule self = duckRule({"music"}, {"music"}, -15);
  DuckRule noTrigger = duckRule({"music"}, {"music", "mic"}, -15);
  noTrigger.threshold = -120;  // ducks always, but only what is not its trigger
  DuckRule disabled = duckRule({"mic"}, {"music"}, -15);
  disabled.enabled = false;
  // The last row has to stay last, because the check after the loop reads the gain that this rule
  // leaves on "mic".
  const std::vector<Case> cases = {
      {"a depth of 15 acts like -15", positive, -6},
      {"a depth of 0 never changes the gain", zero, 0},
      {"attack 0 acts like 1 ms", instant, -15},
      {"attack -5 acts like 1 ms", negative, -15},
      {"a rule whose target is its own trigger ducks nothing", self, 0},
      {"a disabled rule ducks nothing", disabled, 0},
      {"a threshold at -120 ducks the other targets always", noTrigger, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio.setLevel("mic", -20);
    audio.setLevel("music", -10);
    duckFresh({c.rule});
    duckSteps(1);
    EXPECT_NEAR(audio.gainDb("music"), c.afterOneStep, 1e-3);
  }
  // The always-ducking rule lowers "mic", its target that is not a trigger.
  EXPECT_NEAR(audio.gainDb("mic"), -6, 1e-3);
}

TEST(Ducker, DeepestRuleWinsAndChangesReturnGainsAtOnce) {
  MeterAudio audio;
  startAutomation(audio);
  addInput("mic", "Mic");
  addInput("host", "Host");
  addInput("music", "Music");
  audio.setLevel("mic", -20);
  audio.setLevel("host", -20);
  Ducker& d = Ducker::instance();
  duckFresh({duckRule({"mic"}, {"music"}, -6), duckRule({"host"}, {"music"}, -12)});
  // The rules do not add up: -6 and -12 on the same input give -12, not -18.
  duckSteps(5);
  EXPECT_NEAR(audio.gainDb("music"), -12, 1e-3);

  // The clock is not moved before this tick, so the jump from -12 to -6 shows that a disabled rule
  // is dropped at once and not released over time.
  d.rules[1].enabled = false;
  d.tick();
  EXPECT_NEAR(audio.gainDb("music"), -6, 1e-3);
  d.rules[1].enabled = true;  // starts again from 0 dB with its attack
  // After one step the returning rule has reached only -4.8 dB, 12 dB over 50 ms, so the other
  // rule's -6 is still the deeper one. Two more steps take it to its full -12.
  duckSteps(1);
  EXPECT_NEAR(audio.gainDb("music"), -6, 1e-3);
  duckSteps(2);
  EXPECT_NEAR(audio.gainDb("music"), -12, 1e-3);

  d.rules.erase(d.rules.begin() + 1);
  d.tick();
  EXPECT_NEAR(audio.gainDb("music"), -6, 1e-3);
  // The tick also discards the state of a rule that no longer exists.
  EXPECT_EQ(d.states.size(), 1u);

  d.setActive(false);
  EXPECT_EQ(audio.automationGain("music"), 1.0f);
  // Switching off zeroes the reduction but keeps the state entry, while the load further down
  // removes the entries altogether.
  EXPECT_EQ(d.states.begin()->second.gainReduction, 0);

  // A load returns every ducked input and restarts every rule.
  d.setActive(true);
  duckSteps(3);
  EXPECT_LT(audio.automationGain("music"), 1.0f);
  d.load();
  EXPECT_EQ(audio.automationGain("music"), 1.0f);
  EXPECT_TRUE(d.states.empty());
}

TEST(Ducker, StepTimeIsClampedAndTheFirstStepIs20Ms) {
  MeterAudio audio;
  startAutomation(audio);
  addInput("mic", "Mic");
  addInput("music", "Music");
  audio.setLevel("mic", -20);
  DuckRule slow = duckRule({"mic"}, {"music"}, -30);
  slow.attack = 1000;  // 0.03 dB per ms
  duckFresh({slow});
  // A first step has no earlier tick to measure from and counts as 20 ms: 20 × 0.03 gives 0.6 dB,
  // not the full depth. The next one is cut from 5000 to 200 ms and adds 6 dB, which makes 6.6.
  virtualNow() += 5000;
  Ducker::instance().tick();
  EXPECT_NEAR(audio.gainDb("music"), -0.6, 1e-3);
  virtualNow() += 5000;  // a stall counts as 200 ms
  Ducker::instance().tick();
  EXPECT_NEAR(audio.gainDb("music"), -6.6, 1e-3);
}

TEST(Ducker, OddSavedRulesLoadLeniently) {
  MeterAudio audio;
  startAutomation(audio);
  addInput("mic", "Mic");
  addInput("music", "Music");
  Ducker& d = Ducker::instance();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // Rules that are not a list are read as none, and the active flag beside them is still honoured.
  setPresetExt("ducking", {{"active", true}, {"rules", 5}}, false);
  d.load();
  EXPECT_TRUE(d.active);
  EXPECT_TRUE(d.rules.empty());

  // An entry that is not an object becomes a rule with default values and a new id of 36
  // characters. With no active flag stored, the feature loads as off.
  setPresetExt("ducking", {{"rules", {7}}}, false);
  d.load();
  ASSERT_EQ(d.rules.size(), 1u);
  EXPECT_EQ(d.rules[0].name, "Voice over music");
  EXPECT_EQ(d.rules[0].id.size(), 36u);
  EXPECT_FALSE(d.active);

  // A value that is not a number falls back to the default, while numbers out of range are moved
  // to the nearest limit: 1e308 to 60, -5 to 1. A list of inputs must consist of texts throughout,
  // so the 3 costs the targets "music" as well.
  nlohmann::json odd = {{"active", true},
                        {"rules",
                         {{{"threshold", nan},
                           {"depth", 1e308},
                           {"attack", -5},
                           {"hold", -1},
                           {"release", 0},
                           {"triggers", "mic"},
                           {"targets", {"music", 3}}}}}};
  setPresetExt("ducking", odd, false);
  d.load();
  ASSERT_EQ(d.rules.size(), 1u);
  EXPECT_EQ(d.rules[0].threshold, -35);
  EXPECT_EQ(d.rules[0].depth, 60);
  EXPECT_EQ(d.rules[0].attack, 1);
  EXPECT_EQ(d.rules[0].hold, 0);
  EXPECT_EQ(d.rules[0].release, 1);
  EXPECT_TRUE(d.rules[0].triggers.empty());
  EXPECT_TRUE(d.rules[0].targets.empty());

  // Thousands of rules load and stay; only the first 64 run.
  nlohmann::json many = nlohmann::json::array();
  // Rules 0 to 63 aim at an input that does not exist, and those from 64 on aim at "music". A gain
  // of 1 on "music" therefore shows that none beyond the first 64 took part.
  for (int i = 0; i < 10000; ++i)
    many.push_back({{"id", "r" + std::to_string(i)},
                    {"triggers", {"mic"}},
                    {"targets", {i < 64 ? "nothing" : "music"}}});
  setPresetExt("ducking", {{"active", true}, {"rules", many}}, false);
  d.load();
  audio.setLevel("mic", -20);
  duckSteps(5);
  EXPECT_EQ(d.rules.size(), 10000u);
  EXPECT_EQ(audio.automationGain("music"), 1.0f);
  EXPECT_EQ(d.states.size(), 64u);
}

TEST(Ducker, StatusRoundsAndReportsRulesWithoutState) {
  MeterAudio audio;
  startAutomation(audio);
  addInput("mic", "Mic");
  addInput("music", "Music");
  audio.setLevel("mic", -20.04);
  DuckRule rule = duckRule({"mic"}, {"music", "gone"}, -15);
  // One step of 20 ms out of 70 gives 15 × 20 / 70 = 4.2857 dB, which the status rounds to -4.29.
  // The level of -20.04 is rounded to -20.0.
  rule.attack = 70;
  duckFresh({rule});
  duckSteps(1);
  // Added after the last tick, so this rule has no state yet and is reported at -120 and not
  // ducking. An id without an input reads "(missing)", an empty list "(none)".
  Ducker::instance().rules.push_back(duckRule({"nobody"}, {}, -3));
  const nlohmann::json status = automation::duckingStatus();
  ASSERT_EQ(status["rules"].size(), 2u);
  EXPECT_EQ(status["rules"][0]["triggerLevel"], -20.0);
  EXPECT_DOUBLE_EQ(status["rules"][0]["gainReduction"].get<double>(), -4.29);
  EXPECT_EQ(status["rules"][0]["summary"], "Mic  \u2192  Music, (missing)");
  EXPECT_EQ(status["rules"][1]["triggerLevel"], -120.0);
  EXPECT_EQ(status["rules"][1]["ducking"], false);
  EXPECT_EQ(status["rules"][1]["summary"], "(missing)  \u2192  (none)");
  EXPECT_TRUE(status["gains"].contains("music"));
}

}  // namespace
}  // namespace brv::test
