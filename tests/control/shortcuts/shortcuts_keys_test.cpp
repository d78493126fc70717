#include <gtest/gtest.h>

#include "control/shortcuts/shortcuts_module.h"
#include "shortcuts_fixture.h"

namespace brv::test {
namespace {

using ShortcutKeys = ShortcutsTest;

TEST_F(ShortcutKeys, BindingsMatchNameAndModifiersInAnyOrder) {
  bindings() = {keyBinding("K", "ProbeCut", {"Shift", "Ctrl"}), keyBinding("K", "ProbeFader"),
                keyBinding("K", "ProbeVolume", {"Ctrl", "Ctrl"})};
  bindings()[1].value = "second";
  EXPECT_TRUE(service.trigger("K", {"Ctrl", "Shift"}));
  EXPECT_TRUE(service.trigger("K", {"Ctrl"}));
  EXPECT_TRUE(service.trigger("K", {}));
  EXPECT_FALSE(service.trigger("K", {"Meta"}));
  EXPECT_EQ(functions(), (std::vector<std::string>{"ProbeCut", "ProbeVolume", "ProbeFader"}));
  // A disabled binding and a MIDI binding are never found by key name.
  bindings() = {keyBinding("F5", "ProbeCut"), midiBinding("Note", 0, 36, "ProbeCut", "F5")};
  bindings()[0].disabled = true;
  EXPECT_FALSE(service.trigger("F5", {}));
  EXPECT_EQ(probeCalls().size(), 3u);
}

TEST_F(ShortcutKeys, OneARemoteCallerImportedRunsAsItsCallWould) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    registerFunctions("Test", {{.name = "ProbeTypeKeys", .category = "Test", .help = "", .owner = "test",
                                .handler = [](Engine&, const CallArgs& a) { probeCalls().push_back(a.call); },
                                .localOnly = true}});
  }
  Store::get().settings.web.enhancedSecurity = true;
  bindings() = {keyBinding("F7", "ProbeTypeKeys"), keyBinding("F8", "ProbeTypeKeys")};
  bindings()[0].origin = CallOrigin::Tcp;
  EXPECT_TRUE(service.trigger("F7", {}));
  processPending();
  EXPECT_TRUE(probeCalls().empty());
  ASSERT_FALSE(toasts.isEmpty());
  EXPECT_TRUE(toasts.last().contains("Function not available with enhanced security enabled"));
  EXPECT_TRUE(service.trigger("F8", {}));
  EXPECT_EQ(functions(), std::vector<std::string>{"ProbeTypeKeys"});
}

TEST_F(ShortcutKeys, CallCarriesInputValueDurationAndMix) {
  struct Case {
    double duration;
    int mix;
    std::string wantDuration;
    std::string wantMix;
  };
  const Case cases[] = {{0, 0, "", ""}, {500.9, 1, "500", ""}, {0.5, 3, "0", "2"}, {-2.5, 2, "-2", "1"}};
  addInput("one", "One");
  addInput("two", "Two");  // input 2, which the shortcut names
  for (const Case& c : cases) {
    Shortcut s = keyBinding("A", "ProbeCut");
    s.input = "2";
    s.value = "v";
    s.duration = c.duration;
    s.mix = c.mix;
    probeCalls().clear();
    service.run(s, "");
    ASSERT_EQ(probeCalls().size(), 1u);
    const FunctionCall& call = probeCalls()[0];
    EXPECT_EQ(call.param("Input"), "two");  // the input "2" names, as its function reads it
    EXPECT_EQ(call.param("Value"), "v");
    EXPECT_EQ(call.count("Duration") ? call.param("Duration") : "", c.wantDuration);
    EXPECT_EQ(call.count("Mix") ? call.param("Mix") : "", c.wantMix);
  }
  Shortcut s = keyBinding("A", "ProbeCut");
  s.value = "stored";
  probeCalls().clear();
  service.run(s, "override");
  EXPECT_EQ(values(), (std::vector<std::string>{"override"}));
}

TEST_F(ShortcutKeys, ExtraKeysChainStopsAtFiveLevels) {
  Shortcut self = keyBinding("A", "ProbeCut");
  self.extraKeys = {"A"};
  Shortcut chained = keyBinding("C", "ProbeCut");
  chained.extraKeys = {"12", "B", ""};
  bindings() = {self, chained, keyBinding("B", "ProbeFader")};
  EXPECT_TRUE(service.trigger("A", {}));
  EXPECT_EQ(probeCalls().size(), 5u);
  probeCalls().clear();
  EXPECT_TRUE(service.trigger("C", {}));
  EXPECT_EQ(functions(), (std::vector<std::string>{"ProbeCut", "ProbeFader"}));
}

TEST_F(ShortcutKeys, FailuresLogEachAndToastOncePerGap) {
  bindings() = {keyBinding("F1", "ProbeFail"), keyBinding("F1", "ProbeFail")};
  WarningCapture warnings;
  service.trigger("F1", {});
  processPending();
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_EQ(toasts[0], QStringLiteral("Shortcut F1: ProbeFail \u2014 probe failed"));
  EXPECT_EQ(warnings.warnings().filter("Shortcut failed:").size(), 2);
  now += 1499;
  service.trigger("F1", {});
  processPending();
  EXPECT_EQ(toasts.size(), 1);
  now += 1;
  service.trigger("F1", {});
  processPending();
  EXPECT_EQ(toasts.size(), 2);
}

TEST_F(ShortcutKeys, KeyPressFunctionRunsKeyBindingsAndAlwaysSucceeds) {
  // The named function reaches the process-wide service.
  Shortcuts& shared = Shortcuts::get();
  Shortcuts::Devices devices;
  devices.midi = makeNullMidi();
  devices.gamepads = std::make_unique<FedGamepads>();
  devices.timers = false;
  shared.init(engine, Store::get(), std::move(devices));
  registerFunctions("General", shortcuts::functionDefs());
  bindings() = {keyBinding("F5", "ProbeCut"), keyBinding("F5", "ProbeFader", {"Ctrl"})};
  EXPECT_EQ(engine.functions().execute(makeCall("KeyPress", "", "F5")), "");
  EXPECT_EQ(functions(), (std::vector<std::string>{"ProbeCut"}));
  // A key no shortcut runs on is answered so, the key cut short.
  EXPECT_EQ(engine.functions().execute(makeCall("KeyPress", "", std::string(1 << 20, 'x'))),
            "Nothing changed: no shortcut runs on the key " + std::string(40, 'x') + "...");
  EXPECT_EQ(engine.functions().execute(makeCall("KeyPress")),
            "Nothing changed: Value names no key");
  EXPECT_EQ(probeCalls().size(), 1u);
  shared.shutdown();
}

}  // namespace
}  // namespace brv::test
