/*
 * Compares the oldest fill with the oldest key and delivers them together, or removes the one that
 * is too old to find a partner. What stays queued is bounded by number and by age. Delivery runs
 * inside these calls, with the lock held.
 */
#include "sdi/decklink/capture/key_fill_matcher.h"

#include <cstdlib>

namespace brv::dl {

void KeyFillMatcher::match(std::int64_t now) {
  const std::int64_t window = period / 2;
  while (!fills.empty() && !keys.empty()) {
    const FillFrame& f = fills.front();
    const KeyPlane& k = keys.front();
    const std::int64_t d = f.time - k.time;
    const double skew = double(std::llabs(d));
    // Half a period either way counts as the same moment: 20000 µs at a period of 40000.
    if (std::llabs(d) <= window) {
      deliver_(f, &k);
      skewMean = pairs == 0 ? skew : skewMean + (skew - skewMean) / 32;
      skewMax = std::max(skewMax, skew);
      ++pairs;
      fills.pop_front();
      keys.pop_front();
    } else if (d <= 0) {
      releaseOldestFill(now);
    } else {
      keys.pop_front();
      ++keyDropped;
    }
  }
  // At 40000 µs, up to three frames wait, for at most 30000 µs each.
  auto waits = [&](std::size_t size, std::int64_t arrival) { return size <= 3 && now - arrival <= (3 * period) / 4; };
  while (!fills.empty() && !waits(fills.size(), fills.front().arrival)) releaseOldestFill(now);
  while (!keys.empty() && !waits(keys.size(), keys.front().arrival)) {
    keys.pop_front();
    ++keyDropped;
  }
}

// While the key is alive, an unmatched fill is dropped; otherwise it goes out without one.
void KeyFillMatcher::releaseOldestFill(std::int64_t now) {
  if (fills.empty()) return;
  if (keyAlive(now)) {
    ++fillDropped;
  } else {
    deliver_(fills.front(), nullptr);
    ++withoutKey;
  }
  fills.pop_front();
}

void KeyFillMatcher::flushFills() {
  while (!fills.empty()) {
    deliver_(fills.front(), nullptr);
    ++withoutKey;
    fills.pop_front();
  }
}

void KeyFillMatcher::clear() {
  std::lock_guard guard(lock);
  fills.clear();
  keys.clear();
  lastKeyArrival = 0;
}

void KeyFillMatcher::setPeriod(std::int64_t us) {
  if (us <= 0) return;
  std::lock_guard guard(lock);
  period = us;
}

}  // namespace brv::dl
