// The source of a "Zoom" input: whatever the Zoom service binds to the
// input in the delivery table (a participant's pictures and sound, or a
// status card). It reports its size at once and the detected frame rate at
// most once a second.
#pragma once

#include <QImage>
#include <cstdint>
#include <deque>
#include <memory>

#include "engine/sources/source.h"

namespace brv::zoom {

class ZoomSource : public Source {
 public:
  explicit ZoomSource(const InputState& input);
  ~ZoomSource() override;

  bool live() const override { return true; }
  void start() override;

  // Called by the delivery table with its mutex held.
  void showFirst(const QImage& picture);
  void showCard(const QImage& picture);
  void deliverFrame(std::shared_ptr<const VideoFrame> frame);
  void deliverAudio(const float* samples, std::size_t frames);

  // The rate a steady stream of arrivals measures, snapped to the usual
  // frame rates; 0 when there is none (fewer than 20 arrivals in 2 s).
  static double detectRate(std::deque<std::int64_t>& arrivals, std::int64_t nowMs);

 private:
  void report(int width, int height, double fps);

  int width_ = 0;
  int height_ = 0;
  double rate_ = 0;
  std::int64_t lastInfo_ = 0;
  std::deque<std::int64_t> arrivals_;
};

}  // namespace brv::zoom
