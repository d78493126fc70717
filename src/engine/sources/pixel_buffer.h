// A pixel buffer that a frame may carry instead of (or besides) its own
// planes: memory of another owner (a capture device's or a decoder's
// buffer) described by a four-character pixel format code, its size and its
// planes, with an optional read-only lock around every access.
// `VideoFrame::pixelBuffer`, when set, points to one of these; the frame's
// owner keeps it alive.
#pragma once

#include <cstdint>
#include <functional>

namespace brv {

constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

struct PixelBuffer {
  std::uint32_t format = 0;  // fourCharCode("420v"), fourCharCode("BGRA"), ...
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Packed formats use plane 0 only; bi-planar ones planes 0 and 1.
  std::uint8_t* plane[2] = {nullptr, nullptr};
  std::int32_t bytesPerRow[2] = {0, 0};
  // Locks the memory for reading (false: it cannot be read now) and
  // releases it; without them the memory is always readable.
  std::function<bool()> lockReadOnly;
  std::function<void()> unlockReadOnly;
};

}  // namespace brv
