#include "state/output_status.h"

#include "state/settings_fields.h"

namespace brv {

// Written for the test harness, never read back. The virtual cameras are
// not written; the recording error only while there is one.
constexpr auto kOutputStatusFields = [](auto& r, auto&& f) {
  f("recording", r.recording);
  f("recordingStart", r.recordingStart);
  f("external", r.external);
  f("streaming", r.streaming);
  f("streamingStart", r.streamingStart);
  f("ziredAvazoz", r.ziredAvazoz);
  f("playList", r.playList);
  f("playListIndex", r.playListIndex);
  f("fullscreen", r.fullscreen);
  f("srt", r.srt);
  f("streamingDown", r.streamingDown);
  f("srtConnected", r.srtConnected);
  f("ndiOff", r.ndiOff);
  f("omtOff", r.omtOff);
  f("fullscreenOn", r.fullscreenOn);
  f("encoderBehind", r.encoderBehind);
};

void to_json(json& j, const OutputStatus& r) {
  settings_detail::writeFields(j, r, kOutputStatusFields);
  if (r.recordingError) j["recordingError"] = *r.recordingError;
}

}  // namespace brv
