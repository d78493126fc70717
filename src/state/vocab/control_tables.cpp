/*
 * Supplies the fixed word lists for audio routing, input actions and triggers. Each function owns
 * its list as a local static and returns a reference that stays valid until static destruction at
 * exit. The constexpr tables in the header store only the functions' addresses, so they can exist
 * before the lists are built. The initialiser at the end calls each function once; a list added
 * here needs a call there too to be built at the start.
 */
#include "state/vocab/control_tables.h"

namespace brv::vocab {

// The order matters: the header promises master first.
const std::vector<std::string>& audioBuses() {
  static const std::vector<std::string> list{"M", "A", "B", "C", "D", "E", "F", "G"};
  return list;
}

// Single buses are spelled differently from audioBuses: "BusA" here against "A" there, and
// "Master" against "M", so the strings of the two lists cannot be compared directly. Not every
// combination of letters is present; "AC", for example, is not.
const std::vector<std::string>& outputAudioChannels() {
  static const std::vector<std::string> list{"Master", "BusA", "BusB", "BusC", "BusD", "BusE",
                                             "BusF",   "BusG", "MA",   "MAB",  "MABC", "MABCDEFG",
                                             "AB",     "CD",   "ABCD", "DE",   "FG",   "DEFG"};
  return list;
}

// Differs from goActions by offering the eight overlays and lacking "Shortcut".
const std::vector<std::string>& mouseClickActions() {
  static const std::vector<std::string> list{
      "Preview",     "Cut",         "QuickPlay",   "Overlay1", "Overlay2", "Overlay3",
      "Overlay4",    "Overlay5",    "Overlay6",    "Overlay7", "Overlay8", "Transition1",
      "Transition2", "Transition3", "Transition4", "Nothing"};
  return list;
}

const std::vector<std::string>& goActions() {
  static const std::vector<std::string> list{"Preview",     "Cut",         "QuickPlay",
                                             "Transition1", "Transition2", "Transition3",
                                             "Transition4", "Shortcut",    "Nothing"};
  return list;
}

// The meter events exist for three fixed names, DB6, DB12 and DB18; the level is part of the name,
// not a separate value.
const std::vector<std::string>& triggerEvents() {
  static const std::vector<std::string> list{"OnCompletion",
                                             "OnTransitionIn",
                                             "OnTransitionOut",
                                             "OnOverlayIn",
                                             "OnOverlayOut",
                                             "OnAudioMeterDB6",
                                             "OnAudioMeterDB12",
                                             "OnAudioMeterDB18",
                                             "OnCountdownCompleted",
                                             "OnCountdownTime",
                                             "OnCountdownRemaining",
                                             "OnCallConnected",
                                             "OnCallDisconnected",
                                             "OnZoomActiveSpeaker",
                                             "OnZoomActiveSpeakerWhileInOutput",
                                             "OnZoomActiveSpeakerSelf",
                                             "OnPlaybackTime",
                                             "OnPlaybackRemaining",
                                             "OnReplayEventsCompleted"};
  return list;
}

namespace {
// The tables are built before main runs, so no thread ever builds them late.
[[maybe_unused]] const bool builtAtStart =
    (audioBuses(), outputAudioChannels(), mouseClickActions(), goActions(), triggerEvents(), true);
}  // namespace

}  // namespace brv::vocab
