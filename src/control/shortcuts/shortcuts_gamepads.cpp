// The gamepad side of the shortcut service: the 30 ms poll and the
// bindings of buttons and directions.
#include "app/edit_authors.h"
#include "app/store.h"
#include "control/shortcuts/shortcuts.h"

namespace brv {

namespace {

// The button number of a "JoystickButton..." binding: a first extraKeys
// text of digits only, else `button`, else 0. A number too long for an int
// is no button.
int bindingButton(const Shortcut& s) {
  if (!s.extraKeys.empty() && !s.extraKeys.front().empty()) {
    const std::string& text = s.extraKeys.front();
    bool digits = true;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) {
      if (text.size() > 9) return -1;
      return std::stoi(text);
    }
  }
  return s.button.value_or(0);
}

}  // namespace

void Shortcuts::pollGamepads() {
  if (!gamepads_) return;
  const std::vector<gamepad::State> states = gamepads_->poll();
  buttonStates_.resize(states.size(), 0);
  padStates_.resize(states.size(), -1);
  for (std::size_t i = 0; i < states.size(); ++i) {
    const int was = buttonStates_[i];
    const int now = states[i].buttons;
    for (int bit = 0; bit < 32; ++bit) {
      const unsigned mask = 1u << bit;
      if ((static_cast<unsigned>(was) ^ static_cast<unsigned>(now)) & mask)
        gamepadButton(bit, (static_cast<unsigned>(now) & mask) != 0);
    }
    buttonStates_[i] = now;
    if (states[i].pad != padStates_[i]) {
      padStates_[i] = states[i].pad;
      gamepadPad(states[i].pad);
    }
  }
}

void Shortcuts::gamepadButton(int button, bool pressed) {
  const OperatorEdits operatorsHand;
  if (keyCapture) {
    if (pressed) {
      KeyCapture capture = keyCapture;
      capture("JoystickButtonDown:" + std::to_string(button), {});
    }
    return;
  }
  if (modalActive() || !controlSurface()) return;
  const std::string name = pressed ? "JoystickButtonDown" : "JoystickButtonUp";
  const std::vector<Shortcut> shortcuts = store_->settings.shortcuts;
  for (const Shortcut& s : shortcuts)
    if (!s.disabled && s.key == name && bindingButton(s) == button) run(s, "");
}

void Shortcuts::gamepadPad(int direction) {
  const OperatorEdits operatorsHand;
  const std::string name = "JoystickPad" + gamepad::directionName(direction);
  if (keyCapture) {
    if (direction >= 0 && direction < 8) {
      KeyCapture capture = keyCapture;
      capture(name, {});
    }
    return;
  }
  if (modalActive() || !controlSurface()) return;
  trigger(name, {});
}

}  // namespace brv
