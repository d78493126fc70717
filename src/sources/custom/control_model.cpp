/*
 * Turns loosely typed JSON into controls, ports and values, and writes changed values back to the
 * store. What the running script reports comes from the status hub, what the user added comes from
 * the input's params, and portsOf and controlsOf merge the two by different rules. A new value
 * goes from setValue through coerce to patch, while valueOf reads a stored one through the same
 * coerce, so both directions follow one set of conversions. coerce reports bad input by throwing;
 * controlFromJson and valueOf fall back to defaults instead.
 */
#include "sources/custom/control_model.h"

#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "app/store.h"
#include "sources/custom/custom_source.h"
#include "sources/custom/status_hub.h"
#include "state/api_error.h"

namespace brv::custom {

namespace {

// A type added here also needs its branch in controlFromJson, where the last else treats the rest
// as xy, and in coerce, which hands a value of an unlisted type back unchanged.
const char* const kTypes[] = {"knob", "slider", "number", "toggle", "button",
                              "text", "choice", "color",  "xy"};

// The types that use min, max and step; their values are always numbers after coerce.
bool ranged(const std::string& type) { return type == "knob" || type == "slider" || type == "number"; }

std::string str(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The cast matters: tolower is undefined for negative char values, which UTF-8 bytes can be.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A JSON number, a boolean as 1 or 0, or a string that begins with a number.
bool readNumber(const json& value, double& out) {
  if (value.is_number()) out = value.get<double>();
  else if (value.is_boolean()) out = value.get<bool>() ? 1.0 : 0.0;
  else if (value.is_string()) return leadingNumber(value.get<std::string>(), out);
  else return false;
  // Rejects infinities and NaN here, so that the rounding and clamping in coerce only meet finite
  // numbers.
  return std::isfinite(out);
}

// The whole text is one decimal number.
bool wholeNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // strtod skips leading blanks by itself, so the first character is tested separately; the end
  // test rejects trailing text, as in "0.5px".
  return end == text.c_str() + text.size() && std::isfinite(out) &&
         !std::isspace(static_cast<unsigned char>(text[0]));
}

}  // namespace

// "12 dB" gives 12 and "-3.5x" gives -3.5, while "dB 12" fails because strtod consumed nothing. A
// number too large for a double, such as "1e999", reads as infinite and fails too.
bool leadingNumber(const std::string& text, double& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  out = std::strtod(begin, &end);
  if (end == begin) return false;
  // strtod also reads "inf", "nan" and hex; only decimal numbers count.
  const std::string read = lower(std::string(begin, static_cast<const char*>(end)));
  // Looks only at the characters strtod consumed: "0x10" contains an x and "inf" an i, while the e
  // of "1e3" is allowed. Letters after the number do not count.
  if (read.find_first_of("ixn") != std::string::npos) return false;
  return std::isfinite(out);
}

json toJson(const ControlDef& control) {
  json j = {{"name", control.name},   {"type", control.type},
            {"label", control.label}, {"group", control.group},
            {"default", control.defaultValue}};
  if (ranged(control.type)) {
    j["min"] = control.min;
    j["max"] = control.max;
    j["step"] = control.step;
  }
  if (control.type == "choice") j["options"] = control.options;
  return j;
}

// A value that is not an object gives a control with an empty name, which controlsOf skips.
ControlDef controlFromJson(const json& value, bool declared) {
  ControlDef c;
  if (!value.is_object()) return c;
  c.name = str(value, "name");
  c.type = str(value, "type");
  c.label = str(value, "label");
  c.group = str(value, "group");
  if (c.label.empty()) c.label = c.name;
  if (std::find(std::begin(kTypes), std::end(kTypes), c.type) == std::end(kTypes)) c.type = "slider";
  // Set before the loop below, so that a number control is practically unbounded unless the JSON
  // gives its own limits.
  if (c.type == "number") c.min = -1e9, c.max = 1e9, c.step = 1;
  for (auto [key, field] : {std::pair{"min", &c.min}, {"max", &c.max}, {"step", &c.step}}) {
    const auto it = value.find(key);
    if (it != value.end() && it->is_number()) *field = it->get<double>();
  }
  // std::clamp needs min <= max, both here and in coerce; limits given the wrong way round are
  // swapped.
  if (c.min > c.max) std::swap(c.min, c.max);
  if (const auto it = value.find("options"); it != value.end() && it->is_array())
    for (const json& o : *it)
      if (o.is_string()) c.options.push_back(o.get<std::string>());
  const json given = value.contains("default") ? value["default"] : json();
  if (ranged(c.type)) {
    const double d = given.is_number() ? given.get<double>() : c.min;
    // The default is held within the limits but not rounded to the step.
    c.defaultValue = std::clamp(d, c.min, c.max);
  } else if (c.type == "toggle" || c.type == "button") {
    c.defaultValue = given.is_boolean() ? given : json(false);
  } else if (c.type == "text") {
    c.defaultValue = given.is_string() ? given : json("");
  } else if (c.type == "choice") {
    const bool listed = given.is_string() && std::find(c.options.begin(), c.options.end(),
                                                       given.get<std::string>()) != c.options.end();
    // A default that is not among the options would be a value coerce rejects, so the first option
    // stands in, or empty text when there are none.
    c.defaultValue = listed ? given : json(c.options.empty() ? std::string() : c.options.front());
  } else if (c.type == "color") {
    c.defaultValue = given.is_string() ? given : json("#FFFFFF");
  } else {  // xy
    const bool pair = given.is_array() && given.size() == 2 && given[0].is_number() &&
                      given[1].is_number();
    c.defaultValue = pair ? given : json::array({0.5, 0.5});
  }
  c.declared = declared;
  return c;
}

// The branches accept what a person may type as well as JSON types, and return one normal form per
// type, so that setValue can compare the result with the stored value.
json coerce(const ControlDef& control, const json& value) {
  const std::string& type = control.type;
  if (type == "toggle" || type == "button") {
    if (value.is_boolean()) return value;
    if (value.is_string()) {
      const std::string s = lower(value.get<std::string>());
      if (s == "1" || s == "on" || s == "yes" || s == "true") return true;
      if (s == "false" || s == "off" || s == "no" || s == "0" || s.empty()) return false;
      double n = 0;
      // Other numbers written as text count by being nonzero: "2" is on, "0.0" is off.
      if (leadingNumber(s, n)) return n != 0;
    } else if (value.is_number()) {
      return value.get<double>() != 0;
    }
    throw ApiError("Value must be On or Off");
  }
  if (ranged(type)) {
    double v = 0;
    if (!readNumber(value, v)) throw ApiError("Value must be a number");
    // Steps count from min, not from zero: with min 1 and step 2, 3.8 becomes 1 + round(1.4) * 2 =
    // 3. Rounding can pass max, so the clamp comes after it: with 0..1 and step 0.6, 1.0 rounds to
    // 1.2 and returns as 1. A step of 0 leaves the value continuous.
    if (control.step > 0)
      v = control.min + std::round((v - control.min) / control.step) * control.step;
    return std::clamp(v, control.min, control.max);
  }
  // Anything but a string is stored as its JSON text, so true becomes "true".
  if (type == "text") return value.is_string() ? value : json(value.dump());
  if (type == "choice") {
    const int count = static_cast<int>(control.options.size());
    double position = 0;
    bool numbered = false;
    if (value.is_string()) {
      const std::string t = trimmed(value.get<std::string>());
      // Names win over positions: with options "2" and "1", the text "2" picks the first option,
      // not the second. The option's own spelling is returned, whatever case was typed.
      for (const std::string& option : control.options)
        if (lower(option) == lower(t)) return option;
      // Only plain digits, at most nine, count as a position, so "1.5" or "-1" as text is refused.
      // A JSON number is rounded instead, and 1.6 picks the second option.
      numbered = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
                 t.size() < 10;
      if (numbered) position = std::atof(t.c_str());
    } else if (value.is_number() && std::isfinite(value.get<double>())) {
      position = std::round(value.get<double>());
      numbered = true;
    }
    if (numbered && position >= 1 && position <= count)
      return control.options[static_cast<std::size_t>(position) - 1];
    throw ApiError("Value must be one of the control's options (or its number, from 1)");
  }
  if (type == "color") {
    if (value.is_string()) {
      const QColor colour = QColor::fromString(QString::fromStdString(trimmed(value.get<std::string>())));
      // Colour names and short forms are accepted and normalised: "red" becomes "#FF0000" and
      // "#f80" becomes "#FF8800". Any alpha is dropped.
      if (colour.isValid()) return colour.name(QColor::HexRgb).toUpper().toStdString();
    }
    throw ApiError("Value must be a colour (#RRGGBB)");
  }
  if (type == "xy") {
    double x = 0, y = 0;
    bool ok = false;
    if (value.is_array()) {
      ok = value.size() == 2 && readNumber(value[0], x) && readNumber(value[1], y);
    } else if (value.is_string()) {
      // Commas, semicolons and spaces all separate, in any mix: "0.25; 1.5" splits into two parts
      // and, after the clamp, gives [0.25, 1.0].
      const QStringList parts = QString::fromStdString(value.get<std::string>())
                                    .split(QRegularExpression("[,; ]+"), Qt::SkipEmptyParts);
      ok = parts.size() == 2 && wholeNumber(parts[0].toStdString(), x) &&
           wholeNumber(parts[1].toStdString(), y);
    }
    if (!ok) throw ApiError("Value must be x,y (0..1)");
    return json::array({std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)});
  }
  return value;
}

