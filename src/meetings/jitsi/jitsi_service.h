// The Jitsi service as the rest of the program reaches it: one meeting for
// all inputs of type "Jitsi". It keeps the meeting setup every Jitsi input
// carries, joins, leaves and rejoins, decides for every input which
// participant, stream, sound and card it gets, names inputs after their
// participants, and runs the return feeds while the meeting is connected.
// All functions run on the GUI thread; without a service they read empty.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/jitsi/media_peer.h"
#include "meetings/jitsi/meeting_setup.h"
#include "meetings/kit/meeting_inputs.h"

namespace brv {
class Engine;
}

namespace brv::meet {
class Delivery;
}

namespace brv::jitsi {

// The table between the service and the Jitsi inputs' sources.
meet::Delivery& delivery();

// The return feeds come from `engine`'s pictures and sound. `media`: the
// media side of the meeting's sessions (none: signalling only).
void initService(Engine& engine, MediaPeerFactory media = {});
void shutdownService();
bool serviceRunning();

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

}  // namespace brv::jitsi
