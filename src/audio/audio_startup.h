// The real-time mixer as the engine's audio engine. The composition root
// installs it before the engine starts (the engine makes its audio engine
// when it starts, before the modules' init).
#pragma once

namespace brv::audio {

void installMixer();

}  // namespace brv::audio
