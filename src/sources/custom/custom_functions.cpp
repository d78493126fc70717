/*
 * Offers the Custom inputs to the outside: three functions for the function catalog and a JSON
 * listing of their state. Each definition's handler ends in runFunction, which first settles which
 * input is meant and then reloads, triggers or sets a control. Setting goes through setValue in
 * the control model, so the same conversions and limits apply as elsewhere. Errors leave as
 * ApiError with text for the caller.
 */
#include "sources/custom/custom_functions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app/store.h"
#include "engine/engine.h"
#include "sources/custom/control_model.h"
#include "sources/custom/custom_source.h"
#include "sources/custom/status_hub.h"
#include "state/api_error.h"
#include "state/function_call.h"
#include "state/input_state.h"

namespace brv::custom {

namespace {

using nlohmann::json;

// Bounds the entire name=value text in bytes, before any of it is parsed.
constexpr std::size_t kMaxValue = 64 * 1024;

// Strips spaces and tabs only, so line breaks at the ends of a text value survive.
std::string trimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A named input must exist and be a Custom one. Without a name there must be exactly one Custom
// input; with several, guessing could change the wrong one, so it throws.
std::string resolveKey(const std::string& input) {
  Store& store = Store::get();
  if (!input.empty()) {
    const InputState* found = std::as_const(store).resolve(input);
    if (!found) throw ApiError("Input not found");
    if (!isCustomInput(*found)) throw ApiError("Input is not a Custom input");
    return found->key;
  }
  std::string key;
  int count = 0;
  for (const InputState& in : std::as_const(store.production.inputs))
    if (isCustomInput(in)) ++count, key = in.key;
  if (count == 0) throw ApiError("No Custom input");
  if (count > 1) throw ApiError("Input missing (there are several Custom inputs)");
  return key;
}

void customSet(const std::string& key, const std::string& value) {
  if (value.size() > kMaxValue)
    throw ApiError("Value too long: " + std::to_string(value.size()) + " bytes, at most " +
                   std::to_string(kMaxValue));
  // The first "=" splits, so a value may contain more of them: "title=a=b" sets title to "a=b". A
  // leading "=" is refused, which also keeps the index equals - 1 in range.
  const auto equals = value.find('=');
  if (equals == std::string::npos || equals == 0) throw ApiError("Value must be name=value");
  const char before = value[equals - 1];
  const bool stepForm = before == '+' || before == '-';
  // For "gain+=0.1" the "=" is at 5 and the sign at 4, so the name is the first four characters. A
  // sign right before "=" always means a step, never part of the name.
  const std::string name = trimBlanks(value.substr(0, stepForm ? equals - 1 : equals));
  const std::string rhs = trimBlanks(value.substr(equals + 1));
  if (!stepForm) {
    // Passed on as text; coerce turns it into the control's type.
    setValue(key, name, json(rhs));
    return;
  }
  const std::vector<ControlDef> controls = controlsOf(key);
  const auto control = std::find_if(controls.begin(), controls.end(),
                                    [&](const ControlDef& c) { return c.name == name; });
  if (control == controls.end()) throw ApiError("No control named \"" + name + "\"");
  const json current = valueOf(paramsOf(key), *control);
  // Toggles, texts and the other types without a range end here, even a text that reads "5".
  if (!current.is_number()) throw ApiError("\"" + name + "\" is not a number");
  double step = 0;
  if (!leadingNumber(rhs, step)) throw ApiError("Value must be name+=number");
  const double next = current.get<double>() + (before == '+' ? step : -step);
  if (!std::isfinite(next)) throw ApiError("Value must be name+=number");
  // setValue rounds and clamps again, so a small step can vanish: with min 0, step 0.25 and a
  // value of 0.5, "+=0.1" gives 0.6, which rounds back to 0.5.
  setValue(key, name, json(next));
}

FunctionDef def(const char* name, const char* help, std::vector<std::string> parameters) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(parameters);
  d.owner = "custom";
  // The handler owns a copy of the name and does not depend on the pointer passed in.
  const std::string own = name;
  d.handler = [own](Engine&, const CallArgs& args) {
    runFunction(own, args.call.input(), args.value);
  };
  return d;
}

}  // namespace

