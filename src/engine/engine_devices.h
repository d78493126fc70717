// The machinery the engine brings up at start-up and takes down at shutdown:
// the GPU device, the compositor and the audio engine. The services read
// them through this holder; each is null before start-up and after shutdown.
#pragma once

#include <memory>

namespace brv {

class AudioEngine;
class Compositor;
class GpuDevice;

struct EngineDevices {
  EngineDevices();
  ~EngineDevices();
  EngineDevices(const EngineDevices&) = delete;
  EngineDevices& operator=(const EngineDevices&) = delete;

  // Makes the GPU context current on the calling thread.
  void makeCurrent() const;

  // Destroyed in reverse: the audio engine, the compositor, the device.
  std::unique_ptr<GpuDevice> gpu;
  std::unique_ptr<Compositor> compositor;
  std::unique_ptr<AudioEngine> audio;
};

}  // namespace brv
