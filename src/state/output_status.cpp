#include "state/output_status.h"

namespace brv {

void to_json(json& j, const OutputStatus& r) {
  j = json::object();
  jsonPut(j, "recording", r.recording);
  jsonPut(j, "recordingStart", r.recordingStart);
  jsonPut(j, "external", r.external);
  jsonPut(j, "streaming", r.streaming);
  jsonPut(j, "streamingStart", r.streamingStart);
  jsonPut(j, "ziredAvazoz", r.ziredAvazoz);
  jsonPut(j, "playList", r.playList);
  jsonPut(j, "playListIndex", r.playListIndex);
  jsonPut(j, "fullscreen", r.fullscreen);
  jsonPut(j, "srt", r.srt);
  jsonPut(j, "streamingDown", r.streamingDown);
  jsonPut(j, "srtConnected", r.srtConnected);
  jsonPut(j, "ndiOff", r.ndiOff);
  jsonPut(j, "omtOff", r.omtOff);
  jsonPut(j, "fullscreenOn", r.fullscreenOn);
}

}  // namespace brv
