// The Telemost client as the rest of the program reaches it: the one
// service that keeps the program in one meeting for every Telemost input,
// the setup they share, and the commands that join, leave and mute. GUI
// thread only; without a service the queries answer empty values and the
// commands do nothing.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/kit/meeting_inputs.h"
#include "meetings/telemost/meeting_setup.h"

namespace brv {
class Engine;
}

namespace brv::telemost {

class Goloom;

// Made once; the engine gives the return feeds their compositor and sound.
void initService(Engine* engine = nullptr);
void shutdownService();

std::vector<std::string> inputKeys();
MeetingStatus status();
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
void muteSelf(bool muted);

// The service's session, for tests and the return feeds; null without one.
Goloom* session();

}  // namespace brv::telemost
