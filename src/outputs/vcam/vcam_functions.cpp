/*
 * Offers the cameras to the function engine as three calls and reports their state as data and as
 * text lines. Each call finds the Controller, turns its Value into camera indexes and then starts
 * or stops them; the plain start and stop calls first check whether there is anything to change.
 * Cameras are numbered 1-4 for the user and 0-3 inside. A missing controller, a bad Value or a
 * start that fails for the whole selection leaves as ApiError.
 */
#include "outputs/vcam/vcam_functions.h"

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "outputs/vcam/controller.h"
#include "outputs/vcam/v4l2_backend.h"
#include "state/api_error.h"

namespace brv {

namespace vcam {

namespace {

Controller& controller(const std::string& name) {
  Controller* c = Controller::instance();
  // Null before the controller is built and after it is destroyed.
  if (!c) throw ApiError("Function not available: " + name);
  return *c;
}

// Succeeds when at least one camera runs afterwards. With cameras 1 and 3 chosen and only 1
// failing, nothing is thrown and the error stays readable through Controller::error; when none
// starts, the first message is thrown.
void startCameras(Controller& c, const std::vector<int>& cameras) {
  std::string first;
  bool any = false;
  for (int i : cameras) {
    std::string error;
    if (c.start(i, &error))
      any = true;
    else if (first.empty())
      first = error;
  }
  if (!any) throw ApiError(first.empty() ? "Virtual camera not available" : first);
}

// "Brivane Video 2", "Brivane Video 1 and 3", "Brivane Video 1, 2 and 4"
// and whether it is one camera.
std::pair<std::string, bool> cameraNames(const std::vector<int>& cameras) {
  std::string text = "Brivane Video ";
  for (size_t i = 0; i < cameras.size(); ++i)
    text += (i == 0                    ? ""
             : i + 1 == cameras.size() ? " and "
                                       : ", ") +
            std::to_string(cameras[i] + 1);
  return {text, cameras.size() == 1};
}

// "Nothing changed: ..." when every camera of `cameras` already runs
// (`running`) or is already stopped; empty otherwise.
std::string unchanged(Controller& c, const std::vector<int>& cameras, bool running) {
  // One camera in a different state is enough to go ahead.
  for (int i : cameras)
    if (c.running(i) != running) return {};
  const auto [names, one] = cameraNames(cameras);
  return "Nothing changed: " + names + (one ? " is " : " are ") +
         (running ? "already running" : "not running");
}

FunctionDef def(const char* name, const char* help, FunctionHandler run) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = {"Value"};
  d.owner = "vcam";
  d.handler = std::move(run);
  return d;
}

}  // namespace

std::vector<int> selectCameras(const std::string& value, const std::vector<OutputSlot>& slots) {
  // The whole Value but the blanks around it, as the fullscreen outputs'
  // numbers: "2x" names no camera.
  const int n = readWholeValue(value).value_or(0);
  if (n >= 1 && n <= 4) return {n - 1};
  // Reached without a number from 1 to 4: "0", "5" and "2x" are refused here, while an empty Value
  // or one of spaces goes on to the settings.
  if (value.find_first_not_of(' ') != std::string::npos) throw ApiError("Invalid virtual camera (Value = 1 to 4)");
  std::vector<int> cameras;
  for (size_t i = 0; i < 4 && i < slots.size(); ++i)
    if (slots[i].virtualCam) cameras.push_back(static_cast<int>(i));
  // With no camera switched on in the settings, the first one is meant.
  if (cameras.empty()) cameras.push_back(0);
  return cameras;
}

std::vector<FunctionDef> cameraFunctions() {
  return {
      def("StartVirtualCamera",
          "Start a virtual camera. Value = 1-4 (the cameras switched on when empty).",
          [](Engine& engine, const CallArgs& args) {
            Controller& c = controller(args.name);
            const auto cameras = selectCameras(args.value, Store::get().settings.outputs.slots);
            if (const std::string why = unchanged(c, cameras, true); !why.empty())
              return engine.functions().setNothingMatched(why);
            // The selection may include cameras that already run: start returns true for them at
            // once.
            startCameras(c, cameras);
          }),
      def("StopVirtualCamera",
          "Stop a virtual camera. Value = 1-4 (the cameras switched on when empty).",
          [](Engine& engine, const CallArgs& args) {
            Controller& c = controller(args.name);
            const auto cameras = selectCameras(args.value, Store::get().settings.outputs.slots);
            if (const std::string why = unchanged(c, cameras, false); !why.empty())
              return engine.functions().setNothingMatched(why);
            // stop returns at once for a camera that isn't running.
            for (int i : cameras) c.stop(i, true, false);
          }),
      def("StartStopVirtualCamera", "Start or stop a virtual camera. Value = 1-4.",
          [](Engine&, const CallArgs& args) {
            Controller& c = controller(args.name);
            const auto cameras = selectCameras(args.value, Store::get().settings.outputs.slots);
            // One running camera makes the whole selection stop: with 1 and 3 chosen and only 3
            // running, this call stops 3 and the next tries to start both.
            bool anyRunning = false;
            for (int i : cameras) anyRunning = anyRunning || c.running(i);
            if (!anyRunning) return startCameras(c, cameras);
            for (int i : cameras) c.stop(i, true, false);
          }),
  };
}

}  // namespace vcam

