// What nobody made given up oldest first (WaybackStore::giveUpNobodys): the
// rest of the store is in wayback_store.cpp.
#include <QtGlobal>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/wayback/given_up.h"
#include "app/wayback/ledger.h"
#include "app/wayback/rest_lists.h"
#include "app/wayback/wayback_store.h"

namespace brv {

using nlohmann::json;

namespace {

// An item of the rest's lists in a state: its list, its place there, and
// where its parts lie among the state's parts (partsOf lists them last).
struct RestItem {
  std::string member;
  std::size_t ordinal = 0;
  std::size_t at = 0;
  std::size_t parts = 0;
};

std::vector<RestItem> restItemsOf(const WaybackStore::State& s) {
  std::size_t listed = 0;
  for (const auto& [member, n] : s.restItems) listed += n;
  std::vector<RestItem> items;
  if (listed > s.parts.size()) return items;
  std::size_t at = s.parts.size() - listed;
  std::map<std::string, std::size_t> ordinals;
  for (const auto& [member, n] : s.restItems) {
    items.push_back({member, ordinals[member]++, at, n});
    at += n;
  }
  return items;
}

// One state to write again: each item to take from the next newer state,
// as that state's parts of it.
struct Thinning {
  QString name;
  std::vector<std::string> parts;  // the state's parts as they were
  std::vector<std::pair<RestItem, json>> items;
  std::map<std::string, WaybackCaller> brought;
  std::set<std::string> loaded;
};

}  // namespace

void WaybackStore::giveUpNobodys(std::int64_t bound, std::vector<QString>* thinned) {
  const Writing writing(*this);
  // Each round gives up one version of an item nobody made: every older
  // state that names it takes the item as the next newer state holds it,
  // so the rounds end.
  for (std::size_t round = 0; round < 4096; ++round) {
    std::vector<Thinning> rewrites;
    {
      std::lock_guard lock(lock_);
      if (checkpointsBytes() <= bound) return;
      // Who brought each part, as the ledger reads it: whichever state
      // says so (the first to name a part says who brought it).
      std::map<std::string, WaybackCaller> bringers;
      for (const State& s : states_)
        for (const auto& [part, caller] : s.brought) bringers.try_emplace(part, caller);
      // What a data source loaded of itself gives way too, whoever's
      // account it is on (the caller that chose where it loads from).
      std::set<std::string> loaded;
      for (const State& s : states_) loaded.insert(s.loaded.begin(), s.loaded.end());
      std::vector<std::size_t> checkpoints;
      for (std::size_t i = 0; i < states_.size(); ++i)
        if (!states_[i].latest && !states_[i].history) checkpoints.push_back(i);
      for (std::size_t k = 0; k + 1 < checkpoints.size() && rewrites.empty(); ++k) {
        const State& s = states_[checkpoints[k]];
        const State& newer = states_[checkpoints[k + 1]];
        const std::vector<RestItem> newerItems = restItemsOf(newer);
        for (const RestItem& item : restItemsOf(s)) {
          const auto same = std::find_if(newerItems.begin(), newerItems.end(), [&](const auto& n) {
            return n.member == item.member && n.ordinal == item.ordinal && n.parts == item.parts;
          });
          if (same == newerItems.end()) continue;
          std::vector<std::string> mine(s.parts.begin() + item.at,
                                        s.parts.begin() + item.at + item.parts);
          std::vector<std::string> theirs(newer.parts.begin() + same->at,
                                          newer.parts.begin() + same->at + same->parts);
          if (mine == theirs) continue;
          // Every differing part nobody's, and named by no state newer than
          // this one nor by one that is never given up: giving the version
          // up frees its bytes.
          bool nobodys = true;
          for (std::size_t p = 0; p < mine.size() && nobodys; ++p) {
            if (mine[p] == theirs[p]) continue;
            const auto by = bringers.find(mine[p]);
            nobodys = loaded.contains(mine[p]) ||
                      (by != bringers.end() && by->second == kWaybackNobody);
          }
          if (!nobodys) continue;
          json parts = json::array();
          for (const std::string& h : theirs) parts.push_back(h);
          // The parts of the version given up (its head stays when only
          // its rows differ).
          std::vector<std::string> gone;
          for (std::size_t p = 0; p < mine.size(); ++p)
            if (mine[p] != theirs[p]) gone.push_back(mine[p]);
          std::vector<Thinning> found;
          bool frees = true;
          for (std::size_t i = 0; i < states_.size() && frees; ++i) {
            const State& other = states_[i];
            const std::vector<RestItem> items = restItemsOf(other);
            const auto its = std::find_if(items.begin(), items.end(), [&](const auto& n) {
              return n.member == item.member && n.ordinal == item.ordinal &&
                     n.parts == item.parts &&
                     std::equal(mine.begin(), mine.end(), other.parts.begin() + n.at);
            });
            const bool names =
                its != items.end() ||
                std::any_of(gone.begin(), gone.end(), [&](const std::string& h) {
                  return std::find(other.parts.begin(), other.parts.end(), h) != other.parts.end();
                });
            if (!names) continue;
            const bool older = std::find(checkpoints.begin(), checkpoints.begin() + k + 1, i) !=
                               checkpoints.begin() + k + 1;
            if (!older || its == items.end()) {
              frees = false;
              continue;
            }
            Thinning t;
            t.name = other.name;
            t.parts = other.parts;
            t.items.emplace_back(*its, parts);
            t.brought = other.brought;
            for (const auto& [part, caller] : newer.brought) t.brought.try_emplace(part, caller);
            t.loaded = other.loaded;
            t.loaded.insert(newer.loaded.begin(), newer.loaded.end());
            found.push_back(std::move(t));
          }
          if (frees && !found.empty()) {
            rewrites = std::move(found);
            break;
          }
        }
      }
    }
    if (rewrites.empty()) return;
    for (const Thinning& next : rewrites) {
      std::optional<json> manifest = manifestOf(next.name);
      if (!manifest || !manifest->contains(kWaybackRestLists)) return;
      json& lists = (*manifest)[kWaybackRestLists];
      for (const auto& [item, parts] : next.items) {
        if (!lists.contains(item.member) || !lists[item.member].is_array() ||
            item.ordinal >= lists[item.member].size())
          return;
        lists[item.member][item.ordinal] = parts;
      }
      manifest->erase("format");
      manifest->erase("version");
      manifest->erase(WaybackLedger::kManifestMember);
      const std::vector<std::string> rewritten = partsOf(*manifest);
      WaybackLedger::noteBrought(*manifest, rewritten, next.brought);
      WaybackLedger::noteLoaded(*manifest, rewritten, next.loaded);
      {
        // Written again only as it was found: a state given up or replaced
        // meanwhile is left to whoever did it.
        std::lock_guard lock(lock_);
        const auto still = std::find_if(states_.begin(), states_.end(),
                                        [&](const State& s) { return s.name == next.name; });
        if (still == states_.end() || still->parts != next.parts) continue;
      }
      QString why;
      if (!commit(next.name, *manifest, &why)) {
        qWarning("Way back: %s could not be written again without nobody's older bytes: %s",
                 qPrintable(next.name), qPrintable(why));
        return;
      }
      qInfo(
          "Way back: nobody's older bytes in %s (a data source reloading, a play list stepping) "
          "were given up to keep the way back within %s",
          qPrintable(next.name), qPrintable(waybackSize(bound)));
      if (thinned) thinned->push_back(next.name);
    }
  }
}

}  // namespace brv
