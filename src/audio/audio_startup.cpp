// Puts the real-time mixer behind the engine's audio engine.
#include "audio/engine/mixer.h"

namespace brv {

namespace {

const bool installed = [] {
  AudioEngine::setFactory([] { return std::make_unique<audio::Mixer>(); });
  return true;
}();

}  // namespace

}  // namespace brv
