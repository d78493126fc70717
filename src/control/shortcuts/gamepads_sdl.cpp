// Gamepads through SDL2's game-controller layer, initialised on first use
// without SDL's signal handlers. Controllers are opened as they appear and
// closed when they go.
#include <SDL2/SDL.h>

#include <map>

#include "control/shortcuts/gamepads.h"

namespace brv::gamepad {

namespace {

// SDL reports a trigger as 0 at rest and 32767 fully pulled, so a value above 16384 is just past
// the middle.
constexpr Sint16 kHalfTravel = 16384;

double axis(SDL_GameController* pad, SDL_GameControllerAxis which) {
  return SDL_GameControllerGetAxis(pad, which) / 32767.0;
}

State stateOf(SDL_GameController* pad) {
  // The position in this table is the bit number, so reordering it would change which button a
  // binding means.
  static const SDL_GameControllerButton buttons[] = {
      SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,
      SDL_CONTROLLER_BUTTON_X,         SDL_CONTROLLER_BUTTON_Y,
      SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,
      SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK};
  State state;
  for (int bit = 0; bit < 10; ++bit)
    if (SDL_GameControllerGetButton(pad, buttons[bit])) state.buttons |= 1 << bit;
  if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kHalfTravel)
    state.buttons |= 1 << 10;
  if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kHalfTravel)
    state.buttons |= 1 << 11;
  auto pressed = [&](SDL_GameControllerButton b) {
    return SDL_GameControllerGetButton(pad, b) ? 1.0 : 0.0;
  };
  // Opposite presses cancel to 0, so left and right held together count as no pad direction; right
  // and up give (1, 1), 45 degrees, sector 1.
  const double padX =
      pressed(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) - pressed(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  const double padY =
      pressed(SDL_CONTROLLER_BUTTON_DPAD_UP) - pressed(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  // A pad direction wins; the stick is read only when the pad gives -1.
  state.pad = direction(padX, padY);
  // SDL's stick axes grow downwards.
  if (state.pad < 0)
    state.pad = direction(axis(pad, SDL_CONTROLLER_AXIS_LEFTX), -axis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  return state;
}

// Keeps controllers open between polls and owns their handles until it closes them.
class SdlSource : public Source {
 public:
  ~SdlSource() override {
    // Handles are closed before their subsystem shuts down, and the subsystem is quit only if its
    // start succeeded, as SDL counts starts against quits.
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    if (ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  std::vector<State> poll() override {
    // One attempt only: after a failed start, later polls return an empty list without trying
    // again.
    if (!ready_ && !tried_) {
      tried_ = true;
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      ready_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    if (!ready_) return {};
    SDL_PumpEvents();
    // Button and axis state is read directly, so the queued events are dropped unread instead of
    // piling up.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_GameControllerUpdate();
    // Detached controllers go first, so the loop below does not read a handle whose device is
    // gone.
    for (auto it = pads_.begin(); it != pads_.end();) {
      if (SDL_GameControllerGetAttached(it->second)) {
        ++it;
      } else {
        SDL_GameControllerClose(it->second);
        it = pads_.erase(it);
      }
    }
    std::vector<State> states;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      if (!SDL_IsGameController(i)) continue;
      // The index shifts as devices come and go, while the instance id stays with one connection;
      // hence the id is the map key.
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      auto it = pads_.find(id);
      if (it == pads_.end()) {
        SDL_GameController* pad = SDL_GameControllerOpen(i);
        // A controller that fails to open is left out of this poll and tried again at the next.
        if (!pad) continue;
        it = pads_.emplace(id, pad).first;
      }
      states.push_back(stateOf(it->second));
    }
    return states;
  }

 private:
  bool tried_ = false;
  bool ready_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> pads_;
};

}  // namespace

std::unique_ptr<Source> makeSdlSource() { return std::make_unique<SdlSource>(); }

}  // namespace brv::gamepad
