// Reads rectangles of X11 drawables (the root window, a window's composite
// pixmap) through MIT-SHM, falling back to GetImage where shared memory is
// not offered, and turns them into pooled BGRA frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/sources/video_frame.h"

struct xcb_connection_t;

namespace brv::x11 {

class Grabber {
 public:
  explicit Grabber(xcb_connection_t* connection);
  ~Grabber();
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;

  bool usesShm() const { return shmSeg_ != 0 || shmAvailable_; }

  // Reads w by h pixels at (x, y) of the drawable; the rows, w * 4 bytes
  // apart, stay valid until the next read. Null when the read failed (the
  // drawable is gone, or the rectangle lies outside it).
  const std::uint8_t* read(std::uint32_t drawable, int x, int y, int w, int h);

  // A premultiplied BGRA frame of frameW by frameH from a read of w by h
  // at (x, y): depth-24 pixels get an opaque alpha, depth-32 ones keep
  // theirs; what the read does not cover is transparent. Null on failure.
  std::shared_ptr<VideoFrame> grab(std::uint32_t drawable, int depth, int x, int y, int w, int h,
                                   int frameW, int frameH);

 private:
  bool ensureSegment(std::size_t bytes);
  void releaseSegment();

  xcb_connection_t* c_;
  bool shmAvailable_ = false;
  std::uint32_t shmSeg_ = 0;
  int shmId_ = -1;
  std::uint8_t* shmAddr_ = nullptr;
  std::size_t shmBytes_ = 0;
  std::unique_ptr<std::uint8_t[]> fallback_;
  std::size_t fallbackBytes_ = 0;
};

// Copies `rows` rows of `w` pixels, setting each pixel's alpha to 255.
void copyOpaque(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int w,
                int rows);

}  // namespace brv::x11
