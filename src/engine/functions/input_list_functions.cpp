#include "engine/functions/input_list_functions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "app/open_undo.h"
#include "app/show_replace_words.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/function_patterns.h"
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
#include "state/input_origin.h"
#include "state/test_hooks.h"
#include "state/vocab/input_types.h"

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
  AddInputRequest request = parseAddInputValue(args.value);
  // What it opens is judged by the remote callers' rules at every connect.
  setInputOrigin(request.source, services.functions.origin());
  if (request.type == "Browser" && services.functions.origin() == CallOrigin::Remote &&
      browserUrlNeedsLocalCaller(request.source.url.value_or("")))
    throw ApiError(kLocalUrlRefused);
  if (services.functions.origin() == CallOrigin::Remote)
    if (const auto refusal = remoteSourceRefusal(request.type, request.source))
      throw ApiError(*refusal);
  // A remote caller past its bound takes no blank's place either.
  if (services.functions.origin().remote() && services.inputList.full())
    throw ApiError(services.inputList.fullText());
  if (request.type != "Blank")
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      if (isUnusedBlank(in)) {
        const std::string key = in.key;
        services.inputList.replace(key, request.type, request.source, "", {}, false);
        return;
      }
  if (!services.inputList.add(request.type, request.source, "", {}))
    throw ApiError(services.inputList.fullText());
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

// True for a location that names a file: no scheme, a drive letter, or
// file: in any letter case.
bool namesAFile(const std::string& location) {
  std::size_t end = 0;
  while (end < location.size() &&
         (std::isalnum(static_cast<unsigned char>(location[end])) || location[end] == '+' ||
          location[end] == '.' || location[end] == '-'))
    ++end;
  if (end == 0 || end >= location.size() || location[end] != ':' ||
      !std::isalpha(static_cast<unsigned char>(location[0])))
    return true;
  return end == 1 || asciiLower(location.substr(0, end)) == "file";
}

// What a new input of a remote caller names, by what its type declares
// (state/vocab/input_types.h): the files, the folders and the network
// addresses it would open. A type that has not declared is judged by both
// of its fields.
struct AddedLocations {
  std::vector<std::string> files, folders, addresses;
};

AddedLocations addedLocations(const FunctionCall& call) {
  const AddInputRequest request = parseAddInputValue(call.value());
  const InputLocation location = inputTypeLocation(request.type);
  AddedLocations out;
  const auto sortOut = [&out](const std::string& text, bool folder) {
    if (text.empty()) return;
    if (!namesAFile(text)) {
      out.addresses.push_back(text);
      return;
    }
    for (std::string& path : filePathsOf(text)) (folder ? out.folders : out.files).push_back(path);
  };
  const std::string path = request.source.path.value_or("");
  const std::string url = request.source.url.value_or("");
  switch (location) {
    case InputLocation::None:
      break;
    case InputLocation::Folder:
      sortOut(path, true);
      break;
    case InputLocation::File:
      // A title's bare template name names no file.
      if (request.type != "Title" || path.find('/') != std::string::npos) sortOut(path, false);
      break;
    case InputLocation::Address:
      sortOut(url, false);
      break;
    case InputLocation::Page:
      // A page of the machine's files is refused to every remote caller
      // (engine/inputs/local_url.h); a bare path is a file, other text
      // without a scheme a web address.
      if (!url.empty() && url.front() == '/')
        sortOut(url, false);
      else if (!url.empty() && !browserUrlNeedsLocalCaller(url))
        out.addresses.push_back(url);
      break;
    case InputLocation::Undeclared:
      sortOut(path, false);
      sortOut(url, false);
      break;
  }
  return out;
}

