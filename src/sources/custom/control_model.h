// The vocabulary of Custom inputs: the controls and ports a script declares
// or the user adds, the input's parameter object ("params" of its source
// settings), the merged lists, value conversion and the one write path for
// control values.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace brv::custom {

using nlohmann::json;

// One control. Types: knob, slider, number, toggle, button, text, choice,
// color, xy.
struct ControlDef {
  std::string name;
  std::string type;
  std::string label;
  std::string group;
  json defaultValue;  // null in a fresh control
  double min = 0.0;
  double max = 1.0;
  double step = 0.0;
  std::vector<std::string> options;
  bool declared = false;  // the running script declared it
};

// One picture ("video") or sound ("audio") input of the script.
struct PortDef {
  std::string name;
  std::string kind = "video";
  std::string label;
  bool declared = false;
};

json toJson(const ControlDef& control);
// Never fails: members of the wrong type count as missing.
ControlDef controlFromJson(const json& value, bool declared);

// The value converted to the control's type; throws ApiError with the
// text for the user when it cannot be.
json coerce(const ControlDef& control, const json& value);
// The stored value converted, else the control's default; never fails.
json valueOf(const json& params, const ControlDef& control);

// GUI thread: the store and the status hub.
json paramsOf(const std::string& inputKey);
void patch(const std::string& inputKey, const json& changes, bool markUnsaved);
std::vector<PortDef> portsOf(const std::string& inputKey);
std::vector<ControlDef> controlsOf(const std::string& inputKey);
// Sets a control's value (a button: presses it when the value reads as
// on); throws ApiError.
void setValue(const std::string& inputKey, const std::string& controlName, const json& value);
// (label, identifier) pairs a port of this kind can be fed from.
std::vector<std::pair<std::string, std::string>> sourceChoices(const std::string& inputKey,
                                                                const std::string& kind);

// Reads a decimal number from the start of the text (blanks skipped, the
// rest ignored); false when the text does not begin with one or it is not
// finite.
bool leadingNumber(const std::string& text, double& out);

}  // namespace brv::custom
