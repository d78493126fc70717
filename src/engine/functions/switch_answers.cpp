/*
 * Works out whether a switch would have any effect and, if not, words the reason and leaves it
 * with the engine as the call's answer. An empty reason means that the switch goes ahead.
 */
#include "engine/functions/switch_answers.h"

#include <utility>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/input_kinds.h"
#include "engine/functions/function_services.h"
#include "engine/switching/switcher.h"

namespace brv {

std::string switchChangesNothing(const Switcher& switcher, const std::string& mix,
                                 const std::optional<std::string>& input, bool stinger) {
  // While a transition runs on this mix the switch counts as acting, whatever is on air.
  if (switcher.transitions().count(mix)) return {};
  const auto [preview, active] = switcher.previewAndActive(mix);
  const std::string where =
      mix == kMainMix ? "the Output" : "Mix " + std::to_string(switcher.mixNumber(mix));
  if (!input && !preview) return "there is no Preview input to take to " + where;
  const std::string target = input ? *input : *preview;
  // A stinger has something to play even when its target is on air already.
  if (stinger || !active || *active != target) return {};
  const InputState* in = std::as_const(Store::get()).input(target);
  return (in ? inputInAnswer(*in) : target) + " is on " + where + " already";
}

bool switchActs(const FunctionServices& services, const std::string& mix,
                const std::optional<std::string>& input, bool stinger) {
  const std::string why = switchChangesNothing(services.switcher, mix, input, stinger);
  if (why.empty()) return true;
  services.functions.setNothingMatched("Nothing changed: " + why);
  return false;
}

}  // namespace brv