json valueOf(const json& params, const ControlDef& control) {
  if (params.is_object()) {
    const auto values = params.find("values");
    if (values != params.end() && values->is_object()) {
      const auto it = values->find(control.name);
      if (it != values->end()) {
        try {
          // A stored value may no longer fit, for instance when the script now offers other
          // options; the exception is swallowed and the default used.
          return coerce(control, *it);
        } catch (const std::exception&) {
        }
      }
    }
  }
  return control.defaultValue;
}

json paramsOf(const std::string& inputKey) {
  const InputState* input = std::as_const(Store::get()).input(inputKey);
  if (!input || !input->source.params || !input->source.params->is_object()) return json::object();
  return *input->source.params;
}

// Replaces whole top-level members without merging inside them, so a caller changing one entry of
// "values" must pass the complete object. Does nothing to the params when the input no longer
// exists.
void patch(const std::string& inputKey, const json& changes, bool markUnsaved) {
  Store::get().update(
      [&](ProductionState&) {
        InputState* input = Store::get().input(inputKey);
        if (!input) return;
        json params = input->source.params && input->source.params->is_object()
                          ? *input->source.params
                          : json::object();
        for (const auto& [key, value] : changes.items()) params[key] = value;
        input->source.params = std::move(params);
      },
      markUnsaved);
  // Checked again because the update above returns nothing about whether it found the input. This
  // second update changes nothing and passes false, leaving the unsaved mark to the first.
  if (std::as_const(Store::get()).input(inputKey)) {
    // Name the input so that its followers see which one changed.
    Store::get().updateInput(inputKey, [](InputState&) {}, false);
  }
}

