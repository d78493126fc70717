// The GPU device the engine creates at start-up and publishes process-wide.
// The drawing layer installs the factory of its back ends; until one is
// installed, `Gpu::create` gives a device that draws nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace brv {

class Gpu {
 public:
  using Factory = std::function<std::unique_ptr<Gpu>(std::string* error)>;

  virtual ~Gpu() = default;

  // The device chosen by the environment, or none with the reason in `error`.
  static std::unique_ptr<Gpu> create(std::string* error);
  static void setFactory(Factory factory);

  // True when the device draws through Metal; such a device always renders
  // on the compositor's own thread.
  virtual bool drawsThroughMetal() const = 0;
  // Makes the device's context current on the calling thread.
  virtual void makeCurrent() = 0;
  // Frees the device's resources before it is destroyed.
  virtual void release() = 0;
};

// The process-wide device (none before the engine starts and after it stops).
void setGpu(Gpu* device);
Gpu* gpu();

}  // namespace brv
