/*
 * Connects the Audio Recorder to the rest of the program. init() builds the one recorder,
 * registers four named functions that all end in handleAudioRecorderFunction(), adds the window to
 * the dialog registry and stops the recorder when the application quits. The registered closures
 * hold references to the recorder and the engine, so both must outlive them. shutdown() also stops
 * the recorder but leaves it allocated.
 */
#include "audio/recorder/ui/audio_recorder_module.h"

#include <QCoreApplication>
#include <memory>

#include "app/registries/dialog_registry.h"
#include "audio/recorder/recorder_tracks.h"
#include "audio/recorder/track_recorder.h"
#include "audio/recorder/ui/audio_recorder_functions.h"
#include "audio/recorder/ui/audio_recorder_window.h"
#include "engine/audio_engine.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"

namespace brv {

bool handleAudioRecorderFunction(audio::TrackRecorder& recorder, FunctionEngine& functions,
                                 const std::string& name) {
  if (name == "StartAudioRecording") {
    if (recorder.running())
      functions.setNothingMatched("Nothing changed: the Audio Recorder is already recording");
    recorder.start();
  } else if (name == "StopAudioRecording") {
    if (!recorder.running())
      functions.setNothingMatched("Nothing changed: the Audio Recorder is not recording");
    recorder.stop();
  } else if (name == "StartStopAudioRecording") {
    if (recorder.running())
      recorder.stop();
    else
      recorder.start();
  } else if (name == "AudioRecorderShowHide") {
    toggleAudioRecorder(recorder, functions);
  } else {
    // Reached before anything was called on the recorder or the engine, so false means that
    // nothing was done.
    return false;
  }
  return true;
}

namespace audiorecorder {

namespace {

// The process's recorder, reading the settings and the engine's audio
// engine; built by init.
std::unique_ptr<audio::TrackRecorder> processRecorder;

}  // namespace

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  // Both arguments are callables, so the track list, the folder and the audio engine are looked up
  // when the recorder calls them, not fixed here at start-up.
  processRecorder = std::make_unique<audio::TrackRecorder>(
      [] { return audio::TrackRecorder::Plan{audio::loadTracks(), audio::audioFolder()}; },
      [&engine] { return engine.audioEngine(); });
  audio::TrackRecorder& recorder = *processRecorder;
  const auto run = [&recorder](const char* name) {
    // The closure keeps the bare pointer, so name must live as long as the registered function;
    // the string literals passed below do.
    return [name, &recorder](Engine& engine, const CallArgs&) {
      handleAudioRecorderFunction(recorder, engine.functions(), name);
    };
  };
  const auto def = [&](const char* name, const char* category, const char* help) {
    return FunctionDef{name, category, help, {}, "audiorecorder_ui", run(name), std::nullopt};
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
  DialogRegistry::add("audioRecorder", [&recorder, &engine] {
    // Opening by id must leave an open window open. toggleAudioRecorder() would close it, so it is
    // called only when there is none.
    if (AudioRecorderWindow* w = audioRecorderWindow()) {
      w->raise();
      w->activateWindow();
    } else {
      toggleAudioRecorder(recorder, engine.functions());
    }
  });
  DialogRegistry::addWindow("audioRecorder", []() -> QObject* { return audioRecorderWindow(); });
  // The direct connection runs the stop inside the aboutToQuit signal, before the application goes
  // on quitting.
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
      if (processRecorder) processRecorder->stop();
    },
                     Qt::DirectConnection);
}

void shutdown() {
  if (processRecorder) processRecorder->stop();
}

}  // namespace audiorecorder

}  // namespace brv
