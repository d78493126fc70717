#!/usr/bin/env python3
"""Every named function of the running application, called by a controller
(the TCP API) on an input it cannot act on (a Colour input) and with a
Value that does not read as a number: a call that changed nothing is never
answered "OK Completed". The state documents (the XML of the TCP API and
/statejson) are read before and after each call; where they are the same,
the answer must say "Nothing changed: ..." or be a refusal ("ER ...").

Functions that act on what the documents do not show (a window, a file,
the log) are listed below with what they change, and so are those that start
a transition, whose end the documents show later. Each call meets a Colour
input as it is made, with program and preview on two Blank inputs. The
output's first check is that no function name is registered by two owners.

    python3 tests/engine/nothing_changed_outside.py build/brivane

The application is stopped by its process id."""
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from function_paths_outside import App, ENDS_THE_RUN  # noqa: E402
from outside_kit import check, program_argument  # noqa: E402

FAILURES = []

# What a call of these changes lies outside the state documents.
OUTSIDE = (
    (r".*ShowHide", "shows or hides a window"),
    (r"CommandPalette", "opens the command palette"),
    (r"StudioClockFullscreen", "shows the studio clock on a screen"),
    (r"ActivatorRefresh", "sends every activator's value to the controllers again"),
    (r"Snapshot|SnapshotInput|PresetSnapshot|ListExport|AsRunExport.*", "writes a file"),
    (r"WriteDurationToRecordingLog|AddMarker", "writes a line of the recording log or a marker"),
)

# These start a transition or an overlay's "in" whose end the documents
# show later, and one called while another runs waits its turn: the
# switching tests follow them through their frames.
TIMED = re.compile(r"(?:%s|QuickPlay|Stinger\d|Transition\d|(?:Preview)?OverlayInput\d(?:In|Last)?)"
                   % "|".join(("Fade", "Zoom", "Wipe", "Slide", "Fly", "CrossZoom", "FlyRotate", "Cube",
                               "CubeZoom", "VerticalWipe", "VerticalSlide", "Merge", "WipeReverse",
                               "SlideReverse", "VerticalWipeReverse", "VerticalSlideReverse", "BarnDoor",
                               "RollerDoor", "AlphaFade")))


class Outside:
    """The names of OUTSIDE, and the TIMED ones."""

    def __contains__(self, name):
        return TIMED.fullmatch(name) is not None or any(re.fullmatch(pattern, name) for pattern, _ in OUTSIDE)


ACTS_OUTSIDE_THE_DOCUMENTS = Outside()

