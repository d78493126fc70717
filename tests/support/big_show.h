// A 20 MB show as an operator's long production has it: 90 inputs and a
// rundown of 50,000 rows in the show module's blob.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "state/production_state.h"

namespace brv::test {

inline constexpr int kBigShowRows = 50000;

inline ProductionState twentyMegabyteShow() {
  ProductionState p;
  for (int i = 0; i < 90; ++i) {
    InputState in;
    in.key = "show-" + std::to_string(i);
    in.number = i + 1;
    in.title = "show colour " + std::to_string(i);
    in.type = "Colour";
    p.inputs.push_back(std::move(in));
  }
  nlohmann::json segments = nlohmann::json::array();
  const std::string notes(300, 'n');
  for (int i = 0; i < kBigShowRows; ++i) {
    const std::string n = std::to_string(i);
    segments.push_back(
        {{"id", "show-" + n},
         {"name", "Segment " + n + " of the show"},
         {"notes", notes},
         {"input", std::to_string(i % 90 + 1)},
         {"transition", "Fade"},
         {"steps", nlohmann::json::array({{{"function", "SetText"}, {"value", "Row " + n}}})}});
  }
  p.ext.set("rundown", {{"title", "The show"}, {"segments", std::move(segments)}});
  return p;
}

}  // namespace brv::test
