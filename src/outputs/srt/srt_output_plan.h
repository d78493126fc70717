// What an output slot's SRT output sends: its sink, video and audio
// settings, built from the slot's SRT settings.
#pragma once

#include <string>

#include "outputs/enc/types.h"
#include "state/settings_display_outputs.h"

namespace brv::out {

struct SrtOutputPlan {
  enc::SinkSpec sink;
  enc::VideoSpec video;
  enc::AudioSpec audio;
  std::string tap;
  std::string codecText;  // "H264", "HEVC"
  int videoKbps = 0;
};

// Message for a caller without an address.
extern const char* const kSrtNoAddress;

// Slot `index` (0-7) with the method "ffmpeg" or "libsrt". Throws ApiError
// kSrtNoAddress for a caller without a host name, and the pass phrase's
// refusal for one SRT would not take.
SrtOutputPlan srtOutputPlan(const OutputSlot& slot, int index, const std::string& method,
                            const DisplaySettings& display);
// The codec word the slot's SRT output encodes with: "hevc" or "h264", from
// its quality preset, or from its own codec when the quality names none.
std::string srtCodec(const SrtOutputSettings& s);
// The text that changes exactly when the slot's SRT output must restart;
// empty when the slot sends no SRT.
std::string srtSignature(const OutputSlot* slot);

}  // namespace brv::out
