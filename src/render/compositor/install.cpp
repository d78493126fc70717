// Start-up hook-up: the engine creates this compositor through its factory,
// and the rest of the application finds it through `compositor()`.
#include <atomic>

#include "render/compositor/compositor.h"

namespace brv::render {

namespace {
std::atomic<Compositor*> current{nullptr};

// Publishes itself for its lifetime.
class AppCompositor : public Compositor {
 public:
  AppCompositor() { current.store(this); }
  ~AppCompositor() override {
    Compositor* self = this;
    current.compare_exchange_strong(self, nullptr);
  }
};
}  // namespace

Compositor* compositor() { return current.load(); }

void installCompositor() {
  brv::Compositor::setFactory([] { return std::make_unique<AppCompositor>(); });
}

}  // namespace brv::render
