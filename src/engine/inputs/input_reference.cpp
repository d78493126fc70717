// Turning an input reference of a function call into a stored input.
#include "app/store.h"
#include "engine/inputs/input_reference.h"
#include "engine/params.h"
#include "state/ascii.h"

namespace brv {

InputState* resolveInput(Store& store, const std::string& text, bool previewWhenEmpty) {
  const ProductionState& production = store.production;
  auto byKey = [&store](const std::optional<std::string>& key) -> InputState* {
    return key ? store.input(*key) : nullptr;
  };

  const std::string ref = trimBlanksAndTabs(text);
  if (ref.empty()) return previewWhenEmpty ? byKey(production.preview) : nullptr;

  const std::string lower = asciiLower(ref);
  // "Dynamic1" to "Dynamic4" name the dynamic input slots.
  if (lower.size() == 8 && lower.compare(0, 7, "dynamic") == 0 && lower[7] >= '1' &&
      lower[7] <= '4') {
    const size_t slot = static_cast<size_t>(lower[7] - '1');
    const auto& slots = production.dynamic.input;
    return slot < slots.size() ? byKey(slots[slot]) : nullptr;
  }
  if (ref == "0" || lower == "preview") return byKey(production.preview);
  if (ref == "-1" || lower == "output" || lower == "active") return byKey(production.active);
  return store.resolve(ref);
}

}  // namespace brv
