// Turning decoded FFmpeg pictures into shared frames. Layouts the GPU side
// draws directly are wrapped without copying (the frame keeps a clone of the
// picture alive); anything else goes through swscale into a pooled frame.
#pragma once

#include <memory>

#include "engine/sources/video_frame.h"

struct AVFrame;
struct SwsContext;

namespace brv {

// The colour matrix of a picture: 601, 709 or 2020.
int colourMatrixOf(const AVFrame* frame);
// Full range by the picture's range or by a YUVJ pixel format.
bool fullRangeOf(const AVFrame* frame);

class FrameConv {
 public:
  FrameConv() = default;
  FrameConv(const FrameConv&) = delete;
  FrameConv& operator=(const FrameConv&) = delete;
  ~FrameConv();

  // The picture as a frame at its own size; null when it cannot be used.
  std::shared_ptr<const VideoFrame> convert(const AVFrame* frame);
  // The picture scaled to width x height RGBA; null when no scaler can be made.
  std::shared_ptr<const VideoFrame> scale(const AVFrame* frame, int width, int height);

 private:
  std::shared_ptr<const VideoFrame> wrap(const AVFrame* frame);

  SwsContext* conv_ = nullptr;
  int convW_ = 0, convH_ = 0, convSrc_ = -1, convDst_ = -1;
  SwsContext* scaler_ = nullptr;
  int scaleColourSrc_ = -1;  // source format the scaler's colour details were set for
};

}  // namespace brv
