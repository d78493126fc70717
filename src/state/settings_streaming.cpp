/*
 * Converts the streaming settings to JSON and back, with one key list per struct used in both
 * directions. The structs nest: the settings hold profiles, and a profile holds qualities, so
 * converting the outer record leads to the conversions of the inner ones.
 */
#include "state/settings_streaming.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

namespace {

constexpr auto kQualityFields = [](auto& r, auto&& f) {
  f("videoKbps", r.videoKbps);
  f("width", r.width);
  f("height", r.height);
  f("audioKbps", r.audioKbps);
  f("source", r.source);
  f("format", r.format);
  f("profile", r.profile);
  f("level", r.level);
  f("preset", r.preset);
  f("aspect", r.aspect);
  f("channels", r.channels);
  f("keyframe", r.keyframe);
  f("delay", r.delay);
  f("threads", r.threads);
  f("networkBuffer", r.networkBuffer);
  f("strictCbr", r.strictCbr);
  f("nalCbr", r.nalCbr);
  f("keyframeAligned", r.keyframeAligned);
};

// The single quality and the elements of qualities are the same type, so both are stored with the
// keys of kQualityFields.
constexpr auto kProfileFields = [](auto& r, auto&& f) {
  f("name", r.name);
  f("destinations", r.destinations);
  f("quality", r.quality);
  f("qualities", r.qualities);
};

// The selected position passes through unclamped; applyStreamingProfile limits it to the list when
// it is used.
constexpr auto kStreamingFields = [](auto& r, auto&& f) {
  f("profiles", r.profiles);
  f("selectedProfile", r.selectedProfile);
};

}  // namespace

void to_json(json& j, const StreamingQualitySettings& r) { writeFields(j, r, kQualityFields); }
void from_json(const json& j, StreamingQualitySettings& r) { readFields(j, r, kQualityFields); }
void to_json(json& j, const StreamingProfile& r) { writeFields(j, r, kProfileFields); }
void from_json(const json& j, StreamingProfile& r) { readFields(j, r, kProfileFields); }
void to_json(json& j, const StreamingSettings& r) { writeFields(j, r, kStreamingFields); }
void from_json(const json& j, StreamingSettings& r) { readFields(j, r, kStreamingFields); }

}  // namespace brv
