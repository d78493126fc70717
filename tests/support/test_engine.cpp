// The engine a test reaches through Engine::get(): built on first use and
// destroyed at exit, as the application's is. Tests that need a fresh one
// build their own.
#include "engine/engine.h"

namespace brv {

Engine& Engine::get() {
  static Engine engine;
  return engine;
}

}  // namespace brv
