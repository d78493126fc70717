// Which quality a stream encodes with: the selected streaming profile, the
// per-stream quality settings, the resolved picture size and bit rates, and
// the encoder settings and share key built from them.
#pragma once

#include <string>
#include <vector>

#include "outputs/enc/types.h"
#include "state/production_records.h"
#include "state/settings_display_outputs.h"
#include "state/settings_streaming.h"

namespace brv::out {

struct ResolvedQuality {
  int width = 1280;
  int height = 720;
  int videoKbps = 2500;
  int audioKbps = 128;
  std::string profile;  // lower-cased
  std::string codec;    // as written: "H264", "HEVC" ...
  std::string name;
};

struct StreamEncoding {
  enc::VideoSpec video;
  enc::AudioSpec audio;
  std::string tap;
  std::string source;
  std::string shareKey;
};

// The profile at `selectedProfile`, clamped into the list; a default one when
// the list is empty.
StreamingProfile selectedStreamingProfile(const StreamingSettings& settings);
StreamingQualitySettings streamQualitySettings(const StreamingProfile& profile,
                                               const std::vector<StreamDestination>& destinations, int index);
ResolvedQuality resolveStreamQuality(const std::vector<StreamDestination>& destinations, int index,
                                     const StreamingQualitySettings& fallback);
// The codec word a resolved quality encodes with: "hevc", "av1" or "h264".
std::string streamCodec(const ResolvedQuality& quality);
// The leading number of a keyframe text in seconds; 2 when there is none.
double keyframeSeconds(const std::string& text);
// The display's output size when both sides are at least 16 (each made
// even), else 1920 x 1080.
void outputSize(const DisplaySettings& display, int* width, int* height);
// The picture size of an output slot's resolution ("SD", "HD720",
// "HD1080", or a size of its own such as "641x481": each side 1 to 8192,
// made even and at least 16); the display's output size for "Default" or
// anything else. SD is 576 lines at 25 and 50 frames per second, else 480.
void slotSize(const std::string& resolution, const DisplaySettings& display, double rate, int* width, int* height);
StreamEncoding streamEncoding(const StreamDestination& destination, const StreamingQualitySettings& quality,
                              const ResolvedQuality& resolved, const std::string& containerFormat,
                              const DisplaySettings& display);
// Number of channels of an audio tap source name.
int tapChannels(const std::string& source);

}  // namespace brv::out
