/*
 * Cuts a state's flat list of parts into keyed things, so that versions of one thing can be
 * compared between states; slotsOf works out the places, thingsOf caches them sorted, and
 * partsOfThing searches them.
 */
#include "app/wayback/things.h"

#include <map>

namespace brv {

// The parts lie in the order record, settings, inputs, blobs, list items. With 3 for settings, 2
// inputs, 5 for blobs and 6 listed, the total must be 17; inputs start at 4 and list items at 11.
std::vector<ThingSlot> slotsOf(const WaybackStore::State& s) {
  std::vector<ThingSlot> slots;
  const std::size_t settings = s.settings ? 1 + s.settingsDocuments : 0;
  std::size_t blobs = 0;
  for (const WaybackStore::State::Blob& b : s.blobs) blobs += (b.whole ? 1 : 0) + b.chunks;
  std::size_t listed = 0;
  for (const auto& [member, n] : s.restItems) listed += n;
  if (s.parts.size() != 1 + settings + s.inputs + blobs + listed) return slots;
  // The record alone is a thing of its own only beside the lists; a rest
  // of an earlier build holds them too.
  if (s.restListed) slots.push_back({"record", 0, 1, ThingSlot::Kind::Record, {}, 0});
  if (s.inputKeys.size() == s.inputs) {
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < s.inputs; ++i) {
      if (s.inputKeys[i].empty()) continue;
      // Inputs sharing a key are numbered in order, #0 then #1, which keeps the keys unique.
      const int which = seen[s.inputKeys[i]]++;
      slots.push_back({"input " + s.inputKeys[i] + "#" + std::to_string(which),
                       1 + settings + i,
                       1,
                       ThingSlot::Kind::Input,
                       {},
                       i});
    }
  }
  std::size_t at = s.parts.size() - listed;
  std::map<std::string, std::size_t> ordinals;
  for (const auto& [member, n] : s.restItems) {
    // Empty items get no slot but still use up a number, so later keys keep their place in the
    // list.
    const std::size_t ordinal = ordinals[member]++;
    if (n > 0)
      slots.push_back({member + "#" + std::to_string(ordinal), at, n, ThingSlot::Kind::ListItem,
                       member, ordinal});
    at += n;
  }
  return slots;
}

// Worked out once: later changes to the parts do not reach a cached list.
const std::vector<WaybackStore::State::Thing>& thingsOf(const WaybackStore::State& s) {
  if (!s.things) {
    s.things.emplace();
    for (const ThingSlot& slot : slotsOf(s)) s.things->push_back({slot.key, slot.at, slot.n});
    std::sort(s.things->begin(), s.things->end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
  }
  return *s.things;
}

// The binary search relies on that sorting. The view points into s.parts and lasts only as long as
// they stay unchanged.
std::optional<PartsView> partsOfThing(const WaybackStore::State& s, std::string_view key) {
  const std::vector<WaybackStore::State::Thing>& things = thingsOf(s);
  const auto it =
      std::lower_bound(things.begin(), things.end(), key,
                       [](const auto& thing, std::string_view k) { return thing.key < k; });
  if (it == things.end() || it->key != key) return std::nullopt;
  return PartsView(s.parts).subspan(it->at, it->n);
}

}  // namespace brv
