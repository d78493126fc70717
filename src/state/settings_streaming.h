// The streaming section of the application settings: the streaming profiles,
// each with its destinations and encoder qualities, and the profile in use.
#pragma once

#include <string>
#include <vector>

#include "state/json_map.h"
#include "state/production_records.h"

namespace brv {

// An encoder quality: the profile's own quality and each per-stream quality
// start from these values. The keyframe, delay, threads, network buffer and
// CBR members are shared by all streams of a profile.
struct StreamingQualitySettings {
  int videoKbps = 2500;
  int width = 1280;
  int height = 720;
  int audioKbps = 128;
  std::string source = "Output 1";
  std::string format = "H264";
  std::string profile = "Baseline";
  std::string level = "3.1";
  std::string preset = "veryfast";
  std::string aspect = "Original";
  std::string channels = "Master";
  std::string keyframe = "2 seconds";
  double delay = 0;  // seconds
  int threads = 4;
  int networkBuffer = 20;  // seconds
  bool strictCbr = false;
  bool nalCbr = false;
  bool keyframeAligned = false;

  bool operator==(const StreamingQualitySettings&) const = default;
};

// One streaming profile. An element read from a document starts from these
// values. The destinations' "key" and "password" are secrets.
struct StreamingProfile {
  std::string name = "Default";
  std::vector<StreamDestination> destinations;
  StreamingQualitySettings quality;
  std::vector<StreamingQualitySettings> qualities;

  bool operator==(const StreamingProfile&) const = default;
};

struct StreamingSettings {
  std::vector<StreamingProfile> profiles;
  int selectedProfile = 0;  // position in profiles; not checked while reading

  bool operator==(const StreamingSettings&) const = default;
};

void to_json(json& j, const StreamingQualitySettings& r);
void from_json(const json& j, StreamingQualitySettings& r);
void to_json(json& j, const StreamingProfile& r);
void from_json(const json& j, StreamingProfile& r);
void to_json(json& j, const StreamingSettings& r);
void from_json(const json& j, StreamingSettings& r);

}  // namespace brv
