// Platform video frames as the program's frames: the nine common layouts
// are wrapped without copying (the frame keeps the platform frame mapped),
// others are converted through QImage.
#pragma once

#include <memory>

#include "engine/sources/video_frame.h"

class QVideoFrame;

namespace brv {

// Null when the frame is invalid, cannot be mapped or converted.
std::shared_ptr<const VideoFrame> frameFromVideoFrame(const QVideoFrame& frame);

}  // namespace brv
