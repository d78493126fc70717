// The way back's ledger: which caller brought which parts, and what each
// caller's bytes come to. It is the one account the weighing of a remote
// caller's change, its refusal and the giving up of states to the bound
// all read (app/wayback/wayback.h, "What goes first, and what is refused").
//
// Who brought a part. A part is the operator's unless a remote caller's
// change made it: the pieces a remote caller's change makes (an input, a
// chunk of rows, a long item of the settings such as a macro) are marked
// with the caller when the change is weighed, whatever document they land
// in, and the state that first names them says so in its manifest
// ("brought": {"<caller>": [the indices of the parts, as partsOf lists
// them]}), so that the account reads back from disk as it was kept. A
// caller is named as its turns are (app/call_turns.h): its address, or on
// this machine its program; "remote" when none is known.
//
// The rules.
// - The bound is shared: each remote caller may hold at most a share of it
//   (kWaybackCallerShares) in the states a remote change never gives up,
//   so one caller's bytes refuse only that caller's changes.
// - A remote change may give up the shows a start found and the
//   operator's older states, never the operator's recent ones (the newest
//   kOperatorsRecentStates and those of the last kOperatorsRecentWindow,
//   app/wayback/checkpoint.h), the newest, the latest or the Last
//   Preset's: one that would not fit beside those is refused.
// - The bound gives the operator's recent states up only to make room for
//   the operator's own work: while the parts the operator brought fit in
//   the bound, it stays over it rather than give one up for remote
//   callers' bytes (WaybackStore::keepWithin).
//
// The account is counted under the store's lock from its states
// (WaybackStore::accounts); the rules are plain functions of it.
#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace brv {

// A remote caller by the name its turns are taken under; empty for the
// operator (and for nobody's work: a list that advances, a clock).
using WaybackCaller = std::string;

// The remote caller whose change runs now, empty for the operator's and
// nobody's. GUI thread.
WaybackCaller waybackCallerNow();

// Each remote caller's share of the bound: one part in this many, and at
// least kWaybackCallerShareFloor, so that a small bound still takes a
// controller's ordinary changes.
inline constexpr std::int64_t kWaybackCallerShares = 4;
inline constexpr std::int64_t kWaybackCallerShareFloor = std::int64_t{1} << 20;

// What the way back's states come to, each part once and the manifests.
struct WaybackAccounts {
  std::int64_t bytes = 0;
  // Of them, the states a remote change never gives up (the operator's
  // recent ones, the newest, the operator's latest and the Last Preset's).
  std::int64_t keptForRemote = 0;
  // Each remote caller's bytes, in all states and in those kept for a
  // remote change.
  std::map<WaybackCaller, std::int64_t> callers;
  std::map<WaybackCaller, std::int64_t> callersKept;
  // How many of the operator's recent states a giving up could take (not
  // the newest, nor the newest after an operator's act): with none, a
  // remote change over the bound costs the operator nothing.
  std::size_t recentStates = 0;

  std::int64_t remoteBytes() const;
  // The bytes but those remote callers brought: the operator's own.
  std::int64_t operatorsBytes() const { return bytes - remoteBytes(); }
};

class WaybackLedger {
 public:
  // A state as the ledger counts it.
  struct Entry {
    const std::vector<std::string>* parts = nullptr;
    // The parts of it remote callers brought, by part.
    const std::map<std::string, WaybackCaller>* brought = nullptr;
    std::int64_t manifestBytes = 0;
    bool keptForRemote = false;
  };
  // The account of `states`, each part's bytes from `partBytes` (a part
  // it lacks counts nothing).
  static WaybackAccounts count(const std::vector<Entry>& states,
                               const std::map<std::string, std::int64_t>& partBytes);

  // Whether the bound may give up one of the operator's recent states:
  // only while the operator's own bytes do not fit in it.
  static bool mayGiveUpRecent(const WaybackAccounts& accounts, std::int64_t bound);

  // A remote caller's share of `bound`.
  static std::int64_t share(std::int64_t bound) {
    return std::max(bound / kWaybackCallerShares, kWaybackCallerShareFloor);
  }
  // Empty when `caller`'s change bringing `need` bytes keeps within its
  // share; else the refusal's words, naming whose bytes fill it, after
  // `kept` (what the way back keeps for the operator, in words).
  static QString shareRefusal(const WaybackAccounts& accounts, const WaybackCaller& caller,
                              std::int64_t need, std::int64_t bound, const QString& kept);
  // Whether a remote change bringing `need` can be kept without giving up
  // one of the operator's recent states: it fits beside the states a
  // remote change never gives up, or no such state could be given up.
  static bool fitsBesideKept(const WaybackAccounts& accounts, std::int64_t need,
                             std::int64_t bound) {
    return accounts.keptForRemote + need <= bound || accounts.recentStates == 0;
  }
  // Whose the bytes kept for a remote change are, in words: "of those
  // states 1.2 MiB are the operator's own, 12.0 MiB brought by the remote
  // caller 10.0.0.2"; empty when none is a remote caller's.
  static QString whose(const WaybackAccounts& accounts);

  // The manifest's member naming the parts remote callers brought.
  static constexpr const char* kManifestMember = "brought";
  // The parts of a manifest remote callers brought, by part: `parts` as
  // partsOf lists them.
  static std::map<std::string, WaybackCaller> broughtOf(const nlohmann::json& manifest,
                                                        const std::vector<std::string>& parts);
  // Names in `manifest` the parts of `parts` (as partsOf lists them) that
  // `byPart` says remote callers brought.
  static void noteBrought(nlohmann::json& manifest, const std::vector<std::string>& parts,
                          const std::map<std::string, WaybackCaller>& byPart);
};

// The parts remote callers' changes made, by the name of their bytes, as
// the weighing named them: the writer names them in the manifest of a
// state that holds them also when the piece it writes was cut again from
// another copy of the same bytes (the settings cut from the state before a
// change, then from the one after it). The newest kWaybackClaims are
// kept. Any thread.
inline constexpr std::size_t kWaybackClaims = 1 << 16;
void noteWaybackClaim(const std::string& hash, const WaybackCaller& caller);
// The caller that made the part `hash`, empty when none is known.
WaybackCaller waybackClaim(const std::string& hash);
void forgetWaybackClaims();

// A caller in words: "the remote caller 10.0.0.2".
QString waybackCallerWords(const WaybackCaller& caller);

}  // namespace brv
