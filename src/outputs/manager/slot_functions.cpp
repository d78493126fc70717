#include "outputs/manager/slot_functions.h"

#include "app/store.h"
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

void setSlotSource(Engine&, const CallArgs& args) {
  const int index = slotIndexOf(args.name);
  const std::string source = slotSource(args.value, args.input);
  Store::get().updateSettings([&](AppSettings& s) {
    if (index >= 0 && index < static_cast<int>(s.outputs.slots.size()))
      s.outputs.slots[static_cast<size_t>(index)].source = source;
  });
}

// "OMT" in the name switches the OMT outputs, else the NDI outputs;
// "StartStop" flips, "Stop" switches off, "Start" switches on.
void switchNetworkOutputs(const std::string& name) {
  const bool omt = name.find("OMT") != std::string::npos;
  Store::get().update(
      [&](ProductionState& p) {
        bool& off = omt ? p.outputStatus.omtOff : p.outputStatus.ndiOff;
        if (name.starts_with("StartStop"))
          off = !off;
        else
          off = name.starts_with("Stop");
      },
      false);
}

}  // namespace

int slotIndexOf(const std::string& name) {
  if (name == "SetOutputExternal2") return 1;
  if (name.size() != 10 || !name.starts_with("SetOutput")) return -1;
  const char last = name.back();
  return last >= '2' && last <= '8' ? last - '1' : -1;
}

std::string slotSource(const std::string& value, const InputState* input) {
  if (value.empty()) return "Output";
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
  for (const char* what : {"NDIOutput", "OMTOutput"})
    for (const char* verb : {"Start", "Stop", "StartStop"})
      defs.push_back(def(std::string(verb) + what, "", {}, [](Engine&, const CallArgs& args) {
        switchNetworkOutputs(args.name);
      }));
  return defs;
}

}  // namespace brv
