/*
 * Defines the functions that start, stop and toggle DeckLink outputs and the one that picks the
 * genlock input. The three output functions share one handler: targetsOf turns the value into
 * output indices, then runOutputs decides between start and stop and applies it to each. Indices
 * count from 0 inside, while values and messages count from 1. Bad targets and failed starts are
 * thrown as ApiError, but a stop with nothing running is only reported as having changed nothing.
 */
#include "sdi/decklink/output/output_functions.h"

#include <QStringList>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/genlock/genlock.h"
#include "sdi/decklink/output/output_settings.h"
#include "sdi/decklink/output/playout.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::decklink {

// Input types that count as live when no source exists to be asked.
const std::set<std::string>& liveTypes() {
  static const std::set<std::string> types = {"DeckLink", "Camera", "NDI",       "OMT",   "Syphon",
                                              "Stream",   "Desktop", "VideoCall", "Replay"};
  return types;
}

namespace {

const char* const kTargetsHelp = " Value = External number (1-4) or device name (empty = all).";

// Resolves a value to output indices. A stop without a value takes what is running, whatever the
// settings now say, and may return an empty list; every other call reads the settings and throws
// when nothing matches.
std::vector<int> targetsOf(const std::string& name, const std::string& value) {
  std::vector<int> targets;
  if (name == "DeckLinkOutputStop" && value.empty()) {
    // The indices are copied out first, so the later stop calls do not run inside this iteration.
    for (const auto& [index, runner] : runners()) targets.push_back(index);
    return targets;
  }
  const auto& outputs = Store::get().settings.external.outputs;
  for (int i = 0; i < int(outputs.size()) && i <= 3; ++i) {
    const ExternalOutput& o = outputs[std::size_t(i)];
    if (!o.renderer || o.device.rfind("decklink:", 0) != 0) continue;
    // Drops the nine characters of "decklink:", leaving the device key.
    const auto device = dl::findDevice(QString::fromStdString(o.device.substr(9)));
    // Value "2" selects index 1. The number matches even when the device cannot be found, but a
    // device name needs the device to be present.
    if (value.empty() || value == std::to_string(i + 1) || (device && value == device->name.toStdString()))
      targets.push_back(i);
  }
  if (targets.empty())
    throw ApiError(value.empty()
                       ? "No External tab uses a DeckLink device (Settings \u25B8 External Output \u25B8 External Renderer)"
                       : "DeckLink output not found: " + value);
  return targets;
}

// Why a stop of `targets` has nothing to stop; empty when one of them runs.
std::string nothingToStop(const std::vector<int>& targets) {
  if (targets.empty()) return "no DeckLink output is running";
  std::string names;
  // One running target is enough to return empty. Otherwise the names are joined for the message:
  // targets 0, 1 and 2 read "1, 2 and 3".
  for (size_t k = 0; k < targets.size(); ++k) {
    if (outputRunning(targets[k])) return {};
    names += (k == 0                    ? ""
              : k + 1 == targets.size() ? " and "
                                        : ", ") +
             std::to_string(targets[k] + 1);
  }
  return "the DeckLink output of External " + names + (targets.size() == 1 ? " is" : " are") +
         " not running";
}

void runOutputs(FunctionEngine& functions, const std::string& name, const std::string& value) {
  const std::vector<int> targets = targetsOf(name, value);
  bool start = name == "DeckLinkOutputStart";
  // The toggle stops only when all targets run. If one of two is stopped, start stays true and
  // startOutput is called for both.
  if (name == "DeckLinkOutputStartStop") {
    start = true;
    for (int i : targets) start &= !outputRunning(i);
  }
  if (!start) {
    if (const std::string why = nothingToStop(targets); !why.empty())
      return functions.setNothingMatched("Nothing changed: " + why);
    for (int i : targets) stopOutput(i);
    return;
  }
  // Errors are collected so that one failing output does not keep the later ones from starting.
  // The exception comes after all were tried, and outputs that did start keep running.
  QStringList errors;
  for (int i : targets) {
    QString error;
    const ExternalOutput record = Store::get().settings.external.outputs[std::size_t(i)];
    if (!startOutput(i, outCfgOf(i, record), &error)) errors << QString("External %1: %2").arg(i + 1).arg(error);
  }
  if (!errors.isEmpty()) throw ApiError(errors.join("; ").toStdString());
}

FunctionDef outputDef(const char* name, const char* help) {
  FunctionDef def;
  def.name = name;
  def.help = std::string(help) + kTargetsHelp;
  def.parameters = {"Value"};
  def.owner = "decklink_output";
  // The name is captured as a string of its own because the handler outlives this call.
  def.handler = [name = std::string(name)](Engine& engine, const CallArgs& args) {
    runOutputs(engine.functions(), name, args.value);
  };
  return def;
}

}  // namespace

std::vector<FunctionDef> outputFunctions() {
  FunctionDef genlock;
  genlock.name = "SetGenlockInput";
  genlock.help =
      "Render the output on the frames of this capture Input for the lowest latency (Input, or Value = Internal for "
      "the internal clock).";
  genlock.parameters = {"Input", "Value"};
  genlock.owner = "decklink_output";
  genlock.handler = [](Engine& engine, const CallArgs& args) {
    const std::string& value = args.value;
    const std::string inputText = args.call.input();
    // No input and no value at all also means the internal clock.
    if (value == "Internal" || (value.empty() && inputText.empty())) return setGenlock(engine, "");
    // An input given in the call takes precedence over the value.
    InputState* input = engine.resolve(!inputText.empty() ? inputText : value, false);
    if (!input) throw ApiError("Input not found");
    const Source* source = engine.sources().source(input->key);
    // An existing source answers for itself; the type table decides only when there is none.
    const bool live = source ? source->live() : liveTypes().count(input->type) != 0;
    if (!live)
      throw ApiError("Genlock needs a live input (DeckLink, camera, NDI, stream): files play on the output clock");
    setGenlock(engine, input->key);
  };
  return {outputDef("DeckLinkOutputStart", "Start the DeckLink External Renderers without External."),
          outputDef("DeckLinkOutputStop", "Stop DeckLink External Renderers."),
          outputDef("DeckLinkOutputStartStop", "Start or stop DeckLink External Renderers."), genlock};
}

}  // namespace brv::decklink
