// The layer functions: switching one layer of an input on or off, binding a
// layer to another input and moving a layer in the list, each under its
// Layer and its MultiViewOverlay name.
#pragma once

namespace brv {

// Attaches their handlers to the catalog entries; a second call changes
// nothing.
void registerLayerFunctions();

}  // namespace brv
