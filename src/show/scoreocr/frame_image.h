// Video frames as 32-bit RGB pictures for the scoreboard readers: the whole
// frame or a rectangle of it, every `step`-th column and row, converted
// straight from the frame's planes (or its pixel buffer) row by row. Frames
// are only read. Pure functions, any thread.
#pragma once

#include <QImage>
#include <QRect>

#include "engine/sources/video_frame.h"

namespace brv::ocr {

// The frame's pixels can be read on the CPU: no GPU-side handle, and a pixel
// buffer or plane 0 with a positive size.
bool cpuReadable(const VideoFrame& frame);
// QImage::Format_RGB32 of `rect` (the whole frame for a null rectangle),
// every step-th pixel (step below 2: all). Null when the frame cannot be
// read (no pixels, planes or strides that do not cover its size, a GPU
// handle) or the rectangle misses the frame. Unknown format codes give black.
QImage frameToImage(const VideoFrame& frame, QRect rect = QRect(), int step = 1);
// The same for a frame whose pixels are in its `PixelBuffer`.
QImage pixelBufferToImage(const VideoFrame& frame, QRect rect = QRect(), int step = 1);

// The largest side of a picture the readers convert or read.
constexpr int kMaxPictureSide = 16384;

}  // namespace brv::ocr
