// The "Teams" tab of a Teams input's settings window: the meeting status
// and the input's participant, video type, resolution and audio.
#pragma once

#include <string>

class QWidget;

namespace brv::teams {

QWidget* inputTab(const std::string& key);

}  // namespace brv::teams
