// Camera control and tally over SDI ancillary packets: the parameter table
// with its forgiving lookup, command encoding, packing queued commands
// into packets, tally packets, and descriptions of received packets.
#pragma once

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace brv {

// Lower-cased (ASCII letters only) with every blank removed.
std::string foldName(std::string s);

}  // namespace brv

namespace brv::sdi {

struct CameraParam {
  std::string name;
  int group = 0;
  int parameter = 0;
  int type = 0;   // 0 bool, 1-4 signed 8/16/32/64-bit, 5 string, 128 fixed 5.11
  int count = 0;  // values a command carries; 0 for triggers and strings
  std::string category;
  std::string label;
  std::string help;
};

const std::vector<CameraParam>& cameraParams();
// By name, label or "group.parameter", folded; null when none matches.
const CameraParam* findCameraParam(const std::string& name);
// One command, padded to a multiple of 4 bytes. Values are clamped into
// their type's range before conversion; NaN counts as 0.
std::vector<uint8_t> cameraCommand(int camera, int group, int parameter, int type, int operation,
                                   const std::vector<double>& values, const std::string& text);
// Whole commands from the front of the queue, at most 255 bytes; a command
// that can never fit is dropped.
std::vector<uint8_t> takeCameraPacket(std::deque<std::vector<uint8_t>>& queue);
// Element i is camera i + 1: (programme, preview).
std::vector<uint8_t> buildTally(const std::vector<std::pair<bool, bool>>& cameras,
                                bool monitorProgram, bool monitorPreview);
nlohmann::json describeCameraControl(const std::vector<uint8_t>& data);
nlohmann::json describeTally(const std::vector<uint8_t>& data);

}  // namespace brv::sdi
