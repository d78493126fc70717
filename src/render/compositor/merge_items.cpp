// Pairing and ordering of the Merge transition's items.
#include "render/compositor/merge_items.h"

namespace brv::render {

// Matches the two item lists by key and turns the matches into drawing steps. mergePartners gives
// each B item, in order, the first A item still free, so with duplicates an A item serves at most
// one B item. mergeDrawOrder builds on those partners, and its results are indices that hold only
// while both lists stay unchanged.
std::vector<std::optional<std::size_t>> mergePartners(const std::vector<MergeItem>& a,
                                                      const std::vector<MergeItem>& b) {
  std::vector<bool> taken(a.size(), false);
  std::vector<std::optional<std::size_t>> partners(b.size());
  for (std::size_t j = 0; j < b.size(); ++j)
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!taken[i] && a[i].key == b[j].key) {
        taken[i] = true;
        partners[j] = i;
        break;
      }
  return partners;
}

std::vector<MergePair> mergeDrawOrder(const std::vector<MergeItem>& a,
                                      const std::vector<MergeItem>& b, bool onTop) {
  const auto partners = mergePartners(a, b);
  std::vector<bool> paired(a.size(), false);
  for (const auto& p : partners)
    if (p) paired[*p] = true;
  std::vector<MergePair> order;
  if (onTop) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!paired[i]) order.push_back({i, std::nullopt});
    for (std::size_t j = 0; j < b.size(); ++j) order.push_back({partners[j], j});
    return order;
  }
  for (std::size_t j = 0; j < b.size(); ++j) order.push_back({partners[j], j});
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (paired[i]) continue;
    // With A = X, P, Q and B = Q, P, the unpaired X goes before P's pair, giving Q, X, P.
    // Neighbouring unpaired items keep their A order, as each is inserted directly before the same
    // pair.
    std::optional<std::size_t> next;
    for (std::size_t k = i + 1; k < a.size() && !next; ++k)
      if (paired[k]) next = k;
    auto at = order.end();
    if (next)
      for (auto it = order.begin(); it != order.end(); ++it)
        if (it->from == next) {
          at = it;
          break;
        }
    order.insert(at, MergePair{i, std::nullopt});
  }
  return order;
}

// Both halves meet at 0.5, and p is not clamped.
double transitionEase(double p) {
  if (p < 0.5) return 4 * p * p * p;
  const double q = 2 - 2 * p;
  return 1 - q * q * q / 2;
}

}  // namespace brv::render
