#include "sources/capture/x11_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace brv::x11 {

// One shared-memory segment the server writes reads into. The grabber's
// ring holds it; a published frame holds it too, and marks it free again
// when the frame is released. The mapping lasts until the last holder goes,
// even after the grabber (and its connection) are gone.
struct ShmSegment {
  std::uint32_t seg = 0;  // the server's name for it
  std::uint8_t* addr = nullptr;
  std::size_t bytes = 0;
  std::atomic<bool> held{false};

  ~ShmSegment() {
    if (addr) shmdt(addr);
  }
};

void copyOpaque(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int w,
                int rows) {
  for (int y = 0; y < rows; ++y) {
    const auto* s = reinterpret_cast<const std::uint32_t*>(src + std::ptrdiff_t(y) * srcStride);
    auto* d = reinterpret_cast<std::uint32_t*>(dst + std::ptrdiff_t(y) * dstStride);
    for (int x = 0; x < w; ++x) d[x] = s[x] | 0xFF000000u;
  }
}

Grabber::Grabber(xcb_connection_t* connection) : c_(connection) {
  xcb_shm_query_version_reply_t* version =
      xcb_shm_query_version_reply(c_, xcb_shm_query_version(c_), nullptr);
  shmAvailable_ = version != nullptr;
  std::free(version);
}

Grabber::~Grabber() {
  // The server lets go of every segment now; frames still holding one keep
  // their own mapping until they are released.
  for (const auto& segment : ring_) xcb_shm_detach(c_, segment->seg);
  if (!ring_.empty()) xcb_flush(c_);
  ring_.clear();
}

std::shared_ptr<ShmSegment> Grabber::attach(std::size_t bytes) {
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  const std::uint32_t seg = xcb_generate_id(c_);
  xcb_generic_error_t* error = xcb_request_check(c_, xcb_shm_attach_checked(c_, seg, id, 0));
  // The segment goes once both sides have detached.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    std::free(error);
    shmdt(addr);
    shmAvailable_ = false;
    return nullptr;
  }
  auto segment = std::make_shared<ShmSegment>();
  segment->seg = seg;
  segment->addr = static_cast<std::uint8_t*>(addr);
  segment->bytes = bytes;
  return segment;
}

std::shared_ptr<ShmSegment> Grabber::freeSegment(std::size_t bytes) {
  // A free segment of the right size first; one too small (the drawable
  // grew) or too large (it shrank) is replaced.
  std::shared_ptr<ShmSegment>* replaceable = nullptr;
  for (auto& segment : ring_) {
    if (segment->held.load(std::memory_order_acquire)) continue;
    if (segment->bytes == bytes) return segment;
    if (!replaceable) replaceable = &segment;
  }
  if (!replaceable && ring_.size() >= std::size_t(kRingSize)) return nullptr;
  std::shared_ptr<ShmSegment> fresh = attach(bytes);
  if (!fresh) return nullptr;
  if (replaceable) {
    xcb_shm_detach(c_, (*replaceable)->seg);
    *replaceable = fresh;
  } else {
    ring_.push_back(fresh);
  }
  return fresh;
}

bool Grabber::readShm(ShmSegment& segment, std::uint32_t drawable, int x, int y, int w, int h) {
  xcb_generic_error_t* error = nullptr;
  xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
      c_,
      xcb_shm_get_image(c_, drawable, std::int16_t(x), std::int16_t(y), std::uint16_t(w),
                        std::uint16_t(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.seg, 0),
      &error);
  std::free(error);
  if (!reply) return false;
  std::free(reply);
  return true;
}

const std::uint8_t* Grabber::readCopy(std::uint32_t drawable, int x, int y, int w, int h) {
  const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
  xcb_generic_error_t* error = nullptr;
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      c_,
      xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(x), std::int16_t(y),
                    std::uint16_t(w), std::uint16_t(h), ~0u),
      &error);
  std::free(error);
  if (!reply) return nullptr;
  const int length = xcb_get_image_data_length(reply);
  if (std::size_t(length) < bytes) {
    std::free(reply);
    return nullptr;
  }
  if (fallbackBytes_ < bytes) {
    fallback_.reset(new std::uint8_t[bytes]);
    fallbackBytes_ = bytes;
  }
  std::memcpy(fallback_.get(), xcb_get_image_data(reply), bytes);
  std::free(reply);
  return fallback_.get();
}

const std::uint8_t* Grabber::read(std::uint32_t drawable, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  if (shmAvailable_) {
    // Left free: the next read may write over it.
    if (std::shared_ptr<ShmSegment> segment = freeSegment(std::size_t(w) * std::size_t(h) * 4))
      return readShm(*segment, drawable, x, y, w, h) ? segment->addr : nullptr;
  }
  return readCopy(drawable, x, y, w, h);
}

std::shared_ptr<VideoFrame> Grabber::grab(std::uint32_t drawable, int depth, int x, int y, int w,
                                          int h, int frameW, int frameH) {
  w = std::min(w, frameW);
  h = std::min(h, frameH);
  if (w <= 0 || h <= 0) return nullptr;
  // A read covering the whole frame is published in place.
  std::shared_ptr<ShmSegment> segment;
  if (shmAvailable_ && w == frameW && h == frameH)
    segment = freeSegment(std::size_t(w) * std::size_t(h) * 4);
  if (segment) {
    if (!readShm(*segment, drawable, x, y, w, h)) return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->format = PixFmt::BgraPremultiplied;
    frame->width = w;
    frame->height = h;
    frame->data[0] = segment->addr;
    frame->stride[0] = w * 4;
    frame->opaque = depth != 32;
    frame->fullRange = true;
    segment->held.store(true, std::memory_order_relaxed);
    frame->owner = std::shared_ptr<void>(segment->addr, [segment](void*) {
      segment->held.store(false, std::memory_order_release);
    });
    return frame;
  }

  // Otherwise the read is copied into a pooled frame with a clear margin.
  const std::uint8_t* pixels = read(drawable, x, y, w, h);
  if (!pixels) return nullptr;
  std::shared_ptr<VideoFrame> frame = VideoFrame::allocate(PixFmt::BgraPremultiplied, frameW, frameH);
  if (!frame) return nullptr;
  std::uint8_t* dst = frame->data[0];
  const int dstStride = frame->stride[0];
  if (depth == 32) {
    for (int row = 0; row < h; ++row)
      std::memcpy(dst + std::ptrdiff_t(row) * dstStride, pixels + std::ptrdiff_t(row) * w * 4,
                  std::size_t(w) * 4);
  } else {
    copyOpaque(pixels, w * 4, dst, dstStride, w, h);
  }
  // Whatever the read did not cover (the window shrank a little) is clear.
  if (w < frameW)
    for (int row = 0; row < h; ++row)
      std::memset(dst + std::ptrdiff_t(row) * dstStride + std::ptrdiff_t(w) * 4, 0,
                  std::size_t(frameW - w) * 4);
  for (int row = h; row < frameH; ++row)
    std::memset(dst + std::ptrdiff_t(row) * dstStride, 0, std::size_t(frameW) * 4);
  frame->fullRange = true;
  return frame;
}

}  // namespace brv::x11