// Ports reported by the hub come first and win over a user's port of the same name and kind. A
// video and an audio port may share a name.
std::vector<PortDef> portsOf(const std::string& inputKey) {
  std::vector<PortDef> ports = Hub::get().status(inputKey).ports;
  for (PortDef& p : ports) p.declared = true;
  const json params = paramsOf(inputKey);
  const auto list = params.find("ports");
  if (list == params.end() || !list->is_array()) return ports;
  for (const json& e : *list) {
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) continue;
    PortDef p;
    p.name = e["name"].get<std::string>();
    // A kind that is not a string counts as video.
    p.kind = str(e, "kind") == "audio" ? "audio" : "video";
    p.label = e.contains("label") && e["label"].is_string() ? e["label"].get<std::string>() : p.name;
    if (p.name.empty()) continue;
    const bool known = std::any_of(ports.begin(), ports.end(), [&](const PortDef& q) {
      return q.name == p.name && q.kind == p.kind;
    });
    if (!known) ports.push_back(std::move(p));
  }
  return ports;
}

std::vector<ControlDef> controlsOf(const std::string& inputKey) {
  std::vector<ControlDef> controls = Hub::get().status(inputKey).controls;
  const json params = paramsOf(inputKey);
  const auto list = params.find("controls");
  if (list == params.end() || !list->is_array()) return controls;
  for (const json& e : *list) {
    ControlDef c = controlFromJson(e, false);
    if (c.name.empty()) continue;
    const auto same = std::find_if(controls.begin(), controls.end(),
                                   [&](const ControlDef& d) { return d.name == c.name; });
    // Unlike ports, the user's entry replaces the script's control of the same name, keeping its
    // place in the list; the result then counts as not declared. Of two user entries with one
    // name, the later wins.
    if (same != controls.end()) *same = std::move(c);
    else controls.push_back(std::move(c));
  }
  return controls;
}

