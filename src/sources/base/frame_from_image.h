// Frames of pictures drawn with Qt.
#pragma once

#include <QImage>
#include <memory>

#include "engine/sources/video_frame.h"

namespace brv {

// A premultiplied RGBA frame (code 1) holding a copy of the image's pixels,
// rows exactly width * 4 bytes apart. A null image gives a 0 by 0 frame.
std::shared_ptr<const VideoFrame> frameFromImage(const QImage& image);

}  // namespace brv
