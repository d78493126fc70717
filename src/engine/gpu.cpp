#include "engine/gpu.h"

#include <QDebug>
#include <atomic>

namespace brv {

namespace {

// A device for builds and runs without a drawing back end.
class NullGpu : public GpuDevice {
 public:
  bool isMetal() const override { return false; }
  bool makeCurrent() override { return true; }
  void release() override {}
};

// Never destroyed, so the engine may still create devices while statics of
// other files are being torn down.
GpuDevice::Factory& gpuFactory() {
  static auto* f = new GpuDevice::Factory;
  return *f;
}

std::atomic<GpuDevice*> current{nullptr};

}  // namespace

std::unique_ptr<GpuDevice> GpuDevice::create(std::string* error) {
  if (gpuFactory()) return gpuFactory()(error);
  qInfo("GPU: no drawing back end installed; pictures are not drawn");
  return std::make_unique<NullGpu>();
}

void GpuDevice::setFactory(Factory f) { gpuFactory() = std::move(f); }

void setGpuDevice(GpuDevice* device) { current.store(device); }

GpuDevice* gpuDevice() { return current.load(); }

}  // namespace brv
