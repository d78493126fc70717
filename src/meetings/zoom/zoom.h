// The Zoom client's public functions: the meeting setup stored in the Zoom
// inputs, the plug-in, the meeting and its lists. Windows, menus, the
// functions and the state route call these, never the service itself; each
// does nothing (or returns an empty value) while there is no service.
// GUI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/zoom/meeting_setup.h"

namespace brv {
class Engine;
}

namespace brv::zoom {

struct Status {
  std::string plugin;  // "", "missing", "starting", "ready" or "error: ..."
  bool installed = false;
  bool sdk = false;
  bool sim = false;
  std::string state = "idle";  // "idle", "joining", "connected", "reconnecting", "failed"
  std::string error;
  std::string meeting;
  std::string topic;
  bool host = false;
  bool permission = false;
  bool mutedSelf = false;
  std::string permissionReason;
  std::string text;  // for people; composed by status()
  // The return picture over the last second, and why it sends fewer than 30
  // a second (empty while it keeps up).
  double returnFps = 0;
  std::string returnNote;
};

struct Participant {
  std::uint32_t id = 0;  // 0: no participant
  std::string name;
  bool host = false;
  bool cohost = false;
  bool me = false;
  bool video = false;
  bool muted = true;
  bool share = false;
  bool talking = false;
  bool hand = false;
};

struct ChatLine {
  std::int64_t ms = 0;
  std::string from;
  std::string text;
  bool mine = false;
  bool isPrivate = false;
};

struct PluginCaps {
  bool installed = false;
  std::string plugin;
  std::string sdk;
};

// ---- the meeting setup and per-input params ----
std::vector<std::string> zoomInputKeys();
MeetingSetup setupOf(const std::string& inputKey);
void saveSetup(const MeetingSetup& setup, bool rejoin);
void changeSetup(const std::string& inputKey, const std::function<void(MeetingSetup&)>& edit);
nlohmann::json paramsOf(const std::string& inputKey);
void setParam(const std::string& inputKey, const std::string& name, const nlohmann::json& value);
void selectParticipant(const std::string& inputKey, const std::string& participantName);

// ---- the plug-in ----
std::string pluginPath();
PluginCaps pluginCaps();
void resetPluginCaps();
void pluginInstalled();
void stopPluginProcess();

// ---- the service ----
void initService(Engine& engine);
void shutdownService();
Status status();
std::vector<Participant> participants();
Participant participantOf(const std::string& inputKey);
std::vector<ChatLine> chat();
std::vector<std::string> languages();
std::uint64_t version();
void connectMeeting();
void leaveMeeting();
void muteSelf(bool on);
void sendChat(const std::string& text);
void requestPermission();

std::string permissionLine(const Status& status, const std::string& capture);
QString permissionHelp(const Status& status, const std::string& capture);

// The restart delay after the n-th loss in a row (n from 0).
int restartDelayMs(int n, bool wasConnected);

}  // namespace brv::zoom
