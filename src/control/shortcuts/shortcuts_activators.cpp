// Activator feedback: the production's state sent to the MIDI outputs.
#include "app/store.h"
#include "control/shortcuts/activator_feedback.h"
#include "control/shortcuts/shortcuts.h"
#include "engine/engine.h"

namespace brv {

void Shortcuts::activator(const std::string& event, int inputNumber,
                          const std::string& valueText) {
  if (!store_ || !midi_) return;
  const ActivatorValue value(valueText);
  // The input of the previous activator, resolved once for a run of equal ones.
  const std::string* lastInput = nullptr;
  int lastNumber = -1;
  std::lock_guard lock(outputMutex_);
  // Sending touches no settings, so the list is walked in place.
  for (const Activator& a : store_->settings.activators) {
    if (a.event != event) continue;
    if (!a.input.empty()) {
      if (!lastInput || *lastInput != a.input) {
        const InputState* input = store_->resolve(a.input);
        lastInput = &a.input;
        lastNumber = input ? input->number : -1;
      }
      if (lastNumber != inputNumber) continue;
    }
    sendActivatorMessages(a, activatorLevel(a, value), [this](const std::array<std::uint8_t, 3>& m) {
      midi_->send(m.data(), m.size());
    });
  }
}

void Shortcuts::refreshActivators() {
  if (!store_ || !engine_) return;
  const std::vector<Activator> activators = store_->settings.activators;
  for (const Activator& a : activators) {
    const InputState* input = a.input.empty() ? nullptr : store_->resolve(a.input);
    const int number = input ? input->number : 0;
    const std::string value = engine_->activators().value(a.event, number);
    if (!value.empty()) activator(a.event, number, value);
  }
}

}  // namespace brv
