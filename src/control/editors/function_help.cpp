/*
 * Turns a function name into a sentence of help by trying sources from the most specific to the
 * most general. functionHelp asks the catalog first, then describeFunction, and last
 * editorFunctionHelp. That one looks in a table of exact names, then the transition names, then an
 * ordered list of patterns, and finally spaces out the name itself. The tables and compiled
 * patterns are function-local statics, built on first use and only read afterwards. Any name that
 * isn't empty therefore gets some text, while an empty name gives an empty string.
 */
#include "control/editors/function_help.h"

#include <QRegularExpression>
#include <functional>
#include <map>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {

// editorFunctionHelp matches a whole name against this list, case included, and builds the
// sentence from the split name. A transition missing here would get only its spaced name unless
// the table or a pattern covers it.
const QStringList kTransitionNames = {"Fade",
                                      "Zoom",
                                      "Wipe",
                                      "Slide",
                                      "Fly",
                                      "CrossZoom",
                                      "FlyRotate",
                                      "Cube",
                                      "CubeZoom",
                                      "VerticalWipe",
                                      "VerticalSlide",
                                      "Merge",
                                      "WipeReverse",
                                      "SlideReverse",
                                      "VerticalWipeReverse",
                                      "VerticalSlideReverse",
                                      "BarnDoor",
                                      "RollerDoor",
                                      "AlphaFade"};

