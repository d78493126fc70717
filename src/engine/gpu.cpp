#include "engine/gpu.h"

#include <QDebug>
#include <atomic>

namespace brv {

namespace {

// A device for builds and runs without a drawing back end.
class NullGpu : public Gpu {
 public:
  bool drawsThroughMetal() const override { return false; }
  void makeCurrent() override {}
  void release() override {}
};

// Never destroyed, so the engine may still create devices while statics of
// other files are being torn down.
Gpu::Factory& factory() {
  static auto* f = new Gpu::Factory;
  return *f;
}

std::atomic<Gpu*> current{nullptr};

}  // namespace

std::unique_ptr<Gpu> Gpu::create(std::string* error) {
  if (factory()) return factory()(error);
  qInfo("GPU: no drawing back end installed; pictures are not drawn");
  return std::make_unique<NullGpu>();
}

void Gpu::setFactory(Factory f) { factory() = std::move(f); }

void setGpu(Gpu* device) { current.store(device); }

Gpu* gpu() { return current.load(); }

}  // namespace brv
