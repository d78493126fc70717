// The named functions of the virtual cameras and their status.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {

struct OutputSlot;

namespace vcam {

// The cameras (0-3) a Value selects: its leading number 1-4 ("2x" is 2);
// for a blank Value every camera whose Output slot has "virtualCam" on,
// else camera 1. Throws ApiError "Invalid virtual camera (Value = 1 to 4)".
std::vector<int> selectCameras(const std::string& value, const std::vector<OutputSlot>& slots);

// "StartVirtualCamera", "StopVirtualCamera" and "StartStopVirtualCamera".
std::vector<FunctionDef> cameraFunctions();

}  // namespace vcam

struct VirtualCamStatus {
  std::string backend = "None";
  bool installed = false;
  std::array<std::string, 4> devices;
  std::array<bool, 4> running{};
  std::array<std::string, 4> errors;
  std::string hint;
};

VirtualCamStatus virtualCamStatus();
// "Backend: ...", one line per camera, and the hint when none is installed.
std::vector<std::string> virtualCameraStatus();
// The text shown for installing (true) or removing the cameras: the command
// the operator runs as root; nothing is run from here.
std::string virtualCameraInstallText(bool install);

}  // namespace brv
