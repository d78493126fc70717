/*
 * Turns each frame into the device's layout in one buffer that lives as long as the device, then
 * writes that buffer in a single call. Frames that don't match the opened size or format, or are
 * too short, are dropped silently. send uses the buffer and the remembered rate without a lock, so
 * one thread at a time may call it, while the atomic count of written frames can be read from
 * elsewhere.
 */
#include "outputs/vcam/v4l2_device.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "outputs/vcam/pixel_copy.h"

namespace brv::vcam {

V4l2Device::V4l2Device(int fd, std::string name, int width, int height, bool nv12, int bytesPerLine, bool file)
    : fd_(fd), name_(std::move(name)), width_(width), height_(height), nv12_(nv12), file_(file) {
  const std::size_t row = static_cast<std::size_t>(width) * (nv12 ? 1 : 2);
  // A line length shorter than a row is ignored, as rows would overlap.
  stride_ = bytesPerLine > 0 && static_cast<std::size_t>(bytesPerLine) >= row ? static_cast<std::size_t>(bytesPerLine)
                                                                              : row;
  const std::size_t h = static_cast<std::size_t>(height);
  buffer_.assign(nv12 ? stride_ * h + stride_ * (h / 2) : stride_ * h, 0);
}

V4l2Device::~V4l2Device() {
  if (fd_ >= 0) ::close(fd_);
}

void V4l2Device::setRate(int num, int den) {
  // The rate is remembered even when the device refuses it, so the ioctl runs once per change and
  // not per frame.
  if (num == rateNum_ && den == rateDen_) return;
  rateNum_ = num;
  rateDen_ = den;
  if (file_ || num <= 0 || den <= 0) return;
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  // V4L2 wants seconds per frame, so the fraction is turned over: 30000/1001 fps becomes
  // 1001/30000.
  parm.parm.output.timeperframe.numerator = static_cast<__u32>(den);
  parm.parm.output.timeperframe.denominator = static_cast<__u32>(num);
  ::ioctl(fd_, VIDIOC_S_PARM, &parm);  // a device that keeps its own rate is fine
}

void V4l2Device::send(const Frame& frame, int rateNum, int rateDen) {
  if (fd_ < 0 || frame.width != width_ || frame.height != height_) return;
  const auto w = static_cast<std::size_t>(width_);
  const auto h = static_cast<std::size_t>(height_);
  if (nv12_) {
    if (frame.format != 2 ||
        !copyNv12(buffer_.data(), buffer_.data() + stride_ * h, stride_, frame.pixels.data(), frame.pixels.size(),
                  width_, height_))
      return;
  } else {
    if (frame.format != 3 || frame.pixels.size() < w * 2 * h) return;
    uyvy709ToYuyv601Rows(buffer_.data(), stride_, frame.pixels.data(), w * 2, w * 2, h);
  }
  setRate(rateNum, rateDen);
  // The descriptor does not block: a device nobody reads drops the frame.
  const ssize_t n = file_ ? ::pwrite(fd_, buffer_.data(), buffer_.size(), 0)
                          : ::write(fd_, buffer_.data(), buffer_.size());
  // A refused or short write isn't counted.
  if (n == static_cast<ssize_t>(buffer_.size())) written_.fetch_add(1);
}

}  // namespace brv::vcam
