#include "engine/functions/input_list_functions.h"

#include <algorithm>
#include <set>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog_slots.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/inputs/add_input_value.h"
#include "engine/inputs/input_list.h"
#include "engine/inputs/local_url.h"
#include "engine/inputs/remote_source_checks.h"
#include "engine/params.h"
#include "engine/sources/source_manager.h"
#include "engine/unused_blank.h"
#include "state/api_error.h"
#include "state/ascii.h"

namespace brv {

namespace {

// A whole 32-bit number from a Value text: the fraction dropped toward zero,
// out-of-range values clamped, `fallback` for no number.
std::int32_t valueToInt32(const std::string& text, double fallback) {
  const double v = parseNumber(text, fallback);
  if (std::isnan(v)) return static_cast<std::int32_t>(fallback);
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), lo, hi));
}

void addInput(const FunctionServices& services, const CallArgs& args) {
  const AddInputRequest request = parseAddInputValue(args.value);
  if (request.type == "Browser" && services.functions.origin() == CallOrigin::Remote &&
      browserUrlNeedsLocalCaller(request.source.url.value_or("")))
    throw ApiError(kLocalUrlRefused);
  if (services.functions.origin() == CallOrigin::Remote)
    if (const auto refusal = remoteSourceRefusal(request.type, request.source))
      throw ApiError(*refusal);
  if (request.type != "Blank")
    for (const InputState& in : Store::get().production.inputs)
      if (isUnusedBlank(in)) {
        const std::string key = in.key;
        services.inputList.replace(key, request.type, request.source, "", {}, false);
        return;
      }
  services.inputList.add(request.type, request.source, "", {});
}

void resetInput(const FunctionServices& services, const CallArgs& args) {
  const InputState& input = services.functions.requireInput(args);
  const std::string key = input.key;
  if (input.gt)
    if (const auto& reloadTitle = Catalog::reloadTitle()) reloadTitle(key);
  services.sources.reload(key);
}

// AutoPlayFirst[On|Off|...] and AutoPlayNext[On|Off|...].
void autoPlaySwitch(const FunctionServices& services, const CallArgs& args) {
  static const std::string first = "AutoPlayFirst";
  const bool isFirst = args.name.rfind(first, 0) == 0;
  const std::string suffix = args.name.substr(isFirst ? first.size() : 12);
  InputState& input = services.functions.requireInput(args);
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        if (!in.list) in.list = ListState{};  // no items, auto-play next on
        bool& flag = isFirst ? in.list->autoPlayFirst : in.list->autoPlayNext;
        if (suffix == "On")
          flag = true;
        else if (suffix == "Off")
          flag = false;
        else
          flag = !flag;
      },
      true);
}

// The media file a new input of a remote caller opens: the location of a
// file type, a web or stream address excepted; a title's bare template name
// names no file.
std::vector<std::string> addedInputFile(const FunctionCall& call) {
  const AddInputRequest request = parseAddInputValue(call.value());
  static const std::set<std::string> fileTypes = {"Video", "Image", "AudioFile", "List", "Title",
                                                  "VirtualSet", "PowerPoint", "PDF"};
  if (!fileTypes.count(request.type) || !request.source.path) return {};
  const std::string& path = *request.source.path;
  if (request.type == "Title" && path.find('/') == std::string::npos) return {};
  const std::size_t scheme = path.find("://");
  if (scheme != std::string::npos && asciiLower(path.substr(0, scheme)) != "file") return {};
  return filePathsOf(path);
}

}  // namespace

void registerInputListFunctions() {
  std::vector<FunctionDef> defs;
  auto add = [&](const std::string& name, std::vector<std::string> parameters,
                 fn::ServicesHandler handler) {
    FunctionDef def;
    def.name = name;
    def.parameters = std::move(parameters);
    def.owner = "inputs";
    def.handler = withServices(std::move(handler));
    defs.push_back(std::move(def));
  };
  add("AddInput", {"Value"}, addInput);
  defs.back().paths = {{.parameter = "Value",
                        .access = PathAccess::Read,
                        .kind = "media file",
                        .pathsIn = addedInputFile,
                        .folders = [](const FunctionCall&) { return remoteMediaFolders(); },
                        .refusal = "Unable to open %p"}};
  add("CreateVirtualInput", {"Input"}, [](const FunctionServices& services, const CallArgs& args) {
    services.inputList.duplicate(services.functions.requireInput(args).key);
  });
  add("RemoveInput", {"Input"}, [](const FunctionServices& services, const CallArgs& args) {
    services.inputList.remove(services.functions.requireInput(args).key);
  });
  add("Undo", {},
      [](const FunctionServices& services, const CallArgs&) { services.inputList.undoRemove(); });
  add("MoveInput", {"Input", "Value"}, [](const FunctionServices& services, const CallArgs& args) {
    const std::string key = services.functions.requireInput(args).key;
    services.inputList.move(key, valueToInt32(args.value, 1));
  });
  add("ResetInput", {"Input"}, resetInput);
  for (const char* name : {"AutoPlayFirst", "AutoPlayFirstOn", "AutoPlayFirstOff", "AutoPlayNext",
                           "AutoPlayNextOn", "AutoPlayNextOff"})
    add(name, {"Input"}, autoPlaySwitch);
  add("WaitForCompletion", {}, [](const FunctionServices&, const CallArgs&) {});
  registerFunctions("Input", defs);
}

}  // namespace brv
