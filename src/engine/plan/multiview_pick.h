// The input in the box of a multiview at a point of its picture, for taps
// and clicks that put that input into preview.
#pragma once

#include <optional>
#include <string>

namespace brv {

class FramePlanner;

enum class MultiviewPick { NoPlan, Nothing, Input };

struct MultiviewHit {
  MultiviewPick result = MultiviewPick::NoPlan;
  std::string key;  // the input's key when result is Input
};

// Multiview `index` (0 or 1) at (x, y) in fractions of its picture, y down:
// NoPlan without a plan or its settings; Nothing for a point outside the
// boxes or on a box showing no input (or the preview or program).
MultiviewHit multiviewInputAt(const FramePlanner& planner, int index, double x, double y);

}  // namespace brv