bool isCustomInput(const InputState& input) { return input.type == "Custom"; }

void runFunction(const std::string& name, const std::string& input, const std::string& value) {
  // The input is resolved first, so its errors come before those about the value. A name not
  // matched below does nothing, so the names in functionDefs must agree with these.
  const std::string key = resolveKey(input);
  if (name == "CustomReload") {
    reload(key);
  } else if (name == "CustomTrigger") {
    if (value.empty()) throw ApiError("Value missing: the name of a button or toggle");
    trigger(key, value);
  } else if (name == "CustomSet") {
    customSet(key, value);
  }
}

std::vector<FunctionDef> functionDefs() {
  return {
      def("CustomSet",
          "Custom input: set a control. Value = name=value (number, On / Off, text, option, "
          "#RRGGBB, x,y), or name+=step / name-=step. Without Input: the only Custom input.",
          {"Input", "Value"}),
      def("CustomTrigger",
          "Custom input: press a button (the script sees it once) or flip a toggle. Value = "
          "control name.",
          {"Input", "Value"}),
      def("CustomReload", "Custom input: restart its Python and load the script again.", {"Input"}),
  };
}

// Returns a JSON array with one object per Custom input, "[]" when there are none. Values are the
// converted ones from valueOf, so a stored value that no longer fits shows as the default.
std::string routeBody() {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const InputState& in : std::as_const(Store::get().production.inputs)) {
    if (!isCustomInput(in)) continue;
    const Status status = Hub::get().status(in.key);
    const json params = paramsOf(in.key);
    const json assign = params.contains("assign") && params["assign"].is_object() ? params["assign"]
                                                                                 : json::object();
    json ports = json::array();
    for (const PortDef& p : portsOf(in.key)) {
      // Kind and name together form the key in "assign", for example "video:main", since ports of
      // different kinds may share a name. An unassigned port reports an empty source.
      const std::string member = p.kind + ":" + p.name;
      ports.push_back({{"name", p.name},
                       {"kind", p.kind},
                       {"label", p.label},
                       {"declared", p.declared},
                       {"source", assign.contains(member) ? assign[member] : json("")}});
    }
    json controls = json::array();
    for (const ControlDef& c : controlsOf(in.key)) {
      json j = toJson(c);
      j["value"] = valueOf(params, c);
      j["declared"] = c.declared;
      controls.push_back(std::move(j));
    }
    // Members in this order, which readers may rely on.
    nlohmann::ordered_json entry;
    entry["key"] = in.key;
    entry["number"] = in.number;
    entry["title"] = in.title;
    entry["script"] = params.contains("script") && params["script"].is_string()
                          ? params["script"].get<std::string>()
                          : std::string();
    entry["state"] = status.state;
    entry["error"] = status.error;
    entry["python"] = status.python;
    entry["ms"] = status.ms;
    entry["roundTripMs"] = status.roundTripMs;
    entry["fps"] = status.fps;
    entry["width"] = status.width;
    entry["height"] = status.height;
    entry["audio"] = status.audio;
    entry["underruns"] = status.underruns;
    entry["outputGaps"] = status.outputGaps;
    // Converted through text because the two JSON types differ; inside ports and controls the
    // members are sorted by name, as nlohmann::json keeps them.
    entry["ports"] = nlohmann::ordered_json::parse(ports.dump());
    entry["controls"] = nlohmann::ordered_json::parse(controls.dump());
    list.push_back(std::move(entry));
  }
  // Compact output on one line; the replace handler swaps invalid UTF-8 for a replacement
  // character where the default would throw.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace brv::custom