# Functions that still answer "OK Completed" on such a call while the
# documents show no change: some act where the documents do not look (a
# meeting, a plug-in, a device, the audio monitor), the others do not yet
# say that nothing changed. Each is to be sorted out, mended and taken off;
# a function that joins them fails the check, and one that now says so is
# named in the output.
STILL_SILENT = set("""
    Cut CutDirect SetFader SetStingerGTInput1 SetStingerGTInput2 SetStingerGTInput3
    SetStingerGTInput4 SetStingerGTInput5 SetStingerGTInput6 SetStingerGTInput7
    SetStingerGTInput8 SetTransitionDuration1 SetTransitionDuration2 SetTransitionDuration3
    SetTransitionDuration4 KeyPress Undo SetDynamicValue1 SetDynamicValue2 SetDynamicValue3
    SetDynamicValue4 AudioAuto AudioAutoOff AudioAutoOn AudioBus AudioBusOff AudioBusOn
    AudioChannelMatrixApplyPreset AudioOff AudioOn AudioPluginOff AudioPluginOn AudioPluginOnOff
    AudioPluginShow BusAAudio BusAAudioOff BusAAudioOn BusAAudioPluginOff BusAAudioPluginOn
    BusAAudioPluginOnOff BusAAudioPluginShow BusBAudio BusBAudioOff BusBAudioOn
    BusBAudioPluginOff BusBAudioPluginOn BusBAudioPluginOnOff BusBAudioPluginShow BusXAudio
    BusXAudioOff BusXAudioOn BusXAudioPluginOff BusXAudioPluginOn BusXAudioPluginOnOff
    BusXAudioPluginShow BusXSendToMaster BusXSendToMasterOff BusXSendToMasterOn BusXSolo
    BusXSoloOff BusXSoloOn MasterAudioOff MasterAudioOn MasterAudioPluginOff MasterAudioPluginOn
    MasterAudioPluginOnOff MasterAudioPluginShow SetBusAVolumeFade SetBusBVolumeFade
    SetBusCVolumeFade SetBusDVolumeFade SetBusEVolumeFade SetBusFVolumeFade SetBusGVolumeFade
    SetVolumeBusMixerC SetVolumeBusMixerD SetVolumeBusMixerE SetVolumeBusMixerF
    SetVolumeBusMixerG SetVolumeBusMixerM SetVolumeChannelMixer SetVolumeChannelMixer1
    SetVolumeChannelMixer2 SetVolumeChannelMixer3 SetVolumeChannelMixer4 SetVolumeChannelMixer5
    SetVolumeChannelMixer6 SetVolumeChannelMixer7 SetVolumeChannelMixer8 SetVolumeChannelMixer9
    SetVolumeChannelMixer10 SetVolumeChannelMixer11 SetVolumeChannelMixer12
    SetVolumeChannelMixer13 SetVolumeChannelMixer14 SetVolumeChannelMixer15
    SetVolumeChannelMixer16 SoloOff SoloOn SoloPFL SoloPFLOff SoloPFLOn HeadphonesAudio
    HeadphonesAudioOn HeadphonesAudioOff SetOutput2 SetOutput3 SetOutput4 SetOutputExternal2
    SetOutputFullscreen SetOutputFullscreen2 StopExternal StartNDIOutput StopNDIOutput
    StartStopNDIOutput StartOMTOutput StopOMTOutput StartStopOMTOutput StopSRTOutput
    StopStreaming StreamingSetKey StreamingSetPassword StreamingSetURL StreamingSetUsername
    StopVirtualCamera ActiveInput AutoPauseOff AutoPauseOn AutoPlayFirst AutoPlayFirstOff
    AutoPlayFirstOn AutoPlayNext AutoPlayNextOff AutoPlayNextOn AutoPlayOff AutoPlayOn
    AutoRestartOff AutoRestartOn ColourCorrectionAuto ColourCorrectionReset DeinterlaceOff
    DeinterlaceOn Effect1 Effect1Off Effect1On SetEffect1Strength Effect2 Effect2Off Effect2On
    SetEffect2Strength Effect3 Effect3Off Effect3On SetEffect3Strength Effect4 Effect4Off
    Effect4On SetEffect4Strength SetCCLiftR SetCCLiftG SetCCLiftB SetCCLiftY SetCCLiftRGB
    SetCCGammaR SetCCGammaG SetCCGammaB SetCCGammaY SetCCGammaRGB SetCCGainR SetCCGainG
    SetCCGainB SetCCGainY SetCCGainRGB InputPreviewShow LayerOff LayerOn LayerOnOff MarkReset
    MarkResetIn MarkResetOut MirrorOff MirrorOn MoveInput MoveLayer MoveMultiViewOverlay
    MultiViewOverlay MultiViewOverlayOff MultiViewOverlayOn PreviewInput ResetInput
    SelectCategory SetCCHue SetCCSaturation SetCrop SetCropX1 SetCropX2 SetCropY1 SetCropY2
    SetFrameDelay SetLayer SetMultiViewOverlay SharpenOff SharpenOn VideoCallAudioSource
    VideoCallConnect VideoCallReconnect VideoCallVideoSource WaitForCompletion SetLayer1Crop
    SetLayer1CropX1 SetLayer1CropX2 SetLayer1CropY1 SetLayer1CropY2 SetLayer1Height
    SetLayer1Rectangle SetLayer1Width SetLayer1X SetLayer1Y SetLayer2Crop SetLayer2CropX1
    SetLayer2CropX2 SetLayer2CropY1 SetLayer2CropY2 SetLayer2Height SetLayer2Rectangle
    SetLayer2Width SetLayer2X SetLayer2Y SetLayer3Crop SetLayer3CropX1 SetLayer3CropX2
    SetLayer3CropY1 SetLayer3CropY2 SetLayer3Height SetLayer3Rectangle SetLayer3Width SetLayer3X
    SetLayer3Y SetLayer4Crop SetLayer4CropX1 SetLayer4CropX2 SetLayer4CropY1 SetLayer4CropY2
    SetLayer4Height SetLayer4Rectangle SetLayer4Width SetLayer4X SetLayer4Y SetLayer5Crop
    SetLayer5CropX1 SetLayer5CropX2 SetLayer5CropY1 SetLayer5CropY2 SetLayer5Height
    SetLayer5Rectangle SetLayer5Width SetLayer5X SetLayer5Y SetLayer6Crop SetLayer6CropX1
    SetLayer6CropX2 SetLayer6CropY1 SetLayer6CropY2 SetLayer6Height SetLayer6Rectangle
    SetLayer6Width SetLayer6X SetLayer6Y SetLayer7Crop SetLayer7CropX1 SetLayer7CropX2
    SetLayer7CropY1 SetLayer7CropY2 SetLayer7Height SetLayer7Rectangle SetLayer7Width SetLayer7X
    SetLayer7Y SetLayer8Crop SetLayer8CropX1 SetLayer8CropX2 SetLayer8CropY1 SetLayer8CropY2
    SetLayer8Height SetLayer8Rectangle SetLayer8Width SetLayer8X SetLayer8Y SetLayer9Crop
    SetLayer9CropX1 SetLayer9CropX2 SetLayer9CropY1 SetLayer9CropY2 SetLayer9Height
    SetLayer9Rectangle SetLayer9Width SetLayer9X SetLayer9Y SetLayer10Crop SetLayer10CropX1
    SetLayer10CropX2 SetLayer10CropY1 SetLayer10CropY2 SetLayer10Height SetLayer10Rectangle
    SetLayer10Width SetLayer10X SetLayer10Y OverlayInput1Zoom
    OverlayInput2Zoom OverlayInput3Zoom OverlayInput4Zoom
    OverlayInput5Zoom OverlayInput6Zoom
    OverlayInput7Zoom OverlayInput8Zoom NextPlayListEntry PreviousPlayListEntry
    StartPlayList StopPlayList PTZFocusAuto PTZFocusFar PTZFocusManual PTZFocusNear PTZFocusStop
    PTZHome PTZMoveDown PTZMoveDownLeft PTZMoveDownRight PTZMoveLeft PTZMoveRight PTZMoveStop
    PTZMoveUp PTZMoveUpLeft PTZMoveUpRight PTZZoomStop OpenPreset SetOutputFullscreen3
    SetOutputFullscreen4 SetOutput5 SetOutput6 SetOutput7 SetOutput8 JitsiLeaveMeeting
    JitsiMuteSelf JitsiUnMuteSelf TelemostLeaveMeeting TelemostMuteSelf TelemostUnMuteSelf
    MtsLinkLeaveMeeting MtsLinkMuteSelf MtsLinkUnMuteSelf TeamsLeaveMeeting TeamsMuteSelf
    TeamsUnMuteSelf CallChatSend VstScan VstRemovePlugin VstHideEditor VstSetState VstStoreState
    VstDump VstSnapshotEditor DeckLinkTimecodeUserBits DeckLinkCaptionClear DeckLinkAFD
    DeckLinkCameraTally DeckLinkCameraNumber DeckLinkOutputStop LoudnessReset LoudnessPause
    LoudnessResume LoudnessSetSource AsRunLogClear StopAudioRecording StartStopPlayList
    RundownStop RundownReset SchedulerOn SchedulerOff SchedulerOnOff NetworkTest
    NetworkMonitorOn NetworkMonitorOff NetworkMonitorOnOff UnfreezeOutput AutoDirectorOn
    AutoDirectorOff AutoDirectorOnOff DuckingOn DuckingOff DuckingOnOff MacroStop MacroStopAll
    MacroRecordStart MacroRecordStop SignalMonitorOn SignalMonitorOff SignalMonitorOnOff
    SetDynamicInput1 SetDynamicInput2 SetDynamicInput3 SetDynamicInput4 Solo SoloAllOff
    InputPreviewHide PTZZoomOut PTZZoomIn FreezeOutputToggle FreezeOutput StartRecording
    ListPlayOut ListRemove
""".split())

