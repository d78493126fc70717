// Reads rectangles of X11 drawables (the root window, a window's composite
// pixmap) through MIT-SHM, falling back to GetImage where shared memory is
// not offered, and turns them into BGRA frames.
//
// The shared-memory path copies nothing: a frame holds the segment the
// server wrote into, and the grabber keeps a small ring of segments, taking
// for each read one that no published frame holds any more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sources/video_frame.h"

struct xcb_connection_t;

namespace brv::x11 {

struct ShmSegment;

class Grabber {
 public:
  // Segments kept at most; when frames hold all of them a read is copied
  // into a pooled frame instead.
  static constexpr int kRingSize = 4;

  explicit Grabber(xcb_connection_t* connection);
  ~Grabber();
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;

  bool usesShm() const { return shmAvailable_; }

  // Reads w by h pixels at (x, y) of the drawable; the rows, w * 4 bytes
  // apart, stay valid until the next read. Null when the read failed (the
  // drawable is gone, or the rectangle lies outside it).
  const std::uint8_t* read(std::uint32_t drawable, int x, int y, int w, int h);

  // A premultiplied BGRA frame of frameW by frameH from a read of w by h
  // at (x, y): depth-24 pixels are opaque (the frame says so; their fourth
  // byte is padding), depth-32 ones keep their alpha; what the read does
  // not cover is transparent. Null on failure.
  std::shared_ptr<VideoFrame> grab(std::uint32_t drawable, int depth, int x, int y, int w, int h,
                                   int frameW, int frameH);

  // Segments currently attached; tests read it.
  int segmentCount() const { return static_cast<int>(ring_.size()); }

 private:
  // A segment of at least `bytes` that no frame holds, attached on first
  // use; null when all are held or shared memory fails.
  std::shared_ptr<ShmSegment> freeSegment(std::size_t bytes);
  std::shared_ptr<ShmSegment> attach(std::size_t bytes);
  bool readShm(ShmSegment& segment, std::uint32_t drawable, int x, int y, int w, int h);
  const std::uint8_t* readCopy(std::uint32_t drawable, int x, int y, int w, int h);

  xcb_connection_t* c_;
  bool shmAvailable_ = false;
  std::vector<std::shared_ptr<ShmSegment>> ring_;
  std::unique_ptr<std::uint8_t[]> fallback_;
  std::size_t fallbackBytes_ = 0;
};

// Copies `rows` rows of `w` pixels, setting each pixel's alpha to 255.
void copyOpaque(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int w,
                int rows);

}  // namespace brv::x11
