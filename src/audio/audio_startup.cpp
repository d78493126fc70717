// Puts the real-time mixer behind the engine's audio engine and the sound
// server's modules behind its virtual audio devices.
#include "audio/engine/mixer.h"
#include "audio/pulse/virtual_audio.h"

namespace brv {

namespace {

const bool installed = [] {
  AudioEngine::setFactory([] { return std::make_unique<audio::Mixer>(); });
  vaudio::setDriver({&vaudio::applyDevices, &vaudio::resetDevices});
  return true;
}();

}  // namespace

}  // namespace brv
