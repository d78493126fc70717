#include "engine/compositor.h"

namespace brv {

namespace {

class NullCompositor : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override { running_ = true; }
  void stopThread() override { running_ = false; }
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return running_; }

 private:
  bool running_ = false;
};

Compositor::Factory& compositorFactory() {
  // Never deleted, so the factory stays usable while other static objects are destroyed at exit.
  static auto* f = new Compositor::Factory;
  return *f;
}

}  // namespace

std::unique_ptr<Compositor> Compositor::create() {
  if (compositorFactory()) return compositorFactory()();
  return std::make_unique<NullCompositor>();
}

void Compositor::setFactory(Factory f) { compositorFactory() = std::move(f); }

}  // namespace brv