// The test scripts' table of the kinds AddInput makes and of every input
// type, each with where it takes its pictures from.
std::string inputKindsJson() {
  json words = json::array();
  for (const auto& [word, type] : addInputTypeWords())
    words.push_back(
        {{"word", word}, {"type", type}, {"location", inputLocationName(inputTypeLocation(type))}});
  json types = json::array();
  for (const std::string& type : inputTypeNames())
    types.push_back({{"type", type}, {"location", inputLocationName(inputTypeLocation(type))}});
  return dumpJson(json{{"words", words}, {"types", types}}, -1);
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
    def.storeOnly = true;
    def.handler = withServices(std::move(handler));
    defs.push_back(std::move(def));
  };
  add("AddInput", {"Value"}, addInput);
  const auto media = [](const FunctionCall&) { return remoteMediaFolders(); };
  defs.back().paths = {
      {.parameter = "Value",
       .access = PathAccess::Read,
       .kind = "media file",
       .pathsIn = [](const FunctionCall& call) { return addedLocations(call).files; },
       .folders = media,
       .refusal = "Unable to open %p"},
      {.parameter = "Value",
       .access = PathAccess::ReadFolder,
       .kind = "picture folder",
       .pathsIn = [](const FunctionCall& call) { return addedLocations(call).folders; },
       .folders = media,
       .refusal = "Unable to open %p"},
      {.parameter = "Value",
       .access = PathAccess::Address,
       .kind = "input address",
       .pathsIn = [](const FunctionCall& call) { return addedLocations(call).addresses; },
       .refusal = "Unable to open %p"}};
  add("CreateVirtualInput", {"Input"}, [](const FunctionServices& services, const CallArgs& args) {
    const std::string key = services.functions.requireInput(args).key;
    if (services.inputList.full()) throw ApiError(services.inputList.fullText());
    services.inputList.duplicate(key);
  });
  add("RemoveInput", {"Input"}, [](const FunctionServices& services, const CallArgs& args) {
    services.inputList.remove(services.functions.requireInput(args).key);
  });
  add("Undo", {}, [](const FunctionServices& services, const CallArgs&) {
    // The newest step first: an input removed from the production on air,
    // then, for the operator, the production a remote caller's open
    // replaced. While the show on air is only remote callers' work, the
    // operator's own show comes before the inputs they closed in it.
    const bool operatorCalls = !services.functions.origin().remote();
    if (Store::get().production.ui.removedInputs.empty() || (operatorCalls && undoOpenFirst())) {
      // Bringing back a show is the operator's alone: a remote caller's
      // Undo that finds only that to do cannot act, and says so.
      if (!operatorCalls && canUndoOpen())
        throw ApiError(
            "Undo has no removed input to bring back, and the show a remote caller's open "
            "replaced is brought back only by the operator's Undo in Brivane");
      if (!operatorCalls || !canUndoOpen())
        return services.functions.setNothingMatched(
            "Nothing changed: no removed input to bring back");
      // Bringing the show back replaces the one on air: the operator is
      // told first what that stops, as before any other replacement.
      const QString lead =
          QStringLiteral("Bring back \"%1\", the show a remote caller's open replaced?")
              .arg(QString::fromStdString(undoOpenName()));
      if (!askBeforeReplacing(lead, undoOpenShow(), QStringLiteral("that show's")))
        return services.functions.setNothingMatched("Nothing changed: the show on air stays");
      undoOpen();
      return;
    }
    if (services.inputList.full()) throw ApiError(services.inputList.fullText());
    services.inputList.undoRemove();
  });
  add("MoveInput", {"Input", "Value"}, [](const FunctionServices& services, const CallArgs& args) {
    const std::string key = services.functions.requireInput(args).key;
    if (!services.inputList.move(key, valueToInt32(args.value, 1)))
      services.functions.setNothingMatched(
          "Nothing changed: " + inputInAnswer(services.functions.requireInput(args)) +
          " stands at that place already");
  });
  add("ResetInput", {"Input"}, resetInput);
  defs.back().storeOnly = false;  // it reads the input's source again
  for (const char* name : {"AutoPlayFirst", "AutoPlayFirstOn", "AutoPlayFirstOff", "AutoPlayNext",
                           "AutoPlayNextOn", "AutoPlayNextOff"})
    add(name, {"Input"}, autoPlaySwitch);
  // Any other name with either start works the same way: a suffix other
  // than On or Off inverts the flag (AutoPlayFirstX).
  registerFunctionPatterns(
      {{"AutoPlay(First|Next)(.+)", "inputs", false,
        withServices([](const FunctionServices& services, const CallArgs& args,
                        const PatternGroups&) { autoPlaySwitch(services, args); }),
        true}});
  add("WaitForCompletion", {}, [](const FunctionServices&, const CallArgs&) {});
  registerFunctions("Input", defs);
  TestHooks::add("inputKinds", [](const std::string&) { return inputKindsJson(); });
}

}  // namespace brv
