// Puts the real-time mixer behind the engine's audio engine.
#include "audio/audio_startup.h"

#include "audio/engine/mixer.h"

namespace brv::audio {

void installMixer() {
  AudioEngine::setFactory([] { return std::make_unique<Mixer>(); });
}

}  // namespace brv::audio
