// The videos placed on a shown slide: each played by a media source at its
// size on the canvas, its pictures copied into the slide's picture.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>

#include "state/input_state.h"

namespace brv {
class MediaSource;
struct VideoFrame;
}

namespace brv::presentation {

struct SlideVideoPlayer {
  std::unique_ptr<MediaSource> media;
  InputState state;
  QRect rect;
  std::int64_t lastFrame = 0;
  bool ended = false;
  double trimEnd = 0;  // ms cut from the end
  SlideVideoPlayer();
  SlideVideoPlayer(SlideVideoPlayer&&) noexcept;
  SlideVideoPlayer& operator=(SlideVideoPlayer&&) noexcept;
  ~SlideVideoPlayer();
};

// The frame as an RGBA picture of its own size; null for layouts that are
// not in memory or not 8-bit.
QImage frameToRgba(const VideoFrame& frame);

// The rectangle of a video on the canvas: its fractions of the slide's
// rectangle, each side made even, clipped to the canvas; empty when it is
// then narrower or lower than 2 pixels.
QRect videoRect(double x, double y, double w, double h, const QRect& slideRect, const QRect& bounds);

}  // namespace brv::presentation
