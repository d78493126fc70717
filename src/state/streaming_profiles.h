// Ties the settings' streaming profiles to the production: copying the
// selected profile's destinations into a production, and the display name of
// an encoder quality.
#pragma once

#include <string>
#include <vector>

#include "state/app_settings.h"
#include "state/production_state.h"

namespace brv {

// The number of destinations a production and every profile hold at least.
inline constexpr int kMinStreamDestinations = 5;

// Appends destinations until `destinations` holds five: the one appended to
// an empty list is the first destination ("Custom RTMP Server"), the others
// are "None". A list of five or more is left as it is.
void padStreamDestinations(std::vector<StreamDestination>& destinations);

// Copies the destinations and the name of the selected profile (its position
// clamped to the list) into `production`, then pads the destinations to
// five. Settings without profiles change nothing.
void applyStreamingProfile(ProductionState& production, const AppSettings& settings);

// The name of the first stream preset with the quality's format, size, bit
// rates and profile; otherwise a name composed from those values, e.g.
// "H264 1920x1080 6000kbps High AAC 160kbps".
std::string streamQualityName(const StreamingQualitySettings& quality);

}  // namespace brv
