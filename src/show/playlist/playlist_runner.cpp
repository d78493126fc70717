/*
 * Plays the selected list by steps: go() puts one entry on air and arms the timer, whose timeout
 * calls go() for the next. The list is looked up in the store at each step, so edits and a new
 * selection take effect at the next one. currentIndex and missedInRow_ carry the run from step to
 * step, while the store holds the playing flag and index for others to read. Without an engine
 * from setEngine() every entry counts as missing.
 */
#include "show/playlist/playlist_runner.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/store.h"
#include "engine/engine.h"

namespace brv::playlist {

PlayListRunner& PlayListRunner::get() {
  static PlayListRunner* runner = new PlayListRunner();  // lives until exit
  return *runner;
}

PlayListRunner::PlayListRunner() { setTimer(makeQtFrameTimer(this)); }

// Needs a non-null timer, since the callback is attached at once. A step pending on the old timer
// is dropped, not carried over.
void PlayListRunner::setTimer(std::unique_ptr<FrameTimer> timer) {
  if (timer_) timer_->stop();
  timer_ = std::move(timer);
  timer_->onTimeout = [this] { go(currentIndex + 1); };
}

void PlayListRunner::arm(int ms) {
  armedMs_ = ms;
  timer_->start(ms);
}

namespace {

// The selected playlist's index clamped into the list; -1 without playlists.
int selectedIndex(const ProductionState& p) {
  if (p.playLists.empty()) return -1;
  return std::clamp(p.selectedPlayList, 0, static_cast<int>(p.playLists.size()) - 1);
}

}  // namespace

void PlayListRunner::start() {
  Store& store = Store::get();
  const ProductionState& p = store.production;
  const int sel = selectedIndex(p);
  if (sel < 0) return;
  const PlayList& list = p.playLists[static_cast<std::size_t>(sel)];
  const int n = static_cast<int>(list.items.size());
  if (n == 0) return;
  if (list.clearOverlays && engine_) engine_->switcher().overlays().allOff();
  int first = 0;
  // The row selected in the list comes first, then the first entry whose input is in preview; if
  // neither fits, play begins at entry 0.
  if (list.beginFromSelected) {
    if (selectedRow >= 0 && selectedRow < n) {
      first = selectedRow;
    } else if (p.preview && !p.preview->empty()) {
      for (int i = 0; i < n; ++i)
        if (list.items[static_cast<std::size_t>(i)].input == *p.preview) {
          first = i;
          break;
        }
    }
  }
  missedInRow_ = 0;
  // Set before go(), which may call stop() straight away, for instance when the single entry's
  // input is missing. Set afterwards, the flag would stay on with nothing running.
  store.update([](ProductionState& s) { s.outputStatus.playList = true; }, false);
  go(first);
}

std::string PlayListRunner::nothingToStart() const {
  const ProductionState& p = std::as_const(Store::get()).production;
  const int sel = selectedIndex(p);
  if (sel < 0) return "there is no play list";
  const PlayList& list = p.playLists[static_cast<std::size_t>(sel)];
  if (list.items.empty())
    return list.name.empty() ? "the selected play list has no entries"
                             : "the play list " + list.name + " has no entries";
  return {};
}

// Ends the stepping but leaves the picture on air. With currentIndex at -1, a following step to
// currentIndex + 1 would be entry 0.
void PlayListRunner::stop() {
  timer_->stop();
  currentIndex = -1;
  missedInRow_ = 0;
  Store::get().update([](ProductionState& s) { s.outputStatus.playList = false; }, false);
}

// The entry's own duration wins, even below a second. Otherwise the marked part counts: a 60000 ms
// input marked from 10000 to 40000 gives 30000. An input without length or marks gets 5000, and
// the result is at least 1000.
double PlayListRunner::onAirMs(const PlayListItem& item, const InputState& input) {
  if (item.duration > 0) return item.duration;
  double end = 5000;
  if (input.markOut > 0 && (input.duration <= 0 || input.markOut < input.duration))
    end = input.markOut;
  else if (input.duration > 0)
    end = input.duration;
  return std::max(end - std::max(input.markIn, 0.0), 1000.0);
}

void PlayListRunner::go(int i) {
  Store& store = Store::get();
  const ProductionState& p = store.production;
  const int sel = selectedIndex(p);
  if (sel < 0) return stop();
  const PlayList& list = p.playLists[static_cast<std::size_t>(sel)];
  const int n = static_cast<int>(list.items.size());
  if (n == 0) return stop();
  if (i < 0) i = list.loop ? n - 1 : 0;
  if (i >= n) {
    if (!list.loop) return stop();
    i = 0;
  }
  currentIndex = i;
  store.update([i](ProductionState& s) { s.outputStatus.playListIndex = i; }, false);
  // Copied, so the engine calls below do not depend on the list in the store.
  const PlayListItem item = list.items[static_cast<std::size_t>(i)];
  const bool manual = list.manual;
  std::string effect = "Fade";
  double duration = 500;
  if (!p.transitions.empty()) {
    effect = p.transitions.front().effect;
    duration = p.transitions.front().duration;
  }
  // The list's effect replaces the production's first transition, but its duration counts only
  // when above zero; otherwise the earlier duration stays.
  if (!list.transition.empty()) {
    effect = list.transition;
    if (list.transitionDuration > 0) duration = list.transitionDuration;
  }
  timer_->stop();

  InputState* input = engine_ ? engine_->resolve(item.input, false) : nullptr;
  if (!input) {
    // A whole cycle of missing entries ends the run instead of stepping
    // every 10 ms for ever.
    if (++missedInRow_ >= n) return stop();
    arm(10);
    return;
  }
  missedInRow_ = 0;
  const std::string key = input->key;
  const double onAir = onAirMs(item, *input);
  engine_->playback().restart(key);
  try {
    // A failed transition is logged and the timer is still armed, so one bad entry does not halt
    // the list.
    engine_->switcher().transition(kMainMix, effect, duration, key);
  } catch (const std::exception& e) {
    qWarning("PlayList transition to %s failed: %s", key.c_str(), e.what());
  }
  // A manual list waits here for the next command. The cap keeps a huge duration within int, as
  // converting a larger double is undefined.
  if (!manual) arm(static_cast<int>(std::min(onAir, 2147483647.0)));
}

}  // namespace brv::playlist
