/*
 * Drives the AutoDirector engine through simulated time and checks which input ends up on the
 * program, with what status, reason and switch count. A test writes microphone levels into
 * MeterAudio, and adRun advances the virtual clock and calls tick(). The engine answers through
 * the switch from adInstallSwitch, which records the call in adMix() and writes production.active,
 * the program the next tick works from. Engine, store and adMix() outlive a single test, so
 * adStart comes first in a test, and adReset with adInstallSwitch before each further case inside
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/module_ext.h"
#include "automation_fixture.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {
namespace {

using automation::AdConfig;
using automation::AdRow;
using automation::AutoDirector;

// The main mix as the fake switch sees it.
struct AdMix {
  int cuts = 0;
  int transitions = 0;
  std::string lastEffect;
  double lastMs = 0;
  bool holdTransitions = false;  // transitions keep running until finished
  bool running = false;
  std::string runningTo;
  std::string failWith;
};

// One shared instance: the switch lambdas capture nothing and look it up on each call, so a field
// a test changes after installing the switch takes effect at the next call.
AdMix& adMix() {
  static AdMix mix;
  return mix;
}

// Replaces the whole mix, so failWith and holdTransitions must be set after this call, not before.
void adInstallSwitch() {
  adMix() = AdMix{};
  AutoDirector::instance().setSwitch(
      {[](const std::string& input) {
         // Throws before counting or touching the program, so a refused cut leaves no trace in the
         // mix.
         if (!adMix().failWith.empty()) throw ApiError(adMix().failWith);
         ++adMix().cuts;
         Store::get().production.active = input;
       },
       [](const std::string& effect, double ms, const std::string& input) {
         ++adMix().transitions;
         adMix().lastEffect = effect;
         adMix().lastMs = ms;
         if (adMix().holdTransitions) {
           // The program stays where it is; the test itself plays the landing by clearing running
           // and writing production.active.
           adMix().running = true;
           adMix().runningTo = input;
         } else {
           Store::get().production.active = input;
         }
       },
       [] { return adMix().running; }});
}

void adReset() {
  AutoDirector& ad = AutoDirector::instance();
  ad.config = AdConfig{};
  ad.live.clear();
  ad.target.clear();
  ad.pending.clear();
  ad.reason.clear();
  ad.status.clear();
  // So far in the past that no minimum shot can hold the first switch, whatever the virtual clock
  // reads.
  ad.lastChange = -1e12;
  ad.lastSpeech = 0;
  ad.lastTick = 0;
  ad.lastProgram.reset();
  ad.switches = 0;
  // No saved settings, so switching on keeps the settings the test set.
  setPresetExt("autodirector", nullptr, false);
  ad.savedBlob = nullptr;
  ad.updateTimer();
}

// Mics m1, m2; cameras c1, c2; wide shot w; graphics g.
void adInputs() {
  // The order fixes the numbers in the labels the tests expect: m1 is "1 m1", c1 is "3 c1", c2 is
  // "4 c2".
  for (const char* key : {"m1", "m2", "c1", "c2", "w", "g"}) addInput(key, key);
}

AdConfig adTwoRows() {
  AdConfig c;
  c.rows = {AdRow{"m1", "c1"}, AdRow{"m2", "c2"}};
  c.wide = "w";
  // Zero turns the silence rule off, so a quiet stretch does not pull in the wide shot unless a
  // scenario sets a time.
  c.wideAfterSilence = 0;
  return c;
}

// A fresh production with the inputs, the engine at its defaults.
void adStart(MeterAudio& audio) {
  // Resets the production, so it has to run before the inputs are added.
  startAutomation(audio);
  adInputs();
  adReset();
  adInstallSwitch();
}

// Holds both levels for `ms` of virtual time in 20 ms ticks: 1000 gives 50 ticks, 20 gives one.
// The clock moves before the tick, so the engine sees the time at the end of the step.
void adRun(MeterAudio& audio, double ms, double m1, double m2) {
  audio.setLevel("m1", m1);
  audio.setLevel("m2", m2);
  for (double t = 0; t < ms; t += 20) {
    virtualNow() += 20;
    AutoDirector::instance().tick();
  }
}

struct AdPhase {
  double ms;
  double m1, m2;
  // Runs once, before the phase's levels are set and its first tick; used for what an operator
  // does between ticks.
  std::function<void()> before;
};

struct AdScenario {
  const char* name;
  std::function<void(AdConfig&)> setup;
  std::string program;
  // Played in order without a reset, so speech and shot timers carry over from one phase to the
  // next.
  std::vector<AdPhase> phases;
  std::string wantProgram;
  const char* wantStatus;  // prefix
  int wantSwitches;
  const char* wantReason;  // nullptr: not checked
};

// setLevel turns -120 and below into a linear level of exactly 0.
constexpr double kSilent = -120;

TEST(AutoDirector, ScenarioTable) {
  MeterAudio audio;
  adStart(audio);
  Store::get().production.transitions = {{"Fade", 500}, {"Merge", 900}};
  const auto none = [](AdConfig&) {};
  // Timing behind the phases: at -20 dB a microphone counts as speaking after about 0.4 s. In the
  // minimum shot scenarios c1 is therefore cut in at about 0.4 s; at 2 s its shot is 1.6 s old and
  // m2 must wait, while 2.5 s later the default 3 s have passed and c2 goes on.
  const std::vector<AdScenario> scenarios = {
      {"two speakers take the wide shot", none, "c1", {{1000, -20, -20, {}}}, "w", "On target", 1,
       "2 people talking"},
      {"without the wide rule the higher priority wins",
       [](AdConfig& c) {
         c.wideOnMultiple = false;
         // Both microphones read -20, so loudness cannot settle it and the priority has to.
         c.rows[1].priority = 1;
       },
       "w", {{1000, -20, -20, {}}}, "c2", "On target", 1, "Speaker: 2 m2"},
      {"equal priorities: the louder wins", [](AdConfig& c) { c.wideOnMultiple = false; }, "w",
       {{1000, -20, -15, {}}}, "c2", "On target", 1, "Speaker: 2 m2"},
      {"a speaker on air keeps the shot",
       [](AdConfig& c) {
         // m2 gets the higher priority and still loses: c1 is on the program and its speaker has
         // not stopped.
         c.wideOnMultiple = false;
         c.rows[1].priority = 5;
       },
       "c1", {{1000, -20, kSilent, {}}, {1000, -20, -20, {}}}, "c1", "On target", 0,
       "Speaker: 1 m1"},
      {"a dip within the hysteresis keeps speaking", [](AdConfig& c) { c.wideOnMultiple = false; },
       "w", {{1000, -20, kSilent, {}}, {2000, -44, kSilent, {}}}, "c1", "On target", 1,
       "Speaker: 1 m1"},
      {"silence takes the wide shot", [](AdConfig& c) { c.wideAfterSilence = 2; }, "c1",
       {{2100, kSilent, kSilent, {}}}, "w", "On target", 1, "Nobody talking"},
      {"no wide shot after silence when it is off", none, "c1", {{20000, kSilent, kSilent, {}}},
       "c1", "Listening", 0, ""},
      {"the minimum shot holds the next switch", none, "w",
       {{1000, -20, kSilent, {}}, {1000, kSilent, -20, {}}}, "c1", "Holding shot", 1, nullptr},
      {"after the minimum shot the next switch goes", none, "w",
       {{1000, -20, kSilent, {}}, {1000, kSilent, -20, {}}, {2500, kSilent, -20, {}}}, "c2",
       "On target", 2, "Speaker: 2 m2"},
      {"an operator's cut restarts the shot hold", none, "w",
       {{1000, -20, kSilent, {}},
        {2000, -20, kSilent, [] { Store::get().production.active = "c2"; }}},
       "c2", "Holding shot", 1, nullptr},
      {"an input the operator put on air is left alone", none, "g", {{2000, -20, kSilent, {}}}, "g",
       "Manual override", 0, nullptr},
      {"without manual override it is switched away", [](AdConfig& c) { c.manualOverride = false; },
       "g", {{2000, -20, kSilent, {}}}, "c1", "On target", 1, nullptr},
      {"fade to black holds every switch", none, "w",
       {{2000, -20, kSilent, [] { Store::get().production.fadeToBlack = true; }}}, "w",
       "Waiting for the transition to finish", 0, nullptr},
      {"a missing camera is never switched to", [](AdConfig& c) { c.rows[0].camera = "gone"; }, "w",
       {{2000, -20, kSilent, {}}}, "w", "Listening", 0, ""},
      {"a missing microphone never speaks", [](AdConfig& c) { c.rows[0].mic = "gone"; }, "w",
       {{2000, -20, kSilent, {}}}, "w", "Listening", 0, ""},
      {"no rows: listening", [](AdConfig& c) { c.rows.clear(); }, "w", {{1000, -20, -20, {}}}, "w",
       "Listening", 0, ""},
  };
  // The clock is not set back between scenarios; clearing live and lastChange is what makes each
  // one start from silence with no shot to hold.
  for (const AdScenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    adReset();
    adInstallSwitch();
    Store::get().production.active = s.program;
    Store::get().production.fadeToBlack = false;
    AutoDirector& ad = AutoDirector::instance();
    ad.config = adTwoRows();
    s.setup(ad.config);
    ad.setActive(true);
    for (const AdPhase& phase : s.phases) {
      // An operator's cut writes production.active directly, past the switch, so the engine meets
      // a program change it did not make.
      if (phase.before) phase.before();
      adRun(audio, phase.ms, phase.m1, phase.m2);
    }
    EXPECT_EQ(Store::get().production.active.value_or(""), s.wantProgram);
    // Only the start is compared, since some statuses go on with details, as "Manual override"
    // does.
    EXPECT_TRUE(ad.status.startsWith(QString::fromUtf8(s.wantStatus))) << ad.status.toStdString();
    EXPECT_EQ(ad.switches, s.wantSwitches);
    if (s.wantReason) {
      EXPECT_EQ(ad.reason.toStdString(), s.wantReason);
    }
  }
}

TEST(AutoDirector, SpeechCountsOnTheTickItsTimeGathersAndCutsThere) {
  MeterAudio audio;
  adStart(audio);
  AutoDirector& ad = AutoDirector::instance();
  ad.config.rows = {AdRow{"m1", "c1"}};
  ad.setActive(true);
  audio.setLevel("m1", -30);
  // The smoothed level crosses -40 on the third tick (-66, -44.4, -35.8);
  // 400 ms more are 20 ticks, the third included.
  int speakingAt = 0;
  // Stops on the tick where speech starts, so the checks below see the state of that very tick.
  // Arithmetic: the level passes -40 on tick 3, and 19 further ticks complete the 400 ms, which
  // gives 22. Never speaking would leave 0.
  for (int tick = 1; tick <= 30 && !speakingAt; ++tick) {
    virtualNow() += 20;
    ad.tick();
    if (ad.live[0].speaking) speakingAt = tick;
  }
  EXPECT_EQ(speakingAt, 22);
  EXPECT_EQ(Store::get().production.active.value_or(""), "c1");
  EXPECT_EQ(adMix().cuts, 1);
  // This text belongs to the tick of the cut; ticks that find the target already on the program
  // say "On target".
  EXPECT_EQ(ad.status.toStdString(), "Switched to 3 c1");

  // Below threshold minus hysteresis for the release time, speech ends.
  audio.setLevel("m1", kSilent);
  adRun(audio, 700, kSilent, kSilent);
  // Speech outlasts the sound: the level has to fall first and then stay low for the release time,
  // which together take between 700 and 1000 ms here.
  EXPECT_TRUE(ad.live[0].speaking);
  adRun(audio, 300, kSilent, kSilent);
  EXPECT_FALSE(ad.live[0].speaking);
  EXPECT_GE(ad.live[0].level, -120);
}

TEST(AutoDirector, TransitionSlotsAndPendingSwitches) {
  MeterAudio audio;
  adStart(audio);
  AutoDirector& ad = AutoDirector::instance();
  struct Case {
    std::string mode;
    std::vector<TransitionSlot> slots;
    std::string effect;
    double ms;
  };
  // "Transition7" with four slots uses the fourth, and with a single slot falls back to a 500 ms
  // Fade. "TransitionX" has no number and uses the first slot. A plain effect name such as "Merge"
  // takes its time from config.duration, hence 1200.
  const std::vector<Case> cases = {
      {"Transition2", {{"Fade", 300}, {"Wipe", 800}}, "Wipe", 800},
      {"Transition7", {{"Fade", 1}, {"Fade", 2}, {"Fade", 3}, {"Zoom", 700}}, "Zoom", 700},
      {"Transition7", {{"Wipe", 100}}, "Fade", 500},
      {"TransitionX", {{"Wipe", 100}}, "Wipe", 100},
      {"Merge", {}, "Merge", 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    adReset();
    adInstallSwitch();
    Store::get().production.active = "w";
    Store::get().production.transitions = c.slots;
    ad.config = adTwoRows();
    ad.config.mode = c.mode;
    // Differs from the slots' times, so lastMs shows where the duration came from.
    ad.config.duration = 1200;
    ad.setActive(true);
    adRun(audio, 1000, -20, kSilent);
    // One call in 50 ticks: the fake switch puts the target on the program at once, and later
    // ticks find nothing to do.
    EXPECT_EQ(adMix().transitions, 1);
    EXPECT_EQ(adMix().lastEffect, c.effect);
    EXPECT_EQ(adMix().lastMs, c.ms);
  }

  // A running transition: the target counts as on the program, a new
  // target waits for it, and its arrival is seen once.
  adReset();
  adInstallSwitch();
  adMix().holdTransitions = true;
  Store::get().production.active = "w";
  ad.config = adTwoRows();
  // m1 still counts as speaking for a while after m2 starts; with the wide rule on, that overlap
  // would make the wide shot the target.
  ad.config.wideOnMultiple = false;
  ad.config.mode = "Fade";
  ad.setActive(true);
  adRun(audio, 1000, -20, kSilent);
  EXPECT_EQ(ad.pending, "c1");
  // production.active is still "w" here; the engine reports the input the transition is heading
  // for.
  EXPECT_EQ(ad.currentProgram(), "c1");
  EXPECT_EQ(ad.status.toStdString(), "On target");
  adRun(audio, 2000, kSilent, -20);
  EXPECT_EQ(ad.status.toStdString(), "Waiting for the transition to finish");
  EXPECT_EQ(adMix().transitions, 1);
  // The transition lands: pending clears, the shot timer restarts there.
  adMix().running = false;
  Store::get().production.active = "c1";
  // A single tick has to notice the landing. c2 is still wanted, but the shot of c1 starts only
  // now, so it is held.
  adRun(audio, 20, kSilent, -20);
  EXPECT_TRUE(ad.pending.empty());
  EXPECT_TRUE(ad.status.startsWith("Holding shot")) << ad.status.toStdString();
}

TEST(AutoDirector, FailedSwitchIsRetriedEveryTickAndLoggedOncePerFiveSeconds) {
  MeterAudio audio;
  adStart(audio);
  // Set after adStart, which installs a fresh mix.
  adMix().failWith = "Input not found";
  Store::get().production.active = "w";
  AutoDirector& ad = AutoDirector::instance();
  ad.config = adTwoRows();
  ad.setActive(true);
  WarningLog log;
  adRun(audio, 6000, -20, kSilent);
  EXPECT_EQ(ad.status.toStdString(), "Switch failed: Input not found");
  EXPECT_EQ(ad.switches, 0);
  // Speech starts at about 0.4 s, so the first warning comes then and the second about 5 s later;
  // a third would need more than 10 s.
  EXPECT_EQ(log.count("switch failed"), 2);
  adMix().failWith.clear();
  // One tick is enough: failed attempts start no shot hold and no waiting time.
  adRun(audio, 20, -20, kSilent);
  EXPECT_EQ(Store::get().production.active.value_or(""), "c1");
}

TEST(AutoDirector, OnlyTheFirst64RowsRun) {
  MeterAudio audio;
  adStart(audio);
  Store::get().production.active = "w";
  AutoDirector& ad = AutoDirector::instance();
  ad.config.rows.assign(70, AdRow{"m2", "c2"});
  // Index 66 lies past the limit and holds the only row whose microphone talks, so any cut would
  // prove that it ran.
  ad.config.rows[66] = AdRow{"m1", "c1"};
  ad.setActive(true);
  adRun(audio, 1000, -20, kSilent);
  // The limit applies to running alone; the settings keep all 70 rows, and live has an entry for
  // the idle ones too.
  EXPECT_EQ(ad.config.rows.size(), 70u);
  EXPECT_EQ(adMix().cuts, 0);
  EXPECT_FALSE(ad.live[66].speaking);
  EXPECT_TRUE(ad.status.contains("6 rows beyond 64 not run")) << ad.status.toStdString();
}

TEST(AutoDirector, LoadsOddSettingsLenientlyAndSavesOnlyChanges) {
  MeterAudio audio;
  adStart(audio);
  AutoDirector& ad = AutoDirector::instance();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  setPresetExt("autodirector", "not an object", false);
  EXPECT_NO_THROW(ad.load());
  EXPECT_FALSE(ad.config.active);
  EXPECT_TRUE(ad.config.rows.empty());

  // Each value is wrong in its own way. NaN and wrong types give the default (minShot 3, mode
  // "Cut"), while infinite or huge numbers go to the nearest limit: speechMs 5000, hysteresis 0,
  // duration 10000.
  nlohmann::json odd = {{"active", "yes"}, {"minShot", nan},       {"speechMs", inf},
                        {"hysteresis", -inf}, {"duration", 1e308}, {"mode", 5},
                        {"rows", {{{"mic", "m1"}, {"threshold", -1e308}, {"priority", 99}}, 7}}};
  setPresetExt("autodirector", odd, false);
  ad.load();
  EXPECT_FALSE(ad.config.active);
  EXPECT_EQ(ad.config.minShot, 3);
  EXPECT_EQ(ad.config.speechMs, 5000);
  EXPECT_EQ(ad.config.hysteresis, 0);
  EXPECT_EQ(ad.config.duration, 10000);
  EXPECT_EQ(ad.config.mode, "Cut");
  // The entry 7 is no object but keeps its place as a row with empty fields.
  ASSERT_EQ(ad.config.rows.size(), 2u);
  EXPECT_EQ(ad.config.rows[0].threshold, -90);
  EXPECT_EQ(ad.config.rows[0].priority, 10);
  EXPECT_EQ(ad.config.rows[1].mic, "");
  // A bad "rows" gives an empty list and does not spoil the valid "active" next to it.
  setPresetExt("autodirector", {{"rows", 5}, {"active", true}}, false);
  ad.load();
  EXPECT_TRUE(ad.config.active);
  EXPECT_TRUE(ad.config.rows.empty());

  // A save that changes nothing writes nothing; an own write never reloads.
  Store::get().production.unsaved = false;
  const int revision = ad.revision;
  // Already active from the load above, so this changes nothing and must not mark the production
  // as unsaved.
  ad.setActive(true);
  EXPECT_FALSE(Store::get().production.unsaved);
  ad.setActive(false);
  EXPECT_TRUE(Store::get().production.unsaved);
  EXPECT_EQ(presetExt("autodirector")["active"], false);
  // The stored settings did change, but through the engine's own save; a reload would show as a
  // new revision.
  ad.sync();
  EXPECT_EQ(ad.revision, revision);
}

TEST(AutoDirector, StatusDocumentReportsRowsWithoutLiveStates) {
  MeterAudio audio;
  adStart(audio);
  AutoDirector& ad = AutoDirector::instance();
  ad.config = adTwoRows();
  Store::get().production.active = "c2";
  // No tick has run since adReset cleared live, so the report must fill in -120 and false and not
  // index live by row.
  const nlohmann::json status = automation::autoDirectorStatus();
  ASSERT_EQ(status["rows"].size(), 2u);
  EXPECT_EQ(status["rows"][0]["level"], -120.0);
  EXPECT_EQ(status["rows"][0]["speaking"], false);
  EXPECT_EQ(status["rows"][0]["micTitle"], "1 m1");
  EXPECT_EQ(status["rows"][1]["onAir"], true);
  EXPECT_EQ(status["program"], "c2");
  EXPECT_EQ(status["programTitle"], "4 c2");
}

}  // namespace
}  // namespace brv::test
