// The switches of the Signal Monitor, the Auto Director and Audio Ducking:
// a switch to the state the feature is in changes nothing and says so.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "control/automation/automation_module.h"
#include "control/automation/watchdog/monitor.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/function_call.h"
#include "test_support.h"

namespace brv::test {
namespace {

using namespace brv::automation;

// One table of steps is run against three features, with the function name built by joining the
// feature and the step, such as "Ducking" + "OnOff". Both the reply and the live flag are checked,
// since a reply alone would not show that the state is right.
TEST(AutomationSwitches, ASwitchToTheStateItIsInSaysSo) {
  MeterAudio audio;
  startAutomation(audio);
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"autodirector", &initAutoDirector, &shutdownAutoDirector},
                 {"ducking", &initDucking, &shutdownDucking},
                 {"watchdog", &initSignalMonitor, &shutdownSignalMonitor}},
                context);
  attach(&engine, &audio);
  const struct {
    const char* feature;
    const char* subject;
    std::function<bool()> on;
  } features[] = {
      {"SignalMonitor", "the Signal Monitor", [] { return Monitor::get().active; }},
      {"AutoDirector", "the Auto Director", [] { return AutoDirector::instance().config.active; }},
      {"Ducking", "Audio Ducking", [] { return Ducker::instance().active; }}};
  // The steps depend on their order, as each starts from the state the one before it left. The
  // second "On" repeats the first and is told so, while "OnOff" flips the state and so answers
  // with an empty text.
  const struct {
    const char* op;
    bool on;
    bool told;
  } steps[] = {{"Off", false, true},    {"On", true, false},    {"On", true, true},
               {"OnOff", false, false}, {"OnOff", true, false}, {"Off", false, false}};
  for (const auto& f : features) {
    // Forces the off state and ignores the reply, so that the first "Off" in the table is a repeat
    // whatever state the feature was in.
    engine.functions().execute(makeCall(std::string(f.feature) + "Off"));
    for (const auto& s : steps) {
      const std::string name = std::string(f.feature) + s.op;
      const std::string told =
          std::string("Nothing changed: ") + f.subject + " is already " + (s.on ? "on" : "off");
      EXPECT_EQ(engine.functions().execute(makeCall(name)), s.told ? told : "") << name;
      EXPECT_EQ(f.on(), s.on) << name;
    }
  }
  modules.stop();
}

}  // namespace
}  // namespace brv::test
