// The per-input submenus of a meeting input's card: which participant it
// shows, camera or screen share, the resolution asked for, and the
// meeting's mix as its sound. Each writes the input's own params. GUI
// thread only.
#pragma once

#include <string>
#include <vector>

class QMenu;

namespace brv::meet {

// "First Participant", then each distinct name of `names` in order, and a
// stored name nobody in the meeting has, ticked and marked absent.
void participantMenu(QMenu* menu, const std::string& key, const std::vector<std::string>& names);
// Camera, Screen Share or Auto ("data").
void videoTypeMenu(QMenu* menu, const std::string& key);
// The input's "resolution", else `fallback` (the setup's).
void resolutionMenu(QMenu* menu, const std::string& key, const std::string& fallback);
// "Mixed", the one sound a client that sends one mix offers.
void mixedAudioMenu(QMenu* menu, const std::string& key);

}  // namespace brv::meet
