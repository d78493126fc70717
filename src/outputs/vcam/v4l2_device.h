// One opened camera: converts each frame into the device's pixel format and
// writes it to the device (or, for tests, over the start of a file).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "outputs/vcam/backend.h"

namespace brv::vcam {

class V4l2Device : public Device {
 public:
  // Takes the open descriptor `fd`. `nv12` false means YUYV (BT.601), fed
  // from UYVY captures (BT.709). `bytesPerLine` 0 means tightly packed. `file` writes each
  // frame over the start of a regular file.
  V4l2Device(int fd, std::string name, int width, int height, bool nv12, int bytesPerLine, bool file);
  ~V4l2Device() override;

  void send(const Frame& frame, int rateNum, int rateDen) override;
  std::string name() const override { return name_; }
  // Frames written whole.
  std::int64_t written() const { return written_.load(); }
  // The bytes of one converted frame.
  std::size_t frameBytes() const { return buffer_.size(); }

 private:
  void setRate(int num, int den);

  int fd_;
  std::string name_;
  int width_, height_;
  bool nv12_;
  std::size_t stride_;
  bool file_;
  std::vector<std::uint8_t> buffer_;
  int rateNum_ = 0, rateDen_ = 0;
  std::atomic<std::int64_t> written_{0};
};

}  // namespace brv::vcam
