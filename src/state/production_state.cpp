#include "state/production_state.h"

namespace brv {

void to_json(json& j, const InputState& r) {
  j = json::object();
  jsonPut(j, "key", r.key);
  jsonPut(j, "number", r.number);
  jsonPut(j, "type", r.type);
  jsonPut(j, "title", r.title);
}
void from_json(const json& j, InputState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "key", r.key);
  jsonGet(j, "number", r.number);
  jsonGet(j, "type", r.type);
  jsonGet(j, "title", r.title);
}
void to_json(json& j, const UiState& r) {
  j = json::object();
  jsonPut(j, "basic", r.basic);
}
void from_json(const json& j, UiState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "basic", r.basic);
}
void to_json(json& j, const ProductionState& r) {
  j = json::object();
  jsonPut(j, "presetName", r.presetName);
  jsonPut(j, "inputs", r.inputs);
  jsonPut(j, "ui", r.ui);
  jsonPut(j, "ext", r.ext);
}
void from_json(const json& j, ProductionState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "presetName", r.presetName);
  jsonGet(j, "inputs", r.inputs);
  jsonGet(j, "ui", r.ui);
  jsonGet(j, "ext", r.ext);
}

}  // namespace brv