# Run-time figures that move between two reads whatever a call does.
MOVING = re.compile(r'"(?:fps|renderFps|cpu|time|uptime|clock)"\s*:\s*[^,}\]]+')


def state(app):
    """The XML state document and /statejson, as one text."""
    app.link.sock.sendall(b"XML\r\n")
    head = app.link.line()
    size = int(head.split()[1])
    while len(app.link.buffer) < size:
        chunk = app.link.sock.recv(1 << 16)
        if not chunk:
            raise ConnectionError("closed")
        app.link.buffer += chunk
    xml, app.link.buffer = app.link.buffer[:size], app.link.buffer[size:]
    return xml.decode(errors="replace") + MOVING.sub("", app.get("/statejson"))


def colour_key(app):
    """The key of the production's Colour input, made again when a call
    removed it."""
    for item in app.json("/statejson").get("inputs", []):
        if item.get("type") == "Colour":
            return item["key"]
    app.call("AddInput", {"Value": "Colour"})
    return colour_key(app)


def told(answer):
    """Whether an answer says that the call did nothing or was refused."""
    return answer.startswith("FUNCTION ER ") or answer.startswith("FUNCTION OK Nothing changed: ")


def settled_state(app, before, seconds=2.0):
    """The state once what a call started has had its time (a transition,
    a fade): read again until it differs from `before` or `seconds` pass."""
    deadline = time.time() + seconds
    now = state(app)
    while now == before and time.time() < deadline:
        time.sleep(0.2)
        now = state(app)
    return now


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory(prefix="brv-unchanged-") as root:
        app = App(root, binary, 'brv.addInput("Colour");\nbrv.functions()\n')
        try:
            clashes = [line.strip() for line in open(app.output, errors="replace") if "is turned away" in line]
            check("every function name has one owner", not clashes, clashes[:10])
            names = [f["name"] for f in app.functions
                     if f["name"] not in ENDS_THE_RUN and not f["name"].startswith("__")]
            silent = {}
            key = colour_key(app)
            # Program and preview go back to these between two functions.
            blanks = [item["key"] for item in app.json("/statejson").get("inputs", [])
                      if item.get("type") == "Blank"][:2]
            check("two Blank inputs to go back to", len(blanks) == 2, blanks)
            check("two reads with no call between are the same", state(app) == state(app))
            for name in names:
                for params in ({}, {"Value": "abc"}):
                    params = dict(params, Input=key)
                    before = state(app)
                    answer = app.call(name, params)
                    if not told(answer) and name not in ACTS_OUTSIDE_THE_DOCUMENTS:
                        # A function known to answer so is not waited for.
                        if name in STILL_SILENT:
                            silent.setdefault(name, []).append(answer)
                        elif settled_state(app, before) == before:
                            silent.setdefault(name, []).append("%s %s: %s" % (
                                name, "&".join("%s=%s" % kv for kv in params.items()), answer))
                    if not app.alive():
                        break
                    # Each call meets a Colour input as it is made, off
                    # program and preview: what the one before gave it (a
                    # list, a title, a place on program) goes with it.
                    app.call("CutDirect", {"Input": blanks[0]})
                    app.call("PreviewInput", {"Input": blanks[1]})
                    app.call("RemoveInput", {"Input": key})
                    app.call("AddInput", {"Value": "Colour"})
                    key = colour_key(app)
                if not app.alive():
                    break
            for name, lines in silent.items():
                print("info %s" % "; ".join(lines))
            alive = check("the application lives", app.alive())
            new = sorted(set(silent) - STILL_SILENT)
            check("no call that changed nothing is answered as done", not new,
                  "%d: %s" % (len(new), "; ".join("; ".join(silent[n]) for n in new[:40])))
            mended = sorted(STILL_SILENT - set(silent))
            if mended:
                print("info these now say that nothing changed; take them off STILL_SILENT: %s" % " ".join(mended))
        finally:
            app.stop()
    return 0 if alive and not clashes and not new else 1


if __name__ == "__main__":
    sys.exit(main())
