/*
 * Works out on whose behalf a change is made, adds up how many bytes of the stored states each
 * maker brought, and words the refusal when remote callers hold too much. An empty caller stands
 * for the operator throughout, and the nobody and unknown markers are kept apart from it. The
 * maker comes from a stack of scopes or from the editing state of the moment, and claims remember
 * it by content hash under a lock of their own. A manifest carries the makers as indices into its
 * list of parts; count() turns those accounts into totals, and the refusals and descriptions read
 * only the totals.
 */
#include "app/wayback/ledger.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/wayback/given_up.h"

namespace brv {

using nlohmann::json;

// With no remote edit under way, or with the operator editing, the answer is empty, meaning the
// operator. A turn that has no caller's name must not fall into that same empty value, or its
// change would be put down to the operator, so it gets the unknown marker.
WaybackCaller waybackCallerNow() {
  if (!remoteEditing() || operatorEditing()) return {};
  const std::string& caller = currentTurnCaller();
  return caller.empty() ? WaybackCaller(kWaybackUnknownMaker) : caller;
}

namespace {
// Head of a chain of scopes linked through outer_; null when none is open.
WaybackMadeFor* innermostMadeFor = nullptr;
}  // namespace

// The chain holds this object's own address, so scopes must end in the reverse order of their
// beginning: the destructor simply puts back the one that was innermost before.
WaybackMadeFor::WaybackMadeFor(WaybackCaller caller)
    : outer_(innermostMadeFor), caller_(std::move(caller)) {
  innermostMadeFor = this;
}

WaybackMadeFor::~WaybackMadeFor() { innermostMadeFor = outer_; }

// The order decides: an explicit scope wins over the editing state, and the operator over a remote
// caller. Unlike waybackCallerNow(), which answers with the operator when nobody is editing, this
// one answers kWaybackNobody.
WaybackCaller waybackMakerNow() {
  if (innermostMadeFor) return innermostMadeFor->caller_;
  if (operatorEditing()) return {};
  if (remoteEditing()) return waybackCallerNow();
  return kWaybackNobody;
}

// The two markers are tested before the pattern, since otherwise they would be worded as the name
// of a remote caller.
QString waybackCallerWords(const WaybackCaller& caller) {
  if (caller.empty()) return QStringLiteral("the operator");
  if (caller == kWaybackNobody)
    return QStringLiteral("nobody (a data source reloading, a play list stepping, a clock)");
  if (caller == kWaybackUnknownMaker)
    return QStringLiteral("a remote caller whose address is not known");
  // A program on this machine is named by its process, as its turns are
  // ("127.0.0.1 process 4242").
  const QString name = QString::fromStdString(caller);
  // Static, so the pattern is built once. It takes the IPv4 loopback range, ::1 and the
  // IPv4-mapped loopback form, and the second capture is the process number; a name that doesn't
  // match in full is worded as a remote caller.
  static const QRegularExpression local(
      QStringLiteral("^(127\\.[0-9.]+|::1|::ffff:127\\.[0-9.]+) process ([0-9]+)$"));
  if (const QRegularExpressionMatch m = local.match(name); m.hasMatch())
    return QStringLiteral("the program of process %1 on this machine").arg(m.captured(2));
  return QStringLiteral("the remote caller %1").arg(name);
}

namespace {

// byHash and order hold the same hashes, order with the oldest claim in front; both change only
// under lock.
struct Claims {
  std::mutex lock;
  std::unordered_map<std::string, WaybackCaller> byHash;
  std::deque<std::string> order;
};

Claims& claims() {
  static Claims all;
  return all;
}

}  // namespace

// The first claim on a hash stands: a later caller with the same content changes neither the maker
// nor the hash's place in the order. Empty hashes and the operator's own content are not noted.
void noteWaybackClaim(const std::string& hash, const WaybackCaller& caller) {
  if (hash.empty() || caller.empty()) return;
  Claims& c = claims();
  std::lock_guard lock(c.lock);
  if (!c.byHash.try_emplace(hash, caller).second) return;
  c.order.push_back(hash);
  // Drops by age of the claim, not by last use, since waybackClaim() leaves the order alone.
  while (c.order.size() > kWaybackClaims) {
    c.byHash.erase(c.order.front());
    c.order.pop_front();
  }
}

// An empty result means no claim is remembered, either because none was made or because it was
// dropped for newer ones.
WaybackCaller waybackClaim(const std::string& hash) {
  Claims& c = claims();
  std::lock_guard lock(c.lock);
  const auto it = c.byHash.find(hash);
  return it == c.byHash.end() ? WaybackCaller() : it->second;
}

void forgetWaybackClaims() {
  Claims& c = claims();
  std::lock_guard lock(c.lock);
  c.byHash.clear();
  c.order.clear();
}

// Covers the callers map alone; what nobody brought is totalled apart in `nobody`.
std::int64_t WaybackAccounts::remoteBytes() const {
  std::int64_t total = 0;
  for (const auto& [caller, bytes] : callers) total += bytes;
  return total;
}

// A part shared by several states is counted once in the totals over all states and once in those
// over the states with keptForRemote. A part of 100 bytes in state 1 (not kept) and in states 2
// and 3 (kept) adds 100 to bytes at state 1, 100 to keptForRemote at state 2 and nothing at state
// 3. Parts with no bringer go into the totals but under no name, which leaves them to the operator
// as the remainder.
WaybackAccounts WaybackLedger::count(const std::vector<Entry>& states,
                                     const std::map<std::string, std::int64_t>& partBytes,
                                     const std::set<std::string>& givable,
                                     const std::set<std::string>& loaded) {
  WaybackAccounts out;
  // Who brought each part: the first state that says so.
  std::unordered_map<std::string_view, const WaybackCaller*> bringers;
  // A full pass ahead of the counting, so that a part is credited even when the state naming its
  // bringer comes after the one where the part is first met. The order of `states` decides between
  // differing accounts. The views and pointers refer into the entries, which must stay unchanged
  // during the count.
  for (const Entry& e : states)
    if (e.brought)
      for (const auto& [part, caller] : *e.brought) bringers.try_emplace(part, &caller);
  std::unordered_set<std::string_view> all, kept;
  for (const Entry& e : states) {
    out.bytes += e.manifestBytes;
    if (e.keptForRemote) out.keptForRemote += e.manifestBytes;
    if (!e.parts) continue;
    for (const std::string& part : *e.parts) {
      // Both inserts have to run before the skip below: a part can be old to one total and new to
      // the other.
      const bool first = all.insert(part).second;
      const bool firstKept = e.keptForRemote && kept.insert(part).second;
      if (!first && !firstKept) continue;
      const auto size = partBytes.find(part);
      // A part of unknown size adds nothing, though it has been marked as met.
      if (size == partBytes.end()) continue;
      const auto bringer = bringers.find(part);
      const bool nobodys = bringer != bringers.end() && *bringer->second == kWaybackNobody;
      // Only what nobody brought can count as givable here; a remote caller's part in `givable`
      // stays in that caller's sum alone.
      const bool gives = nobodys && givable.contains(part);
      if (first) {
        out.bytes += size->second;
        if (gives) out.nobodyGivable += size->second;
        if (nobodys)
          out.nobody += size->second;
        else if (bringer != bringers.end()) {
          out.callers[*bringer->second] += size->second;
          if (loaded.contains(part)) out.loaded[*bringer->second] += size->second;
        }
      }
      if (firstKept) {
        out.keptForRemote += size->second;
        if (gives) out.nobodyGivableKept += size->second;
        if (nobodys)
          out.nobodyKept += size->second;
        else if (bringer != bringers.end()) {
          out.callersKept[*bringer->second] += size->second;
          if (loaded.contains(part)) out.loadedKept[*bringer->second] += size->second;
        }
      }
    }
  }
  return out;
}

// Strictly over: holding exactly `bound` is not enough.
bool WaybackLedger::mayGiveUpRecent(const WaybackAccounts& accounts, std::int64_t bound) {
  return accounts.operatorsBytes() > bound;
}

// The counterpart of remoteBytes() for the states with keptForRemote, which are what the shares
// are measured against.
std::int64_t WaybackLedger::remoteKept(const WaybackAccounts& accounts) {
  std::int64_t total = 0;
  for (const auto& [caller, bytes] : accounts.callersKept) total += bytes;
  return total;
}

// An empty string means no refusal. A need that light() accepts passes even when the caller's
// share is already full; shareFullRefusal() is the check that catches that case.
QString WaybackLedger::shareRefusal(const WaybackAccounts& accounts, const WaybackCaller& caller,
                                    std::int64_t need, std::int64_t bound, const QString& kept) {
  if (light(need)) return {};
  return partRefusal(accounts, caller, need, bound, kept);
}

// Refuses only a caller already at or over its own share, whatever the change would bring. Passing
// a need of 0 makes partRefusal() say that the whole share is used instead of naming an amount.
QString WaybackLedger::shareFullRefusal(const WaybackAccounts& accounts,
                                        const WaybackCaller& caller, std::int64_t bound,
                                        const QString& kept) {
  const auto held = accounts.callersKept.find(caller);
  if (held == accounts.callersKept.end() || held->second < share(bound)) return {};
  return partRefusal(accounts, caller, 0, bound, kept);
}

namespace {

// A caller without an entry holds 0 bytes.
std::int64_t bytesOf(const std::map<WaybackCaller, std::int64_t>& by, const WaybackCaller& caller) {
  const auto it = by.find(caller);
  return it == by.end() ? 0 : it->second;
}

// What a change brings, in words: none when it would bring nothing, so a
// refusal never says "0 KiB more".
QString bringsWords(std::int64_t need) {
  return need > 0 ? QStringLiteral(", and this change would bring %1 more").arg(waybackSize(need))
                  : QString();
}

}  // namespace

// The loaded rows are part of the caller's sum, not on top of it, hence "of them" and the cap at
// `has`.
QString WaybackLedger::heldWords(const WaybackAccounts& accounts, const WaybackCaller& caller) {
  const std::int64_t has = bytesOf(accounts.callersKept, caller);
  const std::int64_t loaded = std::min(has, bytesOf(accounts.loadedKept, caller));
  QString words = QStringLiteral("the changes of %1 hold %2 of those states")
                      .arg(waybackCallerWords(caller), waybackSize(has));
  if (loaded > 0)
    words += QStringLiteral(" (%1 of them rows a source loaded from where it chose)")
                 .arg(waybackSize(loaded));
  return words;
}

QString WaybackLedger::largestHolders(const WaybackAccounts& accounts) {
  std::vector<std::pair<std::int64_t, WaybackCaller>> held;
  for (const auto& [caller, bytes] : accounts.callersKept)
    if (bytes > 0) held.emplace_back(bytes, caller);
  // Stable, so callers with equal bytes stay in the map's order and the same accounts give the
  // same words.
  std::stable_sort(held.begin(), held.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  if (held.size() > 3) held.resize(3);
  QStringList said;
  for (const auto& [bytes, caller] : held) said << heldWords(accounts, caller);
  return said.join(QStringLiteral(", "));
}

// Tests the caller's own share first, then the part all remote callers have together. The
// operator, being the empty caller, is never refused.
QString WaybackLedger::partRefusal(const WaybackAccounts& accounts, const WaybackCaller& caller,
                                   std::int64_t need, std::int64_t bound, const QString& kept) {
  if (caller.empty()) return {};
  const std::int64_t has = bytesOf(accounts.callersKept, caller);
  const std::int64_t most = share(bound);
  // The second test matters when need is 0. With a share of 100 and 100 held, 100 + 0 is not over
  // 100, yet the share is full. With 60 held, a need of 40 still fits and 41 does not.
  if (has + need > most || has >= most)
    return QStringLiteral("%1, and each remote caller's changes within a share of %2 of it: %3%4")
        .arg(kept, waybackSize(most), heldWords(accounts, caller),
             need > 0 ? bringsWords(need) : QStringLiteral(", the whole of its share"));
  // The remote callers together, whoever and however many they are: the
  // refusal names who holds the most of them.
  const std::int64_t all = remoteKept(accounts);
  const std::int64_t part = remotePart(bound);
  // `all` already includes this caller's bytes, so only the need is added; reaching the part
  // exactly is allowed.
  if (all + need <= part) return {};
  // All the values go into one arg() call, which replaces the markers in a single pass, so a
  // percent sign in a caller's name or in `kept` is not taken for another marker.
  return QStringLiteral(
             "%1, and the remote callers' changes together within %2 of it: they hold %3 of "
             "those states (%4), the changes of %5 %6 of them%7")
      .arg(kept, waybackSize(part), waybackSize(all), largestHolders(accounts),
           waybackCallerWords(caller), waybackSize(has), bringsWords(need));
}

// Loaded rows are split off from the rest of a caller's bytes, so the amounts listed don't
// overlap. Empty when neither a remote caller nor nobody holds anything.
QString WaybackLedger::whose(const WaybackAccounts& accounts) {
  QStringList said;
  for (const auto& [caller, bytes] : accounts.callersKept) {
    if (bytes <= 0) continue;
    const std::int64_t loaded = std::min(bytes, bytesOf(accounts.loadedKept, caller));
    if (loaded < bytes)
      said << QStringLiteral("%1 brought by %2")
                  .arg(waybackSize(bytes - loaded), waybackCallerWords(caller));
    if (loaded > 0)
      said << QStringLiteral("%1 rows a source loaded from where %2 chose")
                  .arg(waybackSize(loaded), waybackCallerWords(caller));
  }
  if (accounts.nobodyKept > 0)
    said << QStringLiteral("%1 brought by %2")
                .arg(waybackSize(accounts.nobodyKept), waybackCallerWords(kWaybackNobody));
  const std::int64_t remote = remoteKept(accounts);
  if (said.isEmpty()) return {};
  // The operator's amount is what remains: of 100 kept, with 30 remote and 20 nobody's, 50. It is
  // worked out last but put in front, after the check that there is anything to set it against.
  said.prepend(QStringLiteral("of those states %1 are the operator's own")
                   .arg(waybackSize(std::max<std::int64_t>(
                       0, accounts.keptForRemote - remote - accounts.nobodyKept))));
  return said.join(QStringLiteral(", "));
}

// Counts over all states, not just those with keptForRemote, and so ranks the operator and nobody
// among the callers. Only the first entry says "holds"; the others leave the verb out.
QString WaybackLedger::holders(const WaybackAccounts& accounts) {
  std::vector<std::pair<std::int64_t, WaybackCaller>> held;
  for (const auto& [caller, bytes] : accounts.callers)
    if (bytes > 0) held.emplace_back(bytes, caller);
  if (accounts.nobody > 0) held.emplace_back(accounts.nobody, kWaybackNobody);
  if (accounts.operatorsBytes() > 0) held.emplace_back(accounts.operatorsBytes(), WaybackCaller());
  std::stable_sort(held.begin(), held.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  QStringList said;
  for (const auto& [bytes, caller] : held)
    said << (said.isEmpty() ? QStringLiteral("%1 holds %2") : QStringLiteral("%1 %2"))
                .arg(waybackCallerWords(caller), waybackSize(bytes));
  return said.join(QStringLiteral(", "));
}

// Reads back what noteBrought() wrote. The manifest may be damaged, so a member of the wrong type
// gives an empty map, and negative, fractional or out-of-range indices are passed over. If two
// callers list the same part, the first in the object's order keeps it.
std::map<std::string, WaybackCaller> WaybackLedger::broughtOf(
    const json& manifest, const std::vector<std::string>& parts) {
  std::map<std::string, WaybackCaller> out;
  const auto it = manifest.find(kManifestMember);
  if (it == manifest.end() || !it->is_object()) return out;
  for (const auto& [caller, indices] : it->items()) {
    if (caller.empty() || !indices.is_array()) continue;
    for (const json& index : indices)
      if (index.is_number_unsigned() && index.get<std::size_t>() < parts.size())
        out.try_emplace(parts[index.get<std::size_t>()], caller);
  }
  return out;
}

// Stores indices instead of part names, so they hold only for this very order of `parts`. With
// parts a, b, a and a brought by X, the member becomes X with the list 0: the repeat at index 2 is
// skipped. Parts without a maker, or with the operator as theirs, are left out.
void WaybackLedger::noteBrought(json& manifest, const std::vector<std::string>& parts,
                                const std::map<std::string, WaybackCaller>& byPart) {
  if (byPart.empty()) return;
  json brought = json::object();
  std::set<std::string> named;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto it = byPart.find(parts[i]);
    if (it == byPart.end() || it->second.empty() || !named.insert(parts[i]).second) continue;
    brought[it->second].push_back(i);
  }
  if (!brought.empty()) manifest[kManifestMember] = std::move(brought);
}

// Same tolerance as broughtOf(): whatever is not a valid index into `parts` is ignored.
std::set<std::string> WaybackLedger::loadedOf(const json& manifest,
                                              const std::vector<std::string>& parts) {
  std::set<std::string> out;
  const auto it = manifest.find(kLoadedMember);
  if (it == manifest.end() || !it->is_array()) return out;
  for (const json& index : *it)
    if (index.is_number_unsigned() && index.get<std::size_t>() < parts.size())
      out.insert(parts[index.get<std::size_t>()]);
  return out;
}

void WaybackLedger::noteLoaded(json& manifest, const std::vector<std::string>& parts,
                               const std::set<std::string>& loaded) {
  // Erased before the early return, so a list already in the manifest can't outlive an empty
  // `loaded` or point into a different list of parts.
  manifest.erase(kLoadedMember);
  if (loaded.empty()) return;
  json indices = json::array();
  std::set<std::string> named;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (loaded.contains(parts[i]) && named.insert(parts[i]).second) indices.push_back(i);
  if (!indices.empty()) manifest[kLoadedMember] = std::move(indices);
}

}  // namespace brv
