// What nobody made given up (WaybackStore::giveUpNobodys): the rest of the
// store is in wayback_store.cpp.
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/wayback/given_up.h"
#include "app/wayback/ledger.h"
#include "app/wayback/rest_lists.h"
#include "app/wayback/tally.h"
#include "app/wayback/things.h"
#include "app/wayback/wayback_store.h"

namespace brv {

using nlohmann::json;

namespace {

// How many of the newest checkpoints keep nobody's versions of their own
// while an older checkpoint's can give way.
constexpr std::size_t kWaybackNobodysNewestKept = 4;
// How many checkpoints the plan walks between its looks at the program's
// own writes, and how many times it starts again for them at most.
constexpr std::size_t kWaybackPlanSlice = 256;
constexpr int kWaybackPlanStarts = 4;

using Parts = std::vector<std::string>;

// A checkpoint as the plan sees it: the parts of each of its things (in
// the order thingsOf keeps them, by key), as the plan has them now; each
// is a view of the state's own parts until the plan gives it the next
// newer checkpoint's version.
struct Planned {
  const WaybackStore::State* state = nullptr;
  std::vector<PartsView> contents;
  // What the plan changed: each thing given the next newer's version, by
  // the state (its index in states_) whose version it takes.
  std::map<std::size_t, std::size_t> takenFrom;
  const std::vector<WaybackStore::State::Thing>& things() const { return thingsOf(*state); }
  std::optional<std::size_t> indexOf(std::string_view key) const {
    const auto& all = things();
    const auto it =
        std::lower_bound(all.begin(), all.end(), key,
                         [](const auto& thing, std::string_view k) { return thing.key < k; });
    if (it == all.end() || it->key != key) return std::nullopt;
    return static_cast<std::size_t>(it - all.begin());
  }
  const PartsView* contentOf(std::string_view key) const {
    const std::optional<std::size_t> i = indexOf(key);
    return i ? &contents[*i] : nullptr;
  }
};

// Whose the parts of the checkpoints are, as giving way reads it: nobody's
// (as the ledger reads who brought each, and what a data source loaded of
// itself, whoever's account it is on), and the oldest checkpoint that
// names each. It names the states' own strings: it lives no longer than
// they stay as they are.
struct NobodysRule {
  const std::vector<WaybackStore::State>& states;
  const std::vector<std::size_t>& checkpoints;
  std::unordered_map<std::string_view, const WaybackCaller*> bringers;
  std::unordered_set<std::string_view> loaded;
  // Made at the first part of another maker's asked of.
  mutable std::optional<std::unordered_map<std::string_view, std::size_t>> firstNamed;

