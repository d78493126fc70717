/*
 * Runs the Audio Recorder's commands against the single TrackRecorder instance and publishes them,
 * with the recorder window, to the rest of the application. init() registers each command so that
 * its handler goes back through handleAudioRecorderFunction(), which picks the action by name. It
 * also registers how the window is opened and found by id. Recording is stopped both when the Qt
 * application is about to quit and in shutdown(), so stop() can run more than once, and with
 * nothing recording.
 */
#include "ui/audio_recorder/audio_recorder_module.h"

#include <QCoreApplication>

#include "app/registries/dialog_registry.h"
#include "audio/recorder/track_recorder.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "ui/audio_recorder/audio_recorder_functions.h"
#include "ui/audio_recorder/audio_recorder_window.h"

namespace brv {

bool handleAudioRecorderFunction(const std::string& name) {
  auto& recorder = audio::TrackRecorder::instance();
  if (name == "StartAudioRecording") {
    recorder.start();
  } else if (name == "StopAudioRecording") {
    recorder.stop();
  } else if (name == "StartStopAudioRecording") {
    // The toggle reads the recorder's own running state, so it stays right whichever command or
    // path started the recording.
    if (recorder.running())
      recorder.stop();
    else
      recorder.start();
  } else if (name == "AudioRecorderShowHide") {
    toggleAudioRecorder();
  } else {
    return false;
  }
  return true;
}

namespace audiorecorder {

void init(ModuleContext& context) {
  const auto run = [](const char* name) {
    // The lambda keeps the bare pointer, so `name` has to outlive the registration; the string
    // literals passed below do. The bool result is dropped because each name registered here is
    // one the handler knows.
    return [name](Engine&, const CallArgs&) { handleAudioRecorderFunction(name); };
  };
  const auto def = [&](const char* name, const char* category, const char* help) {
    return FunctionDef{name, category, help, {}, "audio_recorder", run(name), std::nullopt};
  };
  context.addFunctions(
      "Audio",
      {def("StartAudioRecording", "Audio",
           "Start the Audio Recorder: one WAV per track (Master, a bus, or a sum of chosen "
           "inputs; Audio Mixer ▸ right-click ▸ Audio Recorder)."),
       def("StopAudioRecording", "Audio", "Stop the Audio Recorder."),
       def("StartStopAudioRecording", "Audio", "Start or stop the Audio Recorder."),
       def("AudioRecorderShowHide", "General", "Show or hide the Audio Recorder window.")});
  // The window by its id: opened or raised, and closed by a toggle.
  DialogRegistry::add("audioRecorder", [] {
    // A window that is already open is brought to the front; calling the toggle here would close
    // it instead.
    if (AudioRecorderWindow* w = audioRecorderWindow()) {
      w->raise();
      w->activateWindow();
    } else {
      toggleAudioRecorder();
    }
  });
  DialogRegistry::addWindow("audioRecorder", []() -> QObject* { return audioRecorderWindow(); });
  auto& recorder = audio::TrackRecorder::instance();
  // The direct connection runs stop() inside the aboutToQuit signal itself, not as a queued event
  // that might not be delivered once the event loop ends.
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [&recorder] { recorder.stop(); },
                     Qt::DirectConnection);
}

void shutdown() { audio::TrackRecorder::instance().stop(); }

}  // namespace audiorecorder

}  // namespace brv
