#pragma once
// The two painted parts of the Loudness Meter window: bar meters on a scale
// centred on the target (with true-peak bars and peak hold) and the history
// graph of short-term loudness over the momentary spread. Neither reads the
// service: the window writes their fields and asks them to repaint.
#include <QWidget>
#include <cstdint>
#include <vector>

#include "insight/loudness/loudness_config.h"
#include "audio/loudness/loudness_meter.h"
#include "insight/loudness/loudness_service.h"

namespace brv::insight {

// The loudness scale of a configuration: target - bottom .. target + top.
struct LoudnessScale {
  double lo, hi, step;
  explicit LoudnessScale(const LoudnessConfig& c);
  double fraction(double v) const;  // 0 at lo, 1 at hi, clamped
};

// One step of a true-peak bar: the shown level falls 2 dB a step, the hold
// stays 1.5 s and then jumps to the reading.
void truePeakStep(double reading, std::int64_t nowMs, double& shown, double& hold,
                  std::int64_t& holdTime);

class LoudnessBars : public QWidget {
 public:
  explicit LoudnessBars(QWidget* parent = nullptr);
  ~LoudnessBars() override;

  loud::Readings readings;
  LoudnessConfig config;
  double holdL, holdR;
  std::int64_t holdTimeL = 0, holdTimeR = 0;
  double shownL, shownR;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class LoudnessHistory : public QWidget {
 public:
  explicit LoudnessHistory(QWidget* parent = nullptr);
  ~LoudnessHistory() override;

  std::vector<HistoryPoint> points;  // oldest first, one per 100 ms
  LoudnessConfig config;
  double integrated;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brv::insight
