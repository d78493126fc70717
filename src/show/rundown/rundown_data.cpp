#include "show/rundown/rundown_data.h"

#include <QRandomGenerator64>
#include <cmath>
#include <limits>

#include "show/json_fields.h"

namespace brv::show {

using nlohmann::json;

std::string newId() {
  std::uint64_t v = QRandomGenerator64::global()->generate() & ((std::uint64_t(1) << 48) - 1);
  if (v == 0) return "0";
  std::string out;
  while (v > 0) {
    const int d = static_cast<int>(v % 36);
    out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    v /= 36;
  }
  return out;
}

namespace {

// Built member by member: an initializer list would copy every value once
// more, which a rundown of many segments feels.
json stepJson(const Step& s) {
  json o = json::object();
  o["function"] = s.function;
  o["input"] = s.input;
  o["value"] = s.value;
  o["delay"] = s.delay;
  return o;
}

json segmentJson(const Segment& s) {
  json steps = json::array();
  for (const Step& st : s.steps) steps.push_back(stepJson(st));
  json o = json::object();
  o["id"] = s.id;
  o["name"] = s.name;
  o["duration"] = s.duration;
  o["notes"] = s.notes;
  o["colour"] = s.colour;
  o["input"] = s.input;
  o["transition"] = s.transition;
  o["transitionDuration"] = s.transitionDuration;
  o["overlay"] = s.overlay;
  o["overlayInput"] = s.overlayInput;
  o["overlayOut"] = s.overlayOut;
  o["steps"] = std::move(steps);
  o["autoAdvance"] = s.autoAdvance;
  jsonPut(o, "origin", s.origin);
  return o;
}

void readDouble(const json& o, const char* key, double& out) {
  const auto it = o.find(key);
  if (it != o.end() && it->is_number()) out = it->get<double>();
}
// Any number; the integral part, held within the int range.
void readInt(const json& o, const char* key, int& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return;
  const double v = std::trunc(it->get<double>());
  if (!std::isfinite(v)) return;
  out = static_cast<int>(std::clamp(v, double(std::numeric_limits<int>::min()),
                                    double(std::numeric_limits<int>::max())));
}

Step stepFromJson(const json& o) {
  Step s;
  if (!o.is_object()) return s;
  readString(o, "function", s.function);
  readString(o, "input", s.input);
  readString(o, "value", s.value);
  readInt(o, "delay", s.delay);
  return s;
}

Segment segmentFromJson(const json& o) {
  Segment s;
  if (!o.is_object()) return s;
  readString(o, "id", s.id);
  readString(o, "name", s.name);
  readDouble(o, "duration", s.duration);
  readString(o, "notes", s.notes);
  readString(o, "colour", s.colour);
  readString(o, "input", s.input);
  readString(o, "transition", s.transition);
  readDouble(o, "transitionDuration", s.transitionDuration);
  readInt(o, "overlay", s.overlay);
  readString(o, "overlayInput", s.overlayInput);
  readBool(o, "overlayOut", s.overlayOut);
  readBool(o, "autoAdvance", s.autoAdvance);
  if (const auto origin = o.find("origin"); origin != o.end()) jsonConvert(*origin, s.origin);
  const auto steps = o.find("steps");
  if (steps != o.end() && steps->is_array())
    for (const json& st : *steps) s.steps.push_back(stepFromJson(st));
  return s;
}

}  // namespace

json toJson(const RundownData& data) {
  json segments = json::array();
  segments.get_ref<json::array_t&>().reserve(data.segments.size());
  for (const Segment& s : data.segments) segments.push_back(segmentJson(s));
  json o = json::object();
  o["title"] = data.title;
  o["segments"] = std::move(segments);
  return o;
}

RundownData rundownFromJson(const json& value) {
  RundownData data;
  if (!value.is_object()) return data;
  readString(value, "title", data.title);
  const auto segments = value.find("segments");
  if (segments != value.end() && segments->is_array())
    for (const json& s : *segments) data.segments.push_back(segmentFromJson(s));
  for (Segment& s : data.segments)
    if (s.id.empty()) s.id = newId();
  return data;
}

}  // namespace brv::show
