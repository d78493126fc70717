// The source of a meeting input: one participant's pictures, their own
// sound or the meeting's mix, and a status card while there is no picture.
// It never talks to the meeting client: its `Delivery` hands it what the
// service bound to its input key. The input types of the clients ("Jitsi",
// ...) register factories that build it with their client's table.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "engine/sources/source.h"

namespace brv::meet {

class Delivery;

class ParticipantSource : public Source {
 public:
  ParticipantSource(const InputState& input, Delivery& delivery);
  ~ParticipantSource() override;

  bool live() const override { return true; }
  void start() override;

  // Called by the delivery table with its lock held.
  void showCard(const QImage& card);
  void deliverFrame(const std::shared_ptr<const VideoFrame>& frame);
  void deliverAudio(const float* samples, std::size_t frames);

  // The steady clock in milliseconds the rate measurement reads; tests
  // replace it.
  static std::function<std::int64_t()>& clock();

 private:
  void report(int width, int height, double fps);

  Delivery& delivery_;
  int width_ = 0;
  int height_ = 0;
  double fps_ = 0;
  std::int64_t lastInfoMs_ = 0;
  std::deque<std::int64_t> arrivals_;
};

// The frame rate of `frames - 1` intervals over `spanMs`: the nearest of
// the usual rates within 4 % (the earlier one on a tie), else the nearest
// integer; 0 for no span.
double snapRate(double measured);
// The rate of the arrivals of the last 2 s; 0 before 20 arrivals.
double arrivalRate(const std::deque<std::int64_t>& arrivalsMs, std::int64_t nowMs);

}  // namespace brv::meet
