#include "state/output_status.h"

#include "state/settings_fields.h"

namespace brv {

// Written for the test harness, never read back. The virtual cameras are
// not written; the recording and streaming errors only while there is one.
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
  if (!streamFailures(r).empty()) j["streamingError"] = r.streamingError;
}

std::string streamFailures(const OutputStatus& s) {
  std::string out;
  for (std::size_t i = 0; i < s.streamingError.size(); ++i) {
    if (s.streamingError[i].empty()) continue;
    if (!out.empty()) out += "; ";
    out += "Stream " + std::to_string(i + 1) + ": " + s.streamingError[i];
  }
  return out;
}

}  // namespace brv
