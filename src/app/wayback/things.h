// The things of a state with versions of their own (the show's record, an
// input, an item of the rest's long lists), and whether an older version
// of one that only nobody made may give way to the next newer's: what the
// giving way (WaybackStore::giveUpNobodys) and the account of what it would
// free (WaybackTally, WaybackStore::givableNobodys) both read. Under the
// store's lock.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/wayback/wayback_store.h"

namespace brv {

// A thing of a state that has versions of its own: the show's record, an
// input (by its key, and which of that key it is), an item of the rest's
// long lists (by its list and place). `at` and `n` say where its parts lie
// among the state's parts as partsOf lists them.
struct ThingSlot {
  std::string key;
  std::size_t at = 0;
  std::size_t n = 0;
  // Where the manifest holds it.
  enum class Kind { Record, Input, ListItem } kind = Kind::Record;
  std::string member;
  std::size_t index = 0;
};

// The slots of `s`, none when its parts do not add up as its manifest
// names them (a state of another build's making).
std::vector<ThingSlot> slotsOf(const WaybackStore::State& s);

using PartsView = std::span<const std::string>;

// A checkpoint: neither the operator's latest state, the Last Preset's nor
// a version of the history.
inline bool isCheckpoint(const WaybackStore::State& s) { return !s.latest && !s.history; }

inline bool sameVersion(PartsView a, PartsView b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Whether the version `mine` of a thing, held by the run of checkpoints
// from `runStart`, may give way to the next newer checkpoint's `theirs`:
// they differ, and both are nobody's work where they do, so no one's work
// is lost and the state shows the thing as nobody made it a moment later.
// The parts of `mine` it would give up are put in `gone`. `rule` says
// whether a part is nobody's work where the run begins (nobodysHere).
template <class Rule>
bool mayGiveWay(PartsView mine, PartsView theirs, const Rule& rule, std::size_t runStart,
                std::vector<std::string>& gone) {
  gone.clear();
  if (std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end())) return false;
  const auto sorted = [](PartsView parts) {
    std::vector<std::string_view> out(parts.begin(), parts.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const std::vector<std::string_view> mineSet = sorted(mine), theirSet = sorted(theirs);
  bool ok = true;
  for (const std::string_view h : mineSet)
    if (!std::binary_search(theirSet.begin(), theirSet.end(), h)) {
      ok = ok && rule.nobodysHere(h, runStart);
      gone.emplace_back(h);
    }
  for (const std::string_view h : theirSet)
    if (!std::binary_search(mineSet.begin(), mineSet.end(), h))
      ok = ok && rule.nobodysHere(h, runStart);
  return ok && !gone.empty();
}

// The things of `s` (slotsOf) sorted by key, kept with it once worked out.
const std::vector<WaybackStore::State::Thing>& thingsOf(const WaybackStore::State& s);
// The parts of the thing `key` of `s`, nullopt when it has none.
std::optional<PartsView> partsOfThing(const WaybackStore::State& s, std::string_view key);

}  // namespace brv
