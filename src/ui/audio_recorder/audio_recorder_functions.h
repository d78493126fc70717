// The Audio Recorder's named functions as its handler hook runs them.
#pragma once

#include <string>

namespace brv {

// "StartAudioRecording", "StopAudioRecording", "StartStopAudioRecording" and
// "AudioRecorderShowHide" (exact names); false for any other name. A failed
// start throws ApiError.
bool handleAudioRecorderFunction(const std::string& name);

}  // namespace brv
