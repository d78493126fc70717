// The source of a "Telemost" input: the participant's pictures or the
// status card the delivery registry hands it, and the meeting's sound in
// its ring.
#pragma once

#include <QImage>
#include <cstdint>
#include <deque>
#include <memory>

#include "engine/sources/source.h"

namespace brv::telemost {

class TelemostSource : public Source {
 public:
  explicit TelemostSource(const InputState& input);
  ~TelemostSource() override;
  bool live() const override { return true; }
  void start() override;

  // Called by the registry under its mutex.
  void showCard(const QImage& image);
  void deliverFrame(std::shared_ptr<const VideoFrame> frame);
  void deliverAudio(const float* samples, std::size_t count);

  // The frame rate measured from arrivals (ms of the steady clock) now.
  static double rateOf(const std::deque<std::int64_t>& arrivals, std::int64_t nowMs);

 private:
  void report(int width, int height, double fps);
  int reportedWidth_ = 0, reportedHeight_ = 0;
  double reportedRate_ = 0;
  std::int64_t lastReportMs_ = 0;
  std::deque<std::int64_t> arrivals_;
};

}  // namespace brv::telemost
