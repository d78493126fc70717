// Whether a grabbed page picture is the frame published last, pixel for
// pixel.
#pragma once

class QImage;

namespace brv {
struct VideoFrame;
}

namespace brv::browser {

// Whether `image` (premultiplied ARGB words, 4 bytes a pixel) holds the
// same size and every byte of every row of `frame`'s first plane.
bool samePicture(const VideoFrame& frame, const QImage& image);

}  // namespace brv::browser
