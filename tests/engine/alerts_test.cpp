// The status alerts in virtual time and the CPU sampler's arithmetic.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/status/alerts.h"
#include "engine/status/cpu_stats.h"
#include "state/app_settings.h"

namespace brv {
namespace {

// The change may be null, and it stays in force for the later steps. The alert is the text
// expected right after the update at that time.
struct Step {
  double at;  // ms
  std::function<void(AlertFacts&)> change;
  const char* alert;
};

// Runs frames every 40 ms up to each step's time, applying its change at
// its time, and checks the alert there.
void runSteps(AlertMonitor& monitor, const AppSettings& settings, AlertFacts facts,
              const std::vector<Step>& steps, const char* name) {
  // This first update starts the clocks: a condition already true in the initial facts counts from
  // 1000 ms.
  double now = 1000;
  monitor.update(facts, settings, now);
  for (const Step& step : steps) {
    // Stops short of the step's time so that the step gets its own update exactly then. For a step
    // at 5999 the last frame before it is at 5960.
    while (now + 40 < step.at) {
      now += 40;
      monitor.update(facts, settings, now);
    }
    now = step.at;
    if (step.change) step.change(facts);
    monitor.update(facts, settings, now);
    EXPECT_EQ(monitor.current(), step.alert) << name << " at " << step.at;
  }
}

TEST(Alerts, Rules) {
  struct Case {
    const char* name;
    std::function<void(AppSettings&)> settings;
    AlertFacts facts;
    std::vector<Step> steps;
  };
  AlertFacts quiet;
  // At 25 fps a frame has 40 ms, and the render limit is 90 % of that: 36.0 ms passes and 36.1 ms
  // does not.
  quiet.fps = 25;
  // Keeps NO RECORDING out of the cases that do not ask for it.
  quiet.recording = true;
  AlertFacts loud = quiet;
  loud.masterLeft = 0.5;
  // Captures seconds by value, since the returned function runs long after this call has ended.
  auto volume = [](double seconds) {
    return [seconds](AppSettings& s) {
      s.alerts.volume = true;
      s.alerts.volumeDb = -20;
      s.alerts.volumeSeconds = seconds;
    };
  };
  // This one switch governs both overload alerts. Each needs three seconds of unbroken overload:
  // 36.1 ms from 2000 on shows at 5000, not yet at 4960, and clears with the first good frame.
  auto gpu = [](AppSettings& s) { s.performance.gpuAlerts = true; };
  auto render = [](double ms) { return [ms](AlertFacts& f) { f.renderMs = ms; }; };
  const Case cases[] = {
      {"silence for volumeSeconds", volume(5), quiet, {{1000, nullptr, ""}, {5999, nullptr, ""}, {6000, nullptr, "LOW VOLUME"}}},
      {"volumeSeconds 0 is 1 s", volume(0), quiet, {{1000, nullptr, ""}, {1999, nullptr, ""}, {2000, nullptr, "LOW VOLUME"}}},
      {"sound clears it", volume(1), quiet,
       {{2000, nullptr, "LOW VOLUME"}, {2040, [](AlertFacts& f) { f.masterRight = 0.2; }, ""}}},
      {"loud is no alert", volume(1), loud, {{5000, nullptr, ""}}},
      {"36.1 ms at 25 fps", gpu, quiet,
       {{1000, render(36.0), ""}, {2000, render(36.1), ""}, {4960, nullptr, ""}, {5000, nullptr, "GPU OVERLOAD"},
        {5040, render(20), ""}}},
      {"cpu over 90", gpu, quiet,
       {{1000, [](AlertFacts& f) { f.cpuSystem = 95; }, ""}, {4000, nullptr, "CPU OVERLOAD"}}},
      {"gpuAlerts off", nullptr, quiet, {{1000, [](AlertFacts& f) { f.cpuSystem = 100; f.renderMs = 500; }, ""}, {9000, nullptr, ""}}},
      {"ftb first",
       [](AppSettings& s) {
         // Three alerts compete and the order is fade to black, low volume, no recording. Silence
         // keeps counting while FADE TO BLACK hides it, so LOW VOLUME appears at 9040 at once
         // instead of starting a new wait.
         s.alerts.ftb = true;
         s.alerts.noRecording = true;
         s.alerts.volume = true;
       },
       quiet,
       {{1000, [](AlertFacts& f) { f.fadeToBlack = true; f.recording = false; }, "FADE TO BLACK"},
        {9000, nullptr, "FADE TO BLACK"},
        {9040, [](AlertFacts& f) { f.fadeToBlack = false; }, "LOW VOLUME"},
        {9080, [](AlertFacts& f) { f.masterLeft = 1; }, "NO RECORDING"},
        {9120, [](AlertFacts& f) { f.recording = true; }, ""}}},
      {"ftb off shows low volume",
       [](AppSettings& s) { s.alerts.volume = true; },
       quiet,
       {{1000, [](AlertFacts& f) { f.fadeToBlack = true; }, ""}, {7000, nullptr, "LOW VOLUME"}}},
  };
  for (const Case& c : cases) {
    AppSettings settings;
    // Empty for the case that runs on default settings.
    if (c.settings) c.settings(settings);
    // A fresh monitor per case, so that no running timer or shown alert carries over.
    AlertMonitor monitor;
    runSteps(monitor, settings, c.facts, c.steps, c.name);
  }
}

TEST(Alerts, ListenersHearChangesOnlyAndClearingDoesNotBeep) {
  AppSettings settings;
  settings.alerts.noRecording = true;
  settings.audio.notificationSounds = true;
  AlertMonitor monitor;
  std::vector<std::string> heard;
  int beeps = 0;
  monitor.setBeep([&] { ++beeps; });
  monitor.addListener([&](const std::string& text) {
    // Adding inside the callback means the monitor's list grows while it is being walked. The size
    // check makes it happen once.
    heard.push_back("1:" + text);
    // A listener added while the listeners run hears the next change.
    if (heard.size() == 1) monitor.addListener([&](const std::string& t) { heard.push_back("2:" + t); });
  });
  AlertFacts facts;
  facts.fps = 25;
  monitor.update(facts, settings, 1000);
  // The same alert again: no listener call and no second beep.
  monitor.update(facts, settings, 1040);
  facts.recording = true;
  monitor.update(facts, settings, 1080);
  // The second listener misses the change during which it was added and hears only the clearing,
  // which arrives as an empty text.
  EXPECT_EQ(heard, (std::vector<std::string>{"1:NO RECORDING", "1:", "2:"}));
  EXPECT_EQ(beeps, 1);
}

TEST(CpuStats, ParsesTheMachineCounters) {
  struct Case {
    const char* text;
    bool ok;
    double busy, total;
  };
  // Idle and iowait count towards the total but not as busy: 81 busy of 531 in the first case.
  // Four counters are the least that parses, and the line must be the cpu one.
  const Case cases[] = {
      {"cpu  10 20 30 400 50 6 7 8 0 0\ncpu0 1 2 3 4", true, 10 + 20 + 30 + 6 + 7 + 8, 81 + 400 + 50},
      {"cpu 1 2 3 4", true, 6, 10},
      {"cpu 1 2", false, 0, 0},
      {"intr 1 2 3 4 5", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    double busy = 0, total = 0;
    EXPECT_EQ(CpuStats::parseProcStat(c.text, busy, total), c.ok) << c.text;
    // After a failed parse the two figures are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(busy, c.busy) << c.text;
    EXPECT_EQ(total, c.total) << c.text;
  }
}

TEST(CpuStats, SamplesTheDifferences) {
  CpuStats stats;
  // -1 cannot be a real share, so it shows whether a sample wrote its outputs.
  double process = -1, system = -1;
  // In order: process seconds, busy ticks, total ticks, time in seconds, and whether the machine
  // figures are valid.
  const CpuStats::Snapshot first{1.0, 100, 1000, 50.0, true};
  stats.sampleFrom(first, 4, process, system);
  EXPECT_EQ(process, -1);  // no time has passed
  EXPECT_EQ(system, -1);
  // One second later: 2 s of process time on 4 processors, 300 of 400
  // ticks busy.
  stats.sampleFrom({3.0, 400, 1400, 51.0, true}, 4, process, system);
  // 2 s of work out of 1 s * 4 processors is 50 %.
  EXPECT_DOUBLE_EQ(process, 50);
  EXPECT_DOUBLE_EQ(system, 75);
  // Too soon and no machine figures: both figures stand.
  stats.sampleFrom({3.5, 500, 1500, 51.01, false}, 4, process, system);
  // Only 0.01 s has passed; dividing by so short a span would give a wild figure, so the previous
  // one is kept.
  EXPECT_DOUBLE_EQ(process, 50);
  EXPECT_DOUBLE_EQ(system, 75);
  // A single processor counts as one; the share is clamped.
  stats.sampleFrom({10.0, 500, 1500, 52.0, true}, 1, process, system);
  // More than 6 s of process time within about one second would be over 600 %.
  EXPECT_DOUBLE_EQ(process, 100);
  double real = -1, realSystem = -1;
  CpuStats live;
  // Reads the real machine, so only a lower bound of the result can be checked.
  EXPECT_GE(live.sample(real, realSystem), 1u);
}

}  // namespace
}  // namespace brv
