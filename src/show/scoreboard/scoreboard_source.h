// The source of a "Scoreboard" input: a generator that draws the scoreboard
// over a transparent picture. It is offered a frame on every engine frame
// but draws only when the picture would change: a new record, a new clock or
// shot-clock text, a clock reaching zero, or a running score animation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <QImage>

#include "engine/sources/source.h"
#include "show/scoreboard/score_paint.h"
#include "show/scoreboard/score_params.h"
#include "sources/generators/file_watch.h"
#include "sources/generators/gen_source.h"
#include "state/input_state.h"

namespace brv::scoreboard {

struct ScoreRt;

class ScoreboardSource : public gen::GenSource {
 public:
  explicit ScoreboardSource(const InputState& input);
  ~ScoreboardSource() override;

  bool live() const override { return false; }
  void update(double nowMs, const InputState& input) override;
  // Frame decisions taken so far (one per engine frame the render thread saw).
  std::int64_t decisions() const { return decisions_.load(); }
  // Those of them that asked for a picture.
  std::int64_t drawDecisions() const { return drawDecisions_.load(); }

 protected:
  bool needsFrame(const json& params, std::int64_t frame, bool changed, double t) override;
  bool render(QImage& image, const json& params, std::int64_t frame, bool changed,
              double t) override;
  bool animated(const json& params) override;
  void paramsChanged(const json& oldParams, const json& newParams) override;

 private:
  std::shared_ptr<ScoreRt> rt;
  // Render thread only.
  json lastParams;
  bool parsed = false;
  bool haveScores = false;
  ScoreParams score;
  ScoreLive liveValues;
  std::string signature;
  std::string drawnSignature;
  gen::FileWatch logoWatch;  // the teams' logo files
  QString lastHome, lastAway;
  double homeChangedAt = -1e9;
  double awayChangedAt = -1e9;
  std::atomic<std::int64_t> decisions_{0};
  std::atomic<std::int64_t> drawDecisions_{0};
};


std::unique_ptr<Source> makeScoreboardSource(const InputState& input);
// A text that changes exactly when the drawn picture would (animations
// aside).
std::string scoreSignature(const ScoreParams& params, const ScoreLive& live);
// A still picture of a record with its saved clock values (previews).
QImage renderScoreboard(const ScoreParams& params, int width, int height);

}  // namespace brv::scoreboard
