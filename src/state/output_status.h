// Which outputs run at this moment: recording, streaming per destination,
// SRT per output slot, the External output, the ZiredAvazoz, fullscreen
// outputs, virtual cameras, the network outputs and the playlist runner.
//
// Run-time values only: the production carries one, it is never saved to a
// preset, and it has a JSON writer (for the test harness) but no reader.
// Entry i of a flag list belongs to destination, slot, camera or fullscreen
// output i.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/json_map.h"

namespace brv {

struct OutputStatus {
  bool recording = false;
  double recordingStart = 0.0;                // ms since the epoch
  // Why the last recording failed, until the next one starts.
  std::optional<std::string> recordingError;
  bool external = false;
  std::vector<bool> streaming = std::vector<bool>(5, false);
  double streamingStart = 0.0;  // ms since the epoch
  bool ziredAvazoz = false;
  bool playList = false;
  int playListIndex = 0;
  bool fullscreen = false;
  std::vector<bool> srt = std::vector<bool>(8, false);
  std::vector<bool> virtualCameras = std::vector<bool>(4, false);  // not written
  std::vector<bool> streamingDown = std::vector<bool>(5, false);
  // Why each destination's last stream failed, until it starts again.
  std::vector<std::string> streamingError = std::vector<std::string>(5);
  std::vector<bool> srtConnected = std::vector<bool>(8, false);
  bool ndiOff = false;
  bool omtOff = false;
  std::vector<bool> fullscreenOn = std::vector<bool>(4, false);
  // An output's encoder does not keep up with its pictures; the monitors
  // give it the time they would draw in.
  bool encoderBehind = false;

  bool operator==(const OutputStatus&) const = default;
};

void to_json(json& j, const OutputStatus& r);

// The reasons of the streams that failed, each after its stream's name
// ("Stream 2: ..."), joined by "; "; empty when none did.
std::string streamFailures(const OutputStatus& s);

}  // namespace brv
