// Where the Add Input pages find the machine's devices: the cameras, the
// audio capture devices, the screens and windows and the windows' pictures.
// Each is a slot that tests replace with a fake; the defaults ask the
// capture layer.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sources/capture/camera_choice.h"

namespace brv {

struct DesktopTarget;

struct AudioDeviceChoice {
  std::string name;
  int channels = 2;
};

struct PageDevices {
  static std::function<std::vector<CaptureDeviceInfo>()>& cameras();
  static std::function<std::vector<AudioDeviceChoice>()>& audioInputs();
  static std::function<std::vector<DesktopTarget>(std::string* error)>& desktopTargets();
  // Pictures of windows, scaled to fit `size`; `done` runs once per window
  // (a null picture when it cannot be taken), possibly later.
  static std::function<void(const std::vector<std::uint32_t>& windows, QSize size,
                            std::function<void(std::uint32_t, QImage)> done)>&
  windowPictures();
  // Restores the defaults.
  static void reset();
};

}  // namespace brv
