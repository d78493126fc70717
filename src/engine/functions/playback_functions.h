// The playback, mark and list functions: play, pause, restart, loop,
// position and speed; in and out marks; items, list entries and title
// presets; the list's files and its playlist export; the automatic play,
// pause and restart flags; the input's name and the dynamic slots.
#pragma once

namespace brv {

// Attaches their handlers to the catalog entries; a second call changes
// nothing.
void registerPlaybackFunctions();

}  // namespace brv
