// The NDI functions and camera commands on NDI inputs.
#include <QString>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/params.h"
#include "engine/sources/source_manager.h"
#include "outputs/manager/outputs.h"
#include "outputs/netvideo/ndi/ndi_discovery.h"
#include "outputs/netvideo/ndi/ndi_functions.h"
#include "outputs/netvideo/ndi/ndi_module.h"
#include "outputs/netvideo/ndi/ndi_source.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::ndi {

namespace {

// Accepts null, so callers can pass a failed lookup straight in. An input of this type with a
// desktop source id does not count.
bool isNdiInput(const InputState* in) {
  return in && in->type == "NDI" && in->source.desktopSourceId.value_or("").empty();
}

InputState& targetInput(Engine& engine, const CallArgs& args) {
  InputState* in = args.input;
  // The fallback applies only when no Input was given. A named input that was not found raises the
  // error instead of letting the command act on another input.
  if (!in && args.call.param("Input").empty()) in = engine.resolve("", true);
  if (!isNdiInput(in)) throw ApiError(args.name + " needs an NDI input (Input parameter or the Preview input)");
  return *in;
}

// Null when the input has no running source or one of another class, so each caller checks before
// use.
NdiSource* liveSource(Engine& engine, const InputState& in) {
  return dynamic_cast<NdiSource*>(engine.sources().source(in.key));
}

void selectSource(Engine& engine, const InputState& input, const std::string& name) {
  engine.functions().updateInput(
      input,
      [&](InputState& in) {
        // Copied before the label is overwritten, as the title test needs the old name.
        const std::string previous = in.source.deviceLabel.value_or("");
        // The title follows the source only while it is empty, "NDI" or the previous source's
        // name. An input titled "Stage" keeps that title when its source changes.
        if (in.title.empty() || in.title == previous || in.title == "NDI") in.title = name;
        in.source.deviceLabel = name;
      },
      true);
}

// Gives all the functions here the same parameters and owner, so that only name, help and handler
// differ.
FunctionDef def(const char* name, const char* help, FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = {"Input", "Value"};
  d.owner = "ndi";
  d.handler = std::move(handler);
  return d;
}

}  // namespace

// Reads leading spaces, one optional sign and then digits only. " +3" gives 3 and "-2" gives -2,
// while "3a", "3 " and an empty text give 0.
int parseIndex(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return 0;
  long long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    // Capped at every digit, so the running value stays near ten billion at most and the result
    // fits an int however long the text is.
    n = std::min<long long>(n * 10 + (text[i] - '0'), 1'000'000'000);
  }
  return int(negative ? -n : n);
}

std::vector<FunctionDef> functionDefs() {
  std::vector<FunctionDef> defs;
  defs.push_back(def("NDICommand", "Send a metadata command to the NDI source of the Input.",
                     [](Engine& engine, const CallArgs& args) {
                       InputState& in = targetInput(engine, args);
                       NdiSource* source = liveSource(engine, in);
                       // A missing source and a failed send are reported to the caller as the same
                       // error.
                       if (!source || !source->sendMetadata(args.value))
                         throw ApiError("NDI command could not be sent (source not connected)");
                     }));
  defs.push_back(def("NDISelectSourceByName", "Connect the NDI Input to the named NDI source.",
                     [](Engine& engine, const CallArgs& args) {
                       InputState& in = targetInput(engine, args);
                       if (args.value.empty()) throw ApiError("Value (NDI source name) is required");
                       selectSource(engine, in, args.value);
                     }));
  defs.push_back(def("NDISelectSourceByIndex",
                     "Connect the NDI Input to the n-th NDI source found (from 1, sorted by name).",
                     [](Engine& engine, const CallArgs& args) {
                       InputState& in = targetInput(engine, args);
                       waitForFirstPass();
                       const std::vector<std::string> list = ndiSources();
                       // Zero, negative and unreadable values all select the first source.
                       const int n = std::max(parseIndex(args.value), 1);
                       // Also catches an empty list, since n is at least 1.
                       if (int(list.size()) < n)
                         throw ApiError("NDI source index out of range (" + std::to_string(list.size()) +
                                        " sources found)");
                       selectSource(engine, in, list[std::size_t(n - 1)]);
                     }));
  defs.push_back(def("NDIStartRecording", "Record the NDI Input's own picture and sound.",
                     [](Engine& engine, const CallArgs& args) {
                       Outputs::get().startInputRecording(targetInput(engine, args).key);
                     }));
  defs.push_back(def("NDIStopRecording", "Stop recording the NDI Input.", [](Engine& engine, const CallArgs& args) {
    Outputs::get().stopInputRecording(targetInput(engine, args).key);
  }));
  return defs;
}

// One shared sender for the whole process, returned by reference so that it can be assigned from
// elsewhere. While it is empty, ptzHook skips the VISCA path.
ViscaSender& viscaSender() {
  static ViscaSender sender;
  return sender;
}

// Returns true only when a command was passed on. False covers names without the PTZ prefix,
// inputs that are not NDI, and cameras that did not take it.
bool ptzHook(Engine& engine, const std::string& name, const FunctionCall& call) {
  if (name.rfind("PTZ", 0) != 0) return false;
  const std::string inputText = call.param("Input");
  InputState* in = engine.resolve(inputText, inputText.empty());
  if (!isNdiInput(in)) return false;
  const std::string value = call.param("Value");
  // The camera's stored speed is the default, or 0.5 without camera settings; a Value in the call
  // replaces it.
  double speed = in->ptz ? in->ptz->speed : 0.5;
  // A speed that does not read is refused, not taken as the default.
  if (!value.empty()) speed = requireValueNumber(value, speed);
  // Written as a negation so that NaN is caught along with zero and negative speeds.
  if (!(speed > 0)) speed = 0.5;
  // A camera with a control protocol of its own is not sent VISCA here.
  const bool ownProtocol = in->ptz && in->ptz->deviceType != "None" && in->ptz->deviceType != "NDI PTZ";
  if (!ownProtocol && Store::get().settings.options.viscaOverNdi &&
      name.find("VirtualInput") == std::string::npos && viscaSender()) {
    const std::string url = urlOf(in->source.deviceLabel.value_or(""));
    // Keeps the text before the first colon, or the whole text when there is none. An unknown
    // source has an empty URL and so an empty host, which skips VISCA.
    const std::string host = url.substr(0, url.find(':'));
    // When the sender does not accept the command, control falls through to the NDI connection's
    // own camera commands below.
    if (!host.empty() && viscaSender()(host, 52381, name, speed)) return true;
  }
  NdiSource* source = liveSource(engine, *in);
  return source && source->ptz(name, speed);
}

}  // namespace brv::ndi
