// How a received NDI picture becomes a frame for the compositor: the common
// layouts point into the runtime's buffer, BGRX and RGBX are copied with
// opaque alpha, anything else, any picture past the network inputs' size
// limits (frame_limits.h) and any whose buffer cannot be read as far as its
// header says (readable_span.h), is refused.
#pragma once

#include <memory>
#include <string>

#include "engine/sources/video_frame.h"
#include "outputs/netvideo/ndi/ndi_abi.h"

namespace brv::ndi {

struct MappedFrame {
  std::shared_ptr<VideoFrame> frame;  // null: dropped
  bool copied = false;                // the runtime's buffer may be freed now
  std::string refusal;                // why a frame was dropped (for the log)
};

// `owner` keeps the runtime's buffer alive for a frame that points into it.
MappedFrame mapVideo(const video_frame_v2_t& in, std::shared_ptr<void> owner);

// Frame rate N/D (0 when D < 1), doubled to the field rate for interlaced
// pictures below 35.
double frameRate(const video_frame_v2_t& in);
// Microseconds: the sender's 100 ns time stamp, else the steady clock now.
std::int64_t frameTimeUs(std::int64_t timestamp);

}  // namespace brv::ndi
