// The way back's account kept from change to change: what the ledger
// counts (app/wayback/ledger.h, WaybackLedger::count) and which of
// nobody's parts give way (WaybackStore::givableNobodys), brought up to
// date by each state kept or given up rather than counted again from every
// state. A state kept after the newest checkpoint, the operator's latest
// state replaced or a version of the history costs what that state names;
// a checkpoint written again in the middle (giving way) what it names and
// the runs of its things that changed; whatever it cannot follow exactly
// (a checkpoint given up, a part whose maker the new state changes,
// another process's states) it leaves to a whole count, which the store
// makes on its writer after the giving way rather than at the next
// checkpoint.
// Under the store's lock.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/wayback/ledger.h"
#include "app/wayback/wayback_store.h"

namespace brv {

class WaybackTally {
 public:
  using State = WaybackStore::State;
  using Sizes = std::map<std::string, std::int64_t>;

  // Counted whole from `states` (oldest first), each part's bytes from
  // `sizes`; every state's kept-for-remote mark cleared.
  void rebuild(const std::vector<State>& states, const Sizes& sizes);
  // states[index] was just kept. False when the tally cannot follow it
  // (it is then out of step until the next rebuild).
  bool add(const std::vector<State>& states, std::size_t index, const Sizes& sizes);
  // `state` is given up (or replaced). False as for add.
  bool remove(const State& state);
  // The checkpoint states[index] was written again in its place, where
  // `old` was (giving way): followed where the things that changed judge
  // the runs through it alone. False as for add.
  bool replace(const std::vector<State>& states, std::size_t index, const State& old,
               const Sizes& sizes);
  // The part `hash` is `bytes` on disk now.
  void sized(const std::string& hash, std::int64_t bytes);
  // Which of `states` a remote change never gives up now (as
  // WaybackStore::keptForRemote says, history versions never): the states
  // whose mark changed are counted in or out.
  void keep(const std::vector<State>& states, const std::vector<char>& kept);

  // The ledger's account (all but recentStates, which the store counts).
  WaybackAccounts accounts() const;
  // Of them, the bytes of all the states but the history's versions.
  std::int64_t bytes() const { return sums_.bytes; }
  // Nobody's parts that give way when the bound needs room.
  const std::set<std::string>& givable() const { return givable_; }
  // Whether the part `hash` is nobody's work where a run of checkpoints
  // from `runStart` (its place among them) begins, as giving way reads it
  // (mayGiveWay): a data source loaded it, nobody brought it first, or it
  // is another maker's that a checkpoint before the run held already.
  bool nobodysHere(std::string_view hash, std::size_t runStart) const;
  // The remote caller whose account the part `hash` is on when a data
  // source loaded it; empty when it is no caller's loaded rows.
  WaybackCaller loadedFor(std::string_view hash) const;
  // How many whole counts were made.
  std::uint64_t rebuilds() const { return rebuilds_; }

 private:
  // The first state, in the states' order, that says who brought a part.
  struct First {
    QString state;
    WaybackCaller caller;
  };
  struct Part {
    int named = 0;           // every state's namings of it
    int counted = 0;         // by the states the ledger counts (no history version)
    int kept = 0;            // by those kept for a remote change
    int loaded = 0;          // states that say a data source loaded it
    int giving = 0;          // namings in runs of checkpoints whose version gives way
    std::int64_t size = -1;  // unknown: counts nothing
    std::optional<First> first, firstCounted;
    int sayers = 0, sayersCounted = 0;
    // The oldest checkpoint (by its place among them) that names it, when
    // it is not nobody's.
    std::optional<std::size_t> firstNamed;
    bool givable = false;
    bool out = false;  // its bytes are out of the sums while it changes
  };

  static bool nobodys(const Part& p);
  static bool broughtByNobody(const Part& p);
  // Adds (sign 1) or takes out (-1) the part's bytes from the sums.
  void put(const Part& p, int sign);
  void takeOut(Part& p);
  void putBack(Part& p);
  void judgeGivable(const std::string& hash, Part& p);
  // A part a state kept names, taken out of the sums while its counts
  // change, and what it was before.
  struct Touched {
    std::string hash;
    Part* part;
    bool wasNamed;
    bool wasNobodys;
  };
  // The part `hash` (its size from `sizes` when it is new), taken out of
  // the sums and added to `touched` the first time.
  Part& touch(const std::string& hash, const Sizes& sizes, std::vector<Touched>& touched);
  // The checkpoint `s`, the newest so far, after the one named `prev`
  // (null for the first): the versions of the things of `prev` that give
  // way to its own, and where each of its things' runs begin. The parts
  // whose giving changed are added to `touched`.
  void stepRuns(const State* prev, const State& s, std::vector<std::string>& touched);

  // A part's name is the hex of its SHA-256: its first 32 characters are
  // hash enough, read as they are rather than run through a string hash.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
  };
  std::unordered_map<std::string, Part, NameHash, std::equal_to<>> parts_;
  std::set<std::string> givable_;
  WaybackAccounts sums_;
  // The checkpoints counted, the newest of them, and where the run of
  // checkpoints holding each of its things' versions begins.
  std::size_t checkpoints_ = 0;
  QString newestCheckpoint_;
  std::unordered_map<std::string, std::size_t> runStarts_;
  std::uint64_t rebuilds_ = 0;
};

}  // namespace brv