  NobodysRule(const std::vector<WaybackStore::State>& states,
              const std::vector<std::size_t>& checkpoints)
      : states(states), checkpoints(checkpoints) {
    for (const WaybackStore::State& s : states) {
      for (const auto& [part, caller] : s.brought) bringers.try_emplace(part, &caller);
      loaded.insert(s.loaded.begin(), s.loaded.end());
    }
  }
  // Brought by nobody, as the ledger counts it.
  bool broughtByNobody(std::string_view part) const {
    const auto by = bringers.find(part);
    return by != bringers.end() && *by->second == kWaybackNobody;
  }
  bool nobodys(std::string_view part) const {
    return loaded.contains(part) || broughtByNobody(part);
  }
  // Nobody's work as a run of checkpoints from `runStart` holds it: a part
  // of another maker's that a checkpoint before the run held already is
  // no work of that moment (a reload that comes back to the source's
  // first shape brings the head its maker once made).
  bool nobodysHere(std::string_view part, std::size_t runStart) const {
    if (nobodys(part)) return true;
    if (!firstNamed) {
      firstNamed.emplace();
      for (std::size_t k = 0; k < checkpoints.size(); ++k)
        for (const std::string& p : states[checkpoints[k]].parts)
          if (!nobodys(p)) firstNamed->try_emplace(p, k);
    }
    const auto first = firstNamed->find(part);
    return first != firstNamed->end() && first->second < runStart;
  }
};

// The checkpoints among `states` (neither the operator's latest state, the
// Last Preset's nor a version of the history).
std::vector<std::size_t> checkpointsOf(const std::vector<WaybackStore::State>& states) {
  std::vector<std::size_t> checkpoints;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (!states[i].latest && !states[i].history) checkpoints.push_back(i);
  return checkpoints;
}

// Each checkpoint's things, as the plan changes them: views of the
// states' own parts (the plan lives no longer than they stay as they are).
std::vector<Planned> planOf(const std::vector<WaybackStore::State>& states,
                            const std::vector<std::size_t>& checkpoints) {
  std::vector<Planned> plan(checkpoints.size());
  for (std::size_t k = 0; k < checkpoints.size(); ++k) {
    const WaybackStore::State& s = states[checkpoints[k]];
    Planned& p = plan[k];
    p.state = &s;
    for (const WaybackStore::State::Thing& thing : thingsOf(s))
      p.contents.push_back(PartsView(s.parts).subspan(thing.at, thing.n));
  }
  return plan;
}

}  // namespace

const std::set<std::string>& WaybackStore::givableNobodys() const { return tally().givable(); }

std::set<std::string> WaybackStore::givableWhole() const {
  std::set<std::string> givable;
  const std::vector<std::size_t> checkpoints = checkpointsOf(states_);
  if (checkpoints.size() < 2) return givable;
  const NobodysRule rule(states_, checkpoints);
  // How many of the states' namings of each part are in a run of
  // checkpoints whose version of a thing gives way to the next newer's.
  std::unordered_map<std::string_view, int> giving;
  // Where the run of checkpoints holding each thing's version begins.
  std::unordered_map<std::string_view, std::size_t> runStarts, starts;
  std::vector<std::string> gone;
  for (std::size_t k = 0; k < checkpoints.size(); ++k) {
    const State& s = states_[checkpoints[k]];
    const State* older = k > 0 ? &states_[checkpoints[k - 1]] : nullptr;
    const State* newer = k + 1 < checkpoints.size() ? &states_[checkpoints[k + 1]] : nullptr;
    if (older && older->show != s.show) older = nullptr;
    if (newer && newer->show != s.show) newer = nullptr;
    starts.clear();
    for (const State::Thing& thing : thingsOf(s)) {
      const PartsView mine = PartsView(s.parts).subspan(thing.at, thing.n);
      std::size_t start = k;
      if (older)
        if (const std::optional<PartsView> before = partsOfThing(*older, thing.key);
            before && std::equal(before->begin(), before->end(), mine.begin(), mine.end()))
          if (const auto was = runStarts.find(thing.key); was != runStarts.end())
            start = was->second;
      starts[thing.key] = start;
      // A thing the next newer checkpoint does not hold (removed since, or
      // of another show) has no version to give way to: what nobody made
      // in it stays with the states that name it.
      if (!newer) continue;
      const std::optional<PartsView> theirs = partsOfThing(*newer, thing.key);
      if (!theirs || !mayGiveWay(mine, *theirs, rule, start, gone)) continue;
      for (const std::string& h : gone)
        giving[*std::find(mine.begin(), mine.end(), h)] +=
            static_cast<int>(k + 1 - start) *
            static_cast<int>(std::count(mine.begin(), mine.end(), h));
    }
    std::swap(runStarts, starts);
  }
  // Freed where every state that names it is of those runs.
  for (const auto& [part, n] : giving)
    if (rule.broughtByNobody(part))
      if (const auto refs = partRefs_.find(std::string(part));
          refs != partRefs_.end() && refs->second == n)
        givable.emplace(part);
  return givable;
}

std::size_t WaybackStore::giveUpNobodys(std::int64_t bound, std::vector<QString>* thinned,
                                        const std::function<void()>& between) {
  const Writing writing(*this);
  // A remote caller past its share first gives way its own loaded rows,
  // whatever room the store has: one caller's loads never fill another's
  // room, nor the remote callers' half.
  std::vector<WaybackCaller> past;
  {
    std::lock_guard lock(lock_);
    for (const auto& [caller, bytes] : tally().accounts().callers)
      if (caller != kWaybackNobody && bytes > WaybackLedger::share(bound)) past.push_back(caller);
  }
  std::size_t written = 0;
  for (const WaybackCaller& caller : past) written += giveWay(bound, &caller, thinned, between);
  return written + giveWay(bound, nullptr, thinned, between);
}

std::size_t WaybackStore::giveWay(std::int64_t bound, const WaybackCaller* loadedOf,
                                  std::vector<QString>* thinned,
                                  const std::function<void()>& between) {
  // The plan is made under the lock (let go between slices of its walk,
  // below), from the states as they are:
  // while the checkpoints take more than the bound, the version of a thing
  // that only nobody made, in the oldest states but the newest that hold
  // it, becomes the next newer state's version (the show's record, an
  // input, a data source whatever its tables, a play list). Of the versions
  // that could go, the one named by the fewest states goes first, the
  // oldest of those first: giving it up costs a manifest for each state
  // that names it. Each state's manifest is then written once, whatever
  // the plan gave up in it.
  struct Rewrite {
    QString name;
    Parts parts;  // the state's parts as they were planned on
    std::vector<std::pair<ThingSlot, Parts>> slots;
    std::vector<std::size_t> donors;  // the states whose versions it takes
  };
  std::vector<Rewrite> rewrites;
  std::vector<State> donorStates;
  // The plan walks every checkpoint for each version it gives up. Every
  // so many checkpoints walked it lets the lock go and the program's own
  // writes given meanwhile run (`between`), so that a checkpoint given
  // while it plans waits for that much of the walk, not for all of it; if
  // the states changed meanwhile, the plan starts again from them. After
  // a few such starts it plans to the end without letting go.
  enum class PlanOutcome { Made, Nothing, Again };
  const auto makePlan = [&](std::unique_lock<std::mutex>& lock, bool mayLetGo) {
    rewrites.clear();
    donorStates.clear();
    std::size_t walked = 0;
    const auto letOthersGo = [&] {
      if (!mayLetGo || ++walked % kWaybackPlanSlice != 0) return false;
      const std::uint64_t listed = listing_;
      lock.unlock();
      between();
      lock.lock();
      return listing_ != listed;
    };
    // Who brought each part, as the ledger reads it, and what a data source
    // loaded of itself, which gives way too, whoever's account it is on
    // (the caller that chose where it loads from): the tally keeps both
    // from state to state.
    const WaybackTally& rule = tally();
    // For a caller's loaded rows, what its account holds past its share.
    std::int64_t excess = checkpointsBytes() - bound;
    if (loadedOf) {
      const auto& callers = rule.accounts().callers;
      const auto held = callers.find(*loadedOf);
      excess = (held == callers.end() ? 0 : held->second) - WaybackLedger::share(bound);
    }
    if (excess <= 0) return PlanOutcome::Nothing;
    const std::vector<std::size_t> checkpoints = checkpointsOf(states_);
    if (checkpoints.size() < 2) return PlanOutcome::Nothing;
    // Every state's naming of each part (partRefs_), the plan's changes
    // counted in.
    std::unordered_map<std::string_view, int> changed;
    const auto refs = [&](const std::string& hash) {
      const auto held = partRefs_.find(hash);
      const auto more = changed.find(hash);
      return (held == partRefs_.end() ? 0 : held->second) +
             (more == changed.end() ? 0 : more->second);
    };
    std::vector<Planned> plan = planOf(states_, checkpoints);
    std::vector<std::string> gone;
    // How many states in a row, ending at a checkpoint, hold each of its
    // things' versions: of the one before and of this one.
    std::vector<std::size_t> runs, nextRuns;
    for (std::size_t steps = 0; excess > 0 && steps < 4096; ++steps) {
      // The best version to give up: (states naming it, oldest), its thing.
      struct Best {
        std::size_t cost = ~std::size_t{0};
        std::size_t k = 0;
        std::size_t thing = 0;
        std::size_t run = 0;
        std::int64_t frees = 0;
      } best;
      // The newest few checkpoints keep their own versions while an older
      // one can give way: the show as it just was stays whole the longest.
      for (std::size_t spared : {kWaybackNobodysNewestKept, std::size_t{0}}) {
        if (best.cost != ~std::size_t{0}) break;
        runs.clear();
        for (std::size_t k = 0; k + 1 + spared < checkpoints.size(); ++k) {
          if (letOthersGo()) return PlanOutcome::Again;
          const State& s = *plan[k].state;
          const State& newer = *plan[k + 1].state;
          const auto& things = plan[k].things();
          const bool afterSameShow = k > 0 && plan[k - 1].state->show == s.show;
          const auto& olderThings = k > 0 ? plan[k - 1].things() : things;
          nextRuns.assign(things.size(), 1);
          // Of this checkpoint's things, the one that frees with the
          // fewest states, the first as the manifest lists them of those.
          struct Here {
            std::size_t run = ~std::size_t{0};
            std::size_t at = 0;
            std::size_t thing = 0;
            std::int64_t frees = 0;
          } here;
          std::size_t o = 0;  // the older checkpoint's things, walked beside
          for (std::size_t i = 0; i < things.size(); ++i) {
            const std::string& key = things[i].key;
            const PartsView mine = plan[k].contents[i];
            std::size_t run = 1;
            if (afterSameShow) {
              while (o < olderThings.size() && olderThings[o].key < key) ++o;
              if (o < olderThings.size() && olderThings[o].key == key &&
                  sameVersion(plan[k - 1].contents[o], mine))
                run += runs[o];
            }
            nextRuns[i] = run;
            if (run >= best.cost || s.show != newer.show) continue;
            if (run > here.run || (run == here.run && things[i].at > here.at)) continue;
            const PartsView* theirs = plan[k + 1].contentOf(key);
            if (!theirs || !mayGiveWay(mine, *theirs, rule, k + 1 - run, gone)) continue;
            // For a caller's share, only rows a source loaded on its
            // account.
            if (loadedOf && std::any_of(gone.begin(), gone.end(), [&](const std::string& h) {
                  return rule.loadedFor(h) != *loadedOf;
                }))
              continue;
            // Its bytes go where no state but those of the run names them (a
            // head the versions before share stays); a version that frees
            // nothing is left.
            std::int64_t frees = 0;
            for (const std::string& h : gone) {
              std::size_t inRun = 0;
              for (std::size_t j = k + 1 - run; j <= k; ++j) {
                const PartsView theirParts = *plan[j].contentOf(key);
                inRun +=
                    static_cast<std::size_t>(std::count(theirParts.begin(), theirParts.end(), h));
              }
              if (refs(h) != static_cast<int>(inRun)) continue;
              if (const auto size = partBytes_.find(h); size != partBytes_.end())
                frees += size->second;
            }
            if (frees <= 0) continue;
            here = {run, things[i].at, i, frees};
          }
          if (here.run < best.cost) best = {here.run, k, here.thing, here.run, here.frees};
          std::swap(runs, nextRuns);
          if (best.cost == 1) break;
        }
      }
      if (best.cost == ~std::size_t{0}) break;
      const std::string& key = plan[best.k].things()[best.thing].key;
      // A view of the newer state's parts, or of a version the plan gave it
      // (a view of an older one's): each stays as it is meanwhile.
      const PartsView theirs = *plan[best.k + 1].contentOf(key);
      for (std::size_t j = best.k + 1 - best.run; j <= best.k; ++j) {
        const std::size_t i = *plan[j].indexOf(key);
        PartsView& mine = plan[j].contents[i];
        for (const std::string& h : mine) --changed[h];
        for (const std::string& h : theirs) ++changed[h];
        mine = theirs;
        plan[j].takenFrom[i] = checkpoints[best.k + 1];
      }
      excess -= best.frees;
    }
    std::set<std::size_t> donors;
    for (std::size_t k = 0; k < checkpoints.size(); ++k) {
      if (plan[k].takenFrom.empty()) continue;
      const State& s = states_[checkpoints[k]];
      Rewrite r{s.name, s.parts, {}, {}};
      // Where the manifest holds each thing given way, in the manifest's
      // order.
      const std::vector<ThingSlot> slots = slotsOf(s);
      std::map<std::size_t, std::pair<std::size_t, std::size_t>> inOrder;  // slot → thing, donor
      for (const auto& [i, from] : plan[k].takenFrom) {
        const std::string& key = plan[k].things()[i].key;
        const auto slot = std::find_if(slots.begin(), slots.end(),
                                       [&](const ThingSlot& one) { return one.key == key; });
        if (slot != slots.end())
          inOrder.emplace(static_cast<std::size_t>(slot - slots.begin()), std::pair{i, from});
      }
      for (const auto& [slot, taken] : inOrder) {
        const PartsView parts = plan[k].contents[taken.first];
        r.slots.emplace_back(slots[slot], Parts(parts.begin(), parts.end()));
        r.donors.push_back(taken.second);
        donors.insert(taken.second);
      }
      rewrites.push_back(std::move(r));
    }
    // The donors as they are now, for what the rewritten states take of
    // them (who brought the parts, the credential store items they name).
    std::map<std::size_t, std::size_t> donorAt;
    for (const std::size_t d : donors) {
      donorAt[d] = donorStates.size();
      donorStates.push_back(states_[d]);
    }
    for (Rewrite& r : rewrites)
      for (std::size_t& d : r.donors) d = donorAt.at(d);
    return PlanOutcome::Made;
  };
  for (int starts = 0;; ++starts) {
    std::unique_lock lock(lock_);
    const PlanOutcome planned = makePlan(lock, between && starts < kWaybackPlanStarts);
    if (planned == PlanOutcome::Nothing) return 0;
    if (planned == PlanOutcome::Made) break;
  }
  if (rewrites.empty()) return 0;
  // The tally follows each state written again where it can; the ledger's
  // account is counted once after them all, here on the writer.
  struct CountsOnce {
    WaybackStore& store;
    explicit CountsOnce(WaybackStore& s) : store(s) {
      std::lock_guard lock(store.lock_);
      ++store.tallyHeld_;
    }
    ~CountsOnce() {
      std::lock_guard lock(store.lock_);
      if (--store.tallyHeld_ == 0) store.recount();
    }
  } const countsOnce(*this);
  // The donors' manifests, read once, for the inputs' labels.
  std::map<QString, std::optional<json>> donorManifests;
  std::size_t written = 0;
  // Newest first: of the states of a run that say who brought a version
  // given up, the oldest (the first to say so) goes last, so the account
  // follows each rewrite without a whole count.
  for (auto rewrite = rewrites.rbegin(); rewrite != rewrites.rend(); ++rewrite) {
    const Rewrite& next = *rewrite;
    if (between) between();
    std::optional<json> manifest = manifestOf(next.name);
    if (!manifest) continue;
    std::map<std::string, WaybackCaller> brought;
    std::set<std::string> loaded;
    {
      std::lock_guard lock(lock_);
      const auto still = std::find_if(states_.begin(), states_.end(),
                                      [&](const State& s) { return s.name == next.name; });
      // Written again only as it was found: a state given up or replaced
      // meanwhile is left to whoever did it.
      if (still == states_.end() || still->parts != next.parts) continue;
      brought = still->brought;
      loaded = still->loaded;
    }
    std::set<std::string> secrets;
    if (const auto it = manifest->find("secrets"); it != manifest->end() && it->is_array())
      for (const json& item : *it)
        if (item.is_string()) secrets.insert(item.get<std::string>());
    bool fits = true;
    for (std::size_t i = 0; i < next.slots.size() && fits; ++i) {
      const auto& [slot, parts] = next.slots[i];
      const State& donor = donorStates[next.donors[i]];
      for (const auto& [part, caller] : donor.brought) brought.try_emplace(part, caller);
      loaded.insert(donor.loaded.begin(), donor.loaded.end());
      // The credential store items the donor's version may name stay
      // named by this state too.
      secrets.insert(donor.secrets.begin(), donor.secrets.end());
      switch (slot.kind) {
        case ThingSlot::Kind::Record:
          (*manifest)["rest"] = parts.front();
          break;
        case ThingSlot::Kind::Input: {
          json& inputs = (*manifest)["inputs"];
          if (!inputs.is_array() || slot.index >= inputs.size()) {
            fits = false;
            break;
          }
          inputs[slot.index] = parts.front();
          // Its label as the donor has it (its name may have changed).
          auto& theirs = donorManifests[donor.name];
          if (!theirs) theirs = manifestOf(donor.name);
          const std::string key = slot.key;
          if (theirs && theirs->contains("labels") && manifest->contains("labels")) {
            const json& labels = (*theirs)["labels"];
            // The donor's input of the same key and place among that key.
            const std::size_t hash = key.rfind('#');
            const std::string inputKey = key.substr(6, hash - 6);
            const int which = std::stoi(key.substr(hash + 1));
            int seen = 0;
            for (std::size_t j = 0; j < labels.size(); ++j)
              if (labels[j].is_array() && !labels[j].empty() && labels[j][0] == inputKey &&
                  seen++ == which && slot.index < (*manifest)["labels"].size())
                (*manifest)["labels"][slot.index] = labels[j];
          }
          break;
        }
        case ThingSlot::Kind::ListItem: {
          if (!manifest->contains(kWaybackRestLists)) {
            fits = false;
            break;
          }
          json& list = (*manifest)[kWaybackRestLists][slot.member];
          // The item as the donor names it (a table's rows may be in
          // chunks).
          auto& theirs = donorManifests[donor.name];
          if (!theirs) theirs = manifestOf(donor.name);
          const json* item = nullptr;
          if (theirs && theirs->contains(kWaybackRestLists)) {
            const json& lists = (*theirs)[kWaybackRestLists];
            if (const auto l = lists.find(slot.member);
                l != lists.end() && l->is_array() && slot.index < l->size())
              item = &(*l)[slot.index];
          }
          const auto namesOf = [&](const json& one) {
            json alone = json::object();
            alone[kWaybackRestLists][slot.member] = json::array({one});
            return partsOf(alone);
          };
          if (!list.is_array() || slot.index >= list.size() || !item || namesOf(*item) != parts) {
            fits = false;
            break;
          }
          list[slot.index] = *item;
          break;
        }
      }
    }
    if (!fits) continue;
    (*manifest)["secrets"] = std::vector<std::string>(secrets.begin(), secrets.end());
    manifest->erase("format");
    manifest->erase("version");
    manifest->erase(WaybackLedger::kManifestMember);
    const std::vector<std::string> rewritten = partsOf(*manifest);
    WaybackLedger::noteBrought(*manifest, rewritten, brought);
    WaybackLedger::noteLoaded(*manifest, rewritten, loaded);
    QString why;
    if (!commit(next.name, *manifest, &why)) {
      qWarning("Way back: %s could not be written again without nobody's older bytes: %s",
               qPrintable(next.name), qPrintable(why));
      break;
    }
    ++written;
    if (thinned) thinned->push_back(next.name);
  }
  if (written > 0 && loadedOf)
    qInfo(
        "Way back: older rows a source loaded from where %s chose were given up in %zu kept "
        "state%s, each keeping what the operator and remote callers made, to keep that caller "
        "within its share of %s",
        qPrintable(waybackCallerWords(*loadedOf)), written, written == 1 ? "" : "s",
        qPrintable(waybackSize(WaybackLedger::share(bound))));
  else if (written > 0)
    qInfo(
        "Way back: nobody's older bytes (a data source reloading, a play list stepping, a clock) "
        "were given up in %zu kept state%s, each keeping what the operator and remote callers "
        "made, to keep the way back within %s",
        written, written == 1 ? "" : "s", qPrintable(waybackSize(bound)));
  return written;
}

}  // namespace brv
