// The switching functions: Cut and the transition effects, choosing the
// Preview, cutting an input to the program, stepping the Preview through the
// list, each input's GO action and the input category shown.
#pragma once

namespace brv {

// Attaches the switching functions' handlers to their catalog entries; a
// second call changes nothing.
void registerSwitchingFunctions();

}  // namespace brv
