// The audio mixer in a window of its own, as its pin button detaches it.
#pragma once

namespace brv {

class Engine;

// A new "Audio Mixer" window with the mixer panel; closes the main window's
// bottom panel so the mixer is not shown twice.
void openAudioMixerWindow(Engine& engine);

}  // namespace brv
