#include "sources/capture/x11_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace brv::x11 {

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

Grabber::~Grabber() { releaseSegment(); }

void Grabber::releaseSegment() {
  if (shmSeg_) {
    xcb_shm_detach(c_, shmSeg_);
    xcb_flush(c_);
    shmSeg_ = 0;
  }
  if (shmAddr_) shmdt(shmAddr_);
  shmAddr_ = nullptr;
  shmBytes_ = 0;
}

bool Grabber::ensureSegment(std::size_t bytes) {
  if (shmSeg_ && shmBytes_ >= bytes) return true;
  releaseSegment();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const std::uint32_t seg = xcb_generate_id(c_);
  xcb_generic_error_t* error = xcb_request_check(c_, xcb_shm_attach_checked(c_, seg, id, 0));
  // The segment goes once both sides have detached.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    std::free(error);
    shmdt(addr);
    shmAvailable_ = false;
    return false;
  }
  shmSeg_ = seg;
  shmAddr_ = static_cast<std::uint8_t*>(addr);
  shmBytes_ = bytes;
  return true;
}

const std::uint8_t* Grabber::read(std::uint32_t drawable, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
  if (shmAvailable_ && ensureSegment(bytes)) {
    xcb_generic_error_t* error = nullptr;
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        c_,
        xcb_shm_get_image(c_, drawable, std::int16_t(x), std::int16_t(y), std::uint16_t(w),
                          std::uint16_t(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg_, 0),
        &error);
    std::free(error);
    if (!reply) return nullptr;
    std::free(reply);
    return shmAddr_;
  }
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

std::shared_ptr<VideoFrame> Grabber::grab(std::uint32_t drawable, int depth, int x, int y, int w,
                                          int h, int frameW, int frameH) {
  w = std::min(w, frameW);
  h = std::min(h, frameH);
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