namespace {

// Keys are whole names, compared exactly; the X in "BusXAudio" is a literal letter, so "BusAAudio"
// isn't found here. An entry wins over the patterns, which is how a function gets details that a
// pattern can't know: without its row "SetGain" would read "Set gain (Value)." and lose the range
// in dB.
const std::map<std::string, QString>& helpTable() {
  static const std::map<std::string, QString> table = {
      {"CutDirect", "Cut the specified Input directly to the Output without changing the Preview."},
      {"QuickPlay",
       "Quick Play the specified Input: transition it to the Output using the Quick Play "
       "transition."},
      {"SetFader",
       "Set the position of the T-Bar. Value = 0 to 255 (255 completes the transition)."},
      {"KeyPress",
       "Trigger the shortcuts assigned to the key specified in Value (e.g. A, F1, NumPad1)."},
      {"SendKeys", "Send the keystrokes in Value to the active application."},
      {"Undo", "Restore the last closed Input."},
      {"ActivatorRefresh",
       "Resend the current state of all Activators to the connected controllers."},
      {"CallManagerShowHide", "Show or hide the Video Call manager."},
      {"Audio", "Toggle the audio of the Input on or off (mute)."},
      {"AudioOn", "Turn the audio of the Input on (unmute)."},
      {"AudioOff", "Turn the audio of the Input off (mute)."},
      {"AudioAuto",
       "Toggle \"Audio Auto\" for the Input (audio automatically follows the video to the "
       "Output)."},
      {"AudioBus", "Toggle sending the Input audio to a Bus. Value = M, A, B, C, D, E, F or G."},
      {"AudioBusOn", "Route the Input audio to a Bus. Value = M, A, B, C, D, E, F or G."},
      {"AudioBusOff", "Remove the Input audio from a Bus. Value = M, A, B, C, D, E, F or G."},
      {"AudioMixerShowHide", "Show or hide the Audio Mixer."},
      {"AudioChannelMatrixApplyPreset",
       "Apply a Channel Matrix preset to the Input. Value = preset name."},
      {"BusXAudio", "Toggle the audio of a Bus on or off. Value = A to G."},
      {"BusXAudioOn", "Turn the audio of a Bus on. Value = A to G."},
      {"BusXAudioOff", "Turn the audio of a Bus off. Value = A to G."},
      {"BusXSendToMaster", "Toggle sending a Bus to the Master. Value = A to G."},
      {"BusXSolo", "Toggle Solo of a Bus. Value = A to G."},
      {"MasterAudio", "Toggle the Master audio on or off."},
      {"Solo", "Toggle Solo (headphones) for the Input."},
      {"SetBalance", "Set the audio balance of the Input. Value = -1 (left) to 1 (right)."},
      {"SetGain", "Set the audio gain of the Input in dB. Value = 0 to 24."},
      {"SetVolumeFade", "Fade the Input volume. Value = volume,milliseconds (e.g. 50,2000)."},
      {"SetMasterVolume", "Set the Master volume 0-100 (Value)."},
      {"SetMasterVolumeFade", "Fade the Master volume. Value = volume,milliseconds (e.g. 0,3000)."},
      {"SetHeadphonesVolume", "Set the Headphones volume 0-100 (Value)."},
      {"Fullscreen", "Toggle the Fullscreen Output."},
      {"Snapshot", "Save a snapshot of the Output to an image file. Value = optional filename."},
      {"SnapshotInput",
       "Save a snapshot of the Input to an image file. Value = optional filename."},
      {"AddInput", "Add a new Input. Value = Type|Path (e.g. Video|C:\\Videos\\clip.mp4)."},
      {"RemoveInput", "Remove (close) the Input."},
      {"MoveInput", "Move the Input to a new position. Value = new Input number."},
      {"SetInputName", "Rename the Input. Value = new name."},
      {"PreviewInputNext", "Send the next Input to Preview."},
      {"PreviewInputPrevious", "Send the previous Input to Preview."},
      {"Play", "Play the Input."},
      {"Pause", "Pause the Input."},
      {"PlayPause", "Toggle Play / Pause of the Input."},
      {"Restart", "Restart the Input from the beginning."},
      {"Loop", "Toggle Loop on the Input."},
      {"NextItem", "Go to the next item of a List / Photos Input."},
      {"PreviousItem", "Go to the previous item of a List / Photos Input."},
      {"SetPosition", "Set the playback position of the Input in milliseconds (Value)."},
      {"SetRate", "Set the playback speed of the Input. Value = 0.05 to 2 (1 = normal)."},
      {"SelectIndex",
       "Select an item of a List / Photos / Title preset by index (Value, 1 based)."},
      {"SetImage", "Set the image of a Title field. Value = file path or URL."},
      {"SetColor", "Set the colour of a Title shape. Value = #RRGGBB."},
      {"SetTextColour", "Set the colour of a Title text field. Value = #RRGGBB."},
      {"SetCountdown", "Set the countdown duration of a Title field. Value = 00:00:00."},
      {"TitleBeginAnimation",
       QString::fromUtf8("Begin a Title animation. Value = TransitionIn, TransitionOut, "
                         "Page1-Page10, Continuous, DataChange\u2026")},
      {"OpenPreset", "Open a preset. Value = full path of the preset file."},
      {"SavePreset", "Save the current preset. Value = optional full path."},
      {"LastPreset", "Open the last opened preset."},
      {"SelectPlayList", "Select a PlayList by name (Value)."},
      {"ScriptStart", "Start the script with the name specified in Value."},
      {"ScriptStartDynamic", "Start the script code specified in Value (runs as \"Dynamic\")."},
      {"ScriptStop", "Stop the script with the name specified in Value."},
      {"ScriptStopAll", "Stop all running scripts."},
      {"ScriptStopDynamic", "Stop the \"Dynamic\" script."},
      {"BrowserNavigate", "Navigate the Web Browser Input to the URL specified in Value."},
      {"WaitForCompletion", "Wait until the Input has finished playing (scripts only)."},
      {"StreamingSetURL", "Set the URL of a stream. Value = URL (stream number in Input)."},
      {"StreamingSetKey", "Set the stream key of a stream. Value = key."},
      {"OverlayInputAllOff", "Turn all Overlays off."},
      {"GO", "Perform the GO action of the Input."},
  };
  return table;
}

// The keys must be the same names as the second group of the Start/Stop pattern in helpRules. Each
// text continues a sentence after the verb and gets its full stop there, so it has neither a
// capital for its own sake nor a final stop.
const std::map<QString, QString>& startStopTargets() {
  static const std::map<QString, QString> table = {
      {"Recording", "Recording"},
      {"Streaming", "Streaming (Value = stream number, blank for all streams)"},
      {"External", "External Output"},
      {"ZiredAvazoz", "the ZiredAvazoz"},
      {"SRTOutput", "SRT Output (Value = output number, blank for all)"},
      {"PlayList", "the selected PlayList"},
      {"VirtualCamera", "the Brivane Video virtual camera (Value = output number)"},
      {"NDIOutput",
       QString::fromUtf8(
           "every NDI output set in Settings \u25b8 Outputs / NDI / OMT / SRT (Brivane)")},
      {"OMTOutput",
       QString::fromUtf8(
           "every OMT output set in Settings \u25b8 Outputs / NDI / OMT / SRT (Brivane)")},
  };
  return table;
}

// For use in the middle of a sentence: "VolumeFade" becomes "volume fade". Abbreviations are
// lowered too, so a rule that must keep capitals calls splitCamelCase directly.
QString words(const QString& group) { return splitCamelCase(group).toLower(); }

// A pattern and the text it makes of a match's groups (absent groups are
// empty).
struct HelpRule {
  // Needs ^ and $ to cover the whole name, because match() also accepts a hit in the middle of the
  // text.
  QRegularExpression pattern;
  // g[0] is the whole match and g[1] onwards are the groups, so a group added to a pattern
  // renumbers those after it in the text function.
  std::function<QString(const QStringList& g)> text;
};

// The first matching rule wins, so a narrow pattern must stand before a broad one that also fits.
// "SetBusAVolume" placed after the final Set rule would read "Set bus a volume (Value)." without
// its range.
const std::vector<HelpRule>& helpRules() {
  using G = const QStringList&;
  // Among the last rules OnOff must come before Off: "MultiViewOnOff" would otherwise match Off
  // with "MultiViewOn" as its group and read "Turn multi view on off." The Set rule takes what is
  // left of the Set names, so new Set patterns go above it.
  static const std::vector<HelpRule> rules = {
      {QRegularExpression("^Stinger(\\d)$"),
       [](G g) {
         // The pattern takes exactly one digit. "Stinger10" fails it and, with no other rule
         // fitting, ends as the plain name with a full stop.
         return QString(
                    "Transition the Preview Input (or the specified Input) to the Output "
                    "using Stinger %1.")
             .arg(g[1]);
       }},
      {QRegularExpression("^Transition(\\d)$"),
       [](G g) {
         return QString(
                    "Perform Transition %1 (as configured in the main window) with the "
                    "Preview Input.")
             .arg(g[1]);
       }},
      {QRegularExpression("^SetTransitionDuration(\\d)$"),
       [](G g) {
         // This rule and the one for the effect have to precede the general Set rule, which would
         // drop the unit and the example values.
         return QString("Set the duration of Transition %1 in milliseconds (Value).").arg(g[1]);
       }},
      {QRegularExpression("^SetTransitionEffect(\\d)$"),
       [](G g) {
         return QString(
                    "Set the effect of Transition %1. Value = effect name (e.g. Fade, Zoom, "
                    "Wipe).")
             .arg(g[1]);
       }},
      {QRegularExpression("^OverlayInput(\\d)Off$"),
       [](G g) { return QString("Turn Overlay %1 off immediately (no transition).").arg(g[1]); }},
      {QRegularExpression("^OverlayInput(\\d)Last$"),
       [](G g) { return QString("Toggle the last used Input on Overlay %1.").arg(g[1]); }},
      {QRegularExpression("^OverlayInput(\\d)Zoom$"),
       [](G g) {
         // The Overlay rules need a suffix after the digit. "OverlayInput1Off" also fits the
         // general Off rule, which would give "Turn overlay input1 off.", so the Overlay rules
         // stand first.
         return QString("Zoom Overlay %1 (Picture in Picture) to full screen and back.").arg(g[1]);
       }},
      {QRegularExpression("^PreviewOverlayInput(\\d)$"),
       [](G g) {
         return QString("Toggle the Input on Overlay %1 in the Preview window.").arg(g[1]);
       }},
      {QRegularExpression("^(Start|Stop|StartStop)(Recording|Streaming|External|ZiredAvazoz|"
                          "SRTOutput|NDIOutput|OMTOutput|PlayList|VirtualCamera)$"),
       [](G g) {
         // "StartStopRecording" first tries Start, finds no target beginning with "Stop", and
         // backtracks to the StartStop alternative. The other two verbs are already the words to
         // show.
         const QString verb = g[1] == "StartStop" ? QString("Start or stop") : g[1];
         // at() throws for an unknown key, so a target added to the pattern must be added to
         // startStopTargets as well. "StopExternal" gives "Stop External Output."
         return QString("%1 %2.").arg(verb, startStopTargets().at(g[2]));
       }},
      {QRegularExpression("^Effect(\\d)(On|Off)?$"),
       [](G g) {
         // The suffix group is optional and empty when absent. "Effect2Off" gives "Turn Effect 2
         // of the Input off."; plain "Effect2" goes on to the toggle text.
         if (!g[2].isEmpty())
           return QString("Turn Effect %1 of the Input %2.").arg(g[1], g[2].toLower());
         return QString("Toggle Effect %1 of the Input on or off.").arg(g[1]);
       }},
      {QRegularExpression("^SetEffect(\\d)Strength$"),
       [](G g) {
         return QString("Set the strength of Effect %1 of the Input. Value = 0 to 1.").arg(g[1]);
       }},
      {QRegularExpression("^SetDynamicInput(\\d)$"),
       [](G g) {
         return QString("Set Dynamic Input %1. Value = Input number, name or key.").arg(g[1]);
       }},
      {QRegularExpression("^SetDynamicValue(\\d)$"),
       [](G g) { return QString("Set Dynamic Value %1 (Value).").arg(g[1]); }},
      {QRegularExpression("^SetBus([A-G])Volume(Fade)?$"),
       [](G g) {
         // One pattern serves both forms because only the Fade form takes a duration:
         // "SetBusAVolumeFade" expects volume,milliseconds and "SetBusAVolume" a single level.
         if (!g[2].isEmpty())
           return QString("Fade the volume of Bus %1. Value = volume,milliseconds.").arg(g[1]);
         return QString("Set the volume of Bus %1 0-100 (Value).").arg(g[1]);
       }},
      {QRegularExpression("^SetVolumeBusMixer([A-GM])?$"),
       [](G g) {
         // M is the Master here and has to be tested before the general "Bus " text. No letter
         // means the name doesn't fix the bus, hence "a Bus"; "SetVolumeBusMixerB" gives "Bus B".
         const QString target = g[1] == "M"      ? QString("the Master")
                                : g[1].isEmpty() ? QString("a Bus")
                                                 : "Bus " + g[1];
         return QString("Set the Input send level to %1 0-100 (Value).").arg(target);
       }},
      {QRegularExpression("^SetVolumeChannelMixer(\\d+)?$"),
       [](G g) {
         // Takes several digits, so "SetVolumeChannelMixer12" gives "channel 12", and no digits
         // give "a channel".
         const QString target = g[1].isEmpty() ? QString("a channel") : "channel " + g[1];
         return QString("Set the volume of %1 of the Input channel mixer 0-100 (Value).")
             .arg(target);
       }},
      {QRegularExpression("^SetVolumeChannel([12])$"),
       [](G g) {
         // Only channels 1 and 2 fit. "SetVolumeChannel3" drops to the general Set rule and reads
         // "Set volume channel3 (Value)."
         return QString("Set the volume of audio channel %1 of the Input 0-100 (Value).").arg(g[1]);
       }},
      {QRegularExpression("^SetGainChannel([12])$"),
       [](G g) {
         return QString("Set the gain of audio channel %1 of the Input in dB 0-24 (Value).")
             .arg(g[1]);
       }},
      {QRegularExpression("^SetLayer(\\d+)(\\w+)$"),
       [](G g) {
         // The digits are matched greedily, so "SetLayer10Zoom" is layer 10 and not layer 1. The
         // arguments are swapped against the groups because the sentence names the property first:
         // "SetLayer2PanX" gives "Set Pan X of Layer 2 of the Input (Value)."
         return QString("Set %1 of Layer %2 of the Input (Value).").arg(splitCamelCase(g[2]), g[1]);
       }},
      {QRegularExpression("^SetCC(\\w+)$"),
       [](G g) {
         // Keeps the capitals of the split name, so "SetCCGainR" says "Gain R" and not "gain r".
         return QString("Colour Correction: set %1 of the Input (Value).")
             .arg(splitCamelCase(g[1]));
       }},
      {QRegularExpression("^Replay([A-D]?)Camera(\\d)$"),
       [](G g) {
         // The letter group can match nothing, so "ReplayCamera3" speaks of the selected channel
         // and "ReplayACamera3" of channel A. The broader Replay rule has to follow, since it fits
         // both names.
         const QString channel =
             g[1].isEmpty() ? QString("the selected channel") : "channel " + g[1];
         return QString("Instant Replay: switch %1 to Camera %2.").arg(channel, g[2]);
       }},
      {QRegularExpression("^Replay(\\w+)$"),
       [](G g) { return QString("Instant Replay: %1.").arg(words(g[1])); }},
      {QRegularExpression("^PTZ(\\w+)$"),
       [](G g) { return QString("PTZ camera: %1.").arg(words(g[1])); }},
      {QRegularExpression("^DataSource(\\w+)$"),
       [](G g) {
         // This rule and the other prefix rules come before the On and Off endings, so the area is
         // named first: "ListShuffleOn" reads "List Input: shuffle on." and not "Turn list shuffle
         // on."
         return QString("Data Source: %1. Value = Data Source name,Table name.").arg(words(g[1]));
       }},
      {QRegularExpression("^Browser(\\w+)$"),
       [](G g) { return QString("Web Browser Input: %1.").arg(words(g[1])); }},
      {QRegularExpression("^(NDI|OMT)(\\w+)$"),
       [](G g) { return QString("%1 Input: %2.").arg(g[1], words(g[2])); }},
      {QRegularExpression("^VideoCall(\\w+)$"),
       [](G g) { return QString("Video Call Input: %1.").arg(words(g[1])); }},
      {QRegularExpression("^List(\\w+)$"),
       [](G g) { return QString("List Input: %1.").arg(words(g[1])); }},
      {QRegularExpression("^(\\w+?)OnOff$"),
       [](G g) { return QString("Toggle %1 on or off.").arg(words(g[1])); }},
      {QRegularExpression("^(\\w+?)On$"),
       [](G g) { return QString("Turn %1 on.").arg(words(g[1])); }},
      {QRegularExpression("^(\\w+?)Off$"),
       [](G g) { return QString("Turn %1 off.").arg(words(g[1])); }},
      {QRegularExpression("^Set(\\w+)$"),
       [](G g) { return QString("Set %1 (Value).").arg(words(g[1])); }},
  };
  return rules;
}

}  // namespace

