/*
 * Decides whether a function name is one the replay can run, and holds three process-wide
 * registries that other code can extend. Each registry is a function-local static handed out by
 * reference, so it is built on first use, whatever the order in which callers reach it. The name
 * check reads the extra names at the moment of the call, so they must be registered before a
 * caller filters with it, as registerParts does.
 */
#include "show/replay/replay_names.h"

#include <regex>
#include <set>

#include "show/replay/replay_function_ops.h"

namespace brv {

std::set<std::string>& replayOpNames() {
  static std::set<std::string> names;
  return names;
}

bool replayNameBuilt(const std::string& name) {
  static const std::set<std::string> names{
      "ReplayPlayLastEvent", "ReplayPlaySelectedEvent", "ReplayPlayAllEvents", "ReplayPlayEvent",
      "ReplayPlayEventsByID", "ReplayPlayLastEventToOutput", "ReplayPlaySelectedEventToOutput",
      "ReplayPlayAllEventsToOutput", "ReplayPlayEventToOutput", "ReplayPlayEventsByIDToOutput",
      "ReplayMarkIn", "ReplayMarkInRecorded", "ReplayMarkInLive", "ReplayMarkInRecordedNow",
      "ReplayMarkOut", "ReplayMarkCancel", "ReplayMarkInOut", "ReplayMarkInOutLive",
      "ReplayMarkInOutRecorded", "ReplayMarkInOutLiveFuture", "ReplayPlay", "ReplayPlayForward",
      "ReplayPlayBackward", "ReplayPause", "ReplayPlayPause", "ReplayChangeDirection",
      "ReplaySetDirectionForward", "ReplaySetDirectionBackward", "ReplayLive", "ReplayRecorded",
      "ReplayLiveToggle", "ReplayJumpToNow", "ReplaySetSpeed", "SetRateSlowMotion",
      "ReplayChangeSpeed", "ReplayFastForward", "ReplayFastBackward", "ReplayJumpFrames",
      "ReplayJumpFramesFastOn", "ReplayJumpFramesFastOff", "ReplayJumpToSelectedInPoint",
      "ReplayJumpToSelectedOutPoint", "ReplaySetTimecode", "ReplaySetChannelAToBTimecode",
      "ReplaySetChannelAToBTimecodeAndCamera", "ReplaySetChannelBToATimecode",
      "ReplaySetChannelBToATimecodeAndCamera", "ReplaySwapChannels", "ReplaySelectChannelA",
      "ReplaySelectChannelB", "ReplaySelectChannelAB", "ReplayStopEvents", "ReplayPlayNext",
      "ReplayPlayPrevious", "ReplaySelectFirstEvent", "ReplaySelectLastEvent",
      "ReplaySelectNextEvent", "ReplaySelectPreviousEvent", "ReplayScrollSelectedEvent",
      "ReplaySelectAllEvents", "ReplayStartRecording", "ReplayStopRecording",
      "ReplayStartStopRecording", "ReplayQuadModeOn", "ReplayQuadModeOff", "ReplayToggleQuadMode",
      "ReplayShowHide", "ReplayDeleteLastEvent", "ReplayDeleteSelectedEvent"};
  // The whole name must match: "ReplayCamera3", "ReplayBCamera16" and "ReplaySelectEvents12" pass,
  // while "ReplayCamera17", "ReplayCamera0" and "ReplaySelectEvents" without digits do not.
  static const std::regex numbered("Replay([A-D]?)Camera(1[0-6]|[1-9])|ReplaySelectEvents(\\d+)");
  // The two set lookups come first, so the regular expression runs only for names found in
  // neither.
  return names.count(name) > 0 || replayOpNames().count(name) > 0 ||
         std::regex_match(name, numbered);
}

std::vector<std::function<void(ReplayEngine&)>>& replayStopHooks() {
  static std::vector<std::function<void(ReplayEngine&)>> hooks;
  return hooks;
}

std::vector<ReplayFunctionOp>& replayFunctionOps() {
  static std::vector<ReplayFunctionOp> ops;
  return ops;
}

}  // namespace brv
