// Drives the outputs manager as the application would, without a GPU: a
// compositor stand-in whose captures are flat NV12 pictures that change
// brightness every frame, and audio taps filled with a quiet tone.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "outputs/enc/tap_reader.h"
#include "outputs/manager/capture_source.h"
#include "outputs/manager/outputs.h"

namespace brv::test {

class SyntheticCompositor : public out::CaptureSource {
 public:
  int captureAll(const std::string&, const ViewKind&, int w, int h, int, const PixelCallback& cb,
                 std::int64_t frame) override {
    std::vector<std::uint8_t> px(static_cast<size_t>(w * h), static_cast<std::uint8_t>(16 + frame % 200));
    px.resize(static_cast<size_t>(w * h * 3 / 2), 128);
    cb(std::move(px), 0);
    return 1;
  }
  void releaseCapture(const std::string&) override {}
};

class SyntheticFeed {
 public:
  explicit SyntheticFeed(Outputs& o) : outputs_(o) {
    o.hooks.captures = std::make_shared<SyntheticCompositor>();
    o.hooks.addTap = [this](const std::string&, int channels) {
      auto tap = std::make_shared<enc::RingTap>(channels, 96001);
      std::lock_guard lock(mutex_);
      taps_.push_back(tap);
      return std::shared_ptr<enc::TapReader>(tap);
    };
    o.hooks.removeTap = [this](const std::shared_ptr<enc::TapReader>& t) {
      std::lock_guard lock(mutex_);
      std::erase_if(taps_, [&](const auto& x) { return x == t; });
    };
  }
  // The hooks point at this feed: outputs still running after it (a fixture
  // stopping them in its TearDown) must not reach into a freed feed.
  ~SyntheticFeed() {
    outputs_.hooks.addTap = nullptr;
    outputs_.hooks.removeTap = nullptr;
    outputs_.hooks.captures = nullptr;
  }
  SyntheticFeed(const SyntheticFeed&) = delete;
  SyntheticFeed& operator=(const SyntheticFeed&) = delete;

  // The next `run` stands still for `ms` milliseconds once `afterMs` have
  // passed, as a render thread starved by a busy machine does, and then
  // renders the frames it missed, sound and all, back to back.
  void stallOnce(int afterMs, int ms) {
    stallAfterMs_ = afterMs;
    stallMs_ = ms;
  }

  // Renders `ms` milliseconds of frames at `fps` on the calling thread,
  // running the event loop in between, until `stopWhen` holds.
  void run(int ms, double fps = 30, const std::function<bool()>& stopWhen = {}) {
    const auto period = std::chrono::microseconds(static_cast<long long>(1e6 / fps));
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(ms);
    auto next = start;
    const int samples = static_cast<int>(48000 / fps);
    while (std::chrono::steady_clock::now() < end) {
      outputs_.onFrame(frame_++, fps);
      {
        std::lock_guard lock(mutex_);
        for (auto& t : taps_) {
          std::vector<float> buf(static_cast<size_t>(samples * t->channels()));
          for (int i = 0; i < samples; ++i)
            for (int c = 0; c < t->channels(); ++c)
              buf[static_cast<size_t>(i * t->channels() + c)] =
                  0.1f * static_cast<float>(std::sin(2 * M_PI * 440 * (sample_ + i) / 48000.0));
          t->write(buf.data(), samples);
        }
        sample_ += samples;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      if (stopWhen && stopWhen()) return;
      if (stallMs_ > 0 &&
          std::chrono::steady_clock::now() >= start + std::chrono::milliseconds(stallAfterMs_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs_));
        stallMs_ = 0;
      }
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

 private:
  Outputs& outputs_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<enc::RingTap>> taps_;
  std::int64_t frame_ = 0;
  std::int64_t sample_ = 0;
  int stallAfterMs_ = 0;
  int stallMs_ = 0;
};

}  // namespace brv::test
