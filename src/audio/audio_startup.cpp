// Puts the real-time mixer behind the engine's audio engine and the sound
// server's modules behind its virtual audio devices.
#include "audio/audio_startup.h"

#include "audio/engine/mixer.h"
#include "audio/pulse/virtual_audio.h"

namespace brv::audio {

void installMixer() {
  AudioEngine::setFactory([] { return std::make_unique<Mixer>(); });
  vaudio::setDriver({&vaudio::applyDevices, &vaudio::resetDevices});
}

}  // namespace brv::audio
