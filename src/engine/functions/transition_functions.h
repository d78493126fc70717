// The transition and overlay functions: the four transition buttons, the
// eight stingers and their settings, the overlay channels, direct cut, fade
// to black, Quick Play and the fader.
#pragma once

namespace brv {

// Attaches the handlers to their catalog entries; a second call changes
// nothing.
void registerTransitionFunctions();

}  // namespace brv
