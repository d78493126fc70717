// The account following a checkpoint written again in its place, as the
// giving way writes an older checkpoint with the next newer's versions of
// some of its things: what the two versions of the state name is counted
// out and in, and the runs of the things that changed are judged again
// around it, rather than every checkpoint counted again.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/wayback/tally.h"
#include "app/wayback/things.h"

namespace brv {

namespace {

// The keys of the things whose parts differ between `a` and `b`, or that
// only one of them holds.
std::vector<std::string> changedThings(const WaybackStore::State& a, const WaybackStore::State& b) {
  const auto& mine = thingsOf(a);
  const auto& theirs = thingsOf(b);
  std::vector<std::string> keys;
  std::size_t i = 0, j = 0;
  while (i < mine.size() || j < theirs.size()) {
    if (j == theirs.size() || (i < mine.size() && mine[i].key < theirs[j].key)) {
      keys.push_back(mine[i++].key);
    } else if (i == mine.size() || theirs[j].key < mine[i].key) {
      keys.push_back(theirs[j++].key);
    } else {
      if (!sameVersion(PartsView(a.parts).subspan(mine[i].at, mine[i].n),
                       PartsView(b.parts).subspan(theirs[j].at, theirs[j].n)))
        keys.push_back(mine[i].key);
      ++i;
      ++j;
    }
  }
  return keys;
}

}  // namespace

bool WaybackTally::replace(const std::vector<State>& states, std::size_t index, const State& old,
                           const Sizes& sizes) {
  const State& now = states[index];
  if (!isCheckpoint(now) || !isCheckpoint(old) || now.name != old.name || now.show != old.show)
    return false;
  // The checkpoints in order, and this one's place among them. The
  // newest's runs are where the next checkpoint's begin: one written again
  // there is counted whole (giving way never writes it).
  std::vector<const State*> checkpoints;
  std::size_t c = 0;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!isCheckpoint(states[i])) continue;
    if (i == index) c = checkpoints.size();
    checkpoints.push_back(&states[i]);
  }
  if (checkpoints.size() != checkpoints_ || c + 1 >= checkpoints.size()) return false;
  const std::vector<std::string> keys = changedThings(old, now);

  // The checkpoint j's version of `key`, as it was (`before`) or is now.
  const auto version = [&](std::size_t j, const std::string& key,
                           bool before) -> std::optional<PartsView> {
    return partsOfThing(j == c && before ? old : *checkpoints[j], key);
  };
  // Whether checkpoint j holds the version of the one before it.
  const auto sameRun = [&](std::size_t j, const std::string& key, bool before) {
    if (checkpoints[j - 1]->show != checkpoints[j]->show) return false;
    const std::optional<PartsView> a = version(j - 1, key, before), b = version(j, key, before);
    return a && b && sameVersion(*a, *b);
  };
  const auto startOf = [&](std::size_t e, const std::string& key, bool before) {
    while (e > 0 && sameRun(e, key, before)) --e;
    return e;
  };
  std::vector<std::string> gone, givingChanged;
  // The namings that give way at the step from checkpoint e to the next,
  // counted in (sign 1) or out (-1), as stepRuns counts them.
  const auto step = [&](std::size_t e, const std::string& key, bool before, int sign) {
    if (checkpoints[e]->show != checkpoints[e + 1]->show || sameRun(e + 1, key, before)) return;
    const std::optional<PartsView> mine = version(e, key, before),
                                   theirs = version(e + 1, key, before);
    if (!mine || !theirs) return;
    const std::size_t start = startOf(e, key, before);
    if (!mayGiveWay(*mine, *theirs, *this, start, gone)) return;
    for (const std::string& hash : gone) {
      parts_[hash].giving += sign * static_cast<int>(e + 1 - start) *
                             static_cast<int>(std::count(mine->begin(), mine->end(), hash));
      givingChanged.push_back(hash);
    }
  };
  // The steps whose runs pass through this checkpoint: the one into it
  // and those to the end of its run, as it was and as it is.
  const auto steps = [&](const std::string& key, bool before, int sign) {
    if (c > 0) step(c - 1, key, before, sign);
    std::size_t end = c;
    for (const bool either : {true, false})
      for (std::size_t e = c; e + 1 < checkpoints.size() && sameRun(e + 1, key, either); ++e)
        end = std::max(end, e + 1);
    for (std::size_t e = c; e <= end && e + 1 < checkpoints.size(); ++e) step(e, key, before, sign);
  };
  for (const std::string& key : keys) steps(key, true, -1);

  std::vector<Touched> touched;
  for (const std::string& hash : old.parts) {
    const auto it = parts_.find(hash);
    if (it == parts_.end() || it->second.named == 0) return false;
    Part& p = touch(hash, sizes, touched);
    --p.named;
    --p.counted;
    if (old.tallyKept) --p.kept;
  }
  for (const std::string& hash : now.parts) {
    Part& p = touch(hash, sizes, touched);
    ++p.named;
    ++p.counted;
  }
  // Who brought each part, as the two versions say: the state keeps its
  // place among those that say so.
  for (const auto& [hash, caller] : old.brought) {
    const auto it = parts_.find(hash);
    if (it == parts_.end() || !it->second.out) continue;
    Part& p = it->second;
    const auto still = now.brought.find(hash);
    if (still != now.brought.end()) {
      if (p.first && p.first->state == old.name) p.first->caller = still->second;
      if (p.firstCounted && p.firstCounted->state == old.name)
        p.firstCounted->caller = still->second;
      continue;
    }
    --p.sayers;
    --p.sayersCounted;
    // The first to say so goes: the next is not known without a whole
    // count, unless none is left.
    for (auto [first, sayers] : {std::pair{&p.first, p.sayers}, {&p.firstCounted, p.sayersCounted}})
      if (*first && (*first)->state == old.name) {
        if (sayers > 0) return false;
        first->reset();
      }
  }
  for (const auto& [hash, caller] : now.brought) {
    const auto it = parts_.find(hash);
    if (it == parts_.end() || !it->second.out || old.brought.contains(hash)) continue;
    Part& p = it->second;
    ++p.sayers;
    ++p.sayersCounted;
    if (!p.first || waybackNameBefore(now.name, p.first->state)) p.first = First{now.name, caller};
    if (!p.firstCounted || waybackNameBefore(now.name, p.firstCounted->state))
      p.firstCounted = First{now.name, caller};
  }
  for (const std::string& hash : old.loaded)
    if (const auto it = parts_.find(hash); it != parts_.end() && it->second.out)
      --it->second.loaded;
  for (const std::string& hash : now.loaded)
    if (const auto it = parts_.find(hash); it != parts_.end() && it->second.out)
      ++it->second.loaded;
  // A part whose maker changes as giving way reads it, or another maker's
  // whose oldest checkpoint is this one (named here first, or here no
  // more): the runs judged by it are counted again whole.
  for (const Touched& t : touched) {
    const Part& p = *t.part;
    if (p.named == 0) continue;
    if (t.wasNamed && nobodys(p) != t.wasNobodys) return false;
    if (!nobodys(p) && (!p.firstNamed || *p.firstNamed >= c)) {
      const bool here = std::count(old.parts.begin(), old.parts.end(), t.hash) > 0;
      const bool hereNow = std::count(now.parts.begin(), now.parts.end(), t.hash) > 0;
      if (here != hereNow || !p.firstNamed) return false;
    }
  }
  sums_.bytes += now.manifestBytes - old.manifestBytes;
  if (old.tallyKept) sums_.keptForRemote -= old.manifestBytes;
  for (const std::string& key : keys) steps(key, false, 1);
  // The newest checkpoint's runs begin where they do now.
  const State& newest = *checkpoints.back();
  for (const std::string& key : keys)
    if (partsOfThing(newest, key)) runStarts_[key] = startOf(checkpoints.size() - 1, key, false);

  for (const Touched& t : touched)
    if (t.part->named > 0) {
      judgeGivable(t.hash, *t.part);
      putBack(*t.part);
    }
  for (const std::string& hash : givingChanged)
    if (const auto it = parts_.find(hash); it != parts_.end() && it->second.named > 0)
      judgeGivable(hash, it->second);
  for (const Touched& t : touched)
    if (t.part->named == 0) {
      givable_.erase(t.hash);
      parts_.erase(t.hash);
    }
  return true;
}

}  // namespace brv
