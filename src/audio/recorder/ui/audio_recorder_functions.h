// The Audio Recorder's named functions as its handler hook runs them.
#pragma once

#include <string>

namespace brv {

class FunctionEngine;
namespace audio {
class TrackRecorder;
}

// "StartAudioRecording", "StopAudioRecording", "StartStopAudioRecording" and
// "AudioRecorderShowHide" (exact names) on `recorder`, whose window runs
// them through `functions`; false for any other name. A failed start throws
// ApiError.
bool handleAudioRecorderFunction(audio::TrackRecorder& recorder, FunctionEngine& functions,
                                 const std::string& name);

}  // namespace brv
