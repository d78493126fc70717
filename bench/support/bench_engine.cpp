// The engine a benchmark reaches through Engine::get(): built on first use
// and destroyed at exit, as the application's is.
#include "engine/engine.h"

namespace brv {

Engine& Engine::get() {
  static Engine engine;
  return engine;
}

}  // namespace brv
