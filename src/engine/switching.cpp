// Switching between Preview and Active. This is the smallest form: a cut
// swaps at once and a transition completes at once like a cut; the running
// transitions, the switching automation and the triggers attach here.
#include "engine/engine.h"

namespace brv {

void Engine::cut(const std::string& mix, const std::optional<std::string>& input) {
  const auto [preview, active] = getPA(mix);
  if (!input && !preview) return;
  const std::string target = input ? *input : *preview;
  if (active && *active == target) return;
  const std::optional<std::string> newPreview = preview && *preview == target ? active : preview;
  setPA(mix, newPreview, target);
}

void Engine::transition(const std::string& mix, const std::string& effect, double durationMs,
                        const std::optional<std::string>& input) {
  (void)effect;
  (void)durationMs;
  cut(mix, input);
}

}  // namespace brv
