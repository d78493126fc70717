// The capture cards the Add Input dialog's Camera page offers, with their
// choice lists, and the new input one of them becomes. GUI thread.
#pragma once

#include "app/registries/camera_device_registry.h"

namespace brv::dl {

std::vector<CameraDeviceRegistry::Device> deviceOffers();
NewInput newInputOf(const CameraDeviceRegistry::Device& device, const CameraDeviceRegistry::Choices& choices);

}  // namespace brv::dl
