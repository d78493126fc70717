// The "audiorecorder" module: the recorder's named functions, their handler
// hook, the window toggle and the stop at quit.
#include <QCoreApplication>

#include "audio/recorder/track_recorder.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "state/module_registry.h"
#include "ui/audio_recorder/audio_recorder_functions.h"
#include "ui/audio_recorder/audio_recorder_window.h"

BRV_REGISTER_MODULE(90, audiorecorder);

namespace brv {

// Runs the recorder's functions; false for any other name.
bool handleAudioRecorderFunction(const std::string& name) {
  auto& recorder = audio::TrackRecorder::instance();
  if (name == "StartAudioRecording") {
    recorder.start();
  } else if (name == "StopAudioRecording") {
    recorder.stop();
  } else if (name == "StartStopAudioRecording") {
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

}  // namespace brv

static void brv_module_init_audiorecorder() {
  brv::registerFunctions(
      "Audio",
      {{"StartAudioRecording", "Audio",
        "Start the Audio Recorder: one WAV per track (Master, a bus, or a sum of chosen inputs; "
        "Audio Mixer ▸ right-click ▸ Audio Recorder)."},
       {"StopAudioRecording", "Audio", "Stop the Audio Recorder."},
       {"StartStopAudioRecording", "Audio", "Start or stop the Audio Recorder."},
       {"AudioRecorderShowHide", "General", "Show or hide the Audio Recorder window."}});
  brv::Engine::get().handlers.push_back(
      [](const std::string& name, const brv::FunctionCall&) {
        return brv::handleAudioRecorderFunction(name);
      });
  auto& recorder = brv::audio::TrackRecorder::instance();
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [&recorder] { recorder.stop(); },
                     Qt::DirectConnection);
}
