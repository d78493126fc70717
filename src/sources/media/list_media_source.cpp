/*
 * Keeps one open media address in step with the current entry of an input's list. The constructor
 * copies the entries and picks a start. On each update() the base class works first, then a fresh
 * copy of the entries is compared with the held one, and last an item end, which the callback only
 * flagged, is acted on. A move to another item sets index_ before it calls openUrl(), and report()
 * follows, so the listener gets the final index.
 */
#include "sources/media/list_media_source.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "state/input_state.h"

namespace brv {

namespace {

std::uint32_t nextRandom() {
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  return generator();
}

// The base starts with an empty url, since the start item can be picked only once the derived
// members exist; the constructor then stores its path under the lock.
MediaOptions withFirstItem(MediaOptions options, const InputState&) {
  options.url.clear();
  return options;
}

}  // namespace

std::vector<ListMediaSource::Item> ListMediaSource::itemsOf(const InputState& input) {
  std::vector<Item> items;
  if (!input.list) return items;
  for (const ListItem& item : input.list->items) items.push_back({item.path, item.enabled});
  return items;
}

ListMediaSource::ListMediaSource(const InputState& input, MediaOptions options)
    : MediaSource(input, withFirstItem(std::move(options), input)) {
  items_ = itemsOf(input);
  shuffle_ = input.list && input.list->shuffle;
  index_ = startIndex(input);
  seenSelected_ = input.selectedIndex;
  // startIndex() answers 0 also for an empty list or one with nothing enabled, so the index is
  // checked again. Without a usable item the address stays empty.
  const bool usable = index_ < itemCount() && items_[static_cast<std::size_t>(index_)].enabled;
  const std::string path = usable ? items_[static_cast<std::size_t>(index_)].path : std::string();
  {
    std::lock_guard lock(mutex());
    address() = path;
  }
  // The move waits for update(), which has the input that nextItem() needs.
  endedAction = [this] { itemEnded_ = true; };
  // Makes the decode thread's loopAhead() decline, so a looping input still leaves its item at the
  // end.
  loopRestarts_ = false;
}

int ListMediaSource::enabledFrom(int start, int step) const {
  const int n = itemCount();
  for (int i = 0; i < n; ++i, start += step) {
    // The second modulo brings negative positions into range: with n = 5 and start = -1, -1 % 5 is
    // -1, and (-1 + 5) % 5 is 4.
    const int at = ((start % n) + n) % n;
    if (items_[static_cast<std::size_t>(at)].enabled) return at;
  }
  return -1;
}

int ListMediaSource::startIndex(const InputState& input) const {
  const int n = itemCount();
  if (n == 0) return 0;
  const int found = enabledFrom(std::clamp(input.selectedIndex, 0, n - 1), 1);
  return found < 0 ? 0 : found;
}

void ListMediaSource::selectIndex(int i) {
  const int n = itemCount();
  if (n == 0) return;
  const int b = ((i % n) + n) % n;
  // A step back must also skip disabled items backwards. With 4 items and index_ 0, asking for -1
  // gives b = 3, the previous one; if 3 is disabled the search goes on to 2, not to 0.
  const bool backwards = n >= 2 && b == ((index_ - 1) % n + n) % n;
  const int found = enabledFrom(b, backwards ? -1 : 1);
  if (found < 0) return;
  index_ = found;
  openUrl(items_[static_cast<std::size_t>(index_)].path, playing());
  report();
}

void ListMediaSource::update(double nowMs, const InputState& input) {
  MediaSource::update(nowMs, input);
  shuffle_ = input.list && input.list->shuffle;
  std::vector<Item> items = itemsOf(input);
  const int wanted = input.selectedIndex;
  if (items != items_) {
    const int before = index_;
    const bool inRange = index_ >= 0 && index_ < itemCount();
    // Taken before items_ is replaced, because index_ still refers to the old entries.
    const std::string current = inRange ? items_[static_cast<std::size_t>(index_)].path : std::string();
    items_ = std::move(items);
    const auto same = std::find_if(items_.begin(), items_.end(), [&](const Item& item) {
      return item.enabled && item.path == current;
    });
    // An item selected in the same turn as the edit, before this source
    // took the edit, is the caller's choice: it goes on air (without a
    // reopen when it holds the playing clip). The source's own report of
    // its item is no choice.
    const bool wantedUsable =
        wanted >= 0 && wanted < itemCount() && items_[static_cast<std::size_t>(wanted)].enabled;
    const bool chosen = wantedUsable && wanted != seenSelected_ && wanted != before;
    // An item selected that holds the playing clip too (the list holds it
    // twice) is the one kept: the first match is only a guess.
    const bool wantedHoldsIt =
        wantedUsable && items_[static_cast<std::size_t>(wanted)].path == current;
    if (chosen) {
      index_ = wanted;
      if (!wantedHoldsIt || current.empty())
        openUrl(items_[static_cast<std::size_t>(index_)].path,
                playing() || input.state == "Running");
    } else if (!current.empty() && wantedHoldsIt) {
      index_ = wanted;
    } else if (same != items_.end()) {
      // The clip only moved, so the index follows without a reopen: when b plays in a, b, c and a
      // is removed, index_ goes from 1 to 0.
      index_ = static_cast<int>(same - items_.begin());
    } else if (items_.empty()) {
      index_ = 0;
    } else {
      // The playing clip is gone or disabled: the first enabled item from the selected index on
      // takes its place.
      const int found = enabledFrom(std::clamp(input.selectedIndex, 0, itemCount() - 1), 1);
      if (found < 0) {
        index_ = 0;
      } else {
        index_ = found;
        openUrl(items_[static_cast<std::size_t>(index_)].path,
                playing() || input.state == "Running");
      }
    }
    if (!items_.empty()) report();
  }
  seenSelected_ = wanted;
  if (itemEnded_) {
    itemEnded_ = false;
    // nextItem() relies on at least one enabled item; without one, the shuffle would take a
    // remainder by zero.
    if (enabledFrom(0, 1) >= 0) nextItem(input);
  }
}

void ListMediaSource::nextItem(const InputState& input) {
  int next = -1;
  if (shuffle_) {
    std::vector<int> enabled;
    for (int i = 0; i < itemCount(); ++i)
      if (items_[static_cast<std::size_t>(i)].enabled) enabled.push_back(i);
    // The draw includes the current item, so it may repeat. Shuffle doesn't consult the loop flag.
    next = enabled[nextRandom() % enabled.size()];
  } else {
    // This search doesn't wrap, so that reaching the end of the list can be told from finding a
    // next item. On completion index_ stays on the last one played.
    for (int i = index_ + 1; i < itemCount(); ++i)
      if (items_[static_cast<std::size_t>(i)].enabled) {
        next = i;
        break;
      }
    if (next < 0) {
      if (!input.loop) {
        if (onCompleted) onCompleted();
        return;
      }
      next = enabledFrom(0, 1);
    }
  }
  index_ = next;
  const std::string& path = items_[static_cast<std::size_t>(index_)].path;
  if (!input.list || input.list->autoPlayNext) {
    openUrl(path, true);
    report();
    return;
  }
  // Without automatic advance the next item is opened but left paused, and completion is announced
  // for the one that ended.
  openUrl(path, false);
  pause();
  report();
  if (onCompleted) onCompleted();
}

}  // namespace brv
