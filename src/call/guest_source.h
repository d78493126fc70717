// The source of a "VideoCall" input and the registry that routes a call
// session's pictures and sound to it. Sessions decode on their own threads
// and hand their media to `delivery` with their serial; the registry passes
// it on to the input's source while that serial is bound to the input.
// While no session feeds the input it shows black and reports the format
// the guest is asked to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/sources/source.h"

namespace brv {
struct VideoFrame;
}

namespace brv::call {

namespace delivery {
// Binds a session's serial to the input (0 unbinds). Unbinding with `keep`
// leaves the last picture on the input; without it the input turns idle.
void setActive(const std::string& inputKey, std::uint64_t serial, bool keep);
void frame(const std::string& inputKey, std::uint64_t serial,
           std::shared_ptr<const VideoFrame> frame);
// Interleaved stereo float at 48 kHz.
void audio(const std::string& inputKey, std::uint64_t serial, const float* samples,
           std::size_t frames);
// The pictures and sound delivered for the bound serial (0, 0 without one).
void stats(const std::string& inputKey, std::uint64_t& frames, std::uint64_t& audioFrames);
}  // namespace delivery

class GuestSource : public Source {
 public:
  explicit GuestSource(const InputState& input);
  ~GuestSource() override;

  bool live() const override { return true; }
  void start() override;
  void apply(const InputState& input) override;

  // The steady clock in milliseconds the rate measurement reads; tests
  // replace it.
  static std::function<std::int64_t()>& clock();

  // Called by the registry with its lock held.
  void deliverFrame(std::shared_ptr<const VideoFrame> frame);
  void deliverAudio(const float* samples, std::size_t frames);
  void showIdle();
  void reportIdle();

 private:
  void readFormat(const InputState& input, int& width, int& height, double& fps) const;
  void report(int width, int height, double fps);

  int configuredWidth_ = 1280;
  int configuredHeight_ = 720;
  double configuredFps_ = 30;
  int reportedWidth_ = 0;
  int reportedHeight_ = 0;
  double reportedFps_ = 0;
  std::int64_t lastReportMs_ = 0;
  bool active_ = false;
  std::deque<std::int64_t> arrivals_;
};

// The frame rate a series of arrivals shows, snapped to the usual rates
// within 4 %; 0 before 20 arrivals.
double measuredRate(const std::deque<std::int64_t>& arrivalsMs, std::int64_t nowMs);

}  // namespace brv::call