VirtualCamStatus virtualCamStatus() {
  VirtualCamStatus s;
  vcam::Controller* c = vcam::Controller::instance();
  std::unique_ptr<vcam::Backend> temporary;
  vcam::Backend* backend = c ? c->backend() : nullptr;
  // Without a controller a backend is made just for this query, so devices and hint can still be
  // shown; it lives until the function returns.
  if (!c) {
    temporary = vcam::createBackend();
    backend = temporary.get();
  }
  if (!backend) {
    s.hint = "Virtual cameras are not supported on this platform.";
    return s;
  }
  s.backend = backend->name();
  s.hint = backend->installHint();
  const auto names = backend->deviceNames();
  for (size_t i = 0; i < 4; ++i) {
    if (i < names.size()) s.devices[i] = names[i];
    // One device found is enough to count as installed, which also keeps the hint out of
    // virtualCameraStatus.
    s.installed = s.installed || !s.devices[i].empty();
    // Only a controller knows what runs and what failed.
    if (c) {
      s.running[i] = c->running(static_cast<int>(i));
      s.errors[i] = c->error(static_cast<int>(i));
    }
  }
  return s;
}

std::vector<std::string> virtualCameraStatus() {
  const VirtualCamStatus s = virtualCamStatus();
  std::vector<std::string> lines = {"Backend: " + s.backend};
  for (size_t i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    std::string line = "Brivane Video " + n + " (Output " + n + "): " + (s.running[i] ? "running" : "stopped");
    // A stopped camera without a device reads "stopped - device not found", followed by its last
    // error if it has one.
    line += s.devices[i].empty() ? " - device not found" : " - " + s.devices[i];
    if (!s.errors[i].empty()) line += " - " + s.errors[i];
    lines.push_back(line);
  }
  if (!s.installed) lines.push_back(s.hint);
  return lines;
}

std::string virtualCameraInstallText(bool install) {
  // Both branches only return text; no command is run here.
  if (install)
    return "The Brivane Video 1-4 cameras are v4l2loopback devices, which only the system administrator can "
           "create. Run as root:\n\n" +
           vcam::loadModuleCommand() +
           "\n\nThe cameras then appear in video-call and streaming applications like any webcam. Without "
           "v4l2loopback, turn on NDI for Output 1 and pick the Brivane source in an NDI receiver.";
  return "The Brivane Video cameras go when the v4l2loopback module is removed. Run as root, with every "
         "application that uses a camera closed:\n\nmodprobe -r v4l2loopback";
}

}  // namespace brv
