// What the engine asks of the compositor: set-up, its render thread and the
// size of the production pictures. The drawing layer installs the factory of
// the real compositor; until then `Compositor::create` gives one that draws
// nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace brv {

class Compositor {
 public:
  using Factory = std::function<std::unique_ptr<Compositor>()>;

  virtual ~Compositor() = default;

  static std::unique_ptr<Compositor> create();
  static void setFactory(Factory factory);

  // Creates the GPU resources; false with a reason when that fails.
  virtual bool init(std::string* error) = 0;
  // Starts the render thread; a second call does nothing.
  virtual void startThread() = 0;
  // Stops and joins the render thread.
  virtual void stopThread() = 0;
  // Size of the production pictures, applied on the render thread.
  virtual void setOutputSize(int width, int height) = 0;
  virtual bool threadRunning() const = 0;
};

}  // namespace brv
