// Reading the renderer's frame log: the statistics of the last 10 seconds,
// the Render Graph's summary line and the "rendergraph" status document.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "render/compositor/frame_log.h"

namespace brv {

struct FrameStats {
  int frames = 0;
  int overBudget = 0;
  int late = 0;     // began more than 1.5 budgets after the frame before
  int missing = 0;  // frames missing on the outputs, over the late ones
  int flywheel = 0;
  int noPicture = 0;
  int dropped = 0;
  double fps = 0;
  double budgetMs = 0;
  double avgMs = 0;
  double maxMs = 0;
  double renderAvgMs = 0;
  double renderMaxMs = 0;
  double maxIntervalMs = 0;
  bool genlock = false;
  bool guiThread = false;
};

// Frames missing for a gap of `intervalMs` at `budgetMs`: 0 when the frame
// is not late, else the gap in budgets rounded (at least 2) less one.
int missingFrames(double intervalMs, double budgetMs);

// The statistics of the 10 s before `nowNs` over a snapshot (oldest first).
FrameStats frameStats(const std::vector<render::FrameRecord>& frames, std::int64_t nowNs);

// The summary line of the Render Graph (rich text).
QString renderGraphSummary(const FrameStats& stats);

// The status object: statistics, the run-time figures, and with
// `withFrames` the frame list of `frameListJson`. Compact JSON.
struct RenderFigures {
  bool open = false;
  double fps = 0, renderMs = 0, jitterMs = 0;
  double engineFps = 25;
};
std::string renderGraphStatusJson(const FrameStats& stats, const RenderFigures& figures,
                                  const QString* frameListJson);

}  // namespace brv
