// The Teams service as the rest of the program reaches it: one meeting for
// all inputs of type "Teams". It keeps the meeting setup every Teams input
// carries, joins, leaves and rejoins, decides for every input which
// participant stream and card it gets, names inputs after their
// participants, and runs the return feed while the meeting is connected.
// All functions run on the GUI thread; without a service they read empty.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/kit/meeting_inputs.h"
#include "meetings/teams/meeting_setup.h"

namespace brv {
class Engine;
}

namespace brv::meet {
class Delivery;
}

namespace brv::teams {

class MeetingService;

// The table between the service and the Teams inputs' sources.
meet::Delivery& delivery();

// The return feeds come from `engine`'s pictures and sound.
void initService(Engine& engine);
void shutdownService();
bool serviceRunning();
// The running service's meeting, null without a service.
MeetingService* meetingService();

std::vector<std::string> inputKeys();
Status status();
std::vector<Participant> participants();
Participant participantOf(const std::string& key);
std::uint64_t version();
nlohmann::json mediaStats();

using meet::paramsOf;
using meet::selectParticipant;
using meet::setParam;

MeetingSetup setupOf(const std::string& key);
void saveSetup(const MeetingSetup& setup, bool join);
void changeSetup(const std::string& key, const std::function<void(MeetingSetup&)>& edit);

void connectMeeting();
void leaveMeeting();
void muteSelf(bool mute);

}  // namespace brv::teams
