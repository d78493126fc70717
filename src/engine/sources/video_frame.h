// The picture type every input source hands to the compositor. A source fills
// a frame completely on its own thread and publishes it as a shared pointer to
// const; from then on nobody changes it. The frame describes its pixel layout
// and colour facts; `owner` keeps the pixel memory alive.
//
// The sources folder implements the frame pool behind `allocate` and the
// conversions; the engine only moves frames around by pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brv {

// Pixel layout codes, shared with the GPU conversion.
enum class PixFmt : std::int32_t {
  Rgba = 0,
  RgbaPremultiplied = 1,
  Bgra = 2,
  Nv12 = 3,
  I420 = 4,
  Uyvy = 5,
  Yuyv = 6,
  BgraPremultiplied = 7,
  UyvyAlpha = 8,
  PlanarYuv = 9,
  SemiPlanarYuv = 10,
};

struct VideoFrame {
  PixFmt format = PixFmt::Rgba;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t* data[3] = {nullptr, nullptr, nullptr};
  std::int32_t stride[3] = {0, 0, 0};
  std::int64_t timeUs = 0;  // producer's time stamp; 0 when it has none
  bool fullRange = false;
  std::int32_t matrix = 709;
  std::int32_t bitDepth = 8;
  bool msbAligned = false;
  std::int32_t chromaShiftX = 1;
  std::int32_t chromaShiftY = 1;
  // A `PixelBuffer` (engine/sources/pixel_buffer.h) holding the pixels, or null.
  void* pixelBuffer = nullptr;
  void* cudaContext = nullptr;
  bool topDown = true;
  // For the four-byte layouts (0, 1, 2, 7): the fourth byte is padding and
  // every pixel is opaque, so a producer need not write alpha itself.
  bool opaque = false;
  std::shared_ptr<void> owner;

  // A new frame with its planes laid out in one pooled buffer, to be filled
  // before it is published; null when width or height is not positive.
  static std::shared_ptr<VideoFrame> allocate(PixFmt format, int width, int height);
  // A buffer of exactly `bytes` bytes, reused from the process-wide pool when
  // one is free; it goes back to the pool when the last reference drops.
  static std::shared_ptr<std::uint8_t> takeBuffer(std::size_t bytes);
  // Keeps a buffer for reuse or frees it; called by takeBuffer's deleter.
  static void returnBuffer(std::size_t bytes, std::uint8_t* buffer);
};

}  // namespace brv
