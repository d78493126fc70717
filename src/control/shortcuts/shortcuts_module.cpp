/*
 * Connects the service to the function catalogue, the MIDI back end and the test hooks. `init`
 * makes the back end and hands it to the process-wide service, keeping a borrowed pointer if it is
 * the loopback kind. The two hooks work through that pointer, while the named functions go through
 * the service itself.
 */
#include "control/shortcuts/shortcuts_module.h"

#include <string>

#include "control/shortcuts/loopback_midi.h"
#include "control/shortcuts/midi_messages.h"
#include "control/shortcuts/shortcuts.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/test_hooks.h"

namespace brv::shortcuts {

namespace {

// Not owned; null unless the back end made by `init` is a loopback one.
LoopbackMidi* gLoopback = nullptr;

std::string midiIn(const std::string& hex) {
  if (!TestHooks::harnessActive() || !gLoopback) return "no loopback MIDI";
  const auto bytes = parseMidiHex(hex);
  if (!bytes) return "bad hex";
  // Well-formed hex can still be turned down by the loopback, which the script sees as "input
  // closed".
  return gLoopback->inject(*bytes) ? "ok" : "input closed";
}

std::string midiOut(const std::string&) {
  if (!TestHooks::harnessActive() || !gLoopback) return "no loopback MIDI";
  return gLoopback->takeSent();
}

}  // namespace

std::vector<FunctionDef> functionDefs() {
  FunctionDef keyPress;
  keyPress.name = "KeyPress";
  keyPress.help = "Run the shortcuts of the key named by Value (without modifiers), as if pressed.";
  keyPress.parameters = {"Value"};
  keyPress.owner = "shortcuts";
  keyPress.handler = [](Engine& engine, const CallArgs& args) {
    // The empty list means no modifiers; when a binding matched there is nothing to report.
    if (Shortcuts::get().trigger(args.value, {})) return;
    std::string why = "Nothing changed: ";
    if (args.value.empty()) {
      why += "Value names no key";
    } else {
      why += "no shortcut runs on the key ";
      // Copies at most 40 bytes, so a 45-byte name shows its first 40 and then "...".
      why.append(args.value, 0, 40);
      if (args.value.size() > 40) why += "...";
    }
    engine.functions().setNothingMatched(why);
  };
  FunctionDef refresh;
  refresh.name = "ActivatorRefresh";
  refresh.help = "Send the current state of every activator to the MIDI controllers again.";
  refresh.owner = "shortcuts";
  refresh.handler = [](Engine&, const CallArgs&) { Shortcuts::get().refreshActivators(); };
  return {keyPress, refresh};
}

void init(ModuleContext& context) {
  context.addFunctions("General", functionDefs());
  Shortcuts::Devices devices;
  devices.midi = makeMidiBackend();
  // Must come before the move below, which leaves `devices.midi` empty. The cast gives null for
  // any other back end.
  gLoopback = dynamic_cast<LoopbackMidi*>(devices.midi.get());
  TestHooks::add("midi.in", &midiIn);
  TestHooks::add("midi.out", &midiOut);
  Shortcuts::get().init(context.engine, context.store, std::move(devices));
}

void shutdown() {
  Shortcuts::get().shutdown();
  // The hooks are not removed here; with the pointer cleared they answer "no loopback MIDI".
  gLoopback = nullptr;
}

}  // namespace brv::shortcuts
