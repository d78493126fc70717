/*
 * Keeps a use count for each part the states name and turns those counts into running byte sums,
 * so that one state's coming or going costs only the parts it names. A change takes a part out of
 * the sums, alters its counts, judges again whether it can give way, and puts it back. rebuild
 * does this for all the states; add and remove do it for one, and after either returns false the
 * sums hold no meaning until the next rebuild. Checkpoints go through stepRuns in order, once
 * makers and loads are counted, because its verdicts read both.
 */
#include "app/wayback/tally.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/wayback/things.h"

namespace brv {

// Equal names have equal lengths and take the same branch, so the hash agrees with equality.
// Longer names alike in their first 32 characters hash the same and are told apart by the map's
// comparison.
std::size_t WaybackTally::NameHash::operator()(std::string_view name) const {
  if (name.size() < 32) return std::hash<std::string_view>{}(name);
  std::uint64_t words[4];
  std::memcpy(words, name.data(), sizeof words);
  // Each character carries four bits: the words are mixed so that every
  // one of them reaches the low bits the buckets are picked by.
  std::uint64_t h = words[0] ^ (words[1] * 0x9e3779b97f4a7c15ULL) ^
                    (words[2] * 0xc2b2ae3d27d4eb4fULL) ^ (words[3] * 0x165667b19e3779f9ULL);
  // A multiplication carries bits only upward, so the shifts before and after it fold the high
  // bits back down.
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

// An unknown part counts as somebody's, which stops the giving way. With another maker's part
// first named at checkpoint 2, a run from 3 may drop it, since checkpoint 2 held it before; a run
// from 2 may not.
bool WaybackTally::nobodysHere(std::string_view hash, std::size_t runStart) const {
  const auto it = parts_.find(hash);
  if (it == parts_.end()) return false;
  if (nobodys(it->second)) return true;
  return it->second.firstNamed && *it->second.firstNamed < runStart;
}

// Reads firstCounted, not first: a part that only history versions credit to a caller is on no
// caller's account.
WaybackCaller WaybackTally::loadedFor(std::string_view hash) const {
  const auto it = parts_.find(hash);
  if (it == parts_.end()) return {};
  const Part& p = it->second;
  if (p.loaded == 0 || !p.firstCounted || p.firstCounted->caller == kWaybackNobody) return {};
  return p.firstCounted->caller;
}

bool WaybackTally::broughtByNobody(const Part& p) {
  return p.first && p.first->caller == kWaybackNobody;
}

bool WaybackTally::nobodys(const Part& p) { return p.loaded > 0 || broughtByNobody(p); }

// Reads the part's size, maker, loads and givable mark, so none of them may change between taking
// its bytes out and putting them back except while it is out.
void WaybackTally::put(const Part& p, int sign) {
  if (p.size < 0) return;
  const std::int64_t bytes = sign * p.size;
  const bool byNobody = p.firstCounted && p.firstCounted->caller == kWaybackNobody;
  const bool gives = byNobody && p.givable;
  // The same figures for all the states and for those kept for a remote
  // change.
  const auto addTo = [&](std::map<WaybackCaller, std::int64_t>& callers) {
    const auto it = callers.try_emplace(p.firstCounted->caller, 0).first;
    it->second += bytes;
    // A caller whose bytes come back to zero leaves the map rather than staying as an empty entry.
    if (it->second == 0) callers.erase(it);
  };
  const auto add = [&](std::int64_t& all, std::int64_t& givable, std::int64_t& nobody,
                       std::map<WaybackCaller, std::int64_t>& callers,
                       std::map<WaybackCaller, std::int64_t>& loaded) {
    all += bytes;
    if (gives) givable += bytes;
    if (byNobody) {
      nobody += bytes;
    } else if (p.firstCounted) {
      addTo(callers);
      if (p.loaded > 0) addTo(loaded);
    }
  };
  // Bytes count once however many states name the part: with size 100, counted 3 and kept 1, both
  // bytes and keptForRemote grow by 100.
  if (p.counted > 0)
    add(sums_.bytes, sums_.nobodyGivable, sums_.nobody, sums_.callers, sums_.loaded);
  if (p.kept > 0)
    add(sums_.keptForRemote, sums_.nobodyGivableKept, sums_.nobodyKept, sums_.callersKept,
        sums_.loadedKept);
}

void WaybackTally::takeOut(Part& p) {
  if (p.out) return;
  put(p, -1);
  p.out = true;
}

void WaybackTally::putBack(Part& p) {
  if (!p.out) return;
  p.out = false;
  put(p, 1);
}

// A part named once by each of checkpoints 0 to 2 that gives way at the step to 3 has giving 3 and
// named 3, so it is givable. Were the latest state to name it too, named would be 4 and nothing
// would be freed.
void WaybackTally::judgeGivable(const std::string& hash, Part& p) {
  // Freed where every state that names it is of the runs that give way.
  const bool givable = p.giving > 0 && p.giving == p.named && broughtByNobody(p);
  if (givable == p.givable) return;
  // put splits the bytes by the old mark here and by the new one below. A part already out is left
  // to its putBack.
  if (!p.out) put(p, -1);
  p.givable = givable;
  if (givable)
    givable_.insert(hash);
  else
    givable_.erase(hash);
  if (!p.out) put(p, 1);
}

// Takes checkpoint number n, counting from 0, and must be called once for each in order, as
// runStarts_ describes only the one before.
void WaybackTally::stepRuns(const State* prev, const State& s, std::vector<std::string>& touched) {
  const std::size_t n = checkpoints_;
  // Set before the judging below, which reads it through nobodysHere. Another maker's part first
  // seen here gets n, which is later than any run start judged, so it blocks the giving way.
  for (const std::string& hash : s.parts)
    if (const auto it = parts_.find(hash); it != parts_.end())
      if (!nobodys(it->second) && !it->second.firstNamed) it->second.firstNamed = n;
  const bool sameShow = prev && prev->show == s.show;
  if (sameShow) {
    // The versions of the older checkpoint's things that give way to
    // this one's: every state of their run frees its namings of them.
    std::vector<std::string> gone;
    for (const State::Thing& thing : thingsOf(*prev)) {
      const auto at = runStarts_.find(thing.key);
      const std::size_t start = at == runStarts_.end() ? n - 1 : at->second;
      const PartsView mine = PartsView(prev->parts).subspan(thing.at, thing.n);
      const std::optional<PartsView> theirs = partsOfThing(s, thing.key);
      if (!theirs || !mayGiveWay(mine, *theirs, *this, start, gone)) continue;
      for (const std::string& hash : gone) {
        // A version held by checkpoints 2 to 4 has start 2 at n = 5; a part it lists twice gains 3
        // * 2 = 6, matching how named counts repeated namings.
        parts_[hash].giving += static_cast<int>(n - start) *
                               static_cast<int>(std::count(mine.begin(), mine.end(), hash));
        touched.push_back(hash);
      }
    }
  }
  std::unordered_map<std::string, std::size_t> starts;
  for (const State::Thing& thing : thingsOf(s)) {
    // A thing that is new, changed or under another show starts a run here; an unchanged one keeps
    // its earlier start.
    std::size_t start = n;
    if (sameShow) {
      const PartsView mine = PartsView(s.parts).subspan(thing.at, thing.n);
      if (const std::optional<PartsView> before = partsOfThing(*prev, thing.key);
          before && std::equal(before->begin(), before->end(), mine.begin(), mine.end()))
        if (const auto at = runStarts_.find(thing.key); at != runStarts_.end()) start = at->second;
    }
    starts.emplace(thing.key, start);
  }
  runStarts_ = std::move(starts);
  ++checkpoints_;
  newestCheckpoint_ = s.name;
}

void WaybackTally::rebuild(const std::vector<State>& states, const Sizes& sizes) {
  parts_.clear();
  givable_.clear();
  sums_ = WaybackAccounts();
  checkpoints_ = 0;
  newestCheckpoint_.clear();
  runStarts_.clear();
  ++rebuilds_;
  // Who brought each part and what a data source loaded, from every
  // state, before any run is judged by them.
  for (const State& s : states) {
    s.tallyKept = false;
    if (!s.history) sums_.bytes += s.manifestBytes;
    for (const std::string& hash : s.parts) {
      const auto [it, fresh] = parts_.try_emplace(hash);
      Part& p = it->second;
      if (fresh) {
        // New parts begin out of the sums, so the counting below can alter them freely until
        // putBack at the end.
        p.out = true;
        if (const auto size = sizes.find(hash); size != sizes.end()) p.size = size->second;
      }
      // Counts namings, not states: a part listed twice in one state adds two.
      ++p.named;
      if (!s.history) ++p.counted;
    }
    for (const auto& [hash, caller] : s.brought) {
      const auto it = parts_.find(hash);
      if (it == parts_.end()) continue;
      Part& p = it->second;
      ++p.sayers;
      if (!p.first) p.first = First{s.name, caller};
      if (s.history) continue;
      ++p.sayersCounted;
      if (!p.firstCounted) p.firstCounted = First{s.name, caller};
    }
    for (const std::string& hash : s.loaded)
      if (const auto it = parts_.find(hash); it != parts_.end()) ++it->second.loaded;
  }
  std::vector<std::string> touched;
  const State* prev = nullptr;
  for (const State& s : states) {
    if (!isCheckpoint(s)) continue;
    stepRuns(prev, s, touched);
    prev = &s;
  }
  // Judged while still out, so each part enters the sums once, under its final mark.
  for (auto& [hash, p] : parts_) {
    judgeGivable(hash, p);
    putBack(p);
  }
}

// The Part pointers kept in touched survive later insertions, since unordered_map never moves its
// elements when it rehashes.
WaybackTally::Part& WaybackTally::touch(const std::string& hash, const Sizes& sizes,
                                        std::vector<Touched>& touched) {
  const auto [it, fresh] = parts_.try_emplace(hash);
  Part& p = it->second;
  if (fresh)
    if (const auto size = sizes.find(hash); size != sizes.end()) p.size = size->second;
  if (!p.out) {
    touched.push_back({hash, &p, p.named > 0, nobodys(p)});
    takeOut(p);
  }
  return p;
}

bool WaybackTally::add(const std::vector<State>& states, std::size_t index, const Sizes& sizes) {
  const State& s = states[index];
  const State* prev = nullptr;
  if (isCheckpoint(s)) {
    // Followed only as the newest checkpoint, after the one counted last.
    for (std::size_t j = index + 1; j < states.size(); ++j)
      if (isCheckpoint(states[j])) return false;
    for (std::size_t j = index; j-- > 0;)
      if (isCheckpoint(states[j])) {
        prev = &states[j];
        break;
      }
    // The name shows that the checkpoint before this one is the one stepped last; the second test
    // covers having none on just one side.
    if ((prev ? prev->name : QString()) != newestCheckpoint_ ||
        (prev == nullptr) != (checkpoints_ == 0))
      return false;
  }
  std::vector<Touched> touched;
  for (const std::string& hash : s.parts) {
    Part& p = touch(hash, sizes, touched);
    ++p.named;
    if (!s.history) ++p.counted;
  }
  for (const auto& [hash, caller] : s.brought) {
    const auto it = parts_.find(hash);
    // Between changes no part is out, so being out marks the parts this state names.
    if (it == parts_.end() || !it->second.out) continue;
    Part& p = it->second;
    ++p.sayers;
    // The state need not be the last in order, so an earlier name takes over as first.
    if (!p.first || waybackNameBefore(s.name, p.first->state)) p.first = First{s.name, caller};
    if (s.history) continue;
    ++p.sayersCounted;
    if (!p.firstCounted || waybackNameBefore(s.name, p.firstCounted->state))
      p.firstCounted = First{s.name, caller};
  }
  for (const std::string& hash : s.loaded)
    if (const auto it = parts_.find(hash); it != parts_.end() && it->second.out)
      ++it->second.loaded;
  // A part another state names whose maker this one changes as giving
  // way reads it: the runs judged by it are counted again whole.
  for (const Touched& t : touched)
    if (t.wasNamed && nobodys(*t.part) != t.wasNobodys) return false;
  if (!s.history) sums_.bytes += s.manifestBytes;
  std::vector<std::string> gone;
  // Comes after the counts above, as its verdicts read makers and loads.
  if (isCheckpoint(s)) stepRuns(prev, s, gone);
  for (const Touched& t : touched) {
    judgeGivable(t.hash, *t.part);
    putBack(*t.part);
  }
  for (const std::string& hash : gone) judgeGivable(hash, parts_[hash]);
  return true;
}

bool WaybackTally::remove(const State& s) {
  // Dropping a checkpoint would shift the places that firstNamed and runStarts_ hold.
  if (isCheckpoint(s)) return false;
  std::vector<Touched> touched;
  for (const std::string& hash : s.parts) {
    const auto it = parts_.find(hash);
    if (it == parts_.end() || it->second.named == 0) return false;
    Part& p = it->second;
    if (!p.out) {
      touched.push_back({hash, &p, true, nobodys(p)});
      takeOut(p);
    }
    --p.named;
    if (s.history) continue;
    --p.counted;
    if (s.tallyKept) --p.kept;
  }
  for (const auto& [hash, caller] : s.brought) {
    const auto it = parts_.find(hash);
    if (it == parts_.end() || !it->second.out) continue;
    Part& p = it->second;
    // The first to say so goes: the next is not known without a whole
    // count, unless none is left.
    --p.sayers;
    // With two sayers, losing the first leaves one whose name is not recorded here, so it fails;
    // losing the other only lowers the count.
    if (p.first && p.first->state == s.name) {
      if (p.sayers > 0) return false;
      p.first.reset();
    }
    if (s.history) continue;
    --p.sayersCounted;
    if (p.firstCounted && p.firstCounted->state == s.name) {
      if (p.sayersCounted > 0) return false;
      p.firstCounted.reset();
    }
  }
  for (const std::string& hash : s.loaded)
    if (const auto it = parts_.find(hash); it != parts_.end() && it->second.out)
      --it->second.loaded;
  for (const Touched& t : touched)
    if (t.part->named > 0 && nobodys(*t.part) != t.wasNobodys) return false;
  if (!s.history) {
    sums_.bytes -= s.manifestBytes;
    if (s.tallyKept) sums_.keptForRemote -= s.manifestBytes;
  }
  for (const Touched& t : touched) {
    if (t.part->named > 0) {
      judgeGivable(t.hash, *t.part);
      putBack(*t.part);
      continue;
    }
    // Its bytes are already out, so the entry can go without another put.
    givable_.erase(t.hash);
    parts_.erase(t.hash);
  }
  return true;
}

// The old size must leave the sums before the new one enters; from an unknown size nothing leaves.
void WaybackTally::sized(const std::string& hash, std::int64_t bytes) {
  const auto it = parts_.find(hash);
  if (it == parts_.end() || it->second.size == bytes) return;
  takeOut(it->second);
  it->second.size = bytes;
  putBack(it->second);
}

void WaybackTally::keep(const std::vector<State>& states, const std::vector<char>& kept) {
  std::vector<Part*> touched;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const State& s = states[i];
    // A state beyond the end of kept counts as not kept.
    const bool keep = i < kept.size() && kept[i] != 0;
    if (s.history || keep == s.tallyKept) continue;
    touched.clear();
    for (const std::string& hash : s.parts) {
      const auto it = parts_.find(hash);
      if (it == parts_.end()) continue;
      Part& p = it->second;
      if (!p.out) {
        takeOut(p);
        touched.push_back(&p);
      }
      // Once per naming, as remove takes it off again, though the part is taken out only once.
      p.kept += keep ? 1 : -1;
    }
    sums_.keptForRemote += keep ? s.manifestBytes : -s.manifestBytes;
    s.tallyKept = keep;
    for (Part* p : touched) putBack(*p);
  }
}

WaybackAccounts WaybackTally::accounts() const { return sums_; }

}  // namespace brv
