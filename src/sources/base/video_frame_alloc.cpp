// Frames whose pixels the program allocates: one pooled buffer per frame,
// planes laid out one after the other.
#include <cstdint>
#include <new>

#include "engine/sources/video_frame.h"

namespace brv {

std::shared_ptr<VideoFrame> VideoFrame::allocate(PixFmt format, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  const std::uint64_t cw = (w + 1) / 2;
  const std::uint64_t ch = (h + 1) / 2;

  std::uint64_t bytes = 0;
  std::uint64_t offset1 = 0, offset2 = 0;  // plane starts; 0: plane unused
  std::int64_t stride[3] = {0, 0, 0};
  switch (format) {
    case PixFmt::Nv12:
      bytes = w * h + 2 * cw * ch;
      offset1 = w * h;
      stride[0] = width;
      stride[1] = static_cast<std::int64_t>(2 * cw);
      break;
    case PixFmt::I420:
      bytes = w * h + 2 * cw * ch;
      offset1 = w * h;
      offset2 = w * h + cw * ch;
      stride[0] = width;
      stride[1] = stride[2] = static_cast<std::int64_t>(cw);
      break;
    case PixFmt::Uyvy:
    case PixFmt::Yuyv:
      bytes = 4 * cw * h;
      stride[0] = static_cast<std::int64_t>(4 * cw);
      break;
    case PixFmt::UyvyAlpha:
      bytes = h * (4 * cw + w);
      offset1 = 4 * cw * h;
      stride[0] = static_cast<std::int64_t>(4 * cw);
      stride[1] = width;
      break;
    default:
      bytes = 4 * w * h;
      stride[0] = static_cast<std::int64_t>(4 * w);
      break;
  }

  // A row that a 32-bit stride cannot describe is as impossible as memory
  // that cannot be had.
  for (std::int64_t s : stride)
    if (s > INT32_MAX) throw std::bad_alloc();

  std::shared_ptr<std::uint8_t> buffer = takeBuffer(static_cast<std::size_t>(bytes));
  auto frame = std::make_shared<VideoFrame>();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  std::uint8_t* base = buffer.get();
  frame->data[0] = base;
  frame->data[1] = offset1 ? base + offset1 : nullptr;
  frame->data[2] = offset2 ? base + offset2 : nullptr;
  for (int i = 0; i < 3; ++i) frame->stride[i] = static_cast<std::int32_t>(stride[i]);
  frame->owner = std::move(buffer);
  return frame;
}

}  // namespace brv