// Works on the merged list, so a user's redefinition decides the type and limits applied here.
void setValue(const std::string& inputKey, const std::string& controlName, const json& value) {
  const std::vector<ControlDef> controls = controlsOf(inputKey);
  const auto control = std::find_if(controls.begin(), controls.end(),
                                    [&](const ControlDef& c) { return c.name == controlName; });
  if (control == controls.end()) throw ApiError("No control named \"" + controlName + "\"");
  const json converted = coerce(*control, value);
  if (control->type == "button") {
    // A press is an event, not a state: it is never written to the params, and a value that reads
    // as off does nothing.
    if (converted.get<bool>()) trigger(inputKey, controlName);
    return;
  }
  json params = paramsOf(inputKey);
  json values = params.contains("values") && params["values"].is_object() ? params["values"]
                                                                           : json::object();
  // An unchanged value returns before patch, so repeating it does not mark the production unsaved.
  if (values.contains(controlName) && values[controlName] == converted) return;
  values[controlName] = converted;
  patch(inputKey, json{{"values", values}}, true);
}

// The empty identifier means no source. For video an input appears as "in:" plus its key, for
// audio as "ch:" plus its key and only if it has sound; the input itself is left out of both
// loops.
std::vector<std::pair<std::string, std::string>> sourceChoices(const std::string& inputKey,
                                                                const std::string& kind) {
  std::vector<std::pair<std::string, std::string>> choices{{"None", ""}};
  const ProductionState& production = Store::get().production;
  const auto label = [](const InputState& in) {
    return "Input " + std::to_string(in.number) + ": " + in.title;
  };
  if (kind == "audio") {
    choices.emplace_back("Master (without this input)", "Master");
    for (char letter = 'A'; letter <= 'G'; ++letter) {
      std::string text = std::string("Bus ") + letter;
      // The bus may be missing or unnamed; it is still offered, with its letter alone. Bus C named
      // "Band" is listed as "Bus C (Band)" with the identifier "BusC".
      const BusState* bus = production.audio.bus(letter);
      const std::string name = bus ? bus->name : std::string();
      if (!name.empty()) text += " (" + name + ")";
      choices.emplace_back(text, std::string("Bus") + letter);
    }
    for (const InputState& in : std::as_const(production.inputs))
      if (in.key != inputKey && in.hasAudio) choices.emplace_back(label(in), "ch:" + in.key);
    return choices;
  }
  for (const InputState& in : std::as_const(production.inputs))
    if (in.key != inputKey) choices.emplace_back(label(in), "in:" + in.key);
  choices.emplace_back("Output", "Output");
  for (int n = 2; n <= 4; ++n)
    choices.emplace_back("Output " + std::to_string(n), "Output " + std::to_string(n));
  choices.emplace_back("Preview", "Preview");
  choices.emplace_back("MultiView", "MultiView");
  // Feeding an input to itself is possible for pictures only, so it is offered last and under a
  // label that says so.
  choices.emplace_back("This input's own picture (feedback)", "in:" + inputKey);
  return choices;
}

}  // namespace brv::custom
