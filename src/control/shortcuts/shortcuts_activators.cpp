// Activator feedback: the production's state sent to the MIDI outputs.
#include "app/store.h"
#include "control/shortcuts/activator_feedback.h"
#include "control/shortcuts/shortcuts.h"
#include "engine/engine.h"

namespace brv {

void Shortcuts::activator(const std::string& event, int inputNumber,
                          const std::string& valueText) {
  if (!store_ || !midi_) return;
  // Sending touches no settings, so the list is walked in place.
  for (const Activator& a : store_->settings.activators) {
    if (a.event != event) continue;
    if (!a.input.empty()) {
      const InputState* input = store_->resolve(a.input);
      if ((input ? input->number : -1) != inputNumber) continue;
    }
    const auto messages = activatorMessages(a, valueText);
    std::lock_guard lock(outputMutex_);
    for (const auto& message : messages) midi_->send(message.data(), message.size());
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
