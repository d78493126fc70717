// The submenus of a Teams input's card menu, filled afresh for the clicked
// input every time the menu opens: the shared meeting settings and the
// input's participant, video type, resolution and audio.
#pragma once

#include <string>

class QMenu;

namespace brv::teams {

void meetingSettingsMenu(QMenu* menu, const std::string& key);
void participantMenu(QMenu* menu, const std::string& key);
void videoTypeMenu(QMenu* menu, const std::string& key);
void resolutionMenu(QMenu* menu, const std::string& key);
void audioSourceMenu(QMenu* menu, const std::string& key);

}  // namespace brv::teams
