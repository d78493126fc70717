/*
 * Provides the named functions that act on Video Call inputs and turns their loosely written
 * values into the exact names the call settings use. The two setters normalise the value and write
 * one string member of the input's settings; a running call picks the change up when
 * CallService::storeChanged() compares configurations. The connect and reconnect functions share
 * one handler, which hands the request to the running service and reports when it had no effect.
 */
#include "call/call_functions.h"

#include "call/call_service.h"
#include "engine/catalog/input_kinds.h"
#include "engine/engine.h"
#include "state/input_state.h"

namespace brv::call {

namespace {

// Converts ASCII letters only, so the result does not depend on the locale and other bytes pass
// unchanged.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Changes the input's call settings, made with their defaults when absent.
void updateCall(Engine& engine, const CallArgs& args, std::string CallSource::*member,
                const std::string& value) {
  InputState& input = engine.functions().requireInput(args);
  engine.functions().updateInput(
      input,
      [&](InputState& in) {
        if (!in.source.call) in.source.call = CallSource{};
        (*in.source.call).*member = value;
      },
      true);
}

FunctionDef def(const char* name, const char* help, std::vector<std::string> parameters,
                FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(parameters);
  d.owner = "call";
  d.handler = std::move(handler);
  return d;
}

void connect(Engine& engine, const CallArgs& args) {
  CallService* service = CallService::instance();
  // Without a running call service there is nothing to connect.
  if (!service || service->shuttingDown())
    return engine.functions().setNothingMatched(
        "Nothing changed: the video call service is not running");
  // Two reasons lead past the request below without effect: the input is a video call with nobody
  // to ask, or it is another type of input. The answer tells them apart by the type.
  const InputState& input = engine.functions().requireInput(args);
  if (service->reconnectRequest(input.key)) return;
  engine.functions().setNothingMatched(
      "Nothing changed: " + inputInAnswer(input) +
      (input.type == "VideoCall" ? " has no guest connected" : " is not a video call"));
}

}  // namespace

// Accepts a value by its start and, for buses, its last letter, whatever the case: "BusC" and "bus
// c" both give "Bus C". "Bus" ends in 's' and "BusH" in 'h', both outside a to g, so they fall
// back to "Master", as an empty or unknown value does.
std::string returnSoundOf(const std::string& value) {
  const std::string v = lower(value);
  if (v.rfind("bus", 0) == 0) {
    const char last = v.back();
    if (last >= 'a' && last <= 'g') return std::string("Bus ") + static_cast<char>(last - 'a' + 'A');
    return "Master";
  }
  if (v.rfind("head", 0) == 0) return "Headphones";
  return "Master";
}

// "none" anywhere in the value wins over digits. Otherwise the first digit from 1 to 4 decides:
// "Output3" gives "Output 3", "Output12" gives "Output 1", and "5" has no usable digit and ends at
// the default.
std::string returnPictureOf(const std::string& value) {
  const std::string v = lower(value);
  if (v.find("none") != std::string::npos) return "None";
  for (char c : v)
    if (c >= '1' && c <= '4') return std::string("Output ") + c;
  return "Output 1";
}

std::vector<FunctionDef> callFunctions() {
  return {
      def("VideoCallAudioSource",
          "Set the return audio of a Video Call: Master, Headphones, BusA-BusG (automatic "
          "mix-minus).",
          {"Input", "Value"},
          [](Engine& engine, const CallArgs& args) {
            updateCall(engine, args, &CallSource::audioSource, returnSoundOf(args.value));
          }),
      def("VideoCallVideoSource",
          "Set the return video of a Video Call: Output1-Output4 or None.", {"Input", "Value"},
          [](Engine& engine, const CallArgs& args) {
            updateCall(engine, args, &CallSource::videoSource, returnPictureOf(args.value));
          }),
      def("VideoCallConnect", "Connect the Video Call input's call again, or ask its guest to "
                              "reconnect.",
          {"Input"}, &connect),
      def("VideoCallReconnect", "Connect the Video Call input's call again, or ask its guest to "
                                "reconnect.",
          {"Input"}, &connect),
  };
}

}  // namespace brv::call
