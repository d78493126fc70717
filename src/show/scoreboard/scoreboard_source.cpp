/*
 * Decides for each engine frame whether the scoreboard picture must be drawn again, and draws it.
 * The decision step parses the record when it changed, samples the shared clocks under their lock,
 * tracks score changes for the animation and builds a signature text; the render step paints from
 * those same members and remembers the signature it drew. Clock state is shared by input key with
 * the code that runs the game.
 */
#include "show/scoreboard/scoreboard_source.h"

#include <QPainter>

#include "show/scoreboard/score_clock.h"
#include "show/scoreboard/score_rules.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/score_time.h"
#include "sources/generators/gen_source.h"

namespace brv::scoreboard {

ScoreboardSource::ScoreboardSource(const InputState& input)
    : GenSource(input), rt(scoreRt(input.key)) {
  loadRt(input.key, scoreParams(input));
}

// The loop is stopped here, not left to the base class, because its frames use members and
// overrides that no longer exist once this destructor has finished.
ScoreboardSource::~ScoreboardSource() { stopLoop(); }

void ScoreboardSource::update(double nowMs, const InputState& input) {
  GenSource::update(nowMs, input);
  scoreTick(key);
}

bool ScoreboardSource::needsFrame(const json& params, std::int64_t, bool changed, double) {
  // Parsing is skipped while the params stay equal; the flag forces it the first time.
  if (!parsed || params != lastParams) {
    lastParams = params;
    score = readScoreParams(params);
    liveValues.logoFolders = fileFolders();
    parsed = true;
  }
  const double now = steadyMs();
  {
    // One lock for all three values keeps them consistent with each other.
    std::lock_guard lock(rt->mutex);
    liveValues.clockMs = rt->clock(now);
    liveValues.shotMs = rt->shot(now);
    liveValues.clockRunning = rt->running;
  }
  const QString home = bigScore(score, true);
  const QString away = bigScore(score, false);
  // On the first pass there is no earlier score, so the first text shown does not count as a
  // change and starts no animation.
  if (haveScores) {
    if (home != lastHome) {
      liveValues.home.previous = lastHome;
      homeChangedAt = now;
    }
    if (away != lastAway) {
      liveValues.away.previous = lastAway;
      awayChangedAt = now;
    }
  }
  haveScores = true;
  lastHome = home;
  lastAway = away;
  liveValues.home.sinceMs = now - homeChangedAt;
  liveValues.away.sinceMs = now - awayChangedAt;
  // Frames are drawn for 1100 ms after a score change: a change at 5000 keeps this true until just
  // before 6100.
  const bool animating = score.anim != "None" &&
                         (liveValues.home.sinceMs < 1100 || liveValues.away.sinceMs < 1100);
  signature = scoreSignature(score, liveValues);
  // A logo rewritten on disk is drawn anew (the logo cache reads it again).
  const bool logoChanged = logoWatch.changed({score.home.logo, score.away.logo}, now / 1000);
  const bool draw = animating || changed || logoChanged || signature != drawnSignature;
  if (draw) ++drawDecisions_;
  ++decisions_;
  return draw;
}

// Relies on needsFrame having filled score and liveValues just before. The signature is stored
// after painting, so a picture that was wanted but not drawn is asked for again.
bool ScoreboardSource::render(QImage& image, const json&, std::int64_t, bool, double) {
  QPainter painter(&image);
  paintScoreboard(painter, image.width(), image.height(), score, liveValues);
  drawnSignature = signature;
  return true;
}

bool ScoreboardSource::animated(const json&) { return true; }

void ScoreboardSource::paramsChanged(const json&, const json& newParams) {
  syncRt(key, readScoreParams(newParams));
}

std::unique_ptr<Source> makeScoreboardSource(const InputState& input) {
  return std::make_unique<ScoreboardSource>(input);
}

std::string scoreSignature(const ScoreParams& params, const ScoreLive& live) {
  json j = params;
  // The saved clock fields are left out because the picture shows the live clocks, which are added
  // below as text. A clock moving within the same displayed text thus causes no drawing.
  j.erase("clockMs");
  j.erase("shotMs");
  j.erase("clockRev");
  // Invalid UTF-8 in a name is replaced here; the default handler would throw.
  std::string s = j.dump(-1, ' ', false, json::error_handler_t::replace);
  s += '|';
  s += fmtClock(live.clockMs, params.countDown, sportDef(params.sport).tenths).toStdString();
  s += '|';
  s += fmtShot(live.shotMs).toStdString();
  s += '|';
  // Zero gets its own mark, so reaching it counts as a change even if the text stays the same.
  s += live.clockMs <= 0 ? '1' : '0';
  s += live.shotMs <= 0 ? '1' : '0';
  return s;
}

QImage renderScoreboard(const ScoreParams& params, int width, int height) {
  // At least one pixel each way, since a painter cannot work on an empty image.
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  ScoreLive live;
  live.clockMs = params.clockMs;
  live.shotMs = params.shotMs;
  QPainter painter(&image);
  paintScoreboard(painter, width, height, params, live);
  return image;
}

}  // namespace brv::scoreboard
