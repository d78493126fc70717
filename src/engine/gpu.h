// What the engine asks of the GPU device: creation at start-up, its thread
// and its release at shutdown. The drawing layer derives the full device
// from this class and installs the factory of its back ends; until one is
// installed, `GpuDevice::create` gives a device that draws nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace brv {

class GpuDevice {
 public:
  using Factory = std::function<std::unique_ptr<GpuDevice>(std::string* error)>;

  virtual ~GpuDevice() = default;

  // The device chosen by the environment, or none with the reason in `error`.
  static std::unique_ptr<GpuDevice> create(std::string* error);
  static void setFactory(Factory factory);

  // True when the device draws through Metal; such a device always renders
  // on the compositor's own thread.
  virtual bool isMetal() const = 0;
  // Makes the device usable on the calling thread; false without a device.
  virtual bool makeCurrent() = 0;
  // Frees the device's resources before it is destroyed.
  virtual void release() = 0;
  // True when the device rasterises on the processors (Mesa's llvmpipe and
  // the like), not on a GPU.
  virtual bool software() const { return false; }
};

// The process-wide device (none before the engine starts and after it stops).
void setGpuDevice(GpuDevice* device);
GpuDevice* gpuDevice();

}  // namespace brv
