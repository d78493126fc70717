// The one meeting of all MTS Link inputs: link, display name, receive
// resolution and return feed, stored as "meeting" in the params of every
// "MtsLink" input (so it travels with the preset), beside each input's own
// "participant", "data" and "resolution". GUI thread.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/kit/meeting_inputs.h"

namespace brv::mtslink {

using MeetingSetup = meet::MeetingSetup;
using meet::to_json;
void from_json(const nlohmann::json& j, MeetingSetup& s);

using meet::resolutions;
using meet::returnAudios;
using meet::returnVideos;

std::vector<std::string> inputKeys();
MeetingSetup setupOf(const std::string& key);
// Stores the setup in every MTS Link input and applies it to the running
// meeting; with `connect`, joins when not already in that meeting.
void saveSetup(const MeetingSetup& setup, bool connect);
void changeSetup(const std::string& key, const std::function<void(MeetingSetup&)>& edit);
using meet::paramsOf;
using meet::selectParticipant;
using meet::setParam;

}  // namespace brv::mtslink
