// The title and countdown functions: field values, colours, visibility and
// images, the title's presets, its animation, render pause and ticker
// speed, and its countdown.
#pragma once

namespace brv {

// Attaches their handlers to the catalog entries; a second call changes
// nothing.
void registerTitleFunctions();

}  // namespace brv
