// The one MTS Link meeting of the production: it owns the client, joins the
// meeting of the inputs' setup, rejoins after a close while the meeting is
// wanted, keeps the participant list and decides what every MTS Link input
// shows (participant stream, status card, title). The user interface, the
// functions and the state route use these free functions; each does
// nothing, or answers empty, while there is no service. GUI thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brv {
class AudioEngine;
class Engine;
}  // namespace brv

namespace brv::meet {
struct MeetingSetup;
}

namespace brv::mtslink {

class MtsLink;
using MeetingSetup = meet::MeetingSetup;

struct Status {
  QString state = QStringLiteral("idle");
  QString error;
  QString meeting;
  bool muted = false;
  bool pastVpn = false;
  QString text;
};

struct Participant {
  std::string id;
  std::string name;
  bool video = false;
  bool muted = false;
  bool sharing = false;
  bool speaking = false;
};

struct InputSlot {
  std::string participantId;
  std::string participantName;
  std::string streamKey;
  QString cardKey;
  std::string autoTitle;
};

// The return feed's three paths into the service (the picture hook, the
// sound pump and its tap); empty until the feed installs them.
struct ReturnPaths {
  std::function<void()> start;
  std::function<void()> stop;
  std::function<void()> updateTap;
};
ReturnPaths& returnPaths();

// Creates the service once, with the return feed on the engine's compositor
// and audio engine.
void initService(Engine& engine, AudioEngine* audio);
void shutdownService();
Status status();
std::vector<Participant> participants();
Participant participantOf(const std::string& key);
std::uint64_t version();
nlohmann::json mediaStats();
void connectMeeting();
void leaveMeeting();
void muteSelf(bool mute);
// The live part of saveSetup (name, rate, direct media, return sources).
void applySetup(const MeetingSetup& setup, bool connect);

// What the return feed and tests read of the running service; null without one.
MtsLink* serviceClient();
const MeetingSetup* serviceSetup();
bool serviceMuted();
InputSlot slotOf(const std::string& key);
// The rejoin back-off of the `attempts`-th close.
int rejoinDelayMs(unsigned attempts);

}  // namespace brv::mtslink
