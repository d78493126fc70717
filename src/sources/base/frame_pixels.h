// Reading single pixels of a frame, for checks and diagnostics.
#pragma once

#include <array>
#include <optional>

#include "engine/sources/video_frame.h"

namespace brv {

// The samples of the pixel at (x, y), top row first: R, G, B, A for the RGB
// codes (whatever their stored order), Y, Cb, Cr and 255 (or the alpha of
// code 8) for the 8-bit YUV codes. None outside the picture, for frames
// without planes in memory and for the deep formats.
std::optional<std::array<int, 4>> samplePixel(const VideoFrame& frame, int x, int y);

}  // namespace brv
