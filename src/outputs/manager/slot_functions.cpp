/*
 * Builds the catalog entries for the slot source and network output functions, and holds the
 * handlers they run. A handler gets the name it was called by and works out from that name which
 * slot or switch is meant, so the names listed in slotFunctions and the parsing here have to
 * agree. Handlers compare with the Store first: a call that would change nothing reports so and
 * returns before any update.
 */
#include "outputs/manager/slot_functions.h"

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "state/input_state.h"

namespace brv {

namespace {

FunctionDef def(std::string name, std::string help, std::vector<std::string> parameters, FunctionHandler run) {
  FunctionDef d;
  d.name = std::move(name);
  d.help = std::move(help);
  d.parameters = std::move(parameters);
  d.owner = "outputs";
  d.handler = std::move(run);
  return d;
}

// The index comes from the name and the source from Value and Input. An index of -1 or past the
// slot list changes no slot.
void setSlotSource(Engine& engine, const CallArgs& args) {
  const int index = slotIndexOf(args.name);
  const std::string source = slotSource(args.value, args.input);
  const auto& slots = Store::get().settings.outputs.slots;
  if (index >= 0 && index < static_cast<int>(slots.size()) &&
      slots[static_cast<size_t>(index)].source == source) {
    engine.functions().setNothingMatched("Nothing changed: the source of Output " +
                                         std::to_string(index + 1) + " is already " + source);
    return;
  }
  Store::get().updateSettings([&](AppSettings& s) {
    if (index >= 0 && index < static_cast<int>(s.outputs.slots.size()))
      s.outputs.slots[static_cast<size_t>(index)].source = source;
  });
}

// "OMT" in the name switches the OMT outputs, else the NDI outputs;
// "StartStop" flips, "Stop" switches off, "Start" switches on. A switch
// already where Start or Stop puts it is left alone, and the caller told.
void switchNetworkOutputs(Engine& engine, const std::string& name) {
  const bool omt = name.find("OMT") != std::string::npos;
  const OutputStatus& status = Store::get().production.outputStatus;
  const bool off = omt ? status.omtOff : status.ndiOff;
  // The flags say "off", so next is the wanted off state: Stop gives true, Start falls through to
  // false. StartStop inverts the flag and so never ends in the "already" answer below.
  const bool next = name.starts_with("StartStop") ? !off : name.starts_with("Stop");
  if (next == off) {
    engine.functions().setNothingMatched(std::string("Nothing changed: the ") +
                                         (omt ? "OMT" : "NDI") + " outputs are already " +
                                         (off ? "off" : "on"));
    return;
  }
  Store::get().update(
      [&](ProductionState& p) { (omt ? p.outputStatus.omtOff : p.outputStatus.ndiOff) = next; },
      false);
}

}  // namespace

int slotIndexOf(const std::string& name) {
  // Has to come before the length test, which would turn this longer name away.
  if (name == "SetOutputExternal2") return 1;
  // "SetOutput" is nine characters, so ten leaves room for exactly one digit.
  if (name.size() != 10 || !name.starts_with("SetOutput")) return -1;
  const char last = name.back();
  // '5' gives index 4; '1', '9' or a letter gives -1.
  return last >= '2' && last <= '8' ? last - '1' : -1;
}

std::string slotSource(const std::string& value, const InputState* input) {
  if (value.empty()) return "Output";
  // Input number 7 gives "Input7"; a Value such as "Input3" already names its input and passes
  // through below.
  if (value == "Input") return "Input" + std::to_string(input ? input->number : 1);
  return value;
}

std::vector<FunctionDef> slotFunctions() {
  const std::vector<std::string> sourceParameters = {"Value", "Input"};
  std::vector<FunctionDef> defs = {
      def("SetOutput5", "Source of Output 5 (Brivane, zAro 30). Value = Output, Preview, MultiView, Input \u2026",
          sourceParameters, setSlotSource),
      def("SetOutput6", "Source of Output 6 (Brivane, zAro 30).", sourceParameters, setSlotSource),
      def("SetOutput7", "Source of Output 7 (Brivane, zAro 30).", sourceParameters, setSlotSource),
      def("SetOutput8", "Source of Output 8 (Brivane, zAro 30).", sourceParameters, setSlotSource),
  };
  for (const char* name : {"SetOutput2", "SetOutput3", "SetOutput4", "SetOutputExternal2"})
    defs.push_back(def(name, "", sourceParameters, setSlotSource));
  // The verb goes in front and the kind behind because switchNetworkOutputs reads the verb from
  // the start of the name and looks for "OMT" within it.
  for (const char* what : {"NDIOutput", "OMTOutput"})
    for (const char* verb : {"Start", "Stop", "StartStop"})
      defs.push_back(def(
          std::string(verb) + what, "", {},
          [](Engine& engine, const CallArgs& args) { switchNetworkOutputs(engine, args.name); }));
  return defs;
}

}  // namespace brv
