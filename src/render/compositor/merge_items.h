// The pictures the Merge transition moves: an input and each of its layers
// as items with a place on the output frame, and how the items of the
// outgoing and the incoming input pair up and in which order they draw.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "render/gpu/gpu_types.h"

namespace brv::render {

struct MergeItem {
  std::string key;  // the input shown
  Mat3 matrix;      // places the unit square in the output frame
  std::array<float, 4> uv{0, 0, 1, 1};
  std::array<float, 2> pixelSize{0, 0};
  bool main = false;  // the input itself, not one of its layers
  float borderThickness = 0;
  float borderRadius = 0;
  std::string borderColour = "#FFFFFF";
};

// One drawing step of Merge: indices into the outgoing (A) and incoming (B)
// item lists; either may be absent.
struct MergePair {
  std::optional<std::size_t> from;
  std::optional<std::size_t> to;
  bool operator==(const MergePair&) const = default;
};

// For each B item the index of its A partner (the first unmatched A item
// showing the same input), if any.
std::vector<std::optional<std::size_t>> mergePartners(const std::vector<MergeItem>& a,
                                                      const std::vector<MergeItem>& b);

// The drawing order of the pairs. On top: the unpaired A items first, then
// every B item with its partner. Otherwise the B pairs, with each unpaired
// A item put before the pair of the next paired A item (else at the end).
std::vector<MergePair> mergeDrawOrder(const std::vector<MergeItem>& a,
                                      const std::vector<MergeItem>& b, bool onTop);

// The eased position the transitions share: 4p³ below 0.5, else
// 1 - (2 - 2p)³ / 2.
double transitionEase(double p);

}  // namespace brv::render
