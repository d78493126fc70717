// Start-up hook-up: the engine creates this compositor through its factory,
// the rest of the application finds it through `compositor()`, and the test
// harness through its operations.
#include <atomic>
#include <map>
#include <mutex>

#include "engine/plan/frame_planner.h"
#include "engine/screen_service.h"
#include "render/compositor/compositor.h"
#include "render/compositor/harness_operations.h"
#include "render/gpu/gpu.h"
#include "state/test_hooks.h"

namespace brv::render {

namespace {
std::atomic<Compositor*> current{nullptr};

// Publishes itself for its lifetime.
class AppCompositor : public Compositor {
 public:
  AppCompositor() {
    multiviewGivesWay = true;
    current.store(this);
  }
  ~AppCompositor() override {
    Compositor* self = this;
    current.compare_exchange_strong(self, nullptr);
  }
};
}  // namespace

Compositor* compositor() { return current.load(); }

namespace {

// The device's present targets of the open screens, by screen id (GUI thread).
std::map<int, void*>& screenTargets() {
  static std::map<int, void*> targets;
  return targets;
}

void installScreens() {
  auto& s = screenService();
  s.supported = [] {
    Gpu* device = gpu();
    Compositor* c = compositor();
    return device && c && device->screensSupported() && c->threadRunning();
  };
  s.open = [](void* window, const ViewKind& view, bool limited) {
    Gpu* device = gpu();
    Compositor* c = compositor();
    if (!device || !c) return 0;
    void* target = device->createScreen(window);
    if (!target) return 0;
    const int id = c->addScreen(target, view, limited);
    if (id == 0) {
      device->destroyScreen(target);
      return 0;
    }
    screenTargets()[id] = target;
    return id;
  };
  s.set = [](int id, const ViewKind& view, bool limited) {
    if (Compositor* c = compositor()) c->setScreen(id, view, limited);
  };
  s.resize = [](int id, int width, int height, double scale) {
    const auto it = screenTargets().find(id);
    if (it != screenTargets().end() && gpu()) gpu()->resizeScreen(it->second, width, height, scale);
  };
  s.close = [](int id) {
    const auto it = screenTargets().find(id);
    if (it == screenTargets().end()) return;
    // The present thread ends (releasing its context) before the target goes.
    if (Compositor* c = compositor()) c->removeScreen(id);
    if (Gpu* device = gpu()) device->destroyScreen(it->second);
    screenTargets().erase(it);
  };
}

}  // namespace

void installCompositor(FramePlanner& planner) {
  brv::Compositor::setFactory([] { return std::make_unique<AppCompositor>(); });
  installScreens();
  for (auto& [name, operation] : harnessOperations(&compositor))
    TestOperations::add(name, std::move(operation));
  // A view drawn only on demand (an input, a multiview) is drawn while a
  // harness script watches it. GUI thread.
  TestOperations::add("watchView", [&planner](const QVariantList& a) {
    Compositor* c = compositor();
    if (!c) return QVariant();
    if (const auto view = harnessView(*c, a.value(0).toString())) {
      if (a.value(1).toBool())
        planner.addViewInterest(*view);
      else
        planner.removeViewInterest(*view);
    }
    return QVariant();
  });
}

}  // namespace brv::render
