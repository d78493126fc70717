/*
 * Offers the script runner to the engine as named functions and to the test harness as operations.
 * Handlers turn a call's Value into a start or stop on Scripting; a refused call throws ApiError,
 * while a stop with nothing to stop is only noted through setNothingMatched. init must come before
 * the first start, since a run copies its function engine when it is started, and shutdown stops
 * the runs and waits for their threads.
 */
#include "control/scripts/scripts_module.h"

#include <QStringList>

#include "app/store.h"
#include "control/scripts/scripting.h"
#include "control/scripts/vb_to_js.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "state/ascii.h"
#include "state/test_hooks.h"

namespace brv::scripts {

namespace {

bool hasControlCharacters(const std::string& text) {
  // unsigned char matters: as signed values the bytes of non-ASCII UTF-8 letters would be negative
  // and count as below 0x20.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

void startStored(const std::string& value) {
  // A name with control characters names no stored script, whatever the
  // settings file holds.
  if (!hasControlCharacters(value)) {
    const std::string wanted = asciiLower(value);
    for (const Script& script : Store::get().settings.scripts) {
      // Names match without regard to ASCII case and the first match decides, even when it is
      // disabled. The run gets the stored spelling: a call for "mix" starts "Mix" as "Mix".
      if (asciiLower(script.name) != wanted) continue;
      if (script.disabled) throw ApiError("Script \"" + script.name + "\" is disabled");
      Scripting::get().start(script.name, script.code, script.origin);
      return;
    }
  }
  throw ApiError("Script not found: " + value);
}

// Stops the script `name` runs as; a script that does not run changes
// nothing, and a name no script has is refused, as a missing macro's is.
void stopNamed(Engine& engine, const std::string& name) {
  if (name.empty()) throw ApiError("Value must be the script name");
  Scripting& scripting = Scripting::get();
  if (scripting.isRunning(name)) {
    scripting.stop(name);
    return;
  }
  // "Dynamic" is a known name although it need not be among the stored scripts, so stopping it
  // while idle is no error.
  bool stored = name == "Dynamic";
  const std::string wanted = asciiLower(name);
  for (const Script& script : Store::get().settings.scripts)
    stored = stored || asciiLower(script.name) == wanted;
  if (!stored) throw ApiError("Script not found: " + name);
  engine.functions().setNothingMatched("Nothing changed: the script " + name + " is not running");
}

FunctionDef def(const char* name, const char* help, bool takesValue,
                std::function<void(Engine&, const CallArgs&)> run) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  if (takesValue) d.parameters = {"Value"};
  d.owner = "scripts";
  d.handler = std::move(run);
  return d;
}

}  // namespace

std::vector<FunctionDef> functionDefs() {
  // The order matters: defs[3] below means ScriptStartDynamic, and an entry put in before it would
  // move the local-only rule and the handler to another function.
  std::vector<FunctionDef> defs{
      def("ScriptStart", "Start the stored script named by Value (restarts it when it runs).", true,
          [](Engine&, const CallArgs& a) { startStored(a.value); }),
      def("ScriptStop", "Stop the running script named by Value.", true,
          [](Engine& e, const CallArgs& a) { stopNamed(e, a.value); }),
      def("ScriptStopAll", "Stop every running script.", false,
          [](Engine& e, const CallArgs&) {
            // Asked before stopAll, which leaves the table empty in either case.
            if (Scripting::get().running().empty())
              e.functions().setNothingMatched("Nothing changed: no script is running");
            Scripting::get().stopAll();
          }),
      def("ScriptStartDynamic", "Run the script text given as Value (as the script \"Dynamic\").",
          true,
          [](Engine&, const CallArgs& a) {
            Scripting::get().start("Dynamic", a.value, CallOrigin::Local);
          }),
      def("ScriptStopDynamic", "Stop the script started by ScriptStartDynamic.", false,
          [](Engine& e, const CallArgs&) { stopNamed(e, "Dynamic"); })};
  // It runs any code it is given: remote callers may not while the web's
  // enhanced security is on.
  defs[3].localOnly = true;
  // The text is the caller's: its calls run as the caller's own would.
  defs[3].handler = [](Engine& engine, const CallArgs& a) {
    // The origin is read when the call runs, not when the function is registered, so each call
    // passes on its own.
    Scripting::get().start("Dynamic", a.value, engine.functions().origin());
  };
  return defs;
}

void init(ModuleContext& context) {
  context.addFunctions("Scripting", functionDefs());
  Scripting::get().init(context.functions());
  TestOperations::add("scriptOutput", [](const QVariantList&) {
    return QVariant(Scripting::get().output().join("\n"));
  });
  TestOperations::add("scriptClearOutput", [](const QVariantList&) {
    Scripting::get().clearOutput();
    return QVariant();
  });
  TestOperations::add("scriptsRunning", [](const QVariantList&) {
    QStringList names;
    // The names come in the sorted order of the run table, which gives tests a stable text.
    for (const std::string& name : Scripting::get().running()) names << QString::fromStdString(name);
    return QVariant(names.join("|"));
  });
  TestOperations::add("vbToJs", [](const QVariantList& a) {
    // Calls the translator directly, without language detection. With no argument, value(0) is an
    // invalid QVariant and an empty text is translated.
    return QVariant(QString::fromStdString(vbToJs(a.value(0).toString().toStdString())));
  });
}

// After an earlier quit this finds little to do: ended runs, and those that outlasted the wait,
// have already left live_.
void shutdown() { Scripting::get().quit(); }

}  // namespace brv::scripts
