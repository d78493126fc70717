/*
 * Builds the definitions of the named functions and the handlers behind them. Each handler first
 * finds its input through targetInput, then either switches the preview stream on the running
 * source or stores a new source name in the input's state. A wrong input, an empty name or an
 * index out of range ends in an ApiError.
 */
#include "outputs/netvideo/omt/omt_functions.h"

#include <algorithm>

#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/sources/source_manager.h"
#include "outputs/netvideo/omt/omt_discovery.h"
#include "outputs/netvideo/omt/omt_source.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::omt {

namespace {

InputState& targetInput(Engine& engine, const CallArgs& args) {
  InputState* in = args.input;
  // The fallback applies only when no Input was given; a name that matched nothing leaves the
  // pointer null and throws rather than acting on another input.
  if (!in && args.call.param("Input").empty()) in = engine.resolve("", true);
  if (!in || in->type != "OMT") throw ApiError(args.name + " needs an OMT input (Input parameter or the Preview input)");
  return *in;
}

void selectSource(Engine& engine, const InputState& input, const std::string& name) {
  engine.functions().updateInput(
      input,
      [&](InputState& in) {
        const std::string previous = in.source.deviceLabel.value_or("");
        // The title follows the source only while it is empty, "OMT" or the previous source's
        // name; any other title stays.
        if (in.title.empty() || in.title == previous || in.title == "OMT") in.title = name;
        in.source.deviceLabel = name;
      },
      true);
}

void preview(Engine& engine, const CallArgs& args, bool on) {
  InputState& in = targetInput(engine, args);
  // An input with no OmtSource at the moment is left alone, without an error.
  if (auto* source = dynamic_cast<OmtSource*>(engine.sources().source(in.key))) source->setPreview(on);
}

FunctionDef def(const char* name, const char* help, FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = {"Input", "Value"};
  d.owner = "omt";
  d.handler = std::move(handler);
  return d;
}

}  // namespace

int leadingInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long n = 0;
  // Capping at each digit keeps n * 10 far inside long long however many digits follow:
  // 99999999999 gives 1000000000, and -12abc gives -12.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    n = std::min<long long>(n * 10 + (text[i] - '0'), 1'000'000'000);
  return int(negative ? -n : n);
}

std::vector<FunctionDef> functionDefs() {
  std::vector<FunctionDef> defs;
  defs.push_back(def("OMTPreviewOn", "Ask the OMT Input's sender for its preview-only stream.",
                     [](Engine& engine, const CallArgs& args) { preview(engine, args, true); }));
  defs.push_back(def("OMTPreviewOff", "Ask the OMT Input's sender for its full stream again.",
                     [](Engine& engine, const CallArgs& args) { preview(engine, args, false); }));
  defs.push_back(def("OMTSelectSourceByName", "Connect the OMT Input to the named OMT source.",
                     [](Engine& engine, const CallArgs& args) {
                       InputState& in = targetInput(engine, args);
                       if (args.value.empty()) throw ApiError("Value (OMT source name) is required");
                       selectSource(engine, in, args.value);
                     }));
  defs.push_back(def("OMTSelectSourceByIndex",
                     "Connect the OMT Input to the n-th OMT source found (from 1, sorted by name).",
                     [](Engine& engine, const CallArgs& args) {
                       InputState& in = targetInput(engine, args);
                       // This call also starts discovery when needed; without a running thread
                       // waitForFirstPoll would return false at once.
                       std::vector<std::string> list = omtSources();
                       // Right after start-up the first poll may still be running.
                       if (list.empty() && waitForFirstPoll(2000)) list = omtSources();
                       // Empty text, words, 0 and negative numbers all select the first source; 3
                       // selects list[2].
                       const int n = std::max(leadingInteger(args.value), 1);
                       if (int(list.size()) < n)
                         throw ApiError("OMT source index out of range (" + std::to_string(list.size()) +
                                        " sources found)");
                       selectSource(engine, in, list[std::size_t(n - 1)]);
                     }));
  return defs;
}

}  // namespace brv::omt
