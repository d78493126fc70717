/*
 * Keeps the place and motion of each teleprompter apart from its stored record. Nothing is counted
 * up while playing: the position is derived from basePos, the speed and the time since the anchor,
 * so a change of speed or place must first fix basePos and the anchor. Pause, top and seek store
 * the position with a raised posRev, and syncPrompt adopts a stored position when that number
 * differs from its own. Once a runtime is shared, its changing fields are used under its mutex.
 */
#include "show/prompter/prompter_runtime.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/store.h"
#include "show/scoreboard/score_time.h"
#include "sources/generators/gen_params.h"

namespace brv::prompter {

namespace {

std::map<std::string, std::shared_ptr<PromptRt>>& registry() {
  static std::map<std::string, std::shared_ptr<PromptRt>> map;
  return map;
}

void refreshMaxPos(const std::string& key, PromptRt& rt) {
  rt.maxPos = prompterLayout(prompterParams(key), prompterOutputSize())->lastLine;
}

void persistPos(const std::string& key) {
  auto rt = promptRt(key);
  double b = 0;
  {
    // The lock is let go before editPrompter, because code reacting to the store change may need
    // it.
    std::lock_guard lock(rt->mutex);
    b = rt->pos(scoreboard::steadyMs());
  }
  int rev = 0;
  bool written = false;
  editPrompter(
      key,
      [&](PrompterParams& p) {
        p.pos = std::round(b * 1000) / 1000;
        p.posRev += 1;
        rev = p.posRev;
        written = true;
      },
      false);
  if (!written) return;
  std::lock_guard lock(rt->mutex);
  rt->posRev = rev;
}

}  // namespace

// The caller holds the mutex. From basePos 4 at 60 lines per minute, 2500 ms after the start gives
// 6.5. A countdown that ends later than the anchor delays the start, and until then basePos is
// returned.
double PromptRt::pos(double nowMs) const {
  if (!playing) return basePos;
  const double start = std::max(anchorMs, countdownEndMs);
  if (nowMs <= start) return basePos;
  return std::clamp(basePos + speed / 60000 * (nowMs - start), 0.0, std::max(maxPos, 0.0));
}

QSize prompterOutputSize() { return gen::outputSize(); }

std::shared_ptr<PromptRt> promptRt(const std::string& key) {
  auto& map = registry();
  auto it = map.find(key);
  if (it != map.end()) return it->second;
  auto rt = std::make_shared<PromptRt>();
  const PrompterParams p = prompterParams(key);
  rt->posRev = p.posRev;
  rt->basePos = std::isfinite(p.pos) ? p.pos : 0;
  rt->speed = std::isfinite(p.speed) ? std::clamp(p.speed, -600.0, 600.0) : 60;
  rt->anchorMs = scoreboard::steadyMs();
  map.emplace(key, rt);
  return rt;
}

void forgetPromptRts() { registry().clear(); }

double promptPos(const std::string& key) {
  auto rt = promptRt(key);
  std::lock_guard lock(rt->mutex);
  return rt->pos(scoreboard::steadyMs());
}

void prompterPlay(const std::string& key) {
  auto rt = promptRt(key);
  const PrompterParams p = prompterParams(key);
  std::lock_guard lock(rt->mutex);
  refreshMaxPos(key, *rt);
  // Playing again while playing does not restart the countdown.
  if (rt->playing) return;
  const double now = scoreboard::steadyMs();
  // At the end of the script, forward play starts over from the top; this comes before the
  // countdown test, so the restart gets a countdown too.
  if (rt->speed >= 0 && rt->basePos >= rt->maxPos - 0.01) rt->basePos = 0;
  rt->countdownEndMs =
      p.countdown > 0 && rt->basePos <= 0.001 && rt->speed > 0 ? now + p.countdown * 1000.0 : 0;
  rt->playing = true;
  rt->anchorMs = now;
}

void prompterPause(const std::string& key) {
  auto rt = promptRt(key);
  {
    std::lock_guard lock(rt->mutex);
    if (!rt->playing) return;
    // Must be read while `playing` is still true, since pos() returns the old basePos once it is
    // false.
    rt->basePos = rt->pos(scoreboard::steadyMs());
    rt->playing = false;
    rt->countdownEndMs = 0;
  }
  persistPos(key);
}

void prompterToggle(const std::string& key) {
  auto rt = promptRt(key);
  bool playing = false;
  {
    // The lock covers just this read, as pause and play take it themselves.
    std::lock_guard lock(rt->mutex);
    playing = rt->playing;
  }
  if (playing)
    prompterPause(key);
  else
    prompterPlay(key);
}

void prompterTop(const std::string& key) {
  auto rt = promptRt(key);
  {
    std::lock_guard lock(rt->mutex);
    rt->playing = false;
    rt->countdownEndMs = 0;
    rt->basePos = 0;
    rt->anchorMs = scoreboard::steadyMs();
  }
  persistPos(key);
}

void prompterSpeed(const std::string& key, double linesPerMinute) {
  const double v = std::clamp(linesPerMinute, -600.0, 600.0);
  auto rt = promptRt(key);
  {
    std::lock_guard lock(rt->mutex);
    const double now = scoreboard::steadyMs();
    // Fixes the place reached at the old speed before the new one applies. Ten seconds at 60 lines
    // per minute are 10 lines; with the speed set to 120 first, they would count as 20. During a
    // countdown nothing has moved yet, so the anchor stays.
    if (now > rt->countdownEndMs) {
      rt->basePos = rt->pos(now);
      rt->anchorMs = now;
    }
    rt->speed = v;
  }
  editPrompter(key, [v](PrompterParams& p) { p.speed = v; }, true);
}

void prompterSeek(const std::string& key, double position) {
  auto rt = promptRt(key);
  {
    std::lock_guard lock(rt->mutex);
    refreshMaxPos(key, *rt);
    // `playing` is left as it is, so a running prompter carries on from the new place, without a
    // countdown.
    rt->basePos = std::clamp(position, 0.0, std::max(rt->maxPos, 0.0));
    rt->anchorMs = scoreboard::steadyMs();
    rt->countdownEndMs = 0;
  }
  persistPos(key);
}

void prompterSection(const std::string& key, int direction) {
  const auto layout = prompterLayout(prompterParams(key), prompterOutputSize());
  const double p = promptPos(key);
  double target = direction > 0 ? layout->lastLine : 0;
  if (direction > 0) {
    // The half row of slack keeps the current heading from being picked again. With sections at 0,
    // 12 and 30 and a position of 12.3, forward goes to 30 and back to 0; from 14, back goes to
    // 12.
    for (const int s : layout->sections)
      if (s > p + 0.5) {
        target = s;
        break;
      }
  } else {
    for (const int s : layout->sections)
      if (s < p - 0.5) target = s;
  }
  prompterSeek(key, target);
}

void prompterTick(const std::string& key) {
  auto rt = promptRt(key);
  bool stop = false;
  {
    std::lock_guard lock(rt->mutex);
    if (!rt->playing) return;
    const double p = rt->pos(scoreboard::steadyMs());
    stop = (rt->speed > 0 && p >= rt->maxPos - 1e-6) || (rt->speed < 0 && p <= 1e-6);
  }
  // Pausing writes the store, which belongs to the GUI thread, so it is posted to the
  // application's event loop. If several ticks post it, the later calls find `playing` false and
  // return.
  if (stop)
    QTimer::singleShot(0, QCoreApplication::instance(), [key] { prompterPause(key); });
}

void stopPromptersAtStoredPlace() {
  for (const InputState& in : std::as_const(Store::get().production.inputs)) {
    if (in.type != "Teleprompter") continue;
    const PrompterParams p = prompterParams(in);
    auto rt = promptRt(in.key);
    std::lock_guard lock(rt->mutex);
    rt->playing = false;
    rt->countdownEndMs = 0;
    // Taking over the number as well keeps the next syncPrompt from treating this position as a
    // new one.
    rt->posRev = p.posRev;
    rt->basePos = std::isfinite(p.pos) ? std::max(p.pos, 0.0) : 0;
    rt->anchorMs = scoreboard::steadyMs();
  }
}

void syncPrompt(const std::string& key, const PrompterParams& params) {
  const auto layout = prompterLayout(params, prompterOutputSize());
  auto rt = promptRt(key);
  std::lock_guard lock(rt->mutex);
  const double now = scoreboard::steadyMs();
  bool revised = false;
  if (rt->posRev != params.posRev) {
    rt->posRev = params.posRev;
    rt->basePos = std::isfinite(params.pos) ? params.pos : 0;
    rt->anchorMs = now;
    revised = true;
  }
  if (rt->layoutKey != layout->key) {
    // The text or its look changed, so the reader's place is carried into the new rows. This is
    // skipped when a stored position was just adopted, or when there is no earlier layout to start
    // from.
    if (!revised && !rt->layoutKey.empty() && !rt->paras.empty() && !layout->paras.empty()) {
      const double d = rt->pos(now);
      int f = -1;
      for (int i = 0; i < static_cast<int>(rt->paras.size()); ++i)
        if (d + 1e-9 >= rt->paras[i].first) f = i;
      double moved = d;
      if (f >= 0 && d < rt->paras[f].first + rt->paras[f].count) {
        const int j = std::min(f, static_cast<int>(layout->paras.size()) - 1);
        // Keeps the same fraction of the same source line: position 11 in a paragraph at row 10
        // with 2 rows, now at row 15 with 3 rows, becomes 16.5. If the script has fewer lines now,
        // its last one is used.
        const PPara& old = rt->paras[f];
        moved = layout->paras[j].first +
                (d - old.first) / std::max(old.count, 1) * layout->paras[j].count;
      } else if (rt->maxPos < 1e8) {
        // In the end marker's rows, the distance to the end is kept: 20.5 of 21 becomes 30.5 of
        // 31.
        moved = layout->lastLine - std::max(rt->maxPos - d, 0.0);
      }
      rt->basePos = std::clamp(moved, 0.0, static_cast<double>(layout->lastLine));
      if (now > rt->countdownEndMs) rt->anchorMs = now;
    }
    rt->layoutKey = layout->key;
    rt->paras = layout->paras;
  }
  // Set after the move, because pos() and the distance to the end need the old limit.
  rt->maxPos = layout->lastLine;
  const double speed = std::isfinite(params.speed) ? params.speed : rt->speed;
  if (std::fabs(rt->speed - speed) > 1e-9) {
    if (now > rt->countdownEndMs) {
      rt->basePos = rt->pos(now);
      rt->anchorMs = now;
    }
    rt->speed = speed;
  }
}

}  // namespace brv::prompter
