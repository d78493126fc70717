// What an encoder session reads of an audio tap: interleaved float frames
// written by the mixer thread and read by the session thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace brv::enc {

class TapReader {
 public:
  virtual ~TapReader() = default;
  virtual int channels() const = 0;
  // Frames waiting to be read.
  virtual std::int64_t available() const = 0;
  // Copies up to `frames` frames into `dst` and consumes them; returns the
  // number copied.
  virtual std::int64_t read(float* dst, std::int64_t frames) = 0;
  // Drops everything waiting (the read position jumps to the write one).
  virtual void discard() = 0;
};

// A single-producer, single-consumer ring of interleaved float frames.
class RingTap : public TapReader {
 public:
  RingTap(int channels, std::int64_t frames);
  int channels() const override { return channels_; }
  std::int64_t available() const override;
  std::int64_t read(float* dst, std::int64_t frames) override;
  void discard() override;
  // Producer side: appends what fits, returns the frames written.
  std::int64_t write(const float* src, std::int64_t frames);

 private:
  int channels_;
  std::int64_t capacity_;
  std::vector<float> data_;
  std::atomic<std::int64_t> write_{0};
  std::atomic<std::int64_t> read_{0};
};

}  // namespace brv::enc
