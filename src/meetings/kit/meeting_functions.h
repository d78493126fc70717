// The named functions of a meeting client that joins by link: join, leave,
// mute and unmute Brivane, choose an input's participant by name, and show
// or hide the client's manager. Names, help and refusals are the client's:
// "<prefix>JoinMeeting", "<prefix>LeaveMeeting", "<prefix>MuteSelf",
// "<prefix>UnMuteSelf", "<prefix>SelectParticipantByName" and
// "<prefix>ManagerShowHide".
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"
#include "meetings/kit/meeting_setup.h"

namespace brv::meet {

struct MeetingFunctionsConfig {
  std::string prefix;  // "Teams"
  std::string owner;   // "teams"
  std::string client;  // as the help texts name the meeting: "Teams", "MTS Link"
  std::string joinHelp;
  // Refusals read when a call fails: a Value that is no meeting link, and
  // no Value while no link is stored.
  std::function<std::string()> badLink;
  std::function<std::string()> noLink;
  // The input a call acts on; throws when the client has none.
  std::function<std::string(const CallArgs&)> inputOf;
  std::function<QString(const QString&)> normalizeLink;
  std::function<MeetingSetup(const std::string&)> setupOf;
  std::function<void(const MeetingSetup&, bool join)> saveSetup;
  std::function<void()> connect;
  std::function<void()> leave;
  std::function<void(bool mute)> muteSelf;
  // Whether a leave ends or clears anything: a meeting joined, being
  // joined or rejoined, or a failure shown. False while the client idles.
  std::function<bool()> inMeeting;
  // Whether Brivane's microphone is muted in the client's meetings (kept
  // for the next one while none runs).
  std::function<bool()> mutedSelf;
  std::function<void(const std::string& key, const std::string& name)> selectParticipant;
  std::function<void()> showHideManager;
};

// A meeting a remote caller names is held to the address rule of
// app/remote_address.h, as its server is what the client then connects
// to: throws ApiError("Unable to open <link>" and the rule) when the
// link's host names this machine.
void checkRemoteLink(const std::string& function, const QString& link);

// The input of `type` that a call names, else the first input of `type`;
// throws ApiError(`none`) when there is no input of `type`.
std::string meetingInputOf(const CallArgs& args, const std::string& type, const std::string& none);

// One FunctionDef for `owner`.
FunctionDef meetingFunction(const std::string& owner, const std::string& name, const char* category,
                            std::string help, std::vector<std::string> parameters,
                            FunctionHandler handler);
std::vector<FunctionDef> meetingFunctions(const MeetingFunctionsConfig& config);

}  // namespace brv::meet
