/*
 * Copies the selected streaming profile into a production and names encoder qualities. The
 * settings are only read; padding touches the production's copy.
 */
#include "state/streaming_profiles.h"

#include <algorithm>

#include "state/defaults.h"
#include "state/vocab/streaming_tables.h"

namespace brv {

void padStreamDestinations(std::vector<StreamDestination>& destinations) {
  while (destinations.size() < static_cast<size_t>(kMinStreamDestinations)) {
    // empty() is evaluated before the append, so it is true only for the first entry of an empty
    // list. A list of two gets three more, all made with false.
    destinations.push_back(defaultStreamDestination(destinations.empty()));
  }
}

void applyStreamingProfile(ProductionState& production, const AppSettings& settings) {
  const std::vector<StreamingProfile>& profiles = settings.streaming.profiles;
  // Without this return, last would be -1 and std::clamp would get a lower bound above its upper
  // one, which is undefined. With three profiles, position 7 selects 2 and -1 selects 0.
  if (profiles.empty()) return;
  const int last = static_cast<int>(profiles.size()) - 1;
  const StreamingProfile& profile =
      profiles[std::clamp(settings.streaming.selectedProfile, 0, last)];
  production.streamingDestinations = profile.destinations;
  production.streamingProfile = profile.name;
  padStreamDestinations(production.streamingDestinations);
}

// Only these six values decide a match; qualities differing in level, preset or keyframe share a
// name.
std::string streamQualityName(const StreamingQualitySettings& quality) {
  for (const QualityPreset& preset : kStreamQualities) {
    if (preset.format == quality.format && preset.width == quality.width &&
        preset.height == quality.height && preset.videoKbps == quality.videoKbps &&
        preset.audioKbps == quality.audioKbps && preset.profile == quality.profile) {
      return preset.name;
    }
  }
  return quality.format + " " + std::to_string(quality.width) + "x" +
         std::to_string(quality.height) + " " + std::to_string(quality.videoKbps) + "kbps " +
         quality.profile + " AAC " + std::to_string(quality.audioKbps) + "kbps";
}

}  // namespace brv
