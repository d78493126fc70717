// Platform video frames as the program's frames: the nine common layouts
// are wrapped without copying (the frame keeps the platform frame mapped),
// others are converted through QImage. Planar 4:2:2 is converted here:
// Qt 6.4 describes its planes like 4:2:0 and its own conversion of it
// writes past the picture.
#pragma once

#include <QImage>
#include <memory>

#include "engine/sources/video_frame.h"

class QVideoFrame;

namespace brv {

// Null when the frame is invalid, cannot be mapped or converted.
std::shared_ptr<const VideoFrame> frameFromVideoFrame(const QVideoFrame& frame);

// One planar 4:2:2 picture (full-height chroma planes of half the width)
// as opaque RGBA: `matrix` 601 or 709, limited or full range.
QImage imageFromYuv422p(const uchar* const planes[3], const int strides[3], int width,
                        int height, int matrix, bool fullRange);

}  // namespace brv
