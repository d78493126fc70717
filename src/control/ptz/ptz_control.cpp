/*
 * Routes each PTZ call to the protocol of the addressed camera and keeps the virtual inputs that
 * stand for its positions. A virtual input holds its camera's key and a preset number; calls on it
 * are redirected to that camera. Storing and recalling first try a memory command over the
 * network, and when presetCommand returns false the picture position is copied between the two
 * inputs instead. Input references point into the store's production, so values needed across a
 * store change are copied out beforehand.
 */
#include "control/ptz/ptz_control.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "control/ptz/panasonic.h"
#include "control/ptz/visca.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/input_kinds.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::ptz {

namespace {

bool isVirtual(const InputState& input) { return input.ptz && !input.ptz->camera.empty(); }

}  // namespace

double callSpeed(const std::string& value, const InputState& target) {
  double speed =
      value.empty() ? (target.ptz ? target.ptz->speed : 0.5) : requireValueNumber(value, 0);
  // The finite test comes first because a NaN or infinite speed must not reach the protocols; both
  // become 0.5, as do 0 and negative speeds.
  return std::isfinite(speed) && speed > 0 ? speed : 0.5;
}

Control::Control(Store& store, Engine& engine)
    : store_(store),
      engine_(engine),
      digital_(store),
      tally_(store, [&engine]() -> const std::set<std::string>& {
        // The tally gets a callable rather than the set itself, so each update asks the switcher
        // for the program keys of that moment.
        return engine.switcher().programTally();
      }) {}

bool Control::handleFunction(const std::string& name, const FunctionCall& call) {
  if (name.rfind("PTZ", 0) != 0) return false;
  const std::string reference = call.input();
  InputState* found =
      reference.empty() ? engine_.resolve("", true) : engine_.resolve(reference, false);
  if (!found) return false;

  if (name == "PTZCreateVirtualInput") {
    createVirtual(*found);
    return true;
  }
  if (name == "PTZMoveToVirtualInputPosition") {
    moveToVirtual(*found);
    return true;
  }
  if (name == "PTZUpdateVirtualInput") {
    updateVirtual(*found);
    return true;
  }
  if (name == "PTZMoveToVirtualInputPositionByIndex") {
    // The call may name the camera or one of its virtual inputs; both lead to the same camera key
    // and so to the same numbering.
    const std::string cameraKey = isVirtual(*found) ? found->ptz->camera : found->key;
    // Positions count from 1 in the order of the production's inputs. Limiting before the cast
    // turns 0 or a negative number into 1 and keeps a huge one within int.
    const int n = static_cast<int>(std::clamp(requireValueNumber(call.value(), 0), 1.0, 1e9));
    int seen = 0;
    for (const InputState& in : std::as_const(store_.production.inputs)) {
      // The counter rises only for virtual inputs of this camera, because the tests before it cut
      // the expression short. With n = 2 the first match makes seen 1 and is passed over; the
      // second makes it 2 and is used.
      if (!in.ptz || in.ptz->camera != cameraKey || ++seen < n) continue;
      moveToVirtual(in);
      return true;
    }
    throw ApiError("PTZ: the camera has no virtual input " + std::to_string(n));
  }

  const InputState* target = found;
  // If the camera no longer exists, the virtual input stays the target and its own PTZ settings
  // choose the protocol and address.
  if (isVirtual(*found))
    if (const InputState* camera = std::as_const(store_).input(found->ptz->camera)) target = camera;
  const Target where = targetOf(*target);
  if (name == "PTZMemoryRecall" || name == "PTZMemorySet")
    return memoryFunction(*target, where.protocol, name);
  const double speed = callSpeed(call.value(), *target);
  switch (where.protocol) {
    case Protocol::ViscaUdp:
    case Protocol::ViscaIp:
      if (where.host.empty()) throw ApiError(kNoAddress);
      // The -1 says that no preset belongs to this call; memory functions have already left
      // through memoryFunction.
      return visca(where.host, where.port, where.protocol == Protocol::ViscaIp, name, speed, -1);
    case Protocol::Panasonic:
      if (where.host.empty()) throw ApiError(kNoAddress);
      return panasonic(where, name, -1, speed);
    case Protocol::Digital:
      // Asked before run, so that a call without effect is answered with its reason. It still
      // returns true, because the call was for this module and is finished.
      if (const std::string why = digital_.unchanged(*target, name); !why.empty()) {
        engine_.functions().setNothingMatched("Nothing changed: " + inputInAnswer(*target) +
                                              " has digital PTZ" + why);
        return true;
      }
      return digital_.run(*target, name, speed);
    case Protocol::None:
      break;
  }
  return false;
}

bool Control::memoryFunction(const InputState& camera, Protocol protocol, const std::string& name) {
  switch (protocol) {
    case Protocol::ViscaUdp:
    case Protocol::ViscaIp:
    case Protocol::Panasonic:
      // A camera memory is recalled or stored by the virtual inputs of the
      // camera, which carry the memory number; the name alone carries none.
      throw ApiError(name + " is not taken by name: " + inputInAnswer(camera) +
                     "'s camera memories are recalled through its virtual inputs");
    case Protocol::Digital:
      engine_.functions().setNothingMatched("Nothing changed: " + inputInAnswer(camera) +
                                            " has digital PTZ, which keeps no camera memories");
      return true;
    case Protocol::None:
      return false;
  }
  return false;
}

