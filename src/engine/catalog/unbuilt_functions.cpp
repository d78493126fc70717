/*
 * Sorts a function name into the answer it gets while nothing runs it, and words that answer.
 * unbuiltModuleAnswer tries two single names, then the two sets of exact names, then the prefixes,
 * and the first hit decides. notBuiltMessage turns the resulting value into text without
 * consulting the tables. The sets are built on first use and never change afterwards.
 */
#include "engine/catalog/unbuilt_functions.h"

#include <set>

namespace brv {

namespace {

using A = NotBuiltAnswer;

// Letter case counts, and a name equal to the prefix passes, so "NDI" alone belongs to the "NDI"
// family.
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Exact names of the outputs, recording, streaming, presets, windows and
// call modules; they answer "Function not available".
const std::set<std::string>& moduleNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> n{"Fullscreen",
                            "FullscreenOn",
                            "FullscreenOff",
                            "Snapshot",
                            "SnapshotInput",
                            "WriteDurationToRecordingLog",
                            "OpenPreset",
                            "SavePreset",
                            "LastPreset",
                            "NextPlayListEntry",
                            "PreviousPlayListEntry",
                            "SelectPlayList",
                            "CallManagerShowHide",
                            "AudioMixerShowHide",
                            "TransitionPanelShowHide",
                            "ListShowHide",
                            "InputPreviewShow",
                            "InputPreviewHide",
                            "InputPreviewShowHide"};
    // Three verbs times nine objects give 27 names, such as "StartStopSRTOutput". They need
    // entries of their own because the prefix search looks only at the start of a name:
    // "StartNDIOutput" does not begin with "NDI".
    for (const char* verb : {"Start", "Stop", "StartStop"})
      for (const char* what : {"Recording", "Streaming", "External", "ZiredAvazoz", "SRTOutput",
                               "NDIOutput", "OMTOutput", "VirtualCamera", "PlayList"})
        n.insert(std::string(verb) + what);
    // Gives "SetOutput2" to "SetOutput8" and the named outputs. "SetOutput1" is not in the set,
    // and no prefix fits it, so it gets no answer from this table.
    for (const char* output : {"2", "3", "4", "5", "6", "7", "8", "External2", "Fullscreen",
                               "Fullscreen2", "Fullscreen3", "Fullscreen4"})
      n.insert(std::string("SetOutput") + output);
    for (const char* setting : {"SetKey", "SetURL", "SetUsername", "SetPassword"})
      n.insert(std::string("Streaming") + setting);
    return n;
  }();
  return names;
}

// Kept apart from moduleNames because these names get an answer of their own. They match whole,
// not by prefix, so another name starting with "Zoom" ends at nullopt.
const std::set<std::string>& zoomNames() {
  static const std::set<std::string> names{
      "ZoomJoinMeeting", "ZoomMuteSelf",        "ZoomUnMuteSelf", "ZoomSelectParticipantByName",
      "ZoomLeaveMeeting", "ZoomManagerShowHide"};
  return names;
}

// No prefix in the table begins another, so at most one row fits a name and the order of the rows
// is free. Adding an overlapping prefix would make the order matter, the longer one having to come
// first.
struct Family {
  const char* prefix;
  NotBuiltAnswer answer;
};

// Families of names owned by one module each, by prefix.
constexpr Family kFamilies[] = {
    {"Script", A::NotAvailable},     {"DataSource", A::NotAvailable}, {"Replay", A::NotAvailable},
    {"Browser", A::NeedsBrowser},    {"NDI", A::NeedsNdiInput},
    {"OMT", A::NeedsOmtInput},       {"VideoDelay", A::Ignored},
};

}  // namespace

std::optional<NotBuiltAnswer> unbuiltModuleAnswer(const std::string& name) {
  // "SaveVideoDelay" has to be named here because the "VideoDelay" row only catches names that
  // begin with that text.
  if (name == "SendKeys" || name == "SaveVideoDelay") return A::Ignored;
  if (zoomNames().count(name)) return A::ZoomMissing;
  if (moduleNames().count(name)) return A::NotAvailable;
  for (const Family& family : kFamilies)
    if (startsWith(name, family.prefix)) return family.answer;
  return std::nullopt;
}

std::string notBuiltMessage(NotBuiltAnswer answer, const std::string& name,
                            const std::string& raw) {
  switch (answer) {
    case A::NotFound:
      return "Function not found: " + raw;
    case A::NotAvailable:
      return "Function not available: " + name;
    case A::Ignored:
      return {};
    case A::NeedsNdiInput:
      return name + " needs an NDI input (Input parameter or the Preview input)";
    case A::NeedsOmtInput:
      return name + " needs an OMT input (Input parameter or the Preview input)";
    case A::NeedsBrowser:
      return name + " needs a Web Browser input";
    case A::ZoomMissing:
      return "Zoom Plugin for Brivane is not installed";
  }
  // Reached only by a value with no case above, such as an enumerator added later; it then reads
  // as not found.
  return "Function not found: " + raw;
}

}  // namespace brv
