// Start-up hook-up: the engine creates this compositor through its factory,
// the rest of the application finds it through `compositor()`, and the test
// harness through its operations.
#include <atomic>

#include "engine/engine.h"
#include "render/compositor/compositor.h"
#include "render/compositor/harness_operations.h"
#include "state/test_hooks.h"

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
  for (auto& [name, operation] : harnessOperations(&compositor))
    TestOperations::add(name, std::move(operation));
  // A view drawn only on demand (an input, a multiview) is drawn while a
  // harness script watches it. GUI thread.
  TestOperations::add("watchView", [](const QVariantList& a) {
    Compositor* c = compositor();
    if (!c) return QVariant();
    if (const auto view = harnessView(*c, a.value(0).toString())) {
      if (a.value(1).toBool())
        Engine::get().planner().addViewInterest(*view);
      else
        Engine::get().planner().removeViewInterest(*view);
    }
    return QVariant();
  });
}

}  // namespace brv::render
