/*
 * Turns a snapshot of frame records into one set of figures, then writes these as rich text for
 * the window or as JSON for the status reply. The lateness rule is shared: a gap above 1.5 budgets
 * counts as late, and missingFrames turns it into a number of frames. Both writers take a
 * FrameStats with zero frames as the empty case.
 */
#include "ui/tools/rendergraph/frame_stats.h"
#include "state/json_reader.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace brv {

namespace {

constexpr std::int64_t kWindowNs = 10'000'000'000;

double round1(double x) { return std::round(x * 10.0) / 10.0; }

QString red(const QString& text, int count) {
  return count != 0 ? "<span style='color:#FF6060;font-weight:700'>" + text + "</span>" : text;
}

}  // namespace

// With a 40 ms budget, a gap of 60 ms is not late and gives 0; 61 ms rounds to 2 budgets and gives
// 1; 100 ms is 2.5 budgets, rounds to 3 and gives 2.
int missingFrames(double intervalMs, double budgetMs) {
  if (!(intervalMs > budgetMs * 1.5)) return 0;
  const long long m = std::max<long long>(std::llround(intervalMs / budgetMs), 2);
  return int(m - 1);
}

FrameStats frameStats(const std::vector<render::FrameRecord>& frames, std::int64_t nowNs) {
  FrameStats s;
  const std::int64_t windowStart = nowNs - kWindowNs;
  double sumTotal = 0, sumRender = 0;
  for (size_t k = 0; k < frames.size(); ++k) {
    const render::FrameRecord& f = frames[k];
    // A record before the window is not counted, but stays the predecessor from which the next
    // frame's interval is measured.
    if (f.t < windowStart) continue;
    if (k > 0) {
      const double interval = double(f.t - frames[k - 1].t) / 1e6;
      s.maxIntervalMs = std::max(s.maxIntervalMs, interval);
      if (interval > f.budget * 1.5) {
        ++s.late;
        s.missing += missingFrames(interval, f.budget);
      }
    }
    const double total = double(f.render) + f.hooks + f.other;
    ++s.frames;
    sumTotal += total;
    sumRender += f.render;
    s.maxMs = std::max(s.maxMs, total);
    s.renderMaxMs = std::max(s.renderMaxMs, double(f.render));
    if (f.budget < total) ++s.overBudget;
    if (f.flags & render::kFlywheel) ++s.flywheel;
    if (f.flags & render::kGenlockNoPicture) ++s.noPicture;
    if (f.flags & render::kGenlock) s.genlock = true;
    if (f.flags & render::kGuiThread) s.guiThread = true;
    s.dropped += f.dropped;
  }
  // Leaving here keeps the averages from dividing by zero and front() and back() from an empty
  // vector.
  if (s.frames == 0) return FrameStats{};
  s.avgMs = sumTotal / s.frames;
  s.renderAvgMs = sumRender / s.frames;
  // The rate is taken over the time the records cover, not a fixed 10 s: 100 frames whose oldest
  // began 4 s ago give 25 fps. Up to half a second is too short for a rate and gives 0.
  const double span =
      std::min(double(nowNs - std::max(frames.front().t, windowStart)) / 1e9, 10.0);
  s.fps = span > 0.5 ? s.frames / span : 0;
  s.budgetMs = frames.back().budget;
  return s;
}

QString renderGraphSummary(const FrameStats& s) {
  if (s.frames == 0) return "No frames in the last 10 seconds";
  QString text =
      QString::fromUtf8(
          "<b>%1 frames</b> in 10 s (%2 fps) · budget %3 ms · frame time avg %4 / max %5 ms "
          "(render avg %6 / max %7) · %8 · %9 · %10 · %11")
          .arg(QString::number(s.frames), QString::number(s.fps, 'f', 2),
               QString::number(s.budgetMs, 'f', 1), QString::number(s.avgMs, 'f', 2),
               QString::number(s.maxMs, 'f', 1), QString::number(s.renderAvgMs, 'f', 2),
               QString::number(s.renderMaxMs, 'f', 1),
               red(QString("over budget %1").arg(s.overBudget), s.overBudget),
               red(QString("late %1 (%2 frame%3 missing)")
                       .arg(s.late)
                       .arg(s.missing)
                       .arg(s.missing == 1 ? "" : "s"),
                   s.late));
  // The first arg call fills the nine lowest markers, which leaves %10 and %11 for this one.
  text = text.arg(red(QString("flywheel %1").arg(s.flywheel), s.flywheel),
                  red(QString("dropped pictures %1").arg(s.dropped), s.dropped));
  if (s.genlock)
    text += QString::fromUtf8(" · ") +
            red(QString("genlock without picture %1").arg(s.noPicture), s.noPicture);
  if (s.guiThread) text += QString::fromUtf8(" · rendered on the GUI thread");
  return text;
}

std::string renderGraphStatusJson(const FrameStats& s, const RenderFigures& r,
                                  const QString* frameListJson) {
  nlohmann::json j;
  j["open"] = r.open;
  j["fps"] = r.fps;
  j["renderMs"] = r.renderMs;
  j["jitterMs"] = r.jitterMs;
  // Without frames the budget comes from the engine's rate, 40.0 ms at 25 fps; the minimum of 1
  // avoids a division by zero.
  j["budgetMs"] = round1(s.frames > 0 ? s.budgetMs : 1000.0 / std::max(r.engineFps, 1.0));
  j["frames"] = s.frames;
  j["late"] = s.late;
  j["missing"] = s.missing;
  j["flywheel"] = s.flywheel;
  j["overBudget"] = s.overBudget;
  j["dropped"] = s.dropped;
  j["noPicture"] = s.noPicture;
  j["avgMs"] = round1(s.avgMs);
  j["maxMs"] = round1(s.maxMs);
  j["maxIntervalMs"] = round1(s.maxIntervalMs);
  if (frameListJson) {
    nlohmann::json list = brv::readJson(frameListJson->toStdString());
    // Parsing the text nests the list as JSON instead of a quoted string; text that cannot be
    // parsed becomes an empty list.
    j["frameList"] = list.is_discarded() ? nlohmann::json::array() : list;
  }
  return j.dump();
}

}  // namespace brv
