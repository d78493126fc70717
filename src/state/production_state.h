// The whole production, everything a preset holds.
// PLACEHOLDER: being completed with every member and its JSON mapping.
#pragma once

#include <string>
#include <vector>

#include "state/input_state.h"
#include "state/json_map.h"

namespace brv {

struct UiState {
  bool basic = false;
};

struct ProductionState {
  std::string presetName = "Untitled";
  bool unsaved = false;
  std::vector<InputState> inputs;
  UiState ui;
  json ext = json::object();
};

void to_json(json& j, const UiState& r);
void from_json(const json& j, UiState& r);
void to_json(json& j, const ProductionState& r);
void from_json(const json& j, ProductionState& r);

}  // namespace brv
