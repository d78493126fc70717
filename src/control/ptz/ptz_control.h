// PTZ control of the production's inputs: the PTZ functions routed to each
// camera's protocol (VISCA, Panasonic HTTP or digital PTZ), the PTZ virtual
// inputs that stand for stored camera positions, the recall of a virtual
// input's position when it comes to the Preview, and the camera tally.
#pragma once

#include <memory>
#include <string>

#include "control/ptz/digital_ptz.h"
#include "control/ptz/ptz_tally.h"
#include "control/ptz/ptz_target.h"
#include "state/function_call.h"

namespace brv {
class Engine;
class Store;
struct InputState;
}  // namespace brv

namespace brv::ptz {

class Control {
 public:
  Control(Store& store, Engine& engine);

  // The call hook: true when the call was carried out; false when it is
  // not for this module (not a "PTZ" name, no input, an NDI camera, a name
  // the camera's protocol does not know). Failures throw ApiError.
  bool handleFunction(const std::string& name, const FunctionCall& call);

  // Sends a memory command over the camera's network protocol; false for
  // cameras without one.
  bool presetCommand(const InputState& camera, const std::string& function, int preset);
  // A new PTZ virtual input of the camera at its current position.
  void createVirtual(const InputState& camera);
  // Stores the camera's current position as the virtual input's.
  void updateVirtual(const InputState& virtualInput);
  // Moves the camera to the virtual input's position.
  void moveToVirtual(const InputState& virtualInput);
  // On every store change: a PTZ virtual input that just became the
  // Preview moves its camera, unless the camera is on air or digital.
  void recallOnPreview();

  Digital& digital() { return digital_; }
  Tally& tally() { return tally_; }

 private:
  // "PTZMemoryRecall" or "PTZMemorySet" called by name: a camera's are
  // refused with where its memories are recalled (its virtual inputs),
  // digital PTZ answers that it keeps none; false for an input without a
  // camera.
  bool memoryFunction(const InputState& camera, Protocol protocol, const std::string& name);
  // The camera of a virtual input; throws the virtual-input errors.
  const InputState& cameraOf(const InputState& virtualInput);

  Store& store_;
  Engine& engine_;
  Digital digital_;
  Tally tally_;
  std::string previewKey_;
};

// The speed of a call: the leading number of Value when given, else the
// input's PTZ speed; 0 or less, or no finite number, is 0.5.
double callSpeed(const std::string& value, const InputState& target);

}  // namespace brv::ptz
