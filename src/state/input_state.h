// One input of the production.
// PLACEHOLDER: being completed with every member and its JSON mapping.
#pragma once

#include <string>

#include "state/json_map.h"

namespace brv {

struct InputState {
  std::string key;
  int number = 1;
  std::string type = "Blank";
  std::string title;
};

void to_json(json& j, const InputState& r);
void from_json(const json& j, InputState& r);

}  // namespace brv