// Takes the text by value because replace() edits it in place; the caller's string stays as it
// was.
QString splitCamelCase(QString text) {
  // A digit before a capital also starts a new word, but a letter before a digit doesn't:
  // "Layer2Zoom" becomes "Layer2 Zoom".
  static const QRegularExpression lowerThenCapital("([a-z0-9])([A-Z])");
  // Splits a run of capitals before its last one when a small letter follows, so "SRTOutput"
  // becomes "SRT Output".
  static const QRegularExpression capitalsThenWord("([A-Z]+)([A-Z][a-z])");
  text.replace(lowerThenCapital, "\\1 \\2");
  // Handles what the first pass leaves joined: "BusAVolume" is "Bus AVolume" by now and becomes
  // "Bus A Volume" here.
  text.replace(capitalsThenWord, "\\1 \\2");
  return text;
}

// Works from the name alone, without the catalog, so it also has an answer for a name the catalog
// doesn't list.
QString editorFunctionHelp(const std::string& name) {
  if (name.empty()) return {};
  const auto& table = helpTable();
  if (const auto it = table.find(name); it != table.end()) return it->second;
  const QString text = QString::fromStdString(name);
  if (kTransitionNames.contains(text))
    return splitCamelCase(text) +
           " transition from the Preview Input (or the specified Input) to the Output. Duration "
           "in milliseconds.";
  for (const HelpRule& rule : helpRules()) {
    const QRegularExpressionMatch match = rule.pattern.match(text);
    if (!match.hasMatch()) continue;
    QStringList groups;
    // Runs to the pattern's group count, not to the last group that matched, so g[2] exists even
    // when an optional group is absent. "Effect2" gives "Effect2", "2" and an empty string.
    for (int i = 0; i <= rule.pattern.captureCount(); ++i) groups << match.captured(i);
    return rule.text(groups);
  }
  // The last resort, reached when no rule fits: "KeyHold" would read "Key Hold."
  return splitCamelCase(text) + ".";
}

QString functionHelp(const std::string& name) {
  if (name.empty()) return {};
  // An entry with empty help doesn't end the search; the loop goes on, and if no entry of that
  // name has help the next source is asked.
  for (const FunctionDef& def : functions())
    if (def.name == name && !def.help.empty()) return QString::fromStdString(def.help);
  // An empty description counts as no answer and leads to the editor's own text.
  if (const std::string described = describeFunction(name); !described.empty())
    return QString::fromStdString(described);
  return editorFunctionHelp(name);
}

}  // namespace brv
