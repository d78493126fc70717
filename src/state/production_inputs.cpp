// The production's list of inputs: the revision counter and the JSON form.
#include "state/production_inputs.h"

namespace brv {

std::atomic<std::uint64_t>& ProductionInputs::counter() {
  static std::atomic<std::uint64_t> revisions{0};
  return revisions;
}

void to_json(json& j, const ProductionInputs& r) { j = r.list(); }

bool jsonConvert(const json& v, ProductionInputs& out) {
  std::vector<InputState> inputs;
  if (!jsonConvert(v, inputs)) return false;
  out = std::move(inputs);
  return true;
}

}  // namespace brv