bool Control::presetCommand(const InputState& camera, const std::string& function, int preset) {
  const Target where = targetOf(camera);
  switch (where.protocol) {
    case Protocol::ViscaUdp:
    case Protocol::ViscaIp:
      if (where.host.empty()) throw ApiError(kNoAddress);
      // Memory commands take no speed from the caller, so a fixed 0.5 fills the parameter.
      return visca(where.host, where.port, where.protocol == Protocol::ViscaIp, function, 0.5,
                   preset);
    case Protocol::Panasonic:
      if (where.host.empty()) throw ApiError(kNoAddress);
      return panasonic(where, function, preset, 0.5);
    default:
      // False tells updateVirtual and moveToVirtual that no camera memory is involved and that
      // they must copy the picture position themselves.
      return false;
  }
}

void Control::createVirtual(const InputState& camera) {
  // One above the highest preset this camera's virtual inputs already use.
  int slot = 0;
  // Presets 0 and 2 in use give slot 3: gaps are not refilled. A camera without virtual inputs
  // starts at 0.
  for (const InputState& in : std::as_const(store_.production.inputs))
    if (in.ptz && in.ptz->camera == camera.key) slot = std::max(slot, in.ptz->preset + 1);
  // Runs before the duplicate is made, so a missing camera address throws while the production is
  // still unchanged. The result is not needed: without a network protocol the virtual input is
  // created all the same.
  presetCommand(camera, "PTZMemorySet", slot);

  const std::string cameraKey = camera.key;  // `camera` lives in the production changed below
  const std::string title = camera.title;
  engine_.inputList().duplicate(cameraKey);
  if (store_.production.inputs.empty()) return;
  // The duplicate is looked for at the end of the list and remembered by key, since pointers into
  // the list are only taken inside the update below.
  const std::string newKey = store_.production.inputs.back().key;
  store_.update(
      [&](ProductionState& production) {
        InputState* created = nullptr;
        const InputState* cam = nullptr;
        for (InputState& in : production.inputs) {
          if (in.key == newKey) created = &in;
          if (in.key == cameraKey) cam = &in;
        }
        // The last check keeps a camera that is itself the last input from becoming its own
        // virtual input.
        if (!created || !cam || created == cam) return;
        // The virtual input starts from the camera's PTZ settings, such as device type and
        // address, and then gets its own camera key and preset. Titles count from 1, so slot 0 is
        // named "Position 1".
        PtzState settings = cam->ptz.value_or(PtzState{});
        settings.camera = cameraKey;
        settings.preset = slot;
        created->ptz = settings;
        created->title = title + " - Position " + std::to_string(slot + 1);
      },
      true);
}

// The returned reference points into the store, so callers take what they need from it before they
// change the production.
const InputState& Control::cameraOf(const InputState& virtualInput) {
  if (!isVirtual(virtualInput))
    throw ApiError("Not a PTZ virtual input (create one with PTZCreateVirtualInput)");
  const InputState* camera = std::as_const(store_).input(virtualInput.ptz->camera);
  if (!camera) throw ApiError("The camera of this PTZ virtual input was removed");
  return *camera;
}

void Control::updateVirtual(const InputState& virtualInput) {
  const InputState& camera = cameraOf(virtualInput);
  // When the command was issued the camera's memory holds the position under the same preset
  // number, and the virtual input itself needs no change.
  if (presetCommand(camera, "PTZMemorySet", virtualInput.ptz->preset)) return;
  const Position position = camera.positionMain;
  store_.updateInput(
      virtualInput.key, [&](InputState& in) { in.positionMain = position; }, true);
}

void Control::moveToVirtual(const InputState& virtualInput) {
  const InputState& camera = cameraOf(virtualInput);
  if (presetCommand(camera, "PTZMemoryRecall", virtualInput.ptz->preset)) return;
  // Copied before the update, because the virtual input lives in the production that is about to
  // change.
  const Position position = virtualInput.positionMain;
  store_.updateInput(
      camera.key, [&](InputState& in) { in.positionMain = position; }, true);
}

void Control::recallOnPreview() {
  const std::string preview = store_.production.preview.value_or(std::string());
  // The key is recorded before any other test, so each Preview change gets one attempt. Later
  // store changes with the same Preview do nothing, even if the recall was skipped or failed, and
  // a store change made by the recall itself does not start another.
  if (preview == previewKey_) return;
  previewKey_ = preview;
  const InputState* input = std::as_const(store_).input(preview);
  if (!input || !isVirtual(*input)) return;
  if (engine_.switcher().programTally().count(input->ptz->camera)) return;  // on air
  const InputState* camera = std::as_const(store_).input(input->ptz->camera);
  if (!camera || targetOf(*camera).protocol == Protocol::Digital) return;
  // This runs on a store change, not on a call that could be answered with the error, so a missing
  // address is only logged.
  try {
    moveToVirtual(*input);
  } catch (const ApiError& e) {
    qWarning("PTZ: %s", e.what());
  }
}

}  // namespace brv::ptz
