// The "Telemost" tab of a Telemost input's settings: the meeting status and
// the participant, video type and resolution the input shows, refreshed
// while it is open.
#pragma once

#include <string>

class QWidget;

namespace brv::telemost {

QWidget* inputTab(const std::string& inputKey);

}  // namespace brv::telemost
