/*
 * Defines the holder's constructor and destructor where the classes its unique_ptr members own are
 * complete.
 */
#include "engine/engine_devices.h"

#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/gpu.h"

namespace brv {

EngineDevices::EngineDevices() = default;
EngineDevices::~EngineDevices() = default;

void EngineDevices::makeCurrent() const {
  if (gpu) gpu->makeCurrent();
}

}  // namespace brv
