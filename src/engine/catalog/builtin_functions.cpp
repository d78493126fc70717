/*
 * Builds the lists of built-in function names group by group, and holds a separate table of help
 * texts keyed by the same names. Each group function starts an empty list and appends to it,
 * partly from literal names and partly from loops that join a prefix, a number or letter, and a
 * suffix. The order of the statements is therefore the display order. builtinFunctionGroups
 * collects the lists under their category titles. Nothing here registers code to run: a name added
 * here also needs an implementation that the dispatcher can find.
 */
#include "engine/catalog/builtin_functions.h"

#include <initializer_list>

#include "engine/catalog/name_lists.h"
#include "state/production_records.h"
#include "state/vocab/picture_tables.h"

namespace brv {

namespace {

using namelists::add;
using namelists::Names;
using namelists::numbered;

// StartX, StopX, StartStopX.
void startStop(Names& out, const std::string& object) {
  // "Recording" gives StartRecording, StopRecording and StartStopRecording, in that order.
  // `object` is a std::string, which is what makes + join text here. The names go to the end of
  // `out`, behind whatever the caller has added so far.
  out.push_back("Start" + object);
  out.push_back("Stop" + object);
  out.push_back("StartStop" + object);
}

// The seven audio switches of a strip: prefix + Audio, AudioOff, AudioOn and
// the four plug-in switches.
void audioSeven(Names& out, const std::string& prefix) {
  // The prefix goes in front unchanged, so "BusA" gives BusAAudio, BusAAudioOff and so on to
  // BusAAudioPluginShow. The same seven switches without a prefix are spelled out in audioGroup,
  // so a new switch has to be added in both places to exist in both forms.
  for (const char* s : {"Audio", "AudioOff", "AudioOn", "AudioPluginOff", "AudioPluginOn",
                        "AudioPluginOnOff", "AudioPluginShow"})
    out.push_back(prefix + s);
}

// prefix + bus letter + suffix.
std::string busName(const char* prefix, char bus, const char* suffix) {
  // Built step by step because `prefix` is a plain pointer: prefix + bus would move the pointer by
  // the letter's character code instead of appending the letter. With "SetBus", 'A' and "Volume"
  // the result is SetBusAVolume.
  std::string name(prefix);
  name.push_back(bus);
  name.append(suffix);
  return name;
}

// Names of the transition functions. The effects come first, followed by the fixed names and then
// the numbered families.
Names transitionGroup() {
  Names n;
  // Each effect name is itself a function name. The effects are read from the shared table, so an
  // entry added to kTransitionEffects becomes a function of this group without a change here.
  for (const auto& effect : kTransitionEffects) n.push_back(effect);
  add(n, {"CutDirect", "FadeToBlack", "QuickPlay", "SetFader"});
  // The last two arguments are the bounds of the number that follows the prefix. Stinger names and
  // their GT inputs share the bounds 1 and 8, and the transition buttons share 1 and 4 with their
  // duration and effect setters. Change such bounds together, or a button is listed without its
  // setter.
  numbered(n, "SetStingerGTInput", 1, 8);
  numbered(n, "SetTransitionDuration", 1, 4);
  numbered(n, "SetTransitionEffect", 1, 4);
  numbered(n, "Stinger", 1, 8);
  numbered(n, "Transition", 1, 4);
  return n;
}

// Names that belong to no particular input or output. The dynamic values and the dynamic inputs
// are two separate families with the same bounds, 1 and 4.
Names generalGroup() {
  Names n;
  add(n, {"ActivatorRefresh", "CallManagerShowHide", "KeyPress", "SendKeys", "Undo"});
  numbered(n, "SetDynamicValue", 1, 4);
  numbered(n, "SetDynamicInput", 1, 4);
  return n;
}

// Names of the audio functions: the input's own switches, the bus and master strips, then volumes,
// solo, headphones and processing. Literal lists and loops alternate because each block has to
// land at its own place in the display order, so merging the literal lists would reorder the
// group.
Names audioGroup() {
  Names n;
  add(n, {"Audio", "AudioAuto", "AudioAutoOff", "AudioAutoOn", "AudioBus", "AudioBusOff",
          "AudioBusOn", "AudioChannelMatrixApplyPreset", "AudioMixerShowHide", "AudioOff",
          "AudioOn", "AudioPluginOff", "AudioPluginOn", "AudioPluginOnOff", "AudioPluginShow"});
  // BusA, BusB and BusX are literal prefixes. The X is not replaced by a bus letter, so
  // BusXAudioOn is listed exactly like that, and no BusCAudioOn is made here.
  audioSeven(n, "BusA");
  audioSeven(n, "BusB");
  audioSeven(n, "BusX");
  add(n, {"BusXSendToMaster", "BusXSendToMasterOff", "BusXSendToMasterOn", "BusXSolo",
          "BusXSoloOff", "BusXSoloOn", "SetBalance"});
  audioSeven(n, "Master");
  // Puts the two names of one bus next to each other: SetBusAVolume, SetBusAVolumeFade, then the
  // pair of the next letter. Two separate loops would list the plain volumes first and the fades
  // after them.
  for (char bus : kBusLetters) {
    n.push_back(busName("SetBus", bus, "Volume"));
    n.push_back(busName("SetBus", bus, "VolumeFade"));
  }
  add(n, {"SetGain", "SetGainChannel1", "SetGainChannel2", "SetHeadphonesVolume", "SetMasterVolume",
          "SetMasterVolumeFade", "SetVolume", "SetVolumeBusMixer"});
  // The letters are written out here, with M as the last one, and do not come from kBusLetters, so
  // a change to that table does not reach these names. They carry the bus in the name, as in
  // SetVolumeBusMixerA, while the bare SetVolumeBusMixer above takes it in its Value. The
  // std::string is needed because two character pointers cannot be added.
  for (const char* bus : {"A", "B", "C", "D", "E", "F", "G", "M"})
    n.push_back(std::string("SetVolumeBusMixer") + bus);
  add(n, {"SetVolumeChannel1", "SetVolumeChannel2", "SetVolumeChannelMixer"});
  // The bare SetVolumeChannelMixer was added just before, so the family has both an unnumbered
  // form and the numbered ones.
  numbered(n, "SetVolumeChannelMixer", 1, 16);
  add(n, {"SetVolumeFade", "Solo", "SoloAllOff", "SoloOff", "SoloOn", "SoloPFL", "SoloPFLOff",
          "SoloPFLOn", "HeadphonesAudio", "HeadphonesAudioOn", "HeadphonesAudioOff",
          "AudioTestTone", "SetNoiseSuppression", "SetDereverb", "SetMasterDelay"});
  // A second pass over the same letters, kept apart from the volume loop so that the bus delays
  // follow SetMasterDelay at the end of the group.
  for (char bus : kBusLetters) n.push_back(busName("SetBus", bus, "Delay"));
  return n;
}

// Names of the functions for fullscreen, outputs, snapshots, recording and streaming. Whatever can
// be started and stopped goes through startStop, which keeps its three forms together.
Names outputGroup() {
  Names n;
  add(n, {"Fullscreen", "FullscreenOff", "FullscreenOn", "SetOutput2", "SetOutput3", "SetOutput4",
          "SetOutputExternal2", "SetOutputFullscreen", "SetOutputFullscreen2", "Snapshot",
          "SnapshotInput"});
  // Seven objects with three names each add 21 names. An output added to this list gets its start,
  // stop and toggle names at once.
  for (const char* object :
       {"External", "ZiredAvazoz", "NDIOutput", "OMTOutput", "Recording", "SRTOutput", "Streaming"})
    startStop(n, object);
  add(n, {"StreamingSetKey", "StreamingSetPassword", "StreamingSetURL", "StreamingSetUsername",
          "WriteDurationToRecordingLog"});
  // Called apart from the loop so that the virtual camera's three names come after the streaming
  // settings. Moving it into the loop would change the display order.
  startStop(n, "VirtualCamera");
  return n;
}

// Names of the title, countdown and ticker functions, listed in full because few of them share a
// regular pattern. The source is laid out in columns, but the list runs row by row, so a name's
// place is its reading order from left to right.
Names titleGroup() {
  Names n;
  add(n, {"AdjustCountdown",    "ChangeCountdown",     "NextTitlePreset",  "PauseCountdown",
          "PauseRender",        "PreviousTitlePreset", "ResumeRender",     "SelectTitlePreset",
          "SetColor",           "SetCountdown",        "SetImage",         "SetImageVisible",
          "SetImageVisibleOff", "SetImageVisibleOn",   "SetText",          "SetTextColour",
          "SetTextVisible",     "SetTextVisibleOff",   "SetTextVisibleOn", "SetTickerSpeed",
          "StartCountdown",     "StopCountdown",       "SuspendCountdown", "TitleBeginAnimation"});
  return n;
}

// Property suffixes shared by the numbered layers and the dynamic layer. One entry added here
// makes eleven function names: one for each of the ten layers and one for SetLayerDynamic. The
// order of the entries is also their display order within each layer.
const char* const kLayerProperties[] = {"Crop",   "CropX1", "CropX2", "CropY1",    "CropY2",
                                        "Height", "PanX",   "PanY",   "Rectangle", "Width",
                                        "X",      "Y",      "Zoom",   "ZoomX",     "ZoomY"};

// Names of the functions that act on an input, the group with the most mixed content. Literal
// lists hold the irregular names, while loops make the effect, colour correction and layer
// families.
Names inputGroup() {
  Names n;
  add(n, {"ActiveInput",        "AddInput",         "AutoPauseOff",         "AutoPauseOn",
          "AutoPlayFirst",      "AutoPlayFirstOff", "AutoPlayFirstOn",      "AutoPlayNext",
          "AutoPlayNextOff",    "AutoPlayNextOn",   "AutoPlayOff",          "AutoPlayOn",
          "AutoRestartOff",     "AutoRestartOn",    "ColourCorrectionAuto", "ColourCorrectionReset",
          "CreateVirtualInput", "DeinterlaceOff",   "DeinterlaceOn",        "ColourMatchOn",
          "ColourMatchOff",     "ColourMatchOnOff", "ColourCorrectionLoad"});
  // Each effect gives four names, for example Effect1, Effect1Off, Effect1On and
  // SetEffect1Strength, so the four effects add 16. The strength name has the effect in its
  // middle, which a call to numbered with a plain prefix would not give.
  for (int e = 1; e <= 4; ++e) {
    const std::string effect = "Effect" + std::to_string(e);
    n.push_back(effect);
    n.push_back(effect + "Off");
    n.push_back(effect + "On");
    n.push_back("Set" + effect + "Strength");
  }
  // Three ranges by five channels make 15 names, from SetCCLiftR to SetCCGainRGB. The range is the
  // outer loop, so the five channels of Lift stand together before those of Gamma. SetCCHue and
  // SetCCSaturation have no range and are in the literal list below.
  for (const char* range : {"Lift", "Gamma", "Gain"})
    for (const char* channel : {"R", "G", "B", "Y", "RGB"})
      n.push_back(std::string("SetCC") + range + channel);
  add(n, {"GO",
          "InputPreviewHide",
          "InputPreviewShow",
          "InputPreviewShowHide",
          "LayerOff",
          "LayerOn",
          "LayerOnOff",
          "ListAdd",
          "ListExport",
          "ListPlayOut",
          "ListRemove",
          "ListRemoveAll",
          "ListShowHide",
          "ListShuffle",
          "LivePlayPause",
          "Loop",
          "LoopOff",
          "LoopOn",
          "MarkIn",
          "MarkOut",
          "MarkReset",
          "MarkResetIn",
          "MarkResetOut",
          "MirrorOff",
          "MirrorOn",
          "MoveInput",
          "MoveLayer",
          "MoveMultiViewOverlay",
          "MultiViewOverlay",
          "MultiViewOverlayOff",
          "MultiViewOverlayOn",
          "NextItem",
          "NextPicture",
          "Pause",
          "Play",
          "PlayPause",
          "PreviewInput",
          "PreviewInputNext",
          "PreviewInputPrevious",
          "PreviousItem",
          "PreviousPicture",
          "RemoveInput",
          "ResetInput",
          "Restart",
          "SelectCategory",
          "SelectIndex",
          "SetAlpha",
          "SetCCHue",
          "SetCCSaturation",
          "SetCrop",
          "SetCropX1",
          "SetCropX2",
          "SetCropY1",
          "SetCropY2",
          "SetFrameDelay",
          "SetInputName",
          "SetLayer",
          "SetMultiViewOverlay",
          "SetPanX",
          "SetPanY",
          "SetPictureEffect",
          "SetPictureEffectDuration",
          "SetPictureTransition",
          "SetPosition",
          "SetRate",
          "SetRateSlowMotion",
          "SetZoom",
          "SharpenOff",
          "SharpenOn",
          "SwapLayerAnimated",
          "SetLayerAnimated",
          "VideoCallAudioSource",
          "VideoCallConnect",
          "VideoCallReconnect",
          "VideoCallVideoSource",
          "VideoDelayStartRecording",
          "VideoDelayStartStopRecording",
          "VideoDelayStopRecording",
          "SaveVideoDelay",
          "WaitForCompletion",
          "ZoomJoinMeeting",
          "ZoomMuteSelf",
          "ZoomSelectParticipantByName",
          "ZoomUnMuteSelf"});
  // Ten layers by 15 properties make 150 names, from SetLayer1Crop to SetLayer10ZoomY. The number
  // is written without padding. No property starts with a digit, so the layer number can still be
  // told from the rest of the name.
  for (int layer = 1; layer <= 10; ++layer)
    for (const char* property : kLayerProperties)
      n.push_back("SetLayer" + std::to_string(layer) + property);
  // The same 15 properties once more, with the word Dynamic where the others have a layer number,
  // as in SetLayerDynamicPanX.
  for (const char* property : kLayerProperties)
    n.push_back(std::string("SetLayerDynamic") + property);
  return n;
}

// Names of the overlay functions. Eight overlays with seven names each, plus one name for them all
// together, make 57.
Names overlayGroup() {
  Names n;
  for (int o = 1; o <= 8; ++o) {
    const std::string overlay = "OverlayInput" + std::to_string(o);
    // The empty suffix yields the bare name, so overlay 1 starts with OverlayInput1 and goes on
    // with OverlayInput1In, OverlayInput1Out and the rest. Removing the empty string would drop
    // the plain function of each overlay.
    for (const char* suffix : {"", "In", "Out", "Off", "Last", "Zoom"})
      n.push_back(overlay + suffix);
    // Preview goes in front of the whole overlay name, giving PreviewOverlayInput1, so it cannot
    // be one of the suffixes above.
    n.push_back("Preview" + overlay);
  }
  // Stands after the loop because it carries no overlay number and must be listed once.
  n.emplace_back("OverlayInputAllOff");
  return n;
}

// Names of the instant replay functions. The irregular names come first as one literal list, and
// the numbered camera and event families follow. Many actions exist in a LastEvent and a
// SelectedEvent form as separate literals, so a new action of that kind needs both written out.
Names replayGroup() {
  Names n;
  add(n, {"ReplayChangeDirection",
          "ReplayChangeSpeed",
          "ReplayCopyLastEvent",
          "ReplayCopySelectedEvent",
          "ReplayDeleteLastEvent",
          "ReplayDeleteSelectedEvent",
          "ReplayDuplicateLastEvent",
          "ReplayDuplicateSelectedEvent",
          "ReplayExportLastEvent",
          "ReplayFastBackward",
          "ReplayFastForward",
          "ReplayJumpFrames",
          "ReplayJumpFramesFastOff",
          "ReplayJumpFramesFastOn",
          "ReplayJumpToNow",
          "ReplayJumpToSelectedInPoint",
          "ReplayJumpToSelectedOutPoint",
          "ReplayLastEventCameraOff",
          "ReplayLastEventCameraOn",
          "ReplayLastEventSingleCameraOn",
          "ReplayLive",
          "ReplayLiveToggle",
          "ReplayMarkCancel",
          "ReplayMarkIn",
          "ReplayMarkInLive",
          "ReplayMarkInOut",
          "ReplayMarkInOutLive",
          "ReplayMarkInOutLiveFuture",
          "ReplayMarkInOutRecorded",
          "ReplayMarkInRecorded",
          "ReplayMarkInRecordedNow",
          "ReplayMarkOut",
          "ReplayMoveLastEvent",
          "ReplayMoveSelectedEvent",
          "ReplayMoveSelectedEventDown",
          "ReplayMoveSelectedEventUp",
          "ReplayMoveSelectedInPoint",
          "ReplayMoveSelectedOutPoint",
          "ReplayPause",
          "ReplayPlay",
          "ReplayPlayAllEvents",
          "ReplayPlayAllEventsToOutput",
          "ReplayPlayBackward",
          "ReplayPlayEvent",
          "ReplayPlayEventsByID",
          "ReplayPlayEventsByIDToOutput",
          "ReplayPlayEventToOutput",
          "ReplayPlayForward",
          "ReplayPlayLastEvent",
          "ReplayPlayLastEventToOutput",
          "ReplayPlayNext",
          "ReplayPlayPause",
          "ReplayPlayPrevious",
          "ReplayPlaySelectedEvent",
          "ReplayPlaySelectedEventToOutput",
          "ReplayQuadModeOff",
          "ReplayQuadModeOn",
          "ReplayRecorded",
          "ReplayScrollSelectedEvent",
          "ReplaySelectAllEvents",
          "ReplaySelectChannelA",
          "ReplaySelectChannelAB",
          "ReplaySelectChannelB",
          "ReplaySelectedEventCameraOff",
          "ReplaySelectedEventCameraOn",
          "ReplaySelectedEventSingleCameraOn",
          "ReplaySelectFirstEvent",
          "ReplaySelectLastEvent",
          "ReplaySelectNextEvent",
          "ReplaySelectPreviousEvent",
          "ReplaySetAudioSource",
          "ReplaySetChannelAToBTimecode",
          "ReplaySetChannelAToBTimecodeAndCamera",
          "ReplaySetChannelBToATimecode",
          "ReplaySetChannelBToATimecodeAndCamera",
          "ReplaySetDirectionBackward",
          "ReplaySetDirectionForward",
          "ReplaySetLastEventText",
          "ReplaySetLastEventTextCamera",
          "ReplaySetSelectedEventText",
          "ReplaySetSelectedEventTextCamera",
          "ReplayAppendLastEventText",
          "ReplayAppendSelectedEventText",
          "ReplayAppendLastEventTextCamera",
          "ReplayAppendSelectedEventTextCamera",
          "ReplaySetSpeed",
          "ReplaySetTimecode",
          "ReplayShowHide",
          "ReplayStartRecording",
          "ReplayStartStopRecording",
          "ReplayStopEvents",
          "ReplayStopRecording",
          "ReplaySwapChannels",
          "ReplayToggleQuadMode",
          "ReplayUpdateSelectedInPoint",
          "ReplayUpdateSelectedOutPoint",
          "ReplayUpdateSelectedSpeed",
          "ReplayUpdateSelectedSpeedDefault",
          "ReplayUpdateSelectedSpeedFromValue",
          "ReplayMoveSelectedEventsToList",
          "ReplayImportClip",
          "ReplayMarkFly",
          "ReplaySetLastEventFly",
          "ReplaySetSelectedEventFly",
          "ReplaySetLastEventFlyPoint",
          "ReplaySetSelectedEventFlyPoint",
          "ReplaySetLastEventFlySeconds",
          "ReplaySetSelectedEventFlySeconds",
          "ReplayRenderLastEventFly",
          "ReplayRenderSelectedEventFly"});
  // Each prefix gets its own complete run of camera numbers before the next prefix starts. The
  // prefixes with a channel letter come first, and the plain ReplayCamera comes last.
  for (const char* channel :
       {"ReplayACamera", "ReplayBCamera", "ReplayCCamera", "ReplayDCamera", "ReplayCamera"})
    numbered(n, channel, 1, 16);
  numbered(n, "ReplaySelectEvents", 1, 20);
  // These two families use the same bounds, 1 and 16, as the camera names above, while
  // ReplaySelectEvents runs to 20. A change in the number of cameras has to be made in the loop
  // and in both of these calls.
  numbered(n, "ReplayToggleLastEventCamera", 1, 16);
  numbered(n, "ReplayToggleSelectedEventCamera", 1, 16);
  return n;
}

// Names of the camera control functions. The moves include the four diagonals as names of their
// own, and move, focus and zoom each have a separate stop name.
Names ptzGroup() {
  Names n;
  add(n, {"PTZCreateVirtualInput",
          "PTZFocusAuto",
          "PTZFocusFar",
          "PTZFocusManual",
          "PTZFocusNear",
          "PTZFocusStop",
          "PTZHome",
          "PTZMoveDown",
          "PTZMoveDownLeft",
          "PTZMoveDownRight",
          "PTZMoveLeft",
          "PTZMoveRight",
          "PTZMoveStop",
          "PTZMoveToVirtualInputPosition",
          "PTZMoveToVirtualInputPositionByIndex",
          "PTZMoveUp",
          "PTZMoveUpLeft",
          "PTZMoveUpRight",
          "PTZUpdateVirtualInput",
          "PTZZoomIn",
          "PTZZoomOut",
          "PTZZoomStop"});
  return n;
}

}  // namespace

// Puts each category title together with its names. The order of the push_back calls is the
// catalog order, so a new group goes where it should be shown. The caller owns the returned lists
// and can change them without affecting a later call.
std::vector<FunctionGroup> builtinFunctionGroups() {
  std::vector<FunctionGroup> groups;
  // The braces fill FunctionGroup by position: the title goes to `category` and the list to
  // `names`. Swapping the fields in the struct would break these calls.
  groups.push_back({"Transition", transitionGroup()});
  groups.push_back({"General", generalGroup()});
  groups.push_back({"Audio", audioGroup()});
  groups.push_back({"Output", outputGroup()});
  groups.push_back({"Title", titleGroup()});
  groups.push_back({"Input", inputGroup()});
  groups.push_back({"Overlay", overlayGroup()});
  // Short groups without a generated family are written in place instead of getting a function of
  // their own.
  groups.push_back({"PlayList",
                    {"NextPlayListEntry", "PreviousPlayListEntry", "SelectPlayList",
                     "StartPlayList", "StopPlayList"}});
  groups.push_back(
      {"Scripting",
       {"ScriptStart", "ScriptStartDynamic", "ScriptStop", "ScriptStopAll", "ScriptStopDynamic"}});
  groups.push_back({"Replay", replayGroup()});
  groups.push_back({"NDI",
                    {"NDICommand", "NDISelectSourceByIndex", "NDISelectSourceByName",
                     "NDIStartRecording", "NDIStopRecording"}});
  groups.push_back(
      {"OMT",
       {"OMTPreviewOff", "OMTPreviewOn", "OMTSelectSourceByIndex", "OMTSelectSourceByName"}});
  groups.push_back({"PTZ", ptzGroup()});
  groups.push_back({"Preset", {"LastPreset", "OpenPreset", "SavePreset"}});
  groups.push_back({"DataSources",
                    {"DataSourceAutoNextOff", "DataSourceAutoNextOn", "DataSourceAutoNextOnOff",
                     "DataSourceNextRow", "DataSourcePause", "DataSourcePlay",
                     "DataSourcePlayPause", "DataSourcePreviousRow", "DataSourceSelectRow"}});
  groups.push_back(
      {"Browser",
       {"BrowserBack", "BrowserForward", "BrowserKeyboardDisabled", "BrowserKeyboardEnabled",
        "BrowserMouseDisabled", "BrowserMouseEnabled", "BrowserNavigate", "BrowserReload"}});
  return groups;
}

// Help texts looked up by exact function name. Many listed names have no entry, so a caller has to
// handle a missing key. Nothing ties the keys to the group lists: a renamed function loses its
// text without any error unless its key is changed too.
const std::map<std::string, std::string>& builtinFunctionDescriptions() {
  // Built on the first call and kept until the program's statics are destroyed, so the returned
  // reference stays usable until then. Each key should appear once, because the map keeps a single
  // entry per key. The pieces of a long text are joined by the compiler with nothing between them,
  // so a space at a break has to be inside the quotes.
  static const std::map<std::string, std::string> table{
      {"Cut", "Cut the Preview Input (or the specified Input) to the Output."},
      {"Fade",
       "Fade the Preview Input (or the specified Input) to the Output. Duration in "
       "milliseconds."},
      {"FadeToBlack", "Toggle Fade To Black on the Output."},
      {"PreviewInput", "Send the specified Input to Preview."},
      {"ActiveInput", "Cut the specified Input directly to the Output."},
      {"ResetInput",
       "Re-open the Input with the same settings (reconnects cameras, streams and capture "
       "devices; a Title is loaded again from its file, with its pictures and Data Sources)."},
      {"VideoCallAudioSource",
       "Set the return audio of a Video Call: Master, Headphones, BusA-BusG (automatic "
       "mix-minus)."},
      {"ColourMatchOn",
       "Turn on the input's colour chart match (Colour Correction \u25b8 Match with a Colour "
       "Chart; Brivane)."},
      {"ColourMatchOff", "Turn off the input's colour chart match (Brivane)."},
      {"ColourMatchOnOff", "Toggle the input's colour chart match on or off (Brivane)."},
      {"ColourCorrectionLoad",
       "Apply a saved Colour Correction preset (Colour Correction \u25b8 Presets \u25b8 Save, "
       "with its colour chart match) to the input (Brivane). Value = file path."},
      {"SendKeys", "Send the keystrokes in Value to the active application."},
      {"SetText", "Set text of a Title field. Input, SelectedName (field) and Value required."},
      {"StartStopRecording", "Start or stop recording."},
      {"SetVolume", "Set Input volume 0-100 (Value). Prefix with + or - for relative change."},
      {"SetVolumeBusMixer",
       "Set the Input's send level to a bus. Value = Bus,Volume (M-G, 0-100)."},
      {"SoloAllOff", "Turn off Solo for all Inputs and Busses."},
      {"HeadphonesAudio", "Turn the headphones output on or off (Brivane)."},
      {"HeadphonesAudioOn", "Turn the headphones output on (Brivane)."},
      {"HeadphonesAudioOff", "Turn the headphones output off (Brivane)."},
      {"SetNoiseSuppression",
       "Noise suppression of an input (Brivane). Value = 0 (off) to 100, +/- for relative."},
      {"SetDereverb",
       "Room echo (reverberation tail) suppression of an input (Brivane). Value = 0 (off) to "
       "100, +/- for relative."},
      {"AudioTestTone",
       "Play a test signal on an output instead of its mix (Brivane). Value = Output,Signal: "
       "Output M, A-G or H (headphones); Signal Off, Tone, LeftRight, Pink or Beep. At -18 "
       "dBFS."},
      {"ReplayImportClip",
       "Import video files into Instant Replay as events of the current list (Brivane, zAro 30 "
       "Import Clips). Value = file path; several separated by |."},
      {"ReplayMarkFly",
       "Fly-through (Brivane): freeze the moment now (Live; else the replay position) and make "
       "an event round it that plays the first camera of the preset, a flight through the "
       "frozen moment along the preset's cameras, then the rest on its last camera. Value = "
       "preset name (Configure Instant Replay \u25b8 Fly-throughs)."},
      {"ReplaySetLastEventFly",
       "Give the last event a fly-through (Brivane). Value = preset name; empty or None "
       "removes it. The frozen moment stays, else the replay position inside the event, else "
       "its middle."},
      {"ReplaySetSelectedEventFly",
       "Give the selected events a fly-through (Brivane). Value = preset name; empty or None "
       "removes it."},
      {"ReplaySetLastEventFlyPoint",
       "Freeze the last event's fly-through at the current replay position (Brivane); the "
       "flight is rendered again."},
      {"ReplaySetSelectedEventFlyPoint",
       "Freeze the selected events' fly-through at the current replay position (Brivane); the "
       "flight is rendered again."},
      {"ReplaySetLastEventFlySeconds",
       "Length of the last event's flight in seconds (Brivane). Value = seconds; 0 = the "
       "preset's."},
      {"ReplaySetSelectedEventFlySeconds",
       "Length of the selected events' flight in seconds (Brivane). Value = seconds; 0 = the "
       "preset's."},
      {"ReplayRenderLastEventFly",
       "Render the last event's fly-through again (Brivane), for example after a camera was "
       "calibrated."},
      {"ReplayRenderSelectedEventFly", "Render the selected events' fly-throughs again (Brivane)."},
  };
  return table;
}

}  // namespace brv
