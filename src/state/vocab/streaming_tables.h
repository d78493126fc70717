#pragma once

// Streaming vocabulary: destination names, the platforms of the simple set-up
// with their operator hints, the quality levels and the encoder presets of
// streams and SRT outputs. Settings refer to entries by name, never by position.

#include <cstdint>
#include <string>
#include <utility>

#include "state/vocab/table.h"

namespace brv {

// One platform of the platform list.
struct StreamPlatform {
  std::string name;         // shown in the platform list
  std::string destination;  // the kStreamDestinations entry it selects
  std::string urlHint;      // server URL placeholder; empty when none is needed
  std::string keyHint;      // where the platform shows the stream key; empty when it has none
};

// One quality level of the simple streaming set-up.
struct StreamQualityLevel {
  std::string name;
  std::string quality;          // kStreamQualities name for a landscape output
  std::string verticalQuality;  // kStreamQualities name for a 9:16 output; empty when none
  std::string description;      // the kind of connection the level suits
};

// One encoder preset of a stream or an SRT output.
struct QualityPreset {
  QualityPreset(std::string name, std::string format, std::int32_t width, std::int32_t height,
                std::int32_t videoKbps, std::int32_t audioKbps, std::string profile)
      : name(std::move(name)),
        format(std::move(format)),
        width(width),
        height(height),
        videoKbps(videoKbps),
        audioKbps(audioKbps),
        profile(std::move(profile)) {}

  std::string name;    // looked up by readers, stored in settings
  std::string format;  // "H264" or "HEVC"
  std::int32_t width;  // encoded picture size in pixels
  std::int32_t height;
  std::int32_t videoKbps;
  std::int32_t audioKbps;
  std::string profile;  // "Baseline", "Main" or "High"
};

namespace vocab {
const std::vector<std::string>& streamDestinations();
const std::vector<StreamPlatform>& streamPlatforms();
const std::vector<StreamQualityLevel>& streamQualityLevels();
const std::vector<QualityPreset>& streamQualities();
const std::vector<QualityPreset>& srtQualities();
}  // namespace vocab

// The 29 destination names, in the order of the destination list.
inline constexpr Table<std::string> kStreamDestinations{&vocab::streamDestinations};
// The 7 platforms of the platform list.
inline constexpr Table<StreamPlatform> kStreamPlatforms{&vocab::streamPlatforms};
// The 6 quality levels, "Low" to "4K".
inline constexpr Table<StreamQualityLevel> kStreamQualityLevels{&vocab::streamQualityLevels};
// The 29 stream presets; the first is the quality of a new destination.
inline constexpr Table<QualityPreset> kStreamQualities{&vocab::streamQualities};
// The 13 presets of SRT outputs, all 1920 x 1080 "Baseline".
inline constexpr Table<QualityPreset> kSrtQualities{&vocab::srtQualities};

}  // namespace brv
