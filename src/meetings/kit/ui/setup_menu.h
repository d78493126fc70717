// The "Meeting Settings" submenu of a meeting input's card: Your Name…,
// the return video and audio sources, the resolution of new inputs, and
// the VPN and black-card switches, each changing the shared setup. GUI
// thread only.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "meetings/kit/meeting_setup.h"

class QMenu;

namespace brv::meet {

// Changes the setup that the input `key` carries.
using SetupChange =
    std::function<void(const std::string& key, const std::function<void(MeetingSetup&)>& edit)>;

// `client` titles the name prompt ("Teams").
void meetingSettingsMenu(QMenu* menu, const std::string& key, const QString& client,
                         const MeetingSetup& setup, const SetupChange& change);

}  // namespace brv::meet
